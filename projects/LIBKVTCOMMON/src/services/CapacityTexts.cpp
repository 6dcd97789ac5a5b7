#include "LIBKVTCOMMON/src/services/CapacityTexts.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "COMMON/src/CompilerQuirks.h"
#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/reads/logicaldrive/LogicalDriveReadKeys.h"
#include "VELDMOD/core/src/Device.h"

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

namespace {

// The whole-hundredths text of x, half up: "465.76".
std::string CapacityTwoDecimals(double x) {
    const std::string digits =
        Common::UInt64ToDecimal(static_cast<std::uint64_t>((x + 0.005) * 100));
    if (digits.size() < 3) return digits;  // x below 1 never reaches here
    return digits.substr(0, digits.size() - 2) + "." + digits.substr(digits.size() - 2);
}

}  // namespace

std::string FormatCapacityText(std::uint64_t bytes) {
    constexpr std::uint64_t kGibibyte = std::uint64_t(1) << 30;
    constexpr std::uint64_t kTebibyte = std::uint64_t(1) << 40;
    const double b = static_cast<double>(bytes);
    if (bytes < kGibibyte)
        return Common::UInt64ToDecimal(bytes >> 20) + " MiB (" +
               Common::UInt64ToDecimal(bytes / 1000000) + " MB)";
    if (bytes < kTebibyte)
        return CapacityTwoDecimals(b / static_cast<double>(kGibibyte)) + " GiB (" +
               CapacityTwoDecimals(b / 1e9) + " GB)";
    return CapacityTwoDecimals(b / static_cast<double>(kTebibyte)) + " TiB (" +
           CapacityTwoDecimals(b / 1e12) + " TB)";
}

std::string GetLogicalDriveSizeText(Common::shared_ptr<Core::Device> logicalDrive) {
    std::uint64_t kib = 0;
    if (logicalDrive)
        Common::ParseUInt64(kib, logicalDrive->GetAttributeString(ATTR_NAME_VOLUME_SIZE_KB));
    return FormatCapacityText(kib << 10);
}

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
