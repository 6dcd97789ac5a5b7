/*
 * Turns raw attribute strings and block or KiB counts into display text for the command line.
 * Formatting is chosen by attribute name: sizes, percentages, cache sizes and the drive number get
 * their own numeric form, and every other value goes to the string mapper as a key. Size paths
 * meet in two places: ConvertSize yields a bare number in a requested unit, while SizeTextFromKiB
 * picks the unit itself and appends its word. The functions keep no state between calls, and the
 * only shared object is the mapper fetched through GetCLIStringMapper.
 */
#include "LIBKVTSCL/src/text/ValueFormatting.h"

#include <array>
#include <cstdio>
#include <string_view>

#include "COMMON/inc/Containers.h"
#include "COMMON/src/AttributeValue.h"
#include "COMMON/src/TextHelpers.h"
#include "LIBKVTCOMMON/src/services/CapacityTexts.h"
#include "LIBKVTCOMMON/src/services/DisplayNames.h"
#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "VELDMOD/core/src/AttributeSource.h"
#include "VELDMOD/core/src/Device.h"

namespace KVTSCL_PRIVATE {

namespace {

constexpr std::uint64_t kKiBPerMiB = 1024;

constexpr std::array<std::string_view, 3> kTwoDecimalPercents = {
    "ATTR_NAME_EXPAND_PERCENT_COMPLETE",
    "ATTR_NAME_REBUILD_FAULT_TOLERANCE_PERCENT_COMPLETE",
    "ATTR_NAME_PARITY_INITIALIZATION_PERCENTAGE_EXTENDED",
};
constexpr std::array<std::string_view, 5> kWholePercents = {
    "ATTR_NAME_REBUILD_PERCENT_COMPLETE",
    "ATTR_NAME_ERASE_PERCENT_COMPLETE",
    "ATTR_NAME_PARITY_INITIALIZATION_PERCENTAGE",
    "ATTR_NAME_READ_CACHE_HIT_RATE",
    "ATTR_NAME_WRITE_CACHE_HIT_RATE",
};
constexpr std::array<std::string_view, 6> kCacheSizes = {
    "ATTR_NAME_CACHE_SIZE_READ_KB",        "ATTR_NAME_CACHE_SIZE_WRITE_KB",
    "ATTR_NAME_CONTROLLER_MEMORY_SIZE_KB", "ATTR_NAME_CACHE_SIZE_TOTAL_KB",
    "ATTR_NAME_CACHE_SIZE_TOTAL_BBBWC_KB", "ATTR_NAME_CACHE_SIZE_TOTAL_NON_BBBWC_KB",
};

template <std::size_t N>
bool IsOneOf(const std::string& name, const std::array<std::string_view, N>& names) {
    // Whole names are compared, which keeps ATTR_NAME_PARITY_INITIALIZATION_PERCENTAGE apart from
    // its longer _EXTENDED form; the two print with different precision.
    for (std::string_view candidate : names)
        if (name == candidate) return true;
    return false;
}

std::string Printed(const char* format, double value) {
    char buffer[64];
    // snprintf bounds the write to the buffer, so text beyond 63 characters is cut, not overrun.
    // In the formats passed here, %% prints one percent sign.
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

}  // namespace

// The device type is ignored, so a name and value give the same text for every device. No name
// appears in two of the tests below, so their order does not affect the result.
std::string FormatAttributeValueWithMapper(const std::string& name, const std::string& value,
                                           const std::string& /*deviceType*/,
                                           const SMUCOMMON::StringMapper& mapper) {
    if (name == "ATTR_NAME_VOLUME_SIZE_KB" || name == "ATTR_NAME_USED_KB")
        return SizeTextFromKiB(Common::ParseUInt64Value(value));
    // Parsed as signed, so a negative value keeps its sign. The integer division drops the
    // remainder: 2047 gives 1 and 1023 gives 0.
    if (name == "ATTR_NAME_FREE_KB")
        return std::to_string(Common::ParseInt64Value(value) / 1024) + " " +
               mapper.GetString("STR_MB");
    if (IsOneOf(name, kTwoDecimalPercents)) return Printed("%.2f%%", Common::StringToDouble(value));
    if (IsOneOf(name, kWholePercents)) return Printed("%.0f%%", Common::StringToDouble(value));
    // The value is in KiB but ConvertSize takes 512-byte blocks, hence the doubling: 1572864 KiB
    // becomes 3145728 blocks and prints as 1.5.
    if (IsOneOf(name, kCacheSizes))
        return Printed("%.1f",
                       ConvertSize(Common::ParseUInt64Value(value) * 2, SizeUnit::kSizeGiB));
    // One is added before the cast cuts any fraction, so "0" prints as 1.
    if (name == "ATTR_NAME_DRIVE_NUMBER")
        return std::to_string(static_cast<std::int64_t>(Common::StringToDouble(value) + 1));
    return mapper.GetString(value);
}

std::string FormatAttributeValue(const std::string& name, const std::string& value,
                                 const std::string& deviceType) {
    return FormatAttributeValueWithMapper(name, value, deviceType, *GetCLIStringMapper());
}

double ConvertSize(std::uint64_t blocks, int unit) {
    const auto count = static_cast<double>(blocks);
    // The divisors build on 2048 blocks per MiB and are floating point, so fractions survive: 3
    // blocks are 1.5 KiB.
    switch (unit) {
        case SizeUnit::kSizeBlocks:
            return count;
        case SizeUnit::kSizeTiB:
            return count / (2048.0 * 1024.0 * 1024.0);
        case SizeUnit::kSizeGiB:
            return count / (2048.0 * 1024.0);
        case SizeUnit::kSizeMiB:
            return count / 2048.0;
        case SizeUnit::kSizeKiB:
            return count / 2.0;
        // An unknown unit gives the same 0 as an empty size, so a caller cannot tell them apart.
        default:
            return 0;
    }
}

double ConvertSizeText(const std::string& blocks, int unit) {
    return ConvertSize(static_cast<std::uint64_t>(ParseInteger(blocks)), unit);
}

std::string SizeTextFromKiB(std::uint64_t kib) {
    if (kib < kKiBPerMiB) return Common::UInt64ToString(kib) + " KB";
    const std::string binary = KVTCOMMON::GetCapacityUnitKey(static_cast<double>(kib), false, true);
    // The unit key is binary, but the printed word is its decimal-style name. Any key other than
    // TiB or GiB falls to MB.
    const std::string unit = binary == "TiB" ? "TB" : binary == "GiB" ? "GB" : "MB";
    return KVTCOMMON::FormatCapacity(static_cast<double>(kib), unit) + " " + unit;
}

std::string ConvertSizeToText(std::uint64_t blocks) {
    // Halving drops an odd block: 2047 blocks become 1023 KiB and print as "1023 KB", while 2048
    // reach the MB form.
    return SizeTextFromKiB(blocks / 2);
}

std::int64_t ParseInteger(const std::string& text) {
    return Common::ParseInt64Value(text);
}

std::string JoinAttributeValueTexts(const Core::AttributeSource& source, const std::string& name,
                                    const std::string& separator) {
    if (!source.HasAttribute(name)) return std::string();
    std::string joined;
    bool first = true;
    const auto append = [&](const std::string& value) {
        // A flag, not a test for empty text, decides on the separator, so an empty first entry
        // still gets one after it.
        if (!first) joined += separator;
        joined += LookupText(value);
        first = false;
    };
    // An operation's result may hold the values as a list rather than as joined text.
    const Core::AttributeValue held = source.GetAttribute(name);
    // A held list is used directly and returns early; only other values are read as text and
    // split.
    if (held.Get<Core::AttributeList>() != nullptr) {
        for (const Core::AttributeValue& value : held.ToAttributeList()) append(value.ToString());
        return joined;
    }
    for (const std::string& value :
         Common::StringList(source.GetAttributeString(name), /*allowDuplicates=*/true))
        append(value);
    return joined;
}

std::string GetControllerDisplayName(Common::shared_ptr<Core::Device> device) {
    return KVTCOMMON::GetControllerDisplayName(KVTCOMMON::FindOwningController(device));
}

}  // namespace KVTSCL_PRIVATE
