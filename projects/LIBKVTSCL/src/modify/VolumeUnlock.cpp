// The modify settings of a set-up controller's encryption that follow its log-in step
// (EncryptionSettings.h):
// - unlockvolumes ctrlpassword=: the volumes of a locked controller unlocked with the controller
//   password through OPERATION_WRITE_SET_ENCRYPTION_UNLOCK_VOLUMES. A password outside the lengths
//   the operation publishes is refused before it is sent, so no unlock attempt is spent on it; a
//   wrong one is reported with the attempts the controller has left after it.
// - ctrlpasswdstate=remove|suspend|resume|?: the single-attribute path of
//   OPERATION_WRITE_SET_ENCRYPTION_BOOT_PASSWORD_STATE.
// - instantsecureerase [forced]: the logical drives' data destroyed with their keys, asked first,
//   through OPERATION_WRITE_SET_ENCRYPTION_CRYPTO_ERASE; needs somebody logged in.

#include <string>

#include "COMMON/inc/SharedPtr.h"
#include "COMMON/src/SecretText.h"
#include "CONFIGMOD/operations/src/ConfigKeys.h"
#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/base/CLIContainers.h"
#include "LIBKVTSCL/src/base/Printer.h"
#include "LIBKVTSCL/src/core/ContextKeys.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/encryption/EncryptionChecks.h"
#include "LIBKVTSCL/src/modify/EncryptionSettingKeys.h"
#include "LIBKVTSCL/src/modify/EncryptionSettings.h"
#include "LIBKVTSCL/src/modify/ModifyFrame.h"
#include "LIBKVTSCL/src/perform/CreateOpSupport.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"

namespace {

constexpr char kUnlockOperation[] = "OPERATION_WRITE_SET_ENCRYPTION_UNLOCK_VOLUMES";

}  // namespace

namespace KVTSCL_PRIVATE {

void ModifyUnlockVolumes(ModifyRun& run) {
    StorageUTILS& context = run.context;
    const CLIPrinter& printer = context.printer;
    // What the log-in step reports is printed; the unlock does not depend on it.
    bool loginReported = false;
    run.parser.LoginEncryptionUser(true, loginReported);
    TakeFlag(context.parameters, "unlockvolumes");
    Common::SecretText password(TakeParameter(context.parameters, "ctrlpassword", std::string()));
    const Core::DevicePtr controller = FirstTargetOf(context);
    if (!IsDeviceType(controller, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
        printer.PrintError(LookupText(STR_CLI_TARGET_MUST_BE_CONTROLLER), std::string(), 1);
        return;
    }
    if (!controller->HasOperation(kUnlockOperation)) {
        printer.PrintOperationUnavailable(controller, kUnlockOperation);
        return;
    }
    const std::string refusal = LengthLimitRefusal(
        OperationArgument(controller, kUnlockOperation, ATTR_NAME_ENCRYPTION_BOOT_PASSWORD),
        "ctrlpassword", password.Text());
    if (!refusal.empty()) {
        printer.PrintError(refusal, std::string(), 1);
        return;
    }
    AttributePairs pairs;
    pairs.PushBack(Common::pair<std::string, std::string>(ATTR_NAME_ENCRYPTION_BOOT_PASSWORD,
                                                          password.Text()));
    if (PerformAndWipe(controller, kUnlockOperation, pairs).IsSuccess()) return;
    // The attempts left as the controller counts them after this one.
    CreateDetail::ReenumerateDevice(controller);
    printer.PrintError(LookupText(STR_CLI_UNLOCK_VOLUMES_FAILED), std::string(), 1);
    printer.PrintLine(FormatString(
        STR_CLI_UNLOCK_ATTEMPTS_REMAINING,
        {controller->GetAttributeString("ATTR_NAME_ENCRYPTION_BOOT_PASSWORD_UNLOCK_ATTEMPTS")}));
}

void ModifyControllerPasswordState(ModifyRun& run) {
    // An error of the log-in step has set the return code, so nothing is performed after it.
    bool loginReported = false;
    run.parser.LoginEncryptionUser(true, loginReported);
    run.context.ModifySingleAttribute(
        "ctrlpasswdstate", "ATTR_NAME_ENCRYPTION_BOOT_PASSWORD_ACTION",
        "OPERATION_WRITE_SET_ENCRYPTION_BOOT_PASSWORD_STATE", ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
        STR_CLI_TARGET_MUST_BE_CONTROLLER, false);
}

void ModifyInstantSecureErase(ModifyRun& run) {
    StorageUTILS& context = run.context;
    const CLIPrinter& printer = context.printer;
    bool loginReported = false;
    run.parser.LoginEncryptionUser(true, loginReported);
    bool stop = false;
    if (!TakeFlag(context.parameters, "instantsecureerase")) {
        printer.PrintError(LookupText(STR_CLI_INSTANT_SECURE_ERASE_NO_VALUES), std::string(), 1);
        stop = true;
    }
    context.RequireTargetType(stop, "ATTR_VALUE_TYPE_LOGICAL_DRIVE",
                              STR_CLI_TARGET_MUST_BE_LOGICAL_DRIVE);
    const Core::DevicePtr first = FirstTargetOf(context);
    const Core::DevicePtr controller =
        first ? KVTCOMMON::FindOwningController(first) : Core::DevicePtr();
    if (!stop && !loginReported && IsExpressLocalEncryption(controller)) {
        printer.PrintError(LookupText(STR_CLI_INSTANT_SECURE_ERASE_EXPRESS_MODE), std::string(), 1);
        stop = true;
    }
    if (!stop && !IsEncryptionLoggedIn(controller)) {
        stop = true;
        // The log-in step has already said why.
        if (!loginReported)
            printer.PrintError(LookupText("ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_NEEDS_LOGIN"),
                               std::string(), 1);
    }
    if (stop || loginReported) return;
    context.CheckUnknownParameters(stop);
    context.ConfirmUnlessForced(stop, run.forced,
                                LookupText(STR_CLI_INSTANT_SECURE_ERASE_QUESTION));
    if (stop) return;
    context.PerformWithAttributes("OPERATION_WRITE_SET_ENCRYPTION_CRYPTO_ERASE", AttributePairs(),
                                  false);
}

}  // namespace KVTSCL_PRIVATE
