// The end of a controller's full listing: port rate limiting, the latency scheduler, the power
// mode and its warnings, survival mode, the host serial number, sanitize support and lock, the
// temperature sensors, the boot controller (offline only) and the boot volumes, the PCIe payload
// and read request sizes, the SPDM support lines, surface scan completion, the persistent event
// log policy, pre-boot health reporting, the firmware's NVMe log page, NAND and NOR fields, port
// PCIe rate limiting, and one empty line. Also the controller's one-line entry: its display name
// padded to 40 columns, in a configuration listing its notes, "  (sn: <serial>)" and the location
// lines of a cabinet system.
#include <string>
#include <utility>

#include "LIBKVTSCL/src/core/ConsoleState.h"
#include "LIBKVTSCL/src/perform/AttributeKeyWords.h"
#include "LIBKVTSCL/src/perform/AttributeValueWords.h"
#include "LIBKVTSCL/src/perform/DeviceHeadings.h"
#include "LIBKVTSCL/src/show/ControllerShow.h"
#include "LIBKVTSCL/src/show/ShowOperation.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "LIBKVTSCL/src/text/ValueFormatting.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ControllerFeatures.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace {

using KVTSCL_PRIVATE::KeyLabel;

// Plain attribute lines up to the power mode (lines 1-3) and after the pending power mode's
// warnings (10-12).
constexpr const char* kRateAndPowerLines[] = {
    "ATTR_NAME_CONTROLLER_PORT_RATE_LIMIT_SUPPORTED",
    "ATTR_NAME_FLEXIBLE_LATENCY_SCHEDULER_SETTING",
    "ATTR_NAME_POWER_MODE_CONFIGURED",
};

// The power mode warnings, each shown for its true value only.
constexpr const char* kPowerModeWarnings[] = {
    "ATTR_NAME_POWER_MODE_WARNING_TEMPERATURE",
    "ATTR_NAME_POWER_MODE_WARNING_CHANGED_MODE",
    "ATTR_NAME_POWER_MODE_WARNING_CHANGED_DRIVE",
    "ATTR_NAME_POWER_MODE_WARNING_CHANGED_LOW_MODE",
};

constexpr const char* kIdentityLines[] = {
    "ATTR_NAME_SURVIVAL_MODE_ENABLED",
    "ATTR_NAME_HOST_SERIAL_NUMBER",
    "ATTR_NAME_CONTROLLER_SANITIZE_SUPPORTED",
};

struct SpdmLine {
    const char* operation;
    const char* label;
};

// Labels padded to 42 columns so the answers line up.
constexpr SpdmLine kSpdmLines[] = {
    {"OPERATION_READ_SPDM_SLOT_CERTIFICATE_CHAIN", "SPDM Supports Get Slot Certificate Chain: "},
    {"OPERATION_READ_SPDM_CONTROLLER_INFO", "SPDM Supports Get Controller Info       : "},
    {"OPERATION_READ_SPDM_SLOT_INFO", "SPDM Supports Get Slot Info             : "},
    {"OPERATION_WRITE_SPDM_IMPORT_CERTIFICATE", "SPDM Supports Set Import Certificate    : "},
    {"OPERATION_WRITE_SPDM_INVALIDATE_SLOT", "SPDM Supports Set Invalidate Slot       : "},
};

// A firmware field's yes/no line, with the type line it heads when true (none for the last two).
struct FirmwareFieldLine {
    const char* name;
    const char* typeName;
};

constexpr FirmwareFieldLine kFirmwareFieldLines[] = {
    {"ATTR_NAME_NVME_LOGPAGES_SUPPORTED", nullptr},
    {"ATTR_NAME_CONTROLLER_SUPPORTS_NAND_FIELD", "ATTR_NAME_NAND_TYPE"},
    {"ATTR_NAME_CONTROLLER_SUPPORTS_NOR_FIELD", "ATTR_NAME_NOR_TYPE"},
    {"ATTR_NAME_CONTROLLER_PORT_PCIE_RATE_LIMIT_SUPPORTED", nullptr},
};

// The word of a PCIe size value through the read-request-size table ("0" and "default":
// "default", "1" to "6": "128" to "4096", a size itself); empty for another text.
std::string PcieSizeWord(const Core::DevicePtr& controller, const std::string& value) {
    const std::string key =
        KVTSCL_PRIVATE::CLIValueToAttributeValue("ATTR_NAME_PCIE_MAX_READ_REQUEST_SIZE", value);
    // A text without a row comes back unchanged and has no word.
    if (key == value) return std::string();
    return KVTSCL_PRIVATE::AttributeKeyToCLIWord(controller, key);
}

// The first device of the type below the controller whose attribute holds the value.
Core::DevicePtr FindBootVolumeDevice(const Core::DevicePtr& controller, const char* type,
                                     const char* name, const std::string& value) {
    Core::DeviceFinder finder(controller);
    finder.AddAttribute("ATTR_NAME_TYPE", Core::AttributeValue(type));
    finder.AddAttribute(name, Core::AttributeValue(value));
    return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

}  // namespace

