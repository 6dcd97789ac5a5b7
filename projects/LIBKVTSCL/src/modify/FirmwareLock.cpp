// modify fwlock=on|off|? [forced] on a controller (EncryptionSettings.h): the firmware locked
// against updates, or unlocked, through OPERATION_WRITE_SET_ENCRYPTION_FIRMWARE_LOCK on the
// single-attribute path. It needs somebody logged in (or express local encryption, which is then
// refused) and encryption enabled; a request the firmware's state already meets is told so as a
// plain line (code 0), and a change is asked first unless forced.

#include <string>

#include "COMMON/inc/SharedPtr.h"
#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/base/CLIContainers.h"
#include "LIBKVTSCL/src/base/Printer.h"
#include "LIBKVTSCL/src/core/ContextKeys.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/encryption/EncryptionChecks.h"
#include "LIBKVTSCL/src/encryption/EncryptionSetupKeys.h"
#include "LIBKVTSCL/src/modify/EncryptionSettingKeys.h"
#include "LIBKVTSCL/src/modify/EncryptionSettings.h"
#include "LIBKVTSCL/src/modify/ModifyFrame.h"
#include "LIBKVTSCL/src/perform/CreateKeys.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"

namespace KVTSCL_PRIVATE {

void ModifyFirmwareLock(ModifyRun& run) {
    StorageUTILS& context = run.context;
    const CLIPrinter& printer = context.printer;
    bool loginReported = false;
    bool stop = !run.parser.LoginEncryptionUser(true, loginReported);
    const Core::DevicePtr first = FirstTargetOf(context);
    const Core::DevicePtr controller =
        first ? KVTCOMMON::FindOwningController(first) : Core::DevicePtr();
    const bool express = IsExpressLocalEncryption(controller);
    if (!IsEncryptionLoggedIn(controller) && !express) {
        stop = true;
        if (!loginReported)
            printer.PrintError(LookupText("ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_NOT_LOGGED_IN"),
                               std::string(), 1);
    }
    if (!stop) {
        // Both refusals are told.
        if (!(controller && controller->AttributeEquals("ATTR_NAME_ENCRYPTION_ENABLED",
                                                        "ATTR_VALUE_ENCRYPTION_ENABLED_TRUE"))) {
            printer.PrintError(LookupText(STR_CLI_CREATE_ENCRYPTION_NOT_ENABLED), std::string(), 1);
            stop = true;
        }
        if (express) {
            printer.PrintError(LookupText(STR_CLI_SETPASSWD_EXPRESS_MODE), std::string(), 1);
            stop = true;
        }
    }
    if (stop) return;
    // The value as typed, still on the line for the single-attribute path.
    const std::string value =
        context.parameters.Empty() ? std::string() : context.parameters.begin()->second;
    if (value == "on" && first->AttributeEquals("ATTR_NAME_ENCRYPTION_FW_LOCKED",
                                                "ATTR_VALUE_ENCRYPTION_FW_LOCKED_TRUE")) {
        printer.PrintLine(LookupText(STR_CLI_FWLOCK_ALREADY_LOCKED));
        return;
    }
    if (value == "off" && first->AttributeEquals("ATTR_NAME_ENCRYPTION_FW_LOCKED",
                                                 "ATTR_VALUE_ENCRYPTION_FW_LOCKED_FALSE")) {
        printer.PrintLine(LookupText(STR_CLI_FWLOCK_ALREADY_UNLOCKED));
        return;
    }
    if (value == "on" || value == "off") {
        context.ConfirmUnlessForced(stop, run.forced,
                                    LookupText(value == "on" ? STR_CLI_FWLOCK_LOCK_QUESTION
                                                             : STR_CLI_FWLOCK_UNLOCK_QUESTION));
        if (stop) return;
    }
    context.ModifySingleAttribute("fwlock", "ATTR_NAME_ENCRYPTION_FWLOCK_ACTION",
                                  "OPERATION_WRITE_SET_ENCRYPTION_FIRMWARE_LOCK",
                                  ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
                                  STR_CLI_TARGET_MUST_BE_CONTROLLER, false);
}

}  // namespace KVTSCL_PRIVATE
