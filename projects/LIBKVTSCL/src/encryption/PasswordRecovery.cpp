// "recoverpassword": a new crypto-officer password without a log-in, by answering the recovery
// question the controller keeps (StorageCLI::HandleRecoverPassword). The controller checks the
// answer and counts the misses; the command reads its counters again after the attempt. The
// answer and the new password are asked as secrets (never echoed), handed to the recovery
// operation only and wiped afterwards.

#include <string>

#include "COMMON/inc/SharedPtr.h"
#include "COMMON/src/SecretText.h"
#include "LIBKVTSCL/src/base/CLIContainers.h"
#include "LIBKVTSCL/src/core/ContextKeys.h"
#include "LIBKVTSCL/src/core/CreateCommandKeys.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/encryption/EncryptionLogin.h"
#include "LIBKVTSCL/src/encryption/EncryptionLoginKeys.h"
#include "LIBKVTSCL/src/encryption/PasswordEntry.h"
#include "LIBKVTSCL/src/perform/ArrayState.h"
#include "LIBKVTSCL/src/perform/CreateKeys.h"
#include "LIBKVTSCL/src/perform/CreateOpSupport.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace {

// Used to test, report and fetch the same operation in HandleRecoverPassword.
constexpr char kRecoverPasswordOperation[] = "OPERATION_WRITE_SET_ENCRYPTION_RECOVER_PASSWORD";

// The first of the state refusals the target meets; null when it meets none.
const char* RecoveryRefusal(const Common::shared_ptr<Core::Device>& target) {
    using namespace KVTSCL_PRIVATE;
    // The order decides the message when several states apply: support, enabled encryption, HBA
    // mode, one-button mode, log-in. A controller without encryption support is thus never told
    // that encryption is merely not enabled. The target must not be null, as it is used without a
    // test.
    if (!target->AttributeEquals("ATTR_NAME_ENCRYPTION_SUPPORTED",
                                 "ATTR_VALUE_ENCRYPTION_SUPPORTED_TRUE"))
        return STR_CLI_CREATE_ENCRYPTION_NOT_SUPPORTED;
    if (!target->AttributeEquals("ATTR_NAME_ENCRYPTION_ENABLED",
                                 "ATTR_VALUE_ENCRYPTION_ENABLED_TRUE"))
        return STR_CLI_CREATE_ENCRYPTION_NOT_ENABLED;
    if (IsInHBAMode(target)) return STR_CLI_LOGIN_HBA_MODE;
    if (target->AttributeEquals("ATTR_NAME_ENCRYPTION_ONE_BUTTON_MODE",
                                "ATTR_VALUE_ENCRYPTION_ONE_BUTTON_MODE_TRUE"))
        return STR_CLI_RECOVER_EXPRESS_MODE;
    // Either account being logged in stops the recovery, which is meant for the case without a
    // log-in.
    if (target->AttributeEquals("ATTR_NAME_ENCRYPTION_LOGIN_STATUS",
                                "ATTR_VALUE_ENCRYPTION_LOGIN_STATUS_CRYPTO") ||
        target->AttributeEquals("ATTR_NAME_ENCRYPTION_LOGIN_STATUS",
                                "ATTR_VALUE_ENCRYPTION_LOGIN_STATUS_USER"))
        return STR_CLI_RECOVER_LOGGED_IN;
    return nullptr;
}

}  // namespace

