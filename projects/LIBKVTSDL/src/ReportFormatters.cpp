#include "LIBKVTSDL/src/ReportFormatters.h"

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string_view>
#include <unordered_set>

#include "COMMON/src/CompilerQuirks.h"
#include "COMMON/src/TextHelpers.h"
#include "LIBKVTCOMMON/src/services/CapacityTexts.h"
#include "STORAGEMOD/operations/src/reads/ArrayReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/logicaldrive/LogicalDriveReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "platform/src/Clock.h"
#include "platform/src/Services.h"

namespace KVTSDL_PRIVATE {

namespace {

// Attribute names published by layers this module does not build on.
constexpr char kBusAttribute[] = "ATTR_NAME_BUS";
constexpr char kHBAPortAttribute[] = "ATTR_NAME_HBA_PORT";

// Compared as views: a length that differs settles it without reading the texts.
bool IsOneOf(std::string_view name, std::initializer_list<std::string_view> names) {
    for (const std::string_view candidate : names)
        if (name == candidate) return true;
    return false;
}

// The table entry for the value's decimal number, else fallback.
std::string Enumerated(const std::string& value,
                       std::initializer_list<std::pair<int, const char*>> rows,
                       const char* fallback) {
    const std::uint64_t number = ParseHexText(value);
    for (const auto& [key, text] : rows)
        if (number == static_cast<std::uint64_t>(key)) return text;
    return fallback;
}

const std::initializer_list<std::string_view> kPlainCounters = {
    "bBackedOutWriteDrives",
    "bBayCount",
    "bBoxIndex",
    "bBussesForICL",
    "bCacheBatteryCount",
    "bConfiguredLogicalDrives",
    "bControllerSlotNumber",
    "bDrivesPerBus",
    "bEnclosureCount",
    "bEntrySize",
    "bExpanderCount",
    "bExternalPortCount",
    "bFibreChipCount",
    "bInternalPortCount",
    "bMaxCoalesceCommands",
    "bMaxErrorLogEntries",
    "bMemorySizeShiftFactor",
    "bMinimumRequestsForImplicitPathChange",
    "bPCISlot",
    "bPhysicalBay",
    "bPhysicalBox",
    "bSCSIBus",
    "bSCSIChipCount",
    "bSCSIID",
    "bSCSIInitiatorID",
    "bSCSILUN",
    "bSCSITargetID",
    "bSEPCount",
    "bSnapshotRISCounter",
    "dwErrorsLogged",
    "dwFixedStructureLength",
    "dwHotPlugCount",
    "dwIRQDeglitchCount",
    "dwInitiatorCount",
    "dwInterruptCount",
    "dwMaximumBlocks",
    "dwTotalStructureLength",
    "wAlarmCount",
    "wBadTargetCount",
    "wBatteryCount",
    "wBusFaults",
    "wDriveRebuildCount",
    "wEntryCount",
    "wExtendedLogicalUnitCount",
    "wFailedBatteries",
    "wMaxDriverRequests",
    "wMaximumLogicalDevicesSupported",
    "wMaximumPhysicalDevicesSupported",
    "wMaximumPhysicalDrivesPerLogicalUnit",
    "wPHYCount",
    "wParityReadErrors",
    "wParityWriteErrors",
    "wSeekCount",
    "wSpinRetries",
    "wTotalNumberOfBackups",
    "bGBProcessorVersionMajor",
    "bGBProcessorVersionMinor",
    "sBoardConfigurationHash",
    "wExtendedPCISlot"};

const std::initializer_list<std::string_view> kMegabyteSizes = {"wDaughterboardSizeInMB",
                                                                "dwMaximumSafeFullStripeSizeMB"};
const std::initializer_list<std::string_view> kTenthsOfSeconds = {"wSurfaceDelay", "dwDuration",
                                                                  "dwElapsed"};
const std::initializer_list<std::string_view> kMilliseconds = {"dwLastBackupTime",
                                                               "dwLastRestoreTime"};
const std::initializer_list<std::string_view> kPercents = {
    "bPercentWriteCache", "bPercentReadCache", "bDefaultPercentReadCache",
    "bDefaultPercentWriteCache", "bInitializationPercentageComplete"};
const std::initializer_list<std::string_view> kAddresses = {"bSASAddress", "bWWID", "bWWIDNumber"};
const std::initializer_list<std::string_view> kConnectionModes = {"bConnectionMode",
                                                                  "bConnectorMode"};
const std::initializer_list<std::string_view> kPhyRates = {"bHighRateLimitDefault",
                                                           "bConnPhyRateLimit"};
const std::initializer_list<std::string_view> kPCIeRates = {
    "bInternalPCIeRateLimitDefault", "bExternalPCIeRateLimitDefault",
    "bCurrentConnPCIePhyRateLimit", "bPendingConnPCIePhyRateLimit"};
// The names FormatMemberValue compares one by one.
const std::initializer_list<std::string_view> kSingleNames = {
    "wBlockSize",        "dwTotalBlocks",
    "dwRISSize",         "dwExpansionMemorySize",
    "bLUCacheVersion",   "wTimerRemaining",
    "wMNPDelay",         "dwMaxCoalesceDelay",
    "bPortName",         "dwBigBlockCacheLineBypassLimit",
    "bBackupPowerStatus"};

}  // namespace

bool MayFormatMemberValue(const std::string& name) {
    static const auto* const names = [] {
        auto* all = new std::unordered_set<std::string_view>();
        for (const auto& list :
             {kMegabyteSizes, kTenthsOfSeconds, kMilliseconds, kPercents, kPlainCounters,
              kAddresses, kConnectionModes, kPhyRates, kPCIeRates, kSingleNames})
            for (const std::string_view entry : list) all->insert(entry);
        return all;
    }();
    return names->contains(name) || name.starts_with("dwOffsetTo") || name.starts_with("wOffsetTo");
}

namespace {

// Eight bytes "0xAA 0xBB ..." as the 16 digits of the address.
std::string AddressText(const std::string& value) {
    if (value.size() < 39) return std::string();
    std::string out;
    for (std::size_t at = 2; at <= 37; at += 5) out.append(value, at, 2);
    return out;
}

std::uint64_t ParseDecimal(const std::string& text) {
    std::uint64_t number = 0;
    Common::ParseUInt64(number, text);
    return number;
}

}  // namespace

std::uint64_t ParseHexText(const std::string& text) {
    std::size_t at = 0;
    while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
    if (text.compare(at, 2, "0x") == 0 || text.compare(at, 2, "0X") == 0) at += 2;
    std::uint64_t number = 0;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        int digit = -1;
        if (c >= '0' && c <= '9') digit = c - '0';
        if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) break;
        number = number * 16 + static_cast<std::uint64_t>(digit);
    }
    return number;
}