void CShowOp::PrintControllerClosing(const KVTSCL_PRIVATE::ControllerListing& listing) const {
    const Core::DevicePtr& controller = listing.controller;
    const auto attribute = [this, &controller](const char* name) {
        PrintAttributeLine(controller, name, KeyLabel(name), "\n", 1, 0);
    };
    const auto line = [this](const std::string& text) { showPrinter.PrintLine(text); };

    for (const char* name : kRateAndPowerLines) attribute(name);
    if (controller->HasAttribute("ATTR_NAME_POWER_MODE_CONFIGURED") &&
        controller->HasAttribute("ATTR_NAME_POWER_MODE_OPERATIONAL") &&
        controller->GetAttributeString("ATTR_NAME_POWER_MODE_CONFIGURED") !=
            controller->GetAttributeString("ATTR_NAME_POWER_MODE_OPERATIONAL"))
        attribute("ATTR_NAME_POWER_MODE_OPERATIONAL");
    for (const char* name : kPowerModeWarnings)
        if (controller->IsAttributeTrue(name)) attribute(name);
    if (controller->HasAttribute("ATTR_NAME_POWER_MODE_WARNING_REBOOT") &&
        !controller->AttributeEquals("ATTR_NAME_POWER_MODE_WARNING_REBOOT",
                                     "ATTR_VALUE_POWER_MODE_WARNING_REBOOT_NOT_REQUIRED"))
        attribute("ATTR_NAME_POWER_MODE_WARNING_REBOOT");
    for (const char* name : kIdentityLines) attribute(name);
    if (controller->IsAttributeTrue("ATTR_NAME_SANITIZE_LOCK_FREEZE_SUPPORTED") ||
        controller->IsAttributeTrue("ATTR_NAME_SANITIZE_LOCK_ANTIFREEZE_SUPPORTED")) {
        attribute("ATTR_NAME_SANITIZE_LOCK");
        if (controller->IsAttributeTrue("ATTR_NAME_SANITIZE_LOCK_CHANGED"))
            attribute("ATTR_NAME_PENDING_SANITIZE_LOCK");
    }

    if (controller->IsAttributeTrue("ATTR_NAME_BMIC_SENSOR_SUPPORTED"))
        for (const Core::DevicePtr& sensor :
             Schema::FindDevicesOfType(controller, "ATTR_VALUE_TYPE_SENSOR")) {
            PrintAttributeLine(sensor, "ATTR_NAME_SENSOR_ID", KeyLabel("ATTR_NAME_SENSOR_ID"), "\n",
                               1, 0);
            for (const char* name : {"ATTR_NAME_SENSOR_LOCATION", "ATTR_NAME_SENSOR_CURRENT_VALUE",
                                     "ATTR_NAME_SENSOR_MAX_VALUE_SINCE_POWER_ON"})
                PrintAttributeLine(sensor, name, KeyLabel(name), "\n", 2, 0);
        }
    if (KVTSCL_PRIVATE::g_cliOfflineMode)
        PrintAttributeLine(controller, "ATTR_NAME_IS_BOOT_CONTROLLER", "Boot Controller: ", "\n", 1,
                           0);
    if (controller->IsAttributeTrue("ATTR_NAME_BOOT_VOLUME_SUPPORTED")) {
        PrintBootVolumes(controller, "ATTR_NAME_BOOT_VOLUME_PRIMARY");
        PrintBootVolumes(controller, "ATTR_NAME_BOOT_VOLUME_SECONDARY");
    }

    if (controller->IsAttributeTrue("ATTR_NAME_MPS_MRRS_SUPPORTED")) {
        if (controller->HasAttribute("ATTR_NAME_PCIE_MAX_PAYLOAD_SIZE"))
            showPrinter.Print("   Maximum Payload Size: " +
                              PcieSizeWord(controller, controller->GetAttributeString(
                                                           "ATTR_NAME_PCIE_MAX_PAYLOAD_SIZE")) +
                              "\n");
        std::string readRequest;
        if (controller->HasAttribute("ATTR_NAME_PCIE_MAX_READ_REQUEST_SIZE")) {
            readRequest = PcieSizeWord(
                controller, controller->GetAttributeString("ATTR_NAME_PCIE_MAX_READ_REQUEST_SIZE"));
            showPrinter.Print("   " + KeyLabel("ATTR_NAME_PCIE_MAX_READ_REQUEST_SIZE") +
                              readRequest + "\n");
        }
        if (controller->HasAttribute("ATTR_NAME_PCIE_MRRS_OVERRIDE_SIZE")) {
            const std::string pending = PcieSizeWord(
                controller, controller->GetAttributeString("ATTR_NAME_PCIE_MRRS_OVERRIDE_SIZE"));
            if (controller->AttributeListContains(
                    "ATTR_NAME_CONTROLLER_REBOOT_STATUS",
                    "ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_MRRS_CHANGED") &&
                pending != readRequest)
                showPrinter.Print("   " + KeyLabel("ATTR_NAME_PCIE_MRRS_OVERRIDE_SIZE") + pending +
                                  "\n");
        }
    }

    for (const SpdmLine& spdm : kSpdmLines)
        line(std::string("   ") + spdm.label +
             (controller->HasOperation(spdm.operation) ? "YES" : "no"));

    attribute("ATTR_NAME_SURFACE_SCAN_DATE_TIME_COMPLETION_SUPPORTED");
    attribute("ATTR_NAME_PERSISTENT_EVENT_LOG_POLICY_CHANGE_SUPPORTED");
    if (controller->HasAttribute("ATTR_NAME_PERSISTENT_EVENT_LOG_POLICY_CHANGE_SUPPORTED"))
        attribute("ATTR_NAME_PERSISTENT_LOGGING_POLICY");
    attribute("ATTR_NAME_PREBOOT_HEALTH_REPORTING_SUPPORTED");
    if (controller->IsAttributeTrue("ATTR_NAME_PREBOOT_HEALTH_REPORTING_SUPPORTED"))
        attribute("ATTR_NAME_PREBOOT_HEALTH_REPORT_ERRORS");
    for (const FirmwareFieldLine& field : kFirmwareFieldLines) {
        const bool on = controller->IsAttributeTrue(field.name);
        line("   " + KeyLabel(field.name) + (on ? "True" : "False"));
        if (on && field.typeName != nullptr)
            PrintAttributeLine(controller, field.typeName, "   " + KeyLabel(field.typeName), "\n",
                               1, 0);
    }
    line(std::string());
}