// Gathers the recovery answer and the new password, runs the recovery operation once and explains
// a failure from the controller's counters. The failed flag carries errors across the checks, so
// the prompts are not shown once something has gone wrong. The log-in step of the other password
// commands is not run here.
bool StorageCLI::HandleRecoverPassword() {
    using namespace KVTSCL_PRIVATE;
    StorageUTILS& context = *context_;
    // Both secrets may come with the command; whatever is empty is asked for further down. They
    // are taken before the check for unknown parameters, which would otherwise meet them in the
    // list.
    Common::SecretText answer(TakeParameter(context.parameters, "answer", std::string()));
    Common::SecretText password(TakeParameter(context.parameters, "password", std::string()));
    TakeFlag(context.parameters, "forced");  // accepted; changes nothing
    bool failed = context.ReportUnknownParameter();
    // Has to come before the first element is read in the next line.
    if (context.targets.Empty()) return false;
    const Common::shared_ptr<Core::Device> target = context.targets[0].first;
    // Captures failed by reference, so printing a message and marking the command as failed cannot
    // drift apart.
    const auto error = [this, &failed](const std::string& message) {
        printer_.PrintError(message, std::string(), 1);
        failed = true;
    };

    // The checks below see the controller's current state.
    CreateDetail::ReenumerateDevice(target);
    // The state is judged before any prompt, so nobody types an answer that the controller could
    // not take.
    if (!failed)
        if (const char* refusal = RecoveryRefusal(target)) error(LookupText(refusal));
    std::string question;
    if (!failed) {
        // Without a stored question there is nothing to answer, and the command ends with that
        // reason before asking for anything.
        if (target->HasAttribute("ATTR_NAME_ENCRYPTION_RECOVERY_QUESTION")) {
            question = target->GetAttributeString("ATTR_NAME_ENCRYPTION_RECOVERY_QUESTION");
            // The controller's own question is the prompt text, and it is shown when no answer
            // came with the command.
            if (answer.Empty())
                answer = AskSecretAnswer(FormatString(STR_CLI_RECOVER_QUESTION, {question}));
            // An empty answer ends the command before a new password is asked for, and no attempt
            // is sent to the controller.
            if (answer.Empty())
                error(LookupText(STR_CLI_RECOVER_ANSWER_MISSING));
            else if (!EnterPassword(password, true, true, std::string()))
                failed = true;  // reported there, or the question was declined
        } else {
            error(LookupText("ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_NO_RECOVERY_QUESTION_SET"));
        }
    }
    // Tested whatever happened above, so a target of another type gets this message even after an
    // earlier error.
    if (!IsDeviceType(target, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
        error(LookupText(STR_CLI_TARGET_MUST_BE_CONTROLLER));
        return false;
    }
    if (failed) return false;

    if (!target->HasOperation(kRecoverPasswordOperation)) {
        // An operation that is not offered may mean a lockout. That is assumed when no attempts
        // are left and the controller also gives a remaining time; in other cases the general
        // unavailable message is printed.
        if (target->GetAttributeString(
                ATTR_NAME_ENCRYPTION_PASSWORD_UNLOCK_ATTEMPTS_REMAINING_CRYPTO) == "0" &&
            target->HasAttribute(ATTR_NAME_ENCRYPTION_LOCKOUT_SECONDS_REMAINING_CRYPTO)) {
            std::string text = LookupText(STR_CLI_RECOVER_LOCKED_OUT);
            const std::string seconds =
                target->GetAttributeString(ATTR_NAME_ENCRYPTION_LOCKOUT_SECONDS_REMAINING_CRYPTO);
            // The waiting time is added when there is a value to convert; an empty one leaves the
            // lockout text on its own.
            if (!seconds.empty())
                text += FormatString(STR_CLI_LOGIN_WAIT_MINUTES,
                                     {std::to_string(LockoutMinutes(seconds))});
            error(text);
        } else {
            printer_.PrintOperationUnavailable(target, kRecoverPasswordOperation);
            failed = true;
        }
        // Both branches above have set failed, so the result here is false.
        return !failed;
    }
    const Common::shared_ptr<Core::DeviceOperation> operation =
        target->GetOperation(kRecoverPasswordOperation);
    const Common::shared_ptr<Core::Capability> capability =
        operation ? operation->GetCapability(target) : Common::shared_ptr<Core::Capability>();
    if (!capability || capability->ChildCount() == 0) return true;
    AttributePairs recovery;
    // The question read from the controller goes back together with the answer and the new
    // password, so the operation receives all three as one set.
    recovery.PushBack(
        Common::pair<std::string, std::string>("ATTR_NAME_ENCRYPTION_RECOVERY_QUESTION", question));
    recovery.PushBack(Common::pair<std::string, std::string>("ATTR_NAME_ENCRYPTION_RECOVERY_ANSWER",
                                                             answer.Text()));
    recovery.PushBack(
        Common::pair<std::string, std::string>("ATTR_NAME_NEW_PASSWORD", password.Text()));
    const Core::OperationReturn outcome = CreateDetail::PerformWith(target, operation, recovery);
    // PerformWith is used here in place of PerformAndWipe, so the wiping is done by hand, and it
    // must come before the returns below. The loop variable is a reference because wiping a copy
    // would leave the secrets in the list.
    for (auto& entry : recovery) Common::WipeText(entry.second);
    // The attempts left are the controller's count after this answer.
    CreateDetail::ReenumerateDevice(target);
    if (outcome.IsSuccess()) return true;
    // The count was read again just above, so it already includes this miss. A controller that
    // publishes no count gets the message without a number.
    if (target->HasAttribute(ATTR_NAME_ENCRYPTION_PASSWORD_UNLOCK_ATTEMPTS_REMAINING_CRYPTO))
        error(FormatString(STR_CLI_RECOVER_INVALID_ANSWER,
                           {target->GetAttributeString(
                               ATTR_NAME_ENCRYPTION_PASSWORD_UNLOCK_ATTEMPTS_REMAINING_CRYPTO)}));
    else
        error(LookupText(STR_CLI_RECOVER_CHECK_ANSWER));
    return false;
}
