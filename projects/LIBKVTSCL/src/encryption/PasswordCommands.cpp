// The commands that change the secrets of controller-based encryption on the first target, each
// after the encryption log-in step (StorageCLI::LoginEncryptionUser, before-command form):
// - setpasswd suser=crypto|user|? [spassword=] [forced]: a new password of an account, asked
//   twice when not given and held against the password rules (EnterPassword);
// - setrecoveryparams question= answer= [forced]: the recovery question and its answer;
// - setctrlpasswd spassword= [forced]: the controller password asked at boot;
// - removectrlpasswd [forced]: removes it, after one or two questions.
// Every secret goes from the parameter list to its operation only (whose run clears it) and is
// wiped here afterwards; none is printed.

#include <string>

#include "COMMON/inc/SharedPtr.h"
#include "COMMON/src/SecretText.h"
#include "LIBKVTSCL/src/base/CLIContainers.h"
#include "LIBKVTSCL/src/base/ErrorState.h"
#include "LIBKVTSCL/src/base/Printer.h"
#include "LIBKVTSCL/src/core/ContextKeys.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/core/Vocabulary.h"
#include "LIBKVTSCL/src/encryption/EncryptionChecks.h"
#include "LIBKVTSCL/src/encryption/EncryptionLoginKeys.h"
#include "LIBKVTSCL/src/encryption/EncryptionSetupKeys.h"
#include "LIBKVTSCL/src/perform/AttributeValueWords.h"
#include "LIBKVTSCL/src/perform/Capabilities.h"
#include "LIBKVTSCL/src/perform/CreateOpSupport.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/perform/OptionKeys.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace {

using SecretPair = Common::pair<std::string, std::string>;

// Each of these four names serves the availability test, the unavailable message and the run of
// its command. Using one constant for all three keeps the operation tested and the operation
// performed the same.
constexpr char kSetPasswordsOperation[] = "OPERATION_WRITE_SET_ENCRYPTION_PASSWORDS";
constexpr char kRecoveryParamsOperation[] = "OPERATION_WRITE_SET_ENCRYPTION_RECOVERY_PARAMS";
constexpr char kBootPasswordOperation[] = "OPERATION_WRITE_SET_ENCRYPTION_BOOT_PASSWORD";
constexpr char kBootPasswordRemoveOperation[] =
    "OPERATION_WRITE_SET_ENCRYPTION_BOOT_PASSWORD_REMOVE";

// A null device counts as not logged in. HandleSetPasswd relies on this, because it asks before it
// has left on earlier errors, when the target may still be empty.
bool IsLoggedInAs(const Core::DevicePtr& device, const char* status) {
    return device && device->AttributeEquals("ATTR_NAME_ENCRYPTION_LOGIN_STATUS", status);
}

// A text made only of the blank character (an empty one is not).
bool IsOnlyBlanks(const std::string& text) {
    // The search for a non-blank also finds nothing in an empty text, so emptiness has to be
    // excluded by its own test. Three blanks give true, " a " gives false, and a tab gives false
    // because just the space character is looked for.
    return !text.empty() && text.find_first_not_of(' ') == std::string::npos;
}

}  // namespace

