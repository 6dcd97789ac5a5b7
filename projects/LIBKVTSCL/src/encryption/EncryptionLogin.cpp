// The encryption log-in and log-out of the controller owning the first target
// (StorageCLI::LoginEncryptionUser, StorageCLI::LogoutEncryptionUser,
// StorageCLI::ReportLoginAttempts). The password travels only from the parameter list (or the
// password question) to the log-in operation's run, which clears it; it is never printed. The
// controller keeps who is logged in: every log-in attempt and log-out is followed by a
// reenumeration of the controller so the next command sees its state and counters.

#include "LIBKVTSCL/src/encryption/EncryptionLogin.h"
#include "COMMON/src/SecretText.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "COMMON/inc/SharedPtr.h"
#include "LIBKVTCOMMON/src/services/OperationPerformer.h"
#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/base/CLIContainers.h"
#include "LIBKVTSCL/src/core/ContextKeys.h"
#include "LIBKVTSCL/src/core/CreateCommandKeys.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/core/Vocabulary.h"
#include "LIBKVTSCL/src/encryption/PasswordEntry.h"
#include "LIBKVTSCL/src/perform/ArrayState.h"
#include "LIBKVTSCL/src/perform/AttributeValueWords.h"
#include "LIBKVTSCL/src/perform/CMFacade.h"
#include "LIBKVTSCL/src/perform/Capabilities.h"
#include "LIBKVTSCL/src/perform/CreateKeys.h"
#include "LIBKVTSCL/src/perform/CreateOpSupport.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/perform/OptionKeys.h"
#include "LIBKVTSCL/src/perform/PerformOp.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "VELDMOD/core/src/WriteEffect.h"

namespace {

using KVTSCL_PRIVATE::LookupText;

constexpr char kLoginOperation[] = "OPERATION_WRITE_SET_ENCRYPTION_LOGIN";
constexpr char kLogoutOperation[] = "OPERATION_WRITE_SET_ENCRYPTION_LOGOUT";

// An empty controller answers false, so the result of FirstTargetController can be passed in
// untested.
bool IsEncryptionSupported(const Core::DevicePtr& controller) {
    return controller && controller->AttributeEquals("ATTR_NAME_ENCRYPTION_SUPPORTED",
                                                     "ATTR_VALUE_ENCRYPTION_SUPPORTED_TRUE");
}

// The target may be a device below a controller; the log-in belongs to the controller that owns
// it. The result is empty when there is no target or no owner is found.
Core::DevicePtr FirstTargetController(StorageUTILS& context) {
    const Core::DevicePtr first =
        context.targets.Empty() ? Core::DevicePtr() : context.targets.begin()->first;
    return first ? KVTCOMMON::FindOwningController(first) : Core::DevicePtr();
}

}  // namespace

namespace KVTSCL_PRIVATE {

// Rounds up, so a started minute counts in full: "60" gives 1, "61" gives 2 and "0" gives 0. Text
// that does not start with a number reads as 0. The first range test is negated so that a NaN, for
// which every comparison is false, is caught there too and gives 0.
int LockoutMinutes(const std::string& seconds) {
    const float value = static_cast<float>(std::strtod(seconds.c_str(), nullptr));
    const float minutes = std::ceil(value / 60.0f);
    // A text the controller garbled (not a number, or beyond an int) never overflows the cast.
    if (!(minutes > -2.0e9f)) return minutes < 0 ? -2000000000 : 0;
    if (minutes > 2.0e9f) return 2000000000;
    return static_cast<int>(minutes);
}

}  // namespace KVTSCL_PRIVATE

