// The modify settings of the encryption engine that need the crypto officer logged in
// (EncryptionSettings.h), each on its first target after the log-in step:
// - volatileencryptionkeys=on|off|? [forced] (a logical drive): its key kept in the controller
//   only (lost at a reset, and the data with it: "on" is asked first), through
//   OPERATION_WRITE_SET_ENCRYPTION_DRIVE_OPTIONS; "on" also backs the key up where the controller
//   offers it;
// - volatileencryptionkeyaction=backup|restore|remove|default|? (a logical drive): the volatile
//   key backed up, restored ("default") or its backup removed;
// - keymanagerauthentication=on|off|? (a controller): the controller password skipped at boot.
// "?" and a value the operation does not take list the options the operation publishes.

#include <string>

#include "COMMON/inc/SharedPtr.h"
#include "CONFIGMOD/operations/src/ConfigKeys.h"
#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/base/CLIContainers.h"
#include "LIBKVTSCL/src/base/Printer.h"
#include "LIBKVTSCL/src/core/ContextKeys.h"
#include "LIBKVTSCL/src/core/CreateCommandKeys.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/encryption/EncryptionChecks.h"
#include "LIBKVTSCL/src/encryption/EncryptionSetupKeys.h"
#include "LIBKVTSCL/src/modify/EncryptionSettingKeys.h"
#include "LIBKVTSCL/src/modify/EncryptionSettings.h"
#include "LIBKVTSCL/src/modify/ModifyFrame.h"
#include "LIBKVTSCL/src/perform/AttributeValueWords.h"
#include "LIBKVTSCL/src/perform/Capabilities.h"
#include "LIBKVTSCL/src/perform/CreateKeys.h"
#include "LIBKVTSCL/src/perform/CreateOpSupport.h"
#include "LIBKVTSCL/src/perform/OptionTexts.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace {

using OperationPtr = Common::shared_ptr<Core::DeviceOperation>;

constexpr char kDriveOptionsOperation[] = "OPERATION_WRITE_SET_ENCRYPTION_DRIVE_OPTIONS";
constexpr char kKeyActionOperation[] = "OPERATION_WRITE_SET_ENCRYPTION_VOLATILE_KEY_ACTION";
constexpr char kPasswordSkipOperation[] = "OPERATION_WRITE_SET_ENCRYPTION_CONTROLLER_PASSWORD_SKIP";

void ReportVolatileError(const CLIPrinter& printer, const std::string& message) {
    printer.PrintError(message, std::string(), 1);
}

// The options the operation publishes on target for attribute (device: the target, or none).
std::string VolatileOptions(const Core::DevicePtr& target, const char* operation,
                            const char* attribute, bool withDevice) {
    const OperationPtr op = target->GetOperation(operation);
    if (!op) return std::string();
    return KVTSCL_PRIVATE::DescribeAvailableOptions(
        KVTSCL_PRIVATE::FirstArgumentClass(op->GetCapability(target), attribute), attribute,
        withDevice ? target : Core::DevicePtr(), std::string(), std::string(), false);
}

// "?" answered with the options, any other word refused with them ("Invalid parameters. <word>"
// and a line end before them); a target without the operation reported unavailable.
void AnswerVolatileOptions(const CLIPrinter& printer, const Core::DevicePtr& target,
                           const char* operation, const char* attribute, const std::string& word,
                           const std::string& parameter, bool withDevice) {
    if (!target->HasOperation(operation)) {
        printer.PrintOperationUnavailable(target, operation);
        return;
    }
    const std::string options = VolatileOptions(target, operation, attribute, withDevice);
    if (word == "?")
        printer.PrintLine(options);
    else
        ReportVolatileError(
            printer, KVTSCL_PRIVATE::FormatString(KVTSCL_PRIVATE::STR_CLI_INVALID_PARAMETERS_WORD,
                                                  {parameter + "\n"}) +
                         options);
}

// Performs target's operation with the one argument set from the word, printing the outcome.
void PerformVolatileSetting(const StorageUTILS& context, const Core::DevicePtr& target,
                            const char* operation,
                            const KVTSCL_PRIVATE::AttributePairs& arguments) {
    context.facade.PrintOperationReturn(KVTSCL_PRIVATE::CreateDetail::PerformWith(
        target, target->GetOperation(operation), arguments));
}