// Passes a row of gates before anything changes: parameters, account name, controller state,
// log-in status, rights of the logged-in role, availability of the operation and finally the
// password itself. The errors object carries a failure from gate to gate, and most gates are
// skipped once it is set, so the user usually sees the first problem alone.
bool StorageCLI::HandleSetPasswd() {
    using namespace KVTSCL_PRIVATE;
    StorageUTILS& context = *context_;
    bool answered = false;
    LoginEncryptionUser(true, answered);
    // The three parameters must be taken before ReportUnknownParameter runs below, which judges
    // what is left in the list. That is why "forced" is taken although its result is dropped.
    const std::string role = TakeParameter(context.parameters, "suser", std::string());
    Common::SecretText password(TakeParameter(context.parameters, "spassword", std::string()));
    TakeFlag(context.parameters, "forced");
    ErrorRecord errors(printer_);
    // The unknown-parameter call stands first in the condition, so it runs whether or not the
    // log-in step set answered. Either one marks the command as failed, and this line adds no
    // message of its own.
    if (context.ReportUnknownParameter() || answered) errors.SetFailed();
    const Core::DevicePtr target = FirstTargetOf(context);

    // The name is compared exactly, so "Crypto" or a missing suser is refused. The message shows
    // the word through MaskWordOfLine, which is given the command line as well as the role.
    if (!errors.Failed() && role != "crypto" && role != "user" && role != "?")
        errors.Report(FormatString(STR_CLI_SETPASSWD_INVALID_USER,
                                   {MaskWordOfLine(context.commandLine, role)}));
    if (!errors.Failed()) {
        // The encryption state is asked about in the else branch, so EncryptionStateRefusal sees
        // nothing but a target already known to be a controller. A null refusal means there is no
        // objection.
        if (!IsDeviceType(target, ATTR_VALUE_TYPE_ARRAY_CONTROLLER))
            errors.Report(LookupText(STR_CLI_TARGET_MUST_BE_CONTROLLER));
        else if (const char* refusal = EncryptionStateRefusal(target, true))
            errors.Report(LookupText(refusal));
    }
    // Checked after an earlier error too: the user learns why the command can never work here.
    if (target && target->AttributeEquals("ATTR_NAME_ENCRYPTION_ONE_BUTTON_MODE",
                                          "ATTR_VALUE_ENCRYPTION_ONE_BUTTON_MODE_TRUE"))
        errors.Report(LookupText(STR_CLI_SETPASSWD_EXPRESS_MODE));
    const bool userLoggedIn = IsLoggedInAs(target, "ATTR_VALUE_ENCRYPTION_LOGIN_STATUS_USER");
    // Being logged in as either account is enough here. Which account it is matters further down,
    // where the user role is kept from changing the crypto password.
    if (!errors.Failed() && !userLoggedIn &&
        !IsLoggedInAs(target, "ATTR_VALUE_ENCRYPTION_LOGIN_STATUS_CRYPTO"))
        errors.Report(LookupText("ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_NOT_LOGGED_IN"));
    if (errors.Failed()) return false;
    // The question mark is answered after the log-in checks, because the list depends on who is
    // logged in: the user role is offered "user", the crypto role both names. Nothing is changed
    // and the command counts as successful.
    if (role == "?") {
        printer_.PrintLine(LookupText(STR_CLI_AVAILABLE_OPTIONS) +
                           (userLoggedIn ? "\n   user" : "\n   crypto\n   user"));
        return true;
    }
    // A user log-in may change its own password alone, while a crypto log-in passes here with
    // either name.
    if (userLoggedIn && role != "user") {
        errors.Report(LookupText(STR_CLI_SETPASSWD_USER_CANNOT_SET_CRYPTO));
        return false;
    }
    if (!target->HasOperation(kSetPasswordsOperation)) {
        printer_.PrintOperationUnavailable(target, kSetPasswordsOperation);
        return false;
    }
    // The empty operation name makes EnterPassword take its length limits from the log-in
    // operation. The first true asks for a new value and its confirmation when none was given, the
    // second enforces the character rules. On false the command ends without a further message
    // from here.
    if (!EnterPassword(password, true, true, std::string())) return false;
    AttributePairs pairs;
    // By now role can be just "crypto" or "user", since "?" has returned and other words were
    // refused. The second arm therefore stands for crypto and for nothing else.
    pairs.PushBack(SecretPair("ATTR_NAME_ENCRYPTION_ROLE_TO_CHANGE",
                              role == "user" ? "ATTR_VALUE_ENCRYPTION_ROLE_TO_CHANGE_USER"
                                             : "ATTR_VALUE_ENCRYPTION_ROLE_TO_CHANGE_CRYPTO"));
    pairs.PushBack(SecretPair("ATTR_NAME_NEW_PASSWORD", password.Text()));
    // The pairs hold the new password in plain text, so they go through PerformAndWipe and are not
    // to be used after this call.
    const Core::OperationReturn outcome = PerformAndWipe(target, kSetPasswordsOperation, pairs);
    // Whatever the controller's reason, the rules (with the limits every role shares) are what
    // the user can act on.
    if (!outcome.IsSuccess())
        errors.Report(FormatString(STR_CLI_PASSWORD_RULES, {"8", "16"}));
    else
        context.facade.PrintWhatWasDone(outcome);
    // Read again after success and failure alike, so that later steps do not work with the state
    // from before the attempt.
    CreateDetail::ReenumerateDevice(target);
    return !errors.Failed();
}