// Answers false only when the role is locked out. The controller is used without a test, so it
// must not be empty.
bool StorageCLI::ReportLoginAttempts(const std::string& role, const Core::DevicePtr& controller,
                                     bool afterFailure) {
    using namespace KVTSCL_PRIVATE;
    // Locked means that the role's own counter reads exactly "0". A controller that does not
    // publish the counter gives other text and is not taken as locked, and a lock on one role does
    // not affect the other.
    const bool locked =
        (role == "crypto" &&
         controller->GetAttributeString(
             "ATTR_NAME_ENCRYPTION_PASSWORD_UNLOCK_ATTEMPTS_REMAINING_CRYPTO") == "0") ||
        (role == "user" &&
         controller->GetAttributeString(
             "ATTR_NAME_ENCRYPTION_PASSWORD_UNLOCK_ATTEMPTS_REMAINING_USER") == "0");
    if (locked) {
        std::string text = "\n" + LookupText(STR_CLI_LOGIN_LOCKED_OUT);
        const char* secondsName = role == "user"
                                      ? "ATTR_NAME_ENCRYPTION_LOCKOUT_SECONDS_REMAINING_USER"
                                      : "ATTR_NAME_ENCRYPTION_LOCKOUT_SECONDS_REMAINING_CRYPTO";
        const std::string seconds = controller->GetAttributeString(secondsName);
        // Without a remaining time the lockout is still told, just without the minutes.
        if (!seconds.empty()) {
            text += FormatString(STR_CLI_LOGIN_WAIT_MINUTES,
                                 {std::to_string(LockoutMinutes(seconds))}) +
                    "\n";
        }
        printer_.PrintLine(text);
        return false;
    }
    if (afterFailure)
        printer_.PrintLine(FormatString(
            STR_CLI_CREATE_LOGIN_ATTEMPTS,
            {controller->GetAttributeString(
                role == "crypto"
                    ? "ATTR_NAME_ENCRYPTION_PASSWORD_UNLOCK_ATTEMPTS_REMAINING_CRYPTO"
                    : "ATTR_NAME_ENCRYPTION_PASSWORD_UNLOCK_ATTEMPTS_REMAINING_USER")}));
    return true;
}

// The result and answered are separate: answered is set where this step has given the user its
// reply, as after a refusal or the "?" list. It is not set when credentials are merely missing
// before a command, so the caller can speak for itself. It is never cleared here, so the caller
// must start it as false.
bool StorageCLI::LoginEncryptionUser(bool beforeCommand, bool& answered) {
    using namespace KVTSCL_PRIVATE;
    StorageUTILS& context = *context_;
    const Core::DevicePtr controller = FirstTargetController(context);
    const auto refuse = [this, &answered](const std::string& message) {
        printer_.PrintError(message, std::string(), 1);
        answered = true;
        return false;
    };
    // An empty controller is refused here as well, which is why the rest of the method can use it
    // freely. Both parameters are still taken out of the list, so that the password does not stay
    // behind in it.
    if (!IsEncryptionSupported(controller)) {
        TakeParameter(context.parameters, "user", std::string());
        const Common::SecretText dropped(
            TakeParameter(context.parameters, "password", std::string()));
        return refuse(LookupText(STR_CLI_CREATE_ENCRYPTION_NOT_SUPPORTED));
    }
    // Taken before the check for unknown parameters below, which would otherwise meet the log-in's
    // own words.
    const std::string role = TakeParameter(context.parameters, "user", std::string());
    Common::SecretText password(TakeParameter(context.parameters, "password", std::string()));

    const bool expressMode = controller->AttributeEquals(
        "ATTR_NAME_ENCRYPTION_ONE_BUTTON_MODE", "ATTR_VALUE_ENCRYPTION_ONE_BUTTON_MODE_TRUE");
    // Only the log-in command owns the whole parameter list; before another command, what is left
    // belongs to that command and is not judged here.
    if (!beforeCommand) {
        if (context.ReportUnknownParameter()) return false;
    } else {
        // Express mode counts as logged in whatever the login status says.
        const bool loggedIn =
            expressMode ||
            controller->AttributeEquals("ATTR_NAME_ENCRYPTION_LOGIN_STATUS",
                                        "ATTR_VALUE_ENCRYPTION_LOGIN_STATUS_CRYPTO") ||
            controller->AttributeEquals("ATTR_NAME_ENCRYPTION_LOGIN_STATUS",
                                        "ATTR_VALUE_ENCRYPTION_LOGIN_STATUS_USER");
        // Without new credentials an existing log-in is kept. Someone not logged in must give both
        // role and password here: "user=crypto" alone ends the step without a message and without
        // a password question.
        if (loggedIn && role.empty() && password.Empty()) return true;
        if (!loggedIn && (role.empty() || password.Empty())) return false;
        // New credentials replace the account logged in (express mode has no log-out).
        if (loggedIn && !expressMode) LogoutEncryptionUser();
    }

    if (role != "crypto" && role != "user" && role != "?") {
        // What is not a role may hold the password typed beside it ("user=crypto,password=...").
        refuse(
            FormatString(STR_CLI_LOGIN_INVALID_USER, {MaskWordOfLine(context.commandLine, role)}));
        // An unknown role also ends the session of whoever is logged in. The result is ignored
        // because the log-out prints its own messages and this step has failed either way.
        LogoutEncryptionUser();
        return false;
    }
    // Checked before the password question, so nobody is asked for a password that cannot match
    // and no attempt is spent.
    if (role == "user" && !expressMode &&
        controller->AttributeEquals("ATTR_NAME_ENCRYPTION_USER_PASSWORD_SET",
                                    "ATTR_VALUE_ENCRYPTION_USER_PASSWORD_SET_FALSE"))
        return refuse(LookupText(STR_CLI_LOGIN_USER_PASSWORD_NOT_SET));
    // A password question declined or answered with nothing ends the step silently: nothing is
    // sent, so no attempt is spent.
    if (!EnterPassword(password, false, false, std::string())) {
        answered = true;
        return false;
    }
    if (!IsDeviceType(controller, ATTR_VALUE_TYPE_ARRAY_CONTROLLER))
        return refuse(LookupText(STR_CLI_TARGET_MUST_BE_CONTROLLER));
    // HBA mode refuses the log-in command only; before another command the step goes on.
    if (!beforeCommand && IsInHBAMode(controller))
        return refuse(LookupText(STR_CLI_LOGIN_HBA_MODE));
    // Must come before the "?" branch, which uses the operation object without testing it.
    if (!controller->HasOperation(kLoginOperation)) {
        printer_.PrintOperationUnavailable(controller, kLoginOperation);
        answered = true;
        return false;
    }
    // Listing the roles is a complete answer: nothing is sent to the controller.
    if (role == "?") {
        const Common::shared_ptr<Core::DeviceOperation> operation =
            controller->GetOperation(kLoginOperation);
        printer_.PrintLine("\n" + LookupText(STR_CLI_AVAILABLE_OPTIONS) + "\n" +
                           ListArgumentValues(controller, operation->GetCapability(controller),
                                              "ATTR_NAME_ENCRYPTION_MYROLE", false));
        answered = true;
        return true;
    }
    // With afterFailure false this prints only for a role that is locked out, and then no log-in
    // is sent.
    if (!ReportLoginAttempts(role, controller, false)) return true;

    const Core::OperationReturn outcome =
        CreateDetail::PerformEncryptionLogin(controller, role, password.Text());
    // The attempts and the log-in state are read again from the controller.
    CreateDetail::ReenumerateDevice(controller);
    if (outcome.IsSuccess()) return true;
    printer_.PrintError(LookupText("ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_PASSWORD"),
                        std::string(), 1);
    answered = true;
    // Relies on the reenumeration above: without it the count shown would be the one from before
    // this attempt. If the attempt was the last one, the counter now reads "0" and the lockout
    // text is printed in place of the count.
    ReportLoginAttempts(role, controller, true);
    return false;
}