void CShowOp::PrintBootVolumes(Common::shared_ptr<Core::Device> controller,
                               const std::string& attributeName) const {
    std::string label;
    if (attributeName == "ATTR_NAME_BOOT_VOLUME_PRIMARY")
        label = "Primary Boot Volume: ";
    else if (attributeName == "ATTR_NAME_BOOT_VOLUME_SECONDARY")
        label = "Secondary Boot Volume: ";
    else
        return;
    if (!controller || !controller->HasAttribute(attributeName)) return;
    const std::string value = controller->GetAttributeString(attributeName);
    std::string volume;
    if (value == kNoBootVolume) {
        volume = "None";
    } else if (const Core::DevicePtr drive =
                   FindBootVolumeDevice(controller, "ATTR_VALUE_TYPE_LOGICAL_DRIVE",
                                        "ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER", value)) {
        volume = KVTSCL_PRIVATE::GetLogicalDriveTitle(drive, 0) + " (" + value + ")";
    } else if (const Core::DevicePtr remote =
                   FindBootVolumeDevice(controller, "ATTR_VALUE_TYPE_REMOTE_VOLUME",
                                        "ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER", value)) {
        volume = KVTSCL_PRIVATE::GetLogicalDriveTitle(remote, 0) + " (" + value + ")";
    } else if (const Core::DevicePtr physical =
                   FindBootVolumeDevice(controller, "ATTR_VALUE_TYPE_PHYSICAL_DRIVE",
                                        "ATTR_NAME_DRIVE_UNIQUE_ID_LONG", value)) {
        volume = KVTSCL_PRIVATE::GetPhysicalDriveTitle(physical, 0, true) + " (" + value + ")";
    } else {
        volume = "Unknown (" + value + ")";
    }
    showPrinter.PrintLine("   " + label + volume);
}

void CShowOp::ShowControllerEntry(const Common::shared_ptr<Core::Device>& controller) const {
    showPrinter.Print(KVTSCL_PRIVATE::GetControllerDisplayName(controller), 40);
    if (configListing) {
        if (KVTSCL_PRIVATE::PredictiveSpareActivationOn(controller))
            showPrinter.PrintLine("\n\n" +
                                  KVTSCL_PRIVATE::LookupText(
                                      KVTSCL_PRIVATE::STR_CLI_NOTE_PREDICTIVE_SPARE_ACTIVATION) +
                                  "\n");
        if (::IsOFAInProgress(controller))
            showPrinter.PrintLine(
                KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_OFA_RUNNING_OR_PENDING) + "\n");
        PrintExposedDriveNotes(controller);
    }
    if (controller->HasAttribute("ATTR_NAME_CONTROLLER_SERIAL_NUMBER") &&
        !controller->GetAttributeString("ATTR_NAME_CONTROLLER_SERIAL_NUMBER").empty()) {
        showPrinter.Print("  (");
        PrintAttributeLine(controller, "ATTR_NAME_CONTROLLER_SERIAL_NUMBER", "sn: ", std::string(),
                           0, 18);
        showPrinter.PrintLine(")");
    } else {
        showPrinter.PrintLine(std::string());
    }
    for (const auto& [name, label] :
         {std::pair{"ATTR_NAME_CABINET", "   Cabinet: "}, std::pair{"ATTR_NAME_CELL", "   Cell: "},
          std::pair{"ATTR_NAME_IO_CABINET", "   IO Cabinet: "},
          std::pair{"ATTR_NAME_IO_BAY", "   IO Bay: "},
          std::pair{"ATTR_NAME_IO_CHASSIS", "   IO Chassis: "}})
        PrintAttributeLine(controller, name, label, "\n", 1, 0);
}