// Checks both texts, then the target, then the lengths the operation publishes, and sends question
// and answer together. Unlike HandleSetPasswd it asks for nothing that is missing: both values
// must be in the command.
bool StorageCLI::HandleSetRecoveryParams() {
    using namespace KVTSCL_PRIVATE;
    StorageUTILS& context = *context_;
    bool answered = false;
    // A missing log-in shows as the operation not being offered.
    LoginEncryptionUser(true, answered);
    // The question is kept as a plain string while the answer is held as SecretText, because the
    // answer is the secret of the two.
    const std::string question = TakeParameter(context.parameters, "question", std::string());
    Common::SecretText answer(TakeParameter(context.parameters, "answer", std::string()));
    TakeFlag(context.parameters, "forced");
    ErrorRecord errors(printer_);
    if (context.ReportUnknownParameter()) errors.SetFailed();
    const Core::DevicePtr target = FirstTargetOf(context);

    if (!errors.Failed()) {
        // One chain gives at most one message, testing both texts for emptiness first, then for
        // blanks, then for non-ASCII bytes. With a question of two blanks and an empty answer the
        // report is that the answer is required, since emptiness of both comes before blanks.
        if (question.empty())
            errors.Report(FormatString(STR_CLI_ENCRYPTION_VALUE_REQUIRED, {"question"}));
        else if (answer.Text().empty())
            errors.Report(FormatString(STR_CLI_ENCRYPTION_VALUE_REQUIRED, {"answer"}));
        else if (IsOnlyBlanks(question))
            errors.Report(FormatString(STR_CLI_ENCRYPTION_VALUE_ONLY_SPACES, {"question"}));
        else if (IsOnlyBlanks(answer.Text()))
            errors.Report(FormatString(STR_CLI_ENCRYPTION_VALUE_ONLY_SPACES, {"answer"}));
        else if (ContainsNonAscii(question))
            errors.Report(FormatString(STR_CLI_ENCRYPTION_VALUE_NOT_ASCII, {"question"}));
        else if (ContainsNonAscii(answer.Text()))
            errors.Report(FormatString(STR_CLI_ENCRYPTION_VALUE_NOT_ASCII, {"answer"}));
    }
    // Not tied to the earlier result, so a wrong target is reported in addition to a faulty
    // question or answer.
    if (!IsDeviceType(target, ATTR_VALUE_TYPE_ARRAY_CONTROLLER))
        errors.Report(LookupText(STR_CLI_TARGET_MUST_BE_CONTROLLER));
    // Asked when no error stands, which also means that the target has just been found to be a
    // controller.
    if (!errors.Failed())
        if (const char* refusal = EncryptionStateRefusal(target, true))
            errors.Report(LookupText(refusal));
    if (errors.Failed()) return false;
    if (!target->HasOperation(kRecoveryParamsOperation)) {
        printer_.PrintOperationUnavailable(target, kRecoveryParamsOperation);
        return false;
    }
    // Without a published limit the operation's own check is the only one.
    std::string refusal = LengthLimitRefusal(
        OperationArgument(target, kRecoveryParamsOperation, "ATTR_NAME_ENCRYPTION_RECOVERY_ANSWER"),
        "answer", answer.Text());
    // The question's length is looked at when the answer's was accepted, so one length message
    // appears at most.
    if (refusal.empty())
        refusal = LengthLimitRefusal(OperationArgument(target, kRecoveryParamsOperation,
                                                       "ATTR_NAME_ENCRYPTION_RECOVERY_QUESTION"),
                                     "question", question);
    if (!refusal.empty()) {
        errors.Report(refusal);
        return false;
    }
    AttributePairs pairs;
    pairs.PushBack(SecretPair("ATTR_NAME_ENCRYPTION_RECOVERY_QUESTION", question));
    pairs.PushBack(SecretPair("ATTR_NAME_ENCRYPTION_RECOVERY_ANSWER", answer.Text()));
    context.facade.PrintOperationReturn(PerformAndWipe(target, kRecoveryParamsOperation, pairs));
    // The result comes from the global error code and not from the outcome itself, so a code that
    // is not 0 at this point makes the command fail.
    return g_cliErrorCode == 0;
}