// True means that the log-out was performed, not that it succeeded; its outcome is printed. False
// means it was refused beforehand, with the reason already printed.
bool StorageCLI::LogoutEncryptionUser() {
    using namespace KVTSCL_PRIVATE;
    const Core::DevicePtr controller = FirstTargetController(*context_);
    const char* refusal = nullptr;
    // The first failing check gives the message, and the empty pointer is tested first because the
    // later checks need a controller.
    if (!controller || !IsDeviceType(controller, ATTR_VALUE_TYPE_ARRAY_CONTROLLER))
        refusal = STR_CLI_TARGET_MUST_BE_CONTROLLER;
    else if (!IsEncryptionSupported(controller))
        refusal = STR_CLI_CREATE_ENCRYPTION_NOT_SUPPORTED;
    else if (IsInHBAMode(controller))
        refusal = STR_CLI_LOGIN_HBA_MODE;
    if (refusal) {
        printer_.PrintError(LookupText(refusal), std::string(), 1);
        return false;
    }
    // A controller whose last read failed is logged out of all the same: a logout gives up what
    // kvt holds, whatever the operation lists that read left say.
    const bool unread =
        KVTCOMMON::JudgeAgainstUnreadController(controller, kLogoutOperation).runsAnyway;
    // The operation list is consulted only when the last read can be relied on; otherwise the
    // log-out is tried regardless of what it says.
    if (!unread && !controller->HasOperation(kLogoutOperation)) {
        printer_.PrintOperationUnavailable(controller, kLogoutOperation);
        return false;
    }
    const Core::OperationReturn outcome =
        PerformOperationNamed(controller, kLogoutOperation, AttributePairs());
    context_->facade.PrintOperationReturn(outcome);
    // If nothing was sent the controller's state cannot have changed through this call, so the
    // reread is spared.
    if (!Core::SentNothing(outcome)) CreateDetail::ReenumerateDevice(controller);
    return true;
}

// Runs the log-in as a command of its own, which turns on the checks for leftover parameters and
// HBA mode. The answered flag is of use only to a caller with a command still to run, so it is
// dropped.
void StorageCLI::HandleLogin() {
    bool answered = false;
    LoginEncryptionUser(false, answered);
}
