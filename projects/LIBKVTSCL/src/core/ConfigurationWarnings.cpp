#include "LIBKVTSCL/src/core/ConfigurationWarnings.h"

#include <string>
#include <string_view>

#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/text/CLIKeys.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "LIBKVTSCL/src/text/ValueFormatting.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace KVTSCL_PRIVATE {

namespace {

// Disabled-configuration status values and their message keys, in the order they are tested.
struct DisabledStatusText {
    const char* value;
    const char* key;
};

constexpr DisabledStatusText kDisabledStatusTexts[] = {
    {"ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_HAS_UNSUPPORTED_CONFIG",
     STR_CLI_DISABLED_UNSUPPORTED_CONFIG},
    {"ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_MAX_VOLUMES_REACHED",
     STR_CLI_DISABLED_MAX_VOLUMES},
    {"ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_MAX_PDRIVES_REACHED",
     STR_CLI_DISABLED_MAX_PDRIVES},
    {"ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_NOT_BACKWARDS_COMPATIBLE",
     STR_CLI_DISABLED_NOT_BACKWARDS_COMPATIBLE},
    {"ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_HAS_UNSUPPORTED_PARITY_RAID",
     STR_CLI_DISABLED_UNSUPPORTED_PARITY_RAID},
    {"ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_EXPANDER_FOUND_ON_ZMR",
     STR_CLI_DISABLED_EXPANDER_ON_ZMR},
    {"ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_HAS_EXCEEDED_ZMR_MAX_VOLUMES",
     STR_CLI_DISABLED_ZMR_MAX_VOLUMES},
    {"ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_BAD_VOLUME_POS_ON_ZMR",
     STR_CLI_DISABLED_ZMR_BAD_VOLUME_POSITION},
    {"ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_HAS_UNSUPPORTED_ZMR_RAID",
     STR_CLI_DISABLED_ZMR_UNSUPPORTED_RAID},
    {"ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_BAD_DRIVE_INDEX_ON_ZMR",
     STR_CLI_DISABLED_ZMR_BAD_DRIVE_INDEX},
    {"ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_REDUNDANT_PATHS_NOT_SUPPORTED",
     STR_CLI_DISABLED_REDUNDANT_PATHS},
    {"ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_HAS_UNFLUSHABLE_CACHE_FROM_LOCKED_SED",
     STR_CLI_DISABLED_LOCKED_SED},
    {"ATTR_VALUE_CONTROLLER_DISABLED_DIRTY_CACHE_FLUSH_FAILURE_ON_POWERUP",
     STR_CLI_DISABLED_DIRTY_CACHE_FLUSH_FAILURE},
};

bool AnySedAssociated(const Common::shared_ptr<Core::Device>& device, const char* association) {
    if (!device->HasAssociation(association)) return false;
    const Common::shared_ptr<Core::DeviceAssociation> drives = device->GetAssociation(association);
    if (!drives) return false;
    for (auto it = drives->DevicesBegin(); it != drives->DevicesEnd(); ++it)
        if ((*it)->IsAttributeTrue("ATTR_NAME_DRIVE_FEATURE_SED")) return true;
    return false;
}

}  // namespace

ControllerSurvey SurveyController(const Common::shared_ptr<Core::Device>& controller) {
    ControllerSurvey survey;
    if (!controller) return survey;
    // The three questions asked of each device on one walk; the finder keeps the marked drives.
    Core::DeviceFinder finder(controller);
    finder.AddTest([&survey](const Core::Device& device) {
        std::string made;
        const std::string_view type = KnownTextOf(device, "ATTR_NAME_TYPE", made);
        if (type == "ATTR_VALUE_TYPE_LOGICAL_DRIVE") {
            if (device.AttributeEquals("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_SED_LOCKED"))
                survey.lockedVolume = true;
            return false;
        }
        if (type != "ATTR_VALUE_TYPE_PHYSICAL_DRIVE") return false;
        if (device.AttributeEquals("ATTR_NAME_DRIVE_FEATURE_SED",
                                   "ATTR_VALUE_DRIVE_FEATURE_SED_TRUE"))
            survey.selfEncryptingDrive = true;
        return device.AttributeEquals("ATTR_NAME_UNSUPPORTED_CONFIG_MEMBER",
                                      "ATTR_VALUE_UNSUPPORTED_CONFIG_MEMBER_TRUE");
    });
    finder.FindAll(survey.unsupportedMembers, Core::DeviceFinder::DIRECTION_DOWN);
    return survey;
}