// Sets the boot password from the command line alone, with no prompt and no confirmation. The
// upper-case, lower-case and digit rules of EnterPassword are not applied here; what is checked is
// length and ASCII.
bool StorageCLI::HandleSetCtrlPasswd() {
    using namespace KVTSCL_PRIVATE;
    StorageUTILS& context = *context_;
    bool answered = false;
    LoginEncryptionUser(true, answered);
    ErrorRecord errors(printer_);
    if (answered) errors.SetFailed();
    Common::SecretText password(TakeParameter(context.parameters, "spassword", std::string()));
    TakeFlag(context.parameters, "forced");
    const Core::DevicePtr target = FirstTargetOf(context);

    if (!IsDeviceType(target, ATTR_VALUE_TYPE_ARRAY_CONTROLLER))
        errors.Report(LookupText(STR_CLI_TARGET_MUST_BE_CONTROLLER));
    // Both state questions need a real controller, so they wait for the type check. A suspended
    // boot password is reported when the general encryption state raises no objection, and it
    // stops the command.
    if (!errors.Failed()) {
        if (const char* refusal = EncryptionStateRefusal(target, true))
            errors.Report(LookupText(refusal));
        else if (target->IsAttributeTrue("ATTR_NAME_ENCRYPTION_HAS_SUSPENDED_BOOT_PASSWORD"))
            errors.Report(LookupText("ATTR_NAME_ENCRYPTION_HAS_SUSPENDED_BOOT_PASSWORD"));
    }
    if (errors.Failed()) return false;
    if (!target->HasOperation(kBootPasswordOperation)) {
        printer_.PrintOperationUnavailable(target, kBootPasswordOperation);
        return false;
    }
    // The limits belong to the argument this operation describes, so the operation has to be known
    // as available before they are read. An empty pointer means that it describes none.
    const Common::shared_ptr<Core::Capability> limits =
        OperationArgument(target, kBootPasswordOperation, "ATTR_NAME_NEW_PASSWORD");
    if (limits) {
        if (password.Text().empty())
            errors.Report(FormatString(STR_CLI_ENCRYPTION_VALUE_REQUIRED, {"\"spassword\""}));
        else if (const std::string refusal =
                     LengthLimitRefusal(limits, "spassword", password.Text());
                 !refusal.empty())
            errors.Report(refusal);
    }
    // Independent of the limits above, but skipped after a length error so that one message is
    // printed.
    if (!errors.Failed() && ContainsNonAscii(password.Text()))
        errors.Report(FormatString(STR_CLI_ENCRYPTION_VALUE_NOT_ASCII, {"spassword"}));
    if (errors.Failed()) return false;
    AttributePairs pairs;
    pairs.PushBack(SecretPair("ATTR_NAME_NEW_PASSWORD", password.Text()));
    context.facade.PrintOperationReturn(PerformAndWipe(target, kBootPasswordOperation, pairs));
    // Comes after the result is printed and before the return, so the device is read again
    // whatever the outcome was.
    CreateDetail::ReenumerateDevice(target);
    return g_cliErrorCode == 0;
}

// Removes the boot password after a confirmation. It is the one command here in which "forced" has
// an effect: the value is kept and handed to the questions.
bool StorageCLI::HandleRemoveCtrlPasswd() {
    using namespace KVTSCL_PRIVATE;
    StorageUTILS& context = *context_;
    bool answered = false;
    // A missing log-in shows as the operation not being offered.
    LoginEncryptionUser(true, answered);
    const bool forced = TakeFlag(context.parameters, "forced");
    const Core::DevicePtr target = FirstTargetOf(context);
    // The conditional asks about the encryption state for a controller alone and otherwise yields
    // the wrong-target text. One pointer thus covers both refusals, with null meaning that the
    // command may go on.
    const char* refusal = IsDeviceType(target, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)
                              ? EncryptionStateRefusal(target, true)
                              : STR_CLI_TARGET_MUST_BE_CONTROLLER;
    if (refusal) {
        printer_.PrintError(LookupText(refusal), std::string(), 1);
        return false;
    }
    bool declined = false;
    // Locked volumes that miss their boot password bring an extra question before the general one.
    // Both questions share the declined flag, which is read once after the second.
    if (target->IsAttributeTrue("ATTR_NAME_ENCRYPTION_HAS_LOCKED_VOLUMES_MISSING_BOOT_PASSWORD"))
        context.ConfirmUnlessForced(declined, forced,
                                    LookupText(STR_CLI_REMOVECTRLPASSWD_LOCKED_QUESTION));
    context.ConfirmUnlessForced(declined, forced, LookupText(STR_CLI_REMOVECTRLPASSWD_QUESTION));
    // Declining is the user's choice and not an error, so it returns true with nothing changed.
    if (declined) return true;
    if (!target->HasOperation(kBootPasswordRemoveOperation)) {
        printer_.PrintOperationUnavailable(target, kBootPasswordRemoveOperation);
        return false;
    }
    // Removal takes no value, but PerformAndWipe expects a list, so an empty one is passed.
    AttributePairs none;
    context.facade.PrintOperationReturn(PerformAndWipe(target, kBootPasswordRemoveOperation, none));
    CreateDetail::ReenumerateDevice(target);
    return g_cliErrorCode == 0;
}