std::string HexToDecimalText(const std::string& text) {
    return std::to_string(ParseHexText(text));
}

std::string BypassLimitText(const std::string& value) {
    std::uint64_t number = value.empty() ? 0 : ParseHexText(value);
    if (number == 0) number = 65;
    return std::to_string(number * 16) + " KiB";
}

std::string FormatByteSize(std::uint64_t bytes, bool decimal, int style) {
    static const char* const kBinaryLabels[] = {" KiB", " MiB", " GiB", " TiB", " PiB"};
    static const char* const kDecimalLabels[] = {" KB", " MB", " GB", " TB", " PB"};
    const auto count = static_cast<std::int64_t>(bytes);
    int level = -1;  // index of the unit, -1 for plain bytes
    for (int i = 4; i >= 0 && level < 0; --i)
        if (count >= (std::int64_t{1} << (10 * (i + 1)))) level = i;
    std::uint64_t whole = bytes;
    std::uint64_t tenth = 0;
    if (level >= 0) {
        const std::uint64_t unit = std::uint64_t{1} << (10 * (level + 1));
        whole = bytes / unit;
        tenth = bytes % unit * 10 / unit;
    }
    std::string text = std::to_string(whole);
    KVT_GCC12_BOGUS_RESTRICT(if (decimal) text += "." + std::to_string(tenth);)
    if (level >= 0) text += (style == 1 ? kDecimalLabels : kBinaryLabels)[level];
    return text;
}

std::string FormatMemberValue(const std::string& name, const std::string& value,
                              const std::string& offset) {
    // Each name compared below is in one of the lists MayFormatMemberValue reads.
    if (!MayFormatMemberValue(name)) return std::string();
    const std::string_view id = name;
    const std::string decimal = HexToDecimalText(value);
    const std::uint64_t number = ParseHexText(value);
    if (id == "wBlockSize") return decimal + " Bytes Per Block";
    if (id == "dwTotalBlocks") return std::string();
    if (id == "dwRISSize") return FormatByteSize(number * 512, false, 0);
    if (id == "dwExpansionMemorySize") return FormatByteSize(number * 1024, false, 0);
    if (IsOneOf(id, kMegabyteSizes)) return FormatByteSize(number * 1048576, false, 0);
    if (id == "bLUCacheVersion")
        return Enumerated(value, {{1, "Write-thru only"}, {2, "Write-thru and Write-back"}},
                          "Unknown");
    if (IsOneOf(id, kTenthsOfSeconds) || (id == "wTimerRemaining" && offset == "98"))
        return std::to_string(number / 10) + " second(s)";
    if (IsOneOf(id, kMilliseconds)) return decimal + " millisecond(s)";
    if (id == "wMNPDelay" || (id == "wTimerRemaining" && offset == "2"))
        return decimal + " minute(s)";
    if (id == "dwMaxCoalesceDelay") return decimal + " microseconds";
    if (IsOneOf(id, kPercents)) return decimal + "%";
    if (name.starts_with("dwOffsetTo") || name.starts_with("wOffsetTo") ||
        IsOneOf(id, kPlainCounters))
        return decimal;
    if (IsOneOf(id, kAddresses) || (id == "bPortName" && offset == "36")) return AddressText(value);
    if (IsOneOf(id, kConnectionModes))
        return Enumerated(value, {{0, "RAID"}, {1, "HBA"}, {2, "Mixed"}}, "Unknown");
    if (id == "dwBigBlockCacheLineBypassLimit") return BypassLimitText(value);
    if (id == "bBackupPowerStatus")
        return Enumerated(value,
                          {{0, "Uninitialized"},
                           {1, "Disconnected"},
                           {2, "Charging"},
                           {3, "Charged"},
                           {4, "Not Charged"},
                           {5, "Hot Removed"},
                           {6, "Charge Timeout"},
                           {7, "Failure"}},
                          "Unknown");
    if (IsOneOf(id, kPhyRates))
        return Enumerated(value,
                          {{0, "Unknown"},
                           {8, "1.5 Gbps"},
                           {9, "3 Gbps"},
                           {10, "6 Gbps"},
                           {11, "12 Gbps"},
                           {12, "24 Gbps"}},
                          "Invalid");
    if (IsOneOf(id, kPCIeRates))
        return Enumerated(value, {{0, "Unknown"}, {3, "Gen 3"}, {4, "Gen 4"}, {5, "Gen 5"}},
                          "Invalid");
    return std::string();
}

