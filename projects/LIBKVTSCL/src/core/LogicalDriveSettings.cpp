// Single settings of one logical drive or device (StorageUTILS.h): the label, re-enabling and the
// identification LED.

#include <cstdlib>
#include <string>

#include "LIBKVTCOMMON/src/services/ValueRules.h"
#include "LIBKVTSCL/src/core/ContextKeys.h"
#include "LIBKVTSCL/src/core/SettingPattern.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace {

using OperationPtr = Common::shared_ptr<Core::DeviceOperation>;

// The decimal integer at the start of the text (blanks, an optional sign, digits); 0 without one,
// held at the limits of long long rather than wrapped.
long long LeadingInteger(const std::string& text) {
    return std::strtoll(text.c_str(), nullptr, 10);
}

}  // namespace

void StorageUTILS::SetLogicalDriveLabel(Core::DevicePtr target, std::string label) {
    const OperationPtr operation = KVTSCL_PRIVATE::TakeSettingOperation(
        printer, target, "OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME");
    if (!operation) return;
    // What the controller would store in place of characters the pages refuse is never sent.
    if (facade.RefuseValue("logicaldrivelabel", label, KVTCOMMON::LabelRules())) return;
    const KVTSCL_PRIVATE::SettingArguments arguments(operation);
    if (!label.empty()) {
        const Common::shared_ptr<Core::Capability> limit = KVTSCL_PRIVATE::FindArgumentClass(
            operation->GetCapability(target), "ATTR_NAME_LOGICAL_DRIVE_NAME");
        // The label goes whole: the operation bounds what it writes.
        if (limit && LeadingInteger(limit->GetAttributeString("ATTR_NAME_MAXIMUM_VALUE")) <
                         static_cast<long long>(label.size()))
            printer.PrintLine(
                KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_LOGICAL_DRIVE_LABEL_TRUNCATED));
    }
    arguments.Set("ATTR_NAME_LOGICAL_DRIVE_NAME", label);
    KVTSCL_PRIVATE::PerformSetting(facade, target, operation);
}

void StorageUTILS::ReenableLogicalDrive(Core::DevicePtr target) {
    if (!KVTSCL_PRIVATE::IsDeviceType(target, "ATTR_VALUE_TYPE_LOGICAL_DRIVE")) {
        printer.PrintError(
            KVTSCL_PRIVATE::LookupText(KVTSCL_PRIVATE::STR_CLI_TARGET_MUST_BE_LOGICAL_DRIVE),
            std::string(), 1);
        return;
    }
    const OperationPtr operation = KVTSCL_PRIVATE::TakeSettingOperation(
        printer, target, "OPERATION_WRITE_REENABLE_LOGICAL_DRIVE");
    if (!operation) return;
    const KVTSCL_PRIVATE::SettingArguments arguments(operation);
    KVTSCL_PRIVATE::PerformSetting(facade, target, operation);
}

void StorageUTILS::SetDeviceBlink(Core::DevicePtr target, bool on, std::string duration) {
    const OperationPtr operation =
        KVTSCL_PRIVATE::TakeSettingOperation(printer, target, "OPERATION_WRITE_DEVICE_BLINK");
    if (!operation) return;
    const KVTSCL_PRIVATE::SettingArguments arguments(operation);
    const std::string interval = !on ? std::string("0") : duration.empty() ? "3600" : duration;
    arguments.Set("ATTR_NAME_BLINK_INTERVAL", interval);
    arguments.Set("ATTR_NAME_CONCATENATE", "ATTR_VALUE_CONCATENATE_TRUE");
    arguments.Set("ATTR_NAME_UNIQUE_ID", target->GetAttributeString("ATTR_NAME_UNIQUE_ID"));
    KVTSCL_PRIVATE::PerformSetting(facade, target, operation);
}