bool ReportUnsupportedConfigurations(const CLIPrinter& printer,
                                     Common::shared_ptr<Core::Device> controller,
                                     bool printStatus) {
    if (!controller) return false;
    return ReportUnsupportedConfigurations(printer, controller, printStatus,
                                           SurveyController(controller));
}

bool ReportUnsupportedConfigurations(const CLIPrinter& printer,
                                     const Common::shared_ptr<Core::Device>& controller,
                                     bool printStatus, const ControllerSurvey& survey) {
    if (!controller) return false;
    bool found = false;
    const std::string heading =
        LookupText(STR_CLI_CONTROLLER_HEADING) + GetControllerDisplayName(controller);
    if (controller->HasAttribute(ATTR_NAME_CONTROLLER_DISABLED_CONFIG_STATUS) &&
        !controller->AttributeEquals(ATTR_NAME_CONTROLLER_DISABLED_CONFIG_STATUS,
                                     "ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_OK")) {
        found = true;
        const char* key = STR_CLI_DISABLED_UNKNOWN;
        for (const DisabledStatusText& entry : kDisabledStatusTexts)
            if (controller->AttributeEquals(ATTR_NAME_CONTROLLER_DISABLED_CONFIG_STATUS,
                                            entry.value)) {
                key = entry.key;
                break;
            }
        if (printStatus) printer.PrintLine("\n\n" + heading + " " + LookupText(key));
    }
    bool listed = false;
    for (const Common::shared_ptr<Core::Device>& drive : survey.unsupportedMembers) {
        if (!listed) {
            printer.PrintLine("\n" + heading);
            printer.PrintLine(LookupText(STR_CLI_UNSUPPORTED_MEMBER_DRIVES));
        } else {
            printer.Print(", ");
        }
        listed = true;
        std::string location = " ";
        if (drive->HasAttribute("ATTR_NAME_BOX") && drive->HasAttribute("ATTR_NAME_BAY")) {
            if (drive->HasAttribute("ATTR_NAME_PORT"))
                location += drive->GetAttributeString("ATTR_NAME_PORT") + ":";
            location += drive->GetAttributeString("ATTR_NAME_BOX") + ":" +
                        drive->GetAttributeString("ATTR_NAME_BAY");
        }
        printer.Print(location);
    }
    if (listed) printer.PrintLine(std::string());
    return found || listed;
}

bool HasSEDDataOrSpareDrive(Common::shared_ptr<Core::Device> device) {
    if (!device) return false;
    return AnySedAssociated(device, "ASSOCIATION_DATA_DRIVE") ||
           AnySedAssociated(device, "ASSOCIATION_SPARE_DRIVE");
}

Common::shared_ptr<Core::Device> FindEnclosingController(Common::shared_ptr<Core::Device> device) {
    if (!device) return device;
    for (const char* type :
         {ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER"}) {
        Core::DeviceFinder finder(device);
        finder.AddAttribute("ATTR_NAME_TYPE", Core::AttributeValue(type));
        const Common::shared_ptr<Core::Device> found =
            finder.FindFirst(Core::DeviceFinder::DIRECTION_UP);
        if (found) return found;
    }
    return Common::shared_ptr<Core::Device>();
}

}  // namespace KVTSCL_PRIVATE