std::string ApplyAttributeUnits(const std::string& name, const std::string& raw,
                                const std::string& deviceType, std::uint64_t blockSize) {
    if (name == ATTR_NAME_SECTORS) return raw;
    if (IsOneOf(name, {ATTR_NAME_DRIVE_NUMBER, kBusAttribute, kHBAPortAttribute}))
        return OneBasedNumberText(raw);
    const std::uint64_t number = ParseDecimal(raw);
    if (IsOneOf(name, {ATTR_NAME_USEABLE_BLOCKS, ATTR_NAME_STRIPE_SIZE, ATTR_NAME_CACHE_SIZE_READ,
                       ATTR_NAME_CACHE_SIZE_WRITE, ATTR_NAME_CONTROLLER_MEMORY_SIZE,
                       ATTR_NAME_CACHE_SIZE_TOTAL, ATTR_NAME_CACHE_SIZE_TOTAL_BBBWC,
                       ATTR_NAME_CACHE_SIZE_TOTAL_NON_BBBWC}))
        return FormatByteSize(number * blockSize, false, 0);
    if (name == ATTR_NAME_DISK_EXTENT_SIZE) return FormatByteSize(number, false, 0);
    if (name == ATTR_NAME_FREE_BLOCKS) return FormatByteSize(number * blockSize, true, 1);
    if (name == ATTR_NAME_TOTAL_BLOCKS)
        return deviceType == ATTR_VALUE_TYPE_PHYSICAL_DRIVE
                   ? KVTSAL::FormatDecimalCapacity(number * blockSize)
                   : raw;
    if (name == ATTR_NAME_MNP_DELAY) return raw == "0" ? "Disabled" : raw + " min";
    if (IsOneOf(name,
                {ATTR_NAME_ERASE_PERCENT_COMPLETE, ATTR_NAME_EXPAND_PERCENT_COMPLETE,
                 ATTR_NAME_REBUILD_PERCENT_COMPLETE, ATTR_NAME_PARITY_INITIALIZATION_PERCENTAGE}))
        return FormatPercentText(raw, 0);
    if (name == ATTR_NAME_PARITY_INITIALIZATION_PERCENTAGE_EXTENDED)
        return FormatPercentText(raw, 2);
    return raw;
}

std::string OneBasedNumberText(const std::string& text) {
    const auto number = static_cast<std::int32_t>(std::strtol(text.c_str(), nullptr, 10));
    return std::to_string(static_cast<std::uint32_t>(number) + 1u);
}

std::string FormatPercentText(const std::string& text, int decimals) {
    const auto value = static_cast<float>(std::atof(text.c_str()));
    char format[16];
    std::snprintf(format, sizeof format, "%%.%df", decimals);
    // Room for the widest float (39 digits before the point); bounded all the same.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, static_cast<double>(value));
    return std::string(buffer) + "%";
}

std::string DateTimeText(const std::tm& local) {
    char date[90];
    if (std::strftime(date, sizeof date, "%A %B %d, %Y", &local) == 0) date[0] = '\0';
    const int hour24 = local.tm_hour;
    const int hour12 = hour24 == 0 ? 12 : (hour24 > 12 ? hour24 - 12 : hour24);
    char text[256];
    std::snprintf(text, sizeof text, "%s %u:%02u:%02u%s", date, static_cast<unsigned>(hour12),
                  static_cast<unsigned>(local.tm_min), static_cast<unsigned>(local.tm_sec),
                  hour24 >= 12 ? "PM" : "AM");
    return text;
}

std::string CurrentDateTimeText() {
    return DateTimeText(Platform::Services::GetClock().LocalTime());
}

}  // namespace KVTSDL_PRIVATE