KVTSCL_PRIVATE::AttributePairs OneArgument(const char* attribute, const std::string& word) {
    KVTSCL_PRIVATE::AttributePairs arguments;
    arguments.PushBack(Common::pair<std::string, std::string>(
        attribute, KVTSCL_PRIVATE::CLIValueToAttributeValue(attribute, word)));
    return arguments;
}

bool ControllerSupportsEncryption(const Core::DevicePtr& controller) {
    return controller && controller->AttributeEquals("ATTR_NAME_ENCRYPTION_SUPPORTED",
                                                     "ATTR_VALUE_ENCRYPTION_SUPPORTED_TRUE");
}

Core::DevicePtr OwningControllerOf(const StorageUTILS& context) {
    const Core::DevicePtr first = KVTSCL_PRIVATE::FirstTargetOf(context);
    return first ? KVTCOMMON::FindOwningController(first) : Core::DevicePtr();
}

}  // namespace

namespace KVTSCL_PRIVATE {

void ModifyVolatileEncryptionKeys(ModifyRun& run) {
    StorageUTILS& context = run.context;
    const CLIPrinter& printer = context.printer;
    bool reported = false;
    bool stop = !run.parser.LoginEncryptionUser(true, reported);
    const std::string word = TakeParameter(context.parameters, "volatileencryptionkeys", "");
    if (!stop) context.CheckUnknownParameters(stop);
    // The target kind is checked whatever came before.
    bool wrongTarget = false;
    context.RequireTargetType(wrongTarget, ATTR_VALUE_TYPE_LOGICAL_DRIVE,
                              STR_CLI_TARGET_MUST_BE_LOGICAL_DRIVE);
    stop = stop || wrongTarget;
    const Core::DevicePtr drive = FirstTargetOf(context);
    const Core::DevicePtr controller = OwningControllerOf(context);
    if (!controller) return;
    if (!stop && !ControllerSupportsEncryption(controller)) {
        ReportVolatileError(printer, LookupText(STR_CLI_CONTROLLER_NO_ENCRYPTION_SUPPORT));
        stop = reported = true;
    }
    if (!stop && IsExpressLocalEncryption(controller)) {
        ReportVolatileError(printer, LookupText(STR_CLI_SETPASSWD_EXPRESS_MODE));
        stop = reported = true;
    }
    if (!reported && !IsCryptoOfficerLoggedIn(controller)) {
        ReportVolatileError(printer, LookupText(STR_CLI_CREATE_CRYPTO_LOGIN_REQUIRED));
        stop = true;
    }
    if (!stop && !drive->AttributeEquals("ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION",
                                         "ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_ON")) {
        ReportVolatileError(printer, LookupText(STR_CLI_NOT_VALID_ON_PLAINTEXT_VOLUME));
        stop = true;
    }
    if (!stop && !reported && !controller->IsAttributeTrue("ATTR_NAME_ENCRYPTION_ENABLED")) {
        ReportVolatileError(printer, LookupText(STR_CLI_CREATE_ENCRYPTION_NOT_ENABLED));
        stop = true;
    }
    if (!stop && !word.empty() && !IsOnOrOff(word)) {
        AnswerVolatileOptions(printer, drive, kDriveOptionsOperation, ATTR_NAME_VOLATILE_KEY, word,
                              "volatileencryptionkeys", true);
        stop = true;
    }
    if (!stop && word == "off" &&
        drive->AttributeEquals("ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE",
                               "ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_FALSE")) {
        ReportVolatileError(printer, LookupText(STR_CLI_VOLATILE_KEYS_ALREADY_DISABLED));
        stop = true;
    }
    if (!stop && word == "on")
        context.ConfirmUnlessForced(stop, run.forced, LookupText(STR_CLI_VOLATILE_KEYS_QUESTION));
    // A word given without a value changes nothing.
    if (stop || word.empty()) return;
    if (!IsCryptoOfficerLoggedIn(controller)) {
        // Reached after the log-in step answered something without failing.
        ReportVolatileError(printer, LookupText(IsExpressLocalEncryption(controller)
                                                    ? STR_CLI_CREATE_VOLATILE_KEYS_EXPRESS
                                                    : STR_CLI_CREATE_VOLATILE_KEYS_LOGIN));
        return;
    }
    if (!drive->HasOperation(kDriveOptionsOperation)) {
        printer.PrintOperationUnavailable(drive, kDriveOptionsOperation);
        return;
    }
    const OperationPtr operation = drive->GetOperation(kDriveOptionsOperation);
    PerformVolatileSetting(
        context, drive, kDriveOptionsOperation,
        CreateDetail::VolatileKeyArguments(
            operation ? operation->GetCapability(drive) : CapabilityPtr(), word));
}

void ModifyVolatileKeyAction(ModifyRun& run) {
    StorageUTILS& context = run.context;
    const CLIPrinter& printer = context.printer;
    bool loginReported = false;
    run.parser.LoginEncryptionUser(true, loginReported);
    std::string word = TakeParameter(context.parameters, "volatileencryptionkeyaction", "");
    bool failed = false;
    context.CheckUnknownParameters(failed);
    context.RequireTargetType(failed, ATTR_VALUE_TYPE_LOGICAL_DRIVE,
                              STR_CLI_TARGET_MUST_BE_LOGICAL_DRIVE);
    if (failed) return;
    if (word == "default") word = "restore";
    const Core::DevicePtr drive = FirstTargetOf(context);
    if (!IsCryptoOfficerLoggedIn(OwningControllerOf(context))) {
        ReportVolatileError(printer, LookupText(STR_CLI_VOLATILE_KEY_ACTION_LOGIN_REQUIRED));
        return;
    }
    if (!drive->HasOperation(kKeyActionOperation)) {
        // An action under way is why.
        const std::string status = drive->GetAttributeString(
            "ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_STATUS");
        if (!status.empty() &&
            status != "ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_STATUS_NO_OP")
            ReportVolatileError(printer, LookupText(status));
        else
            printer.PrintOperationUnavailable(drive, kKeyActionOperation);
        return;
    }
    if (!word.empty() && word != "backup" && word != "restore" && word != "remove") {
        AnswerVolatileOptions(printer, drive, kKeyActionOperation, ATTR_NAME_VOLATILE_KEY_ACTION,
                              word, "volatileencryptionkeyaction", false);
        return;
    }
    PerformVolatileSetting(context, drive, kKeyActionOperation,
                           OneArgument(ATTR_NAME_VOLATILE_KEY_ACTION, word));
}

void ModifyKeyManagerAuthentication(ModifyRun& run) {
    StorageUTILS& context = run.context;
    const CLIPrinter& printer = context.printer;
    bool loginReported = false;
    run.parser.LoginEncryptionUser(true, loginReported);
    const std::string word = TakeParameter(context.parameters, "keymanagerauthentication", "off");
    bool failed = false;
    context.CheckUnknownParameters(failed);
    context.RequireTargetType(failed, ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
                              STR_CLI_TARGET_MUST_BE_CONTROLLER);
    if (failed) return;
    const Core::DevicePtr target = FirstTargetOf(context);
    const Core::DevicePtr controller = OwningControllerOf(context);
    if (!ControllerSupportsEncryption(controller)) {
        ReportVolatileError(printer, LookupText(STR_CLI_CONTROLLER_NO_ENCRYPTION_SUPPORT));
        return;
    }
    if (!controller->AttributeEquals("ATTR_NAME_ENCRYPTION_ENABLED",
                                     "ATTR_VALUE_ENCRYPTION_ENABLED_TRUE")) {
        ReportVolatileError(printer, LookupText(STR_CLI_CLEARENCRYPTION_NOT_SET_UP));
        return;
    }
    if (!IsCryptoOfficerLoggedIn(controller)) {
        ReportVolatileError(printer, LookupText(STR_CLI_CREATE_CRYPTO_LOGIN_REQUIRED));
        return;
    }
    if (!word.empty() && !IsOnOrOff(word)) {
        AnswerVolatileOptions(printer, target, kPasswordSkipOperation,
                              ATTR_NAME_ENCRYPTION_SKIP_CONTROLLER_PASSWORD, word,
                              "keymanagerauthentication", true);
        return;
    }
    if (!target->HasOperation(kPasswordSkipOperation)) {
        printer.PrintOperationUnavailable(target, kPasswordSkipOperation);
        return;
    }
    PerformVolatileSetting(context, target, kPasswordSkipOperation,
                           OneArgument(ATTR_NAME_ENCRYPTION_SKIP_CONTROLLER_PASSWORD, word));
}

}  // namespace KVTSCL_PRIVATE
