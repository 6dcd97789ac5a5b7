// A solid-state drive's wear and health in one place of its diagnostic data: ORVEX_WEAR_GAUGE,
// built from the attributes the drive's own read set; no command is sent.
#include <cstdint>
#include <string>
#include <utility>

#include "STORAGEMOD/operations/src/diagnostics/ReadDeviceDiagnosticInfo.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"

namespace Operations {

namespace {

using WearNode = ReadDeviceDiagnosticInfo::Node;

// When a row is shown. NotFailed: supported, and the drive has not failed (what a failed drive
// last said of its use is no wear it can be held to: its usage left is unknown).
enum class WearGate { Always, Supported, NotTripped, NotFailed };

struct WearRow {
    const char* member;
    const char* attribute;
    bool word;  // the value after its attribute's own value prefix; false: the whole value
    WearGate gate;
};

constexpr WearRow kWearRows[] = {
    {"LogFull", "ATTR_NAME_EXINFO_LOG_FULL", true, WearGate::Supported},
    {"Utilization", "ATTR_NAME_EXINFO_SSD_UTILIZATION", false, WearGate::NotFailed},
    {"PowerOnHours", "ATTR_NAME_EXINFO_POWER_ON_HOURS", false, WearGate::Supported},
    {"PowerCycles", "ATTR_NAME_EXINFO_POWER_CYCLES", false, WearGate::Supported},
    {"HasSmartTripSSDWearout", "ATTR_NAME_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT", true,
     WearGate::Supported},
    {"RemainingDaysUntilWearout", "ATTR_NAME_EXINFO_SSD_REMAINING_DAYS_UNTIL_WEAROUT", false,
     WearGate::NotTripped},
    {"Has56DayWarning", "ATTR_NAME_EXINFO_HAS_56DAY_WARNING", true, WearGate::NotTripped},
    {"HasUtilizationWarning", "ATTR_NAME_EXINFO_HAS_UTILIZATION_WARNING", true,
     WearGate::NotTripped},
    {"HasAvailableSpareSpaceBelowThresholdWarning",
     "ATTR_NAME_WARNING_AVAILABLE_SPARE_SPACE_BELOW_THRESHOLD", true, WearGate::Supported},
    {"HasTemperatureExceededCriticalThresholdWarning",
     "ATTR_NAME_WARNING_TEMPERATURE_EXCEEDED_CRITICAL_THRESHOLD", true, WearGate::Supported},
    {"HasDeviceReliabilityWarning", "ATTR_NAME_WARNING_DEVICE_RELIABILITY_DEGRADED", true,
     WearGate::Supported},
    {"HasMediaInReadOnlyModeWarning", "ATTR_NAME_WARNING_MEDIA_IN_READ_ONLY_MODE", true,
     WearGate::Supported},
    {"HasVolatileMemoryBackupDeviceFailedWarning",
     "ATTR_NAME_WARNING_VOLATILE_MEMORY_BACKUP_DEVICE_FAILED", true, WearGate::Supported},
};

// The word after the value prefix of attribute (ATTR_NAME_X's values read ATTR_VALUE_X_...); a
// value that does not begin with it stays whole.
std::string WearWord(const std::string& value, const std::string& attribute) {
    // "NAME" at offset 5 becomes "VALUE".
    std::string cut = attribute;
    if (cut.size() > 9 && cut.compare(5, 4, "NAME") == 0) cut.replace(5, 4, "VALUE");
    cut += '_';
    return value.rfind(cut, 0) == 0 ? value.substr(cut.size()) : value;
}

void AddWearMember(const WearNode& structure, const char* name, const std::string& value) {
    Core::AttributeMap map;
    map[ATTR_NAME_TYPE] = Core::AttributeValue(std::string("char []"));
    map[ATTR_NAME_SIZE] = Core::AttributeValue(std::uint64_t{value.size()});
    map[ATTR_NAME_NAME].Assign(name);
    map[ATTR_NAME_VALUE] = Core::AttributeValue(value);
    ReadDeviceDiagnosticInfo::AddNode(structure, ATTR_NAME_MEMBER, std::move(map));
}

}  // namespace

void ReadDeviceDiagnosticInfo::DecodeWearGauge(Core::Device& drive, Node parent) {
    Core::AttributeMap map;
    map[ATTR_NAME_NAME].Assign("ORVEX_WEAR_GAUGE");
    const Node structure = AddNode(parent, ATTR_NAME_STRUCTURE, std::move(map));
    if (drive.HasAttribute(ATTR_NAME_STATUS))
        AddWearMember(structure, "Status",
                      WearWord(drive.GetAttributeString(ATTR_NAME_STATUS), ATTR_NAME_STATUS));
    if (!drive.HasAttribute("ATTR_NAME_EXINFO_SUPPORTED")) {
        AddWearMember(structure, "Supported", "FALSE");
        return;
    }
    const std::string supported = WearWord(drive.GetAttributeString("ATTR_NAME_EXINFO_SUPPORTED"),
                                           "ATTR_NAME_EXINFO_SUPPORTED");
    AddWearMember(structure, "Supported", supported);
    if (supported != "TRUE") return;
    const bool tripped = drive.AttributeEquals("ATTR_NAME_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT",
                                               "ATTR_VALUE_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT_TRUE");
    const bool failed = drive.AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_FAILED);
    for (const WearRow& row : kWearRows) {
        if (row.gate == WearGate::NotTripped && tripped) continue;
        if (row.gate == WearGate::NotFailed && failed) continue;
        if (!drive.HasAttribute(row.attribute)) continue;
        const std::string value = drive.GetAttributeString(row.attribute);
        AddWearMember(structure, row.member, row.word ? WearWord(value, row.attribute) : value);
    }
}

}  // namespace Operations
