// StorageUTILS::SetLogicalDriveCaching: the controller cache (array accelerator) of one logical
// drive switched on or off, or its options listed.
//
// The controller's OPERATION_WRITE_MANAGE_ARRAY_ACCELERATOR names the drive by its unique id:
// action kind 1 switches that drive's cache on, kind 4 off, the other drives keep theirs. The
// operation's capability lists the ids it accepts. "default" is "enable". A drive that is SSD
// cached is refused before anything is sent; so is a bad value (with the options). The argument
// never outlives the call: the shared perform frame takes it into its own run.

#include <string>

#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/perform/CreateKeys.h"
#include "LIBKVTSCL/src/perform/CreateOpSupport.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/perform/OptionKeys.h"
#include "LIBKVTSCL/src/perform/PerformOp.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "VELDMOD/core/src/WriteEffect.h"

namespace {

constexpr char kManageAccelerator[] = "OPERATION_WRITE_MANAGE_ARRAY_ACCELERATOR";

bool ArrayRunsIoBypass(const Core::DevicePtr& array) {
    return array && array->AttributeEquals("ATTR_NAME_ACCELERATION_MODE",
                                           "ATTR_VALUE_ACCELERATION_MODE_ACCELERATED_IO_PATH");
}

// "\nAvailable options are:\n   enable ...\n   disable ...\n" with the drive's state marked.
std::string CachingOptionsText(bool cacheOn) {
    using namespace KVTSCL_PRIVATE;
    const std::string current = " " + LookupText(STR_CLI_CURRENT_VALUE);
    const std::string byDefault = " " + LookupText(STR_CLI_DEFAULT_VALUE);
    return "\n" + LookupText(STR_CLI_AVAILABLE_OPTIONS) + "\n   " +
           LookupText(STR_CLI_CACHING_OPTION_ENABLE) + (cacheOn ? current : std::string()) +
           byDefault + "\n   " + LookupText(STR_CLI_CACHING_OPTION_DISABLE) +
           (cacheOn ? std::string() : current) + "\n";
}

}  // namespace

bool StorageUTILS::SetLogicalDriveCaching(Common::shared_ptr<Core::Device> target,
                                          const std::string& value,
                                          KVTSCL_PRIVATE::CachingReport report) {
    using namespace KVTSCL_PRIVATE;
    if (!target) return true;
    const Core::DevicePtr controller = KVTCOMMON::FindOwningController(target);
    const Core::DevicePtr array = FindArrayOfDevice(target);
    const bool bypassWarning = value == "enable" && ArrayRunsIoBypass(array);
    const std::string bypassText =
        LookupText(STR_CLI_WARNING_PREFIX) +
        FormatString(STR_CLI_CACHING_BYPASS_ACTIVE,
                     {CreateDetail::FeatureText(array, STR_CLI_BYPASS_FEATURE_VANTOR,
                                                STR_CLI_BYPASS_FEATURE_OEM)});
    const bool manageable = controller && controller->HasOperation(kManageAccelerator) &&
                            target->HasOperation("OPERATION_READ_LOGICAL_DRIVE_INFO") &&
                            target->HasAttribute("ATTR_NAME_DRIVE_NUMBER");
    if (!manageable) {
        if (bypassWarning) {
            printer.PrintLine(bypassText);
            return true;
        }
        if (!controller) return true;
        const bool cacheDisabled = controller->IsAttributeTrue("ATTR_NAME_CACHE_DISABLED");
        if ((controller->AttributeEquals("ATTR_NAME_CACHE_BOARD_PRESENT",
                                         "ATTR_VALUE_CACHE_BOARD_PRESENT_TRUE") &&
             !cacheDisabled) ||
            !controller->IsAttributeTrue("ATTR_NAME_CACHE_OPERATIONS_SUPPORTED") || cacheDisabled)
            printer.PrintOperationUnavailable(controller, kManageAccelerator);
        else if (controller->AttributeEquals("ATTR_NAME_CACHE_BOARD_PRESENT",
                                             "ATTR_VALUE_CACHE_BOARD_PRESENT_FALSE"))
            printer.PrintError(LookupText("ATTR_VALUE_UNAVAILABLE_REASON_OPERATION_NOT_SUPPORTED"),
                               std::string(), 1);
        return true;
    }

    const Common::shared_ptr<Core::DeviceOperation> operation =
        controller->GetOperation(kManageAccelerator);
    if (!operation) return true;
    // Nothing an earlier caller left on the shared object joins this run.
    operation->ClearAttributes();
    const std::string id = target->GetAttributeString("ATTR_NAME_UNIQUE_ID");
    const bool allowed = IsAllowedArgumentValue(controller, operation, "ATTR_NAME_UNIQUE_ID", id);
    const bool enable = value == "enable" || value == "default";
    if (value == "?" || (!enable && value != "disable")) {
        std::string text =
            value == "?" ? std::string() : LookupText(STR_CLI_INVALID_PARAMETERS_LINE) + "\n";
        if (allowed)
            text += CachingOptionsText(target->AttributeEquals(
                "ATTR_NAME_ARRAY_ACCELERATOR", "ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED"));
        else
            text += "\n" + LookupText(STR_CLI_NO_OPTIONS_AVAILABLE) + "\n";
        if (value == "?")
            printer.PrintLine(text);
        else
            printer.PrintError(text, std::string(), 1);
        return true;
    }
    if (target->HasAttribute("ATTR_NAME_CACHING_ASSOCIATION") &&
        !target->AttributeEquals("ATTR_NAME_CACHING_ASSOCIATION",
                                 "ATTR_VALUE_CACHING_ASSOCIATION_NONE")) {
        printer.PrintError(LookupText(STR_CLI_CACHING_SSD_CACHED), std::string(), 1);
        return true;
    }
    if (allowed) {
        operation->SetAttribute(enable ? Core::DeviceOperation::ACTION_RELATIVE_ON
                                       : Core::DeviceOperation::ACTION_RELATIVE_OFF,
                                "ATTR_NAME_UNIQUE_ID", Core::AttributeValue(id));
        const Core::OperationReturn outcome = PerformChosenOperation(controller, operation);
        if (!report.step || !outcome.IsSuccess() || !Core::SentNothing(outcome))
            facade.PrintOperationReturn(outcome);
        if (outcome.IsSuccess() && enable) {
            controller->Refresh();
            if (controller->IsAttributeTrue("ATTR_NAME_CACHE_DISABLED"))
                printer.PrintLine("\n" + LookupText(STR_CLI_WARNING_PREFIX) +
                                  LookupText(STR_CLI_CACHING_CONTROLLER_CACHE_DISABLED));
        }
        return outcome.IsSuccess();
    }
    if (bypassWarning) {
        printer.PrintLine(bypassText);
        return true;
    }
    printer.PrintError(
        FormatString(STR_CLI_CACHING_INVALID_DRIVE,
                     {IncrementNumberText(target->GetAttributeString("ATTR_NAME_DRIVE_NUMBER"))}),
        std::string(), 1);
    return true;
}
