#include "LIBKVTCOMMON/src/services/CapacityTexts.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "COMMON/src/CompilerQuirks.h"
#include "COMMON/src/TextHelpers.h"

namespace KVTCOMMON {

namespace {

constexpr double kKiBPerMiB = 1024.0;
constexpr double kKiBPerGiB = 1024.0 * 1024.0;
constexpr double kKiBPerTiB = 1024.0 * 1024.0 * 1024.0;

bool IsOneOf(const std::string& unit, std::initializer_list<const char*> texts) {
    for (const char* text : texts)
        if (unit == text) return true;
    return false;
}

// The number with six decimals, cut after `decimals` digits past the point (0: at the point).
std::string Cut(double value, std::size_t decimals) {
    std::string text = Common::DoubleToString(value);
    const std::size_t point = text.find('.');
    if (point == std::string::npos) return text;
    return text.substr(0, decimals == 0 ? point : std::min(text.size(), point + 1 + decimals));
}

}  // namespace

std::string GetCapacityUnitKey(double sizeKiB, bool percent, bool unitText) {
    const char* unit = "MiB";
    const char* key = "STR_MIB";
    if (sizeKiB > kKiBPerTiB) {
        unit = "TiB";
        key = "STR_TIB";
    } else if (sizeKiB > kKiBPerGiB) {
        unit = "GiB";
        key = "STR_GIB";
    }
    if (unitText) return unit;
    return percent ? std::string(key) + "_PERCENT" : std::string(key);
}

std::string FormatCapacity(double sizeKiB, std::string unit) {
    if (IsOneOf(unit, {"STR_TB", "TB", "STR_TIB", "STR_TIB_PERCENT", "TiB"}))
        return Cut(std::floor(sizeKiB / kKiBPerTiB * 10) / 10, 1);
    if (IsOneOf(unit, {"STR_GB", "GB", "STR_GIB", "STR_GIB_PERCENT", "GiB"}))
        return Cut(std::floor(sizeKiB / kKiBPerGiB * 10) / 10, 1);
    if (IsOneOf(unit, {"STR_MB", "MB", "STR_MIB", "STR_MIB_PERCENT", "MiB"}))
        return Cut(std::floor(sizeKiB / kKiBPerMiB), 0);
    return std::string();
}

}  // namespace KVTCOMMON

namespace KVTSAL {

std::string FormatDecimalCapacity(std::uint64_t bytes) {
    constexpr std::uint64_t kGB = 1000000000ull;
    constexpr std::uint64_t kTB = 1000000000000ull;
    if (bytes < kTB) {
        // One drive size that is sold as 72 GB.
        const std::uint64_t gb = bytes == 73407865856ull ? 72 : bytes / kGB;
        return Common::UInt64ToString(gb) + " GB";
    }
    std::string text = Common::UInt64ToString(bytes / kTB);
    const std::uint64_t tenth = (bytes % kTB) * 10 / kTB;
    KVT_GCC12_BOGUS_RESTRICT(if (tenth != 0) text += "." + Common::UInt64ToString(tenth);)
    return text + " TB";
}

}  // namespace KVTSAL
