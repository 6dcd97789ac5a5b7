// The encryption operations that open and use a controller's login: login and logout, the
// crypto-officer and user passwords, the boot password (set, suspend or resume, remove), the
// recovery question and the recovery of a lost crypto-officer password. Their classes are
// declared in EncryptionOperations.h, the frame they share in EncryptionFrame.h.
//
// Secrets (passwords, the boot password, the recovery answer) are read from the operation's
// parameters into local texts that are wiped before the body returns; they reach the controller
// only through the engine and are never put into a result, a log or the device tree. Texts the
// controller's fields cannot hold whole are refused before anything is sent, so nothing ever
// logs in or is set on a cut prefix.

#include <string.h>

#include <cctype>
#include <string>

#include "CONFIGMOD/operations/src/encryption/EncryptionFrame.h"
#include "CONFIGMOD/operations/src/encryption/EncryptionOperations.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "VELDMOD/core/src/WriteEffect.h"

namespace Operations {

namespace {

using ConfigFilterShape::Chain;
using ConfigFilterShape::Fail;
using EncryptionFrame::CapabilityPtr;

constexpr std::uint32_t kSetPasswordFirstMask = 0x8;
constexpr std::uint32_t kChangeCryptoPasswordMask = 0x80000;
constexpr std::uint32_t kChangeUserPasswordMask = 0x100000;
constexpr std::uint32_t kBootPasswordMask = 0x2000;
constexpr std::uint32_t kBootPasswordStateMask = 0x4000;
constexpr std::uint32_t kBootPasswordRemoveMask = 0x10000;
constexpr std::uint32_t kRecoveryParamsMask = 0x800;

constexpr std::size_t kLoginPasswordMin = 8;
constexpr std::size_t kLoginPasswordMax = 16;
constexpr std::size_t kBootPasswordMax = 32;
constexpr std::size_t kQuestionMin = 16, kQuestionMax = 256;
constexpr std::size_t kAnswerMin = 16, kAnswerMax = 64;

constexpr char kBootPasswordFeature[] = "FEAT_CONTROLLER_PASSWORD is not enabled";
constexpr char kRecoveryFeature[] = "FEAT_PASSWORD_RECOVERY_FOR_USER is not enabled";

// A secret read from the operation, wiped when dropped.
class Secret {
public:
    Secret(const Core::DeviceOperation& operation, const char* name)
        : text_(operation.GetAttributeString(name)) {}
    ~Secret() {
        if (!text_.empty()) explicit_bzero(text_.data(), text_.size());
    }
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;
    std::string& Text() { return text_; }

private:
    std::string text_;
};

void RequireParameter(const Core::DeviceOperation& operation, const char* name,
                      Core::OperationReturn& result) {
    if (!operation.HasAttribute(name))
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING, name);
}

bool IsBlankText(const std::string& text) {
    for (char c : text)
        if (!std::isspace(static_cast<unsigned char>(c))) return false;
    return true;
}

bool LengthWithin(const std::string& text, std::size_t minimum, std::size_t maximum) {
    return text.size() >= minimum && text.size() <= maximum;
}

// The boot-password and recovery bodies send only under a current login.
bool RequireCurrentLogin(Encryption& engine, Core::OperationReturn& result) {
    if (engine.IsLoginCurrent()) return true;
    result = Core::OperationReturn::Failure(ATTR_VALUE_OPERATION_FAILURE_REASON_ENCRYPTION_TIMEOUT);
    return false;
}

}  // namespace

// ---- login ----

namespace {

class WriteSetEncryptionLoginFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Core::DevicePtr device) override {
        Core::FilterReturn answer;
        EncryptionFrame::FrameAndStatusSteps(answer, device);
        if (answer.IsAvailable() &&
            device->AttributeEquals(ATTR_NAME_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET,
                                    ATTR_VALUE_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET_FALSE))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_NO_PASSWORD_SET);
        Encryption engine = Encryption::EncryptionFromDevice(device);
        if (answer.IsAvailable() && engine.IsLoggedIn() && engine.IsLoginCurrent())
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_ALREADY_LOGGED_IN);
        if (engine.UnlockAttemptsExhausted(Encryption::kCryptoOfficer) &&
            engine.UnlockAttemptsExhausted(Encryption::kUser))
            EncryptionFrame::FailRegardless(
                answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_LOGIN_ATTEMPTS_EXCEEDED);
        return answer;
    }
};

}  // namespace

WriteSetEncryptionLogin::WriteSetEncryptionLogin() : Core::DeviceOperation(7) {}
WriteSetEncryptionLogin::~WriteSetEncryptionLogin() = default;

Common::shared_ptr<Core::Filter> WriteSetEncryptionLogin::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteSetEncryptionLoginFilter());
}

Common::shared_ptr<Core::Capability> WriteSetEncryptionLogin::GetCapability(
    Core::DevicePtr device) {
    CapabilityPtr capability(new Core::Capability());
    CapabilityPtr role =
        EncryptionFrame::TextClass(ATTR_NAME_ENCRYPTION_MYROLE, ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    role->ReceiveCapability(
        EncryptionFrame::ValueInstance(ATTR_VALUE_ENCRYPTION_MYROLE_CRYPTO, true, false));
    if (device && device->AttributeEquals(ATTR_NAME_ENCRYPTION_USER_PASSWORD_SET,
                                          ATTR_VALUE_ENCRYPTION_USER_PASSWORD_SET_TRUE))
        role->ReceiveCapability(
            EncryptionFrame::ValueInstance(ATTR_VALUE_ENCRYPTION_MYROLE_USER, false, false));
    capability->ReceiveCapability(role);
    capability->ReceiveCapability(
        EncryptionFrame::FreeTextClass(ATTR_NAME_CURRENT_PASSWORD, "8", "16"));
    return capability;
}

Core::OperationReturn WriteSetEncryptionLogin::visit(Schema::ArrayController& device) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    RequireParameter(*this, ATTR_NAME_ENCRYPTION_MYROLE, result);
    RequireParameter(*this, ATTR_NAME_CURRENT_PASSWORD, result);
    if (!result.IsSuccess()) return result;
    // Only the two offered roles: another text would log in as the crypto officer unasked.
    std::uint32_t role = Encryption::kCryptoOfficer;
    if (AttributeEquals(ATTR_NAME_ENCRYPTION_MYROLE, ATTR_VALUE_ENCRYPTION_MYROLE_USER))
        role = Encryption::kUser;
    else if (!AttributeEquals(ATTR_NAME_ENCRYPTION_MYROLE, ATTR_VALUE_ENCRYPTION_MYROLE_CRYPTO)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_ENCRYPTION_MYROLE);
        return result;
    }
    Secret password(*this, ATTR_NAME_CURRENT_PASSWORD);
    // The password field holds 16 bytes: a longer text would log in on its prefix.
    if (!LengthWithin(password.Text(), kLoginPasswordMin, kLoginPasswordMax)) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_CURRENT_PASSWORD);
        return result;
    }
    Encryption engine(&device);
    if (engine.UnlockAttemptsExhausted(role)) {
        result = Core::OperationReturn::Failure(
            ATTR_VALUE_OPERATION_FAILURE_REASON_LOGIN_ATTEMPTS_EXCEEDED);
        return result;
    }
    if (!engine.VerifyPassword(role, password.Text()))
        result =
            Core::OperationReturn::Failure(ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_PASSWORD);
    return result;
}

// ---- logout ----

namespace {

class WriteSetEncryptionLogoutFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Core::DevicePtr device) override {
        Core::FilterReturn answer;
        EncryptionFrame::FrameAndStatusSteps(answer, device);
        if (answer.IsAvailable() &&
            device->AttributeEquals(ATTR_NAME_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET,
                                    ATTR_VALUE_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET_FALSE) &&
            device->AttributeEquals(ATTR_NAME_ENCRYPTION_USER_PASSWORD_SET,
                                    ATTR_VALUE_ENCRYPTION_USER_PASSWORD_SET_FALSE))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_NO_PASSWORD_SET);
        if (answer.IsAvailable()) {
            Encryption engine = Encryption::EncryptionFromDevice(device);
            if (!engine.IsLoggedIn() || !engine.IsLoginCurrent())
                Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_NOT_LOGGED_IN);
        }
        EncryptionFrame::PrivilegeStep(answer, device, 0);
        return answer;
    }
};

}  // namespace

WriteSetEncryptionLogout::WriteSetEncryptionLogout() : Core::DeviceOperation(7) {}
WriteSetEncryptionLogout::~WriteSetEncryptionLogout() = default;

Common::shared_ptr<Core::Filter> WriteSetEncryptionLogout::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteSetEncryptionLogoutFilter());
}

Common::shared_ptr<Core::Capability> WriteSetEncryptionLogout::GetCapability(Core::DevicePtr) {
    return EncryptionFrame::FreeTextCapability({});
}

Core::OperationReturn WriteSetEncryptionLogout::visit(Schema::ArrayController& device) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    Encryption engine(&device);
    if (!engine.IsLoggedIn())
        result =
            Core::OperationReturn::Failure(ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_NOT_LOGGED_IN);
    else if (!engine.Logout())
        result = Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
    return result;
}

// ---- passwords ----

namespace {

class WriteSetEncryptionPasswordsFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Core::DevicePtr device) override {
        Core::FilterReturn answer;
        EncryptionFrame::FrameAndStatusSteps(answer, device);
        Encryption engine = Encryption::EncryptionFromDevice(device);
        if (answer.IsAvailable() && !engine.IsLoggedIn()) {
            if (device->AttributeEquals(ATTR_NAME_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET,
                                        ATTR_VALUE_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET_FALSE))
                EncryptionFrame::PrivilegeStep(answer, device, kSetPasswordFirstMask);
            else if (device->AttributeEquals(
                         ATTR_NAME_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET,
                         ATTR_VALUE_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET_TRUE))
                Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_NEEDS_LOGIN);
        }
        if (answer.IsAvailable() && engine.IsRoleLoggedIn(Encryption::kCryptoOfficer))
            EncryptionFrame::PrivilegeStep(answer, device, kChangeCryptoPasswordMask);
        if (answer.IsAvailable() && engine.IsRoleLoggedIn(Encryption::kUser)) {
            EncryptionFrame::FeatureStep(answer, *device,
                                         ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_USERS,
                                         "FEAT_ROLE_ENABLEMENT_FOR_USER is not enabled");
            EncryptionFrame::PrivilegeStep(answer, device, kChangeUserPasswordMask);
        }
        if (answer.IsAvailable() && engine.IsLoggedIn() && !engine.IsLoginCurrent())
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_LOGIN_TIMEOUT);
        Chain(answer, FilterEncryptionCheckAllPortsHBA(), device);
        return answer;
    }
};

}  // namespace

WriteSetEncryptionPasswords::WriteSetEncryptionPasswords() : Core::DeviceOperation(7) {}
WriteSetEncryptionPasswords::~WriteSetEncryptionPasswords() = default;

Common::shared_ptr<Core::Filter> WriteSetEncryptionPasswords::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteSetEncryptionPasswordsFilter());
}

Common::shared_ptr<Core::Capability> WriteSetEncryptionPasswords::GetCapability(
    Core::DevicePtr device) {
    CapabilityPtr capability(new Core::Capability());
    Encryption engine = Encryption::EncryptionFromDevice(device);
    if (!engine.IsRoleLoggedIn(Encryption::kUser)) {
        CapabilityPtr role = EncryptionFrame::TextClass(ATTR_NAME_ENCRYPTION_ROLE_TO_CHANGE,
                                                        ATTR_VALUE_INSTANCE_RANGE_CLOSED);
        role->ReceiveCapability(
            EncryptionFrame::ValueInstance(ATTR_VALUE_ENCRYPTION_ROLE_TO_CHANGE_CRYPTO, true,
                                           engine.IsRoleLoggedIn(Encryption::kCryptoOfficer)));
        if (device &&
            device->AttributeEquals(ATTR_NAME_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET,
                                    ATTR_VALUE_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET_TRUE) &&
            engine.IsLoggedIn())
            role->ReceiveCapability(EncryptionFrame::ValueInstance(
                ATTR_VALUE_ENCRYPTION_ROLE_TO_CHANGE_USER, false, false));
        capability->ReceiveCapability(role);
    }
    capability->ReceiveCapability(
        EncryptionFrame::FreeTextClass(ATTR_NAME_NEW_PASSWORD, "8", "16"));
    return capability;
}

Core::OperationReturn WriteSetEncryptionPasswords::visit(Schema::ArrayController& device) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    RequireParameter(*this, ATTR_NAME_NEW_PASSWORD, result);
    if (!result.IsSuccess()) return result;
    Secret password(*this, ATTR_NAME_NEW_PASSWORD);
    if (!Encryption::IsValidPassword(password.Text())) {
        result =
            Core::OperationReturn::Failure(ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_PASSWORD);
        return result;
    }
    Encryption engine(&device);
    const std::uint32_t caller =
        engine.IsRoleLoggedIn(Encryption::kUser) ? Encryption::kUser : Encryption::kCryptoOfficer;
    if (caller == Encryption::kCryptoOfficer) {
        RequireParameter(*this, ATTR_NAME_ENCRYPTION_ROLE_TO_CHANGE, result);
        if (!result.IsSuccess()) return result;
    }
    std::uint32_t target = caller;
    if (HasAttribute(ATTR_NAME_ENCRYPTION_ROLE_TO_CHANGE)) {
        if (AttributeEquals(ATTR_NAME_ENCRYPTION_ROLE_TO_CHANGE,
                            ATTR_VALUE_ENCRYPTION_ROLE_TO_CHANGE_USER))
            target = Encryption::kUser;
        else if (AttributeEquals(ATTR_NAME_ENCRYPTION_ROLE_TO_CHANGE,
                                 ATTR_VALUE_ENCRYPTION_ROLE_TO_CHANGE_CRYPTO))
            target = Encryption::kCryptoOfficer;
        else {
            result = Core::OperationReturn::Failure(
                ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_ARGUMENT);
            return result;
        }
    }
    if (!EncryptionFrame::LoginNotEnded(engine, result)) return result;
    // Whether the role had a password before decides the words: set, or changed.
    const bool user = target == Encryption::kUser;
    const bool hadOne =
        user ? device.AttributeEquals(ATTR_NAME_ENCRYPTION_USER_PASSWORD_SET,
                                      ATTR_VALUE_ENCRYPTION_USER_PASSWORD_SET_TRUE)
             : device.AttributeEquals(ATTR_NAME_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET,
                                      ATTR_VALUE_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET_TRUE);
    engine.SetPassword(caller, target, password.Text(), caller == target, result);
    if (result.IsSuccess())
        Core::SayWhatWasDone(
            result,
            user ? (hadOne ? "STR_NOTE_USER_PASSWORD_CHANGED" : "STR_NOTE_USER_PASSWORD_SET")
                 : (hadOne ? "STR_NOTE_CRYPTO_PASSWORD_CHANGED" : "STR_NOTE_CRYPTO_PASSWORD_SET"));
    return result;
}

// ---- boot password ----

namespace {

bool HasSuspendedBootPassword(const Core::Device& device) {
    return device.AttributeEquals(ATTR_NAME_ENCRYPTION_HAS_SUSPENDED_BOOT_PASSWORD,
                                  ATTR_VALUE_ENCRYPTION_HAS_SUSPENDED_BOOT_PASSWORD_TRUE);
}

void BootPasswordSetStep(Core::FilterReturn& answer, const Core::Device& device) {
    if (answer.IsAvailable() &&
        !device.AttributeEquals(ATTR_NAME_ENCRYPTION_BOOT_PASSWORD_SET,
                                ATTR_VALUE_ENCRYPTION_BOOT_PASSWORD_SET_TRUE))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
}

class WriteSetEncryptionBootPasswordFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Core::DevicePtr device) override {
        Core::FilterReturn answer;
        EncryptionFrame::FrameSteps(answer, device);
        EncryptionFrame::FeatureStep(answer, *device,
                                     ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_BOOT_PASSWORD,
                                     kBootPasswordFeature);
        Chain(answer, FilterEncryptionStatusWithCryptoPasswordSetAndLoggedIn(), device);
        if (answer.IsAvailable() && !device->AttributeEquals(ATTR_NAME_ENCRYPTION_ENABLED,
                                                             ATTR_VALUE_ENCRYPTION_ENABLED_TRUE))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
        EncryptionFrame::PrivilegeStep(answer, device, kBootPasswordMask);
        Chain(answer, FilterEncryptionCheckControllerLockout(), device);
        if (HasSuspendedBootPassword(*device))
            EncryptionFrame::FailRegardless(
                answer, ATTR_VALUE_UNAVAILABLE_REASON_HAS_SUSPENDED_BOOT_PASSWORD);
        return answer;
    }
};

class WriteSetEncryptionEnableBootPasswordFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Core::DevicePtr device) override {
        Core::FilterReturn answer;
        EncryptionFrame::FrameSteps(answer, device);
        Chain(answer, FilterEncryptionStatusWithCryptoPasswordSetAndLoggedIn(), device);
        EncryptionFrame::FeatureStep(
            answer, *device, ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_PAUSE_RESUME_BOOT_PASSWORD,
            "FEAT_PAUSE_RESUME_CONTROLLER_PASSWORD is not enabled");
        BootPasswordSetStep(answer, *device);
        EncryptionFrame::PrivilegeStep(answer, device, kBootPasswordStateMask);
        Chain(answer, FilterEncryptionCheckControllerLockout(), device);
        return answer;
    }
};

// The removal's filter (it makes no lockout check).
class WriteSetEncryptionRemoveBootPasswordFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Core::DevicePtr device) override {
        Core::FilterReturn answer;
        EncryptionFrame::FrameSteps(answer, device);
        Chain(answer, FilterEncryptionStatusWithCryptoPasswordSetAndLoggedIn(), device);
        EncryptionFrame::FeatureStep(answer, *device,
                                     ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_BOOT_PASSWORD,
                                     kBootPasswordFeature);
        BootPasswordSetStep(answer, *device);
        if (HasSuspendedBootPassword(*device))
            EncryptionFrame::FailRegardless(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
        EncryptionFrame::PrivilegeStep(answer, device, kBootPasswordRemoveMask);
        return answer;
    }
};

}  // namespace

WriteSetEncryptionBootPassword::WriteSetEncryptionBootPassword() : Core::DeviceOperation(7) {}
WriteSetEncryptionBootPassword::~WriteSetEncryptionBootPassword() = default;

Common::shared_ptr<Core::Filter> WriteSetEncryptionBootPassword::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteSetEncryptionBootPasswordFilter());
}

Common::shared_ptr<Core::Capability> WriteSetEncryptionBootPassword::GetCapability(
    Core::DevicePtr) {
    return EncryptionFrame::FreeTextCapability({{ATTR_NAME_NEW_PASSWORD, "8", "32"}});
}

Core::OperationReturn WriteSetEncryptionBootPassword::visit(Schema::ArrayController& device) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    RequireParameter(*this, ATTR_NAME_NEW_PASSWORD, result);
    if (!result.IsSuccess()) return result;
    Secret password(*this, ATTR_NAME_NEW_PASSWORD);
    // The controller keeps 32 bytes: a longer text would be set as its prefix.
    if (password.Text().size() > kBootPasswordMax) {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_NEW_PASSWORD);
        return result;
    }
    Encryption engine(&device);
    if (RequireCurrentLogin(engine, result)) engine.SetBootPassword(password.Text(), result);
    return result;
}

WriteSetEncryptionEnableBootPassword::WriteSetEncryptionEnableBootPassword()
    : Core::DeviceOperation(7) {}
WriteSetEncryptionEnableBootPassword::~WriteSetEncryptionEnableBootPassword() = default;

Common::shared_ptr<Core::Filter> WriteSetEncryptionEnableBootPassword::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteSetEncryptionEnableBootPasswordFilter());
}

Common::shared_ptr<Core::Capability> WriteSetEncryptionEnableBootPassword::GetCapability(
    Core::DevicePtr device) {
    CapabilityPtr capability(new Core::Capability());
    CapabilityPtr action = EncryptionFrame::TextClass(ATTR_NAME_ENCRYPTION_BOOT_PASSWORD_ACTION,
                                                      ATTR_VALUE_INSTANCE_RANGE_CLOSED);
    action->ReceiveCapability(
        EncryptionFrame::ValueInstance(device && HasSuspendedBootPassword(*device)
                                           ? ATTR_VALUE_ENCRYPTION_BOOT_PASSWORD_ACTION_RESUME
                                           : ATTR_VALUE_ENCRYPTION_BOOT_PASSWORD_ACTION_SUSPEND,
                                       true, false));
    capability->ReceiveCapability(action);
    return capability;
}

Core::OperationReturn WriteSetEncryptionEnableBootPassword::visit(Schema::ArrayController& device) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    RequireParameter(*this, ATTR_NAME_ENCRYPTION_BOOT_PASSWORD_ACTION, result);
    if (!result.IsSuccess()) return result;
    // Only the offered actions: a misspelt one would resume.
    std::uint32_t state = 0;
    if (AttributeEquals(ATTR_NAME_ENCRYPTION_BOOT_PASSWORD_ACTION,
                        ATTR_VALUE_ENCRYPTION_BOOT_PASSWORD_ACTION_SUSPEND))
        state = 1;
    else if (AttributeEquals(ATTR_NAME_ENCRYPTION_BOOT_PASSWORD_ACTION,
                             ATTR_VALUE_ENCRYPTION_BOOT_PASSWORD_ACTION_RESUME))
        state = 2;
    else {
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID,
                                 ATTR_NAME_ENCRYPTION_BOOT_PASSWORD_ACTION);
        return result;
    }
    Encryption engine(&device);
    if (RequireCurrentLogin(engine, result)) engine.ChangeBootPasswordState(state, result);
    return result;
}

WriteSetEncryptionRemoveBootPassword::WriteSetEncryptionRemoveBootPassword()
    : Core::DeviceOperation(7) {}
WriteSetEncryptionRemoveBootPassword::~WriteSetEncryptionRemoveBootPassword() = default;

Common::shared_ptr<Core::Filter> WriteSetEncryptionRemoveBootPassword::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteSetEncryptionRemoveBootPasswordFilter());
}

Common::shared_ptr<Core::Capability> WriteSetEncryptionRemoveBootPassword::GetCapability(
    Core::DevicePtr) {
    return EncryptionFrame::FreeTextCapability({});
}

Core::OperationReturn WriteSetEncryptionRemoveBootPassword::visit(Schema::ArrayController& device) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    Encryption engine(&device);
    if (RequireCurrentLogin(engine, result)) engine.ChangeBootPasswordState(0, result);
    return result;
}

// ---- recovery ----

namespace {

class WriteSetEncryptionRecoveryParamsFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Core::DevicePtr device) override {
        Core::FilterReturn answer;
        EncryptionFrame::FrameSteps(answer, device);
        Chain(answer, FilterEncryptionStatusWithCryptoPasswordSetAndLoggedIn(), device);
        EncryptionFrame::FeatureStep(
            answer, *device, ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_PASSWORD_RECOVERY_USER_ROLE,
            kRecoveryFeature);
        EncryptionFrame::PrivilegeStep(answer, device, kRecoveryParamsMask);
        return answer;
    }
};

class WriteSetEncryptionRecoverPasswordFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Core::DevicePtr device) override {
        Core::FilterReturn answer;
        EncryptionFrame::FrameAndStatusSteps(answer, device);
        EncryptionFrame::FeatureStep(
            answer, *device, ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_PASSWORD_RECOVERY_USER_ROLE,
            kRecoveryFeature);
        if (answer.IsAvailable() &&
            !device->AttributeEquals(ATTR_NAME_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET,
                                     ATTR_VALUE_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET_TRUE))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_NO_PASSWORD_SET);
        if (answer.IsAvailable() &&
            !device->AttributeEquals(ATTR_NAME_ENCRYPTION_RECOVERY_PARAMS_SET,
                                     ATTR_VALUE_ENCRYPTION_RECOVERY_PARAMS_SET_TRUE))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_NO_RECOVERY_QUESTION_SET);
        Encryption engine = Encryption::EncryptionFromDevice(device);
        if (engine.UnlockAttemptsExhausted(Encryption::kCryptoOfficer))
            EncryptionFrame::FailRegardless(
                answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_LOGIN_ATTEMPTS_EXCEEDED);
        if (answer.IsAvailable() && engine.IsLoggedIn() && engine.IsLoginCurrent())
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_LOGGED_IN);
        return answer;
    }
};

}  // namespace

WriteSetEncryptionRecoveryParams::WriteSetEncryptionRecoveryParams() : Core::DeviceOperation(7) {}
WriteSetEncryptionRecoveryParams::~WriteSetEncryptionRecoveryParams() = default;

Common::shared_ptr<Core::Filter> WriteSetEncryptionRecoveryParams::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteSetEncryptionRecoveryParamsFilter());
}

Common::shared_ptr<Core::Capability> WriteSetEncryptionRecoveryParams::GetCapability(
    Core::DevicePtr) {
    return EncryptionFrame::FreeTextCapability(
        {{ATTR_NAME_ENCRYPTION_RECOVERY_QUESTION, "16", "256"},
         {ATTR_NAME_ENCRYPTION_RECOVERY_ANSWER, "16", "64"}});
}

Core::OperationReturn WriteSetEncryptionRecoveryParams::visit(Schema::ArrayController& device) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    RequireParameter(*this, ATTR_NAME_ENCRYPTION_RECOVERY_QUESTION, result);
    RequireParameter(*this, ATTR_NAME_ENCRYPTION_RECOVERY_ANSWER, result);
    if (!result.IsSuccess()) return result;
    const std::string question = GetAttributeString(ATTR_NAME_ENCRYPTION_RECOVERY_QUESTION);
    Secret answer(*this, ATTR_NAME_ENCRYPTION_RECOVERY_ANSWER);
    if (IsBlankText(question) || IsBlankText(answer.Text()) ||
        !LengthWithin(question, kQuestionMin, kQuestionMax) ||
        !LengthWithin(answer.Text(), kAnswerMin, kAnswerMax)) {
        result =
            Core::OperationReturn::Failure(ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_ARGUMENT);
        return result;
    }
    Encryption engine(&device);
    if (RequireCurrentLogin(engine, result))
        engine.SetRecoveryParams(question, answer.Text(), result);
    return result;
}

WriteSetEncryptionRecoverPassword::WriteSetEncryptionRecoverPassword() : Core::DeviceOperation(7) {}
WriteSetEncryptionRecoverPassword::~WriteSetEncryptionRecoverPassword() = default;

Common::shared_ptr<Core::Filter> WriteSetEncryptionRecoverPassword::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteSetEncryptionRecoverPasswordFilter());
}

Common::shared_ptr<Core::Capability> WriteSetEncryptionRecoverPassword::GetCapability(
    Core::DevicePtr) {
    return EncryptionFrame::FreeTextCapability(
        {{ATTR_NAME_ENCRYPTION_RECOVERY_ANSWER, "16", "64"}, {ATTR_NAME_NEW_PASSWORD, "8", "16"}});
}

Core::OperationReturn WriteSetEncryptionRecoverPassword::visit(Schema::ArrayController& device) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    RequireParameter(*this, ATTR_NAME_NEW_PASSWORD, result);
    RequireParameter(*this, ATTR_NAME_ENCRYPTION_RECOVERY_ANSWER, result);
    if (!result.IsSuccess()) return result;
    Secret password(*this, ATTR_NAME_NEW_PASSWORD);
    Secret answer(*this, ATTR_NAME_ENCRYPTION_RECOVERY_ANSWER);
    // The controller's fields would cut either text; the new password keeps the password rule.
    if (!Encryption::IsValidPassword(password.Text())) {
        result =
            Core::OperationReturn::Failure(ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_PASSWORD);
        return result;
    }
    if (!LengthWithin(answer.Text(), kAnswerMin, kAnswerMax)) {
        result =
            Core::OperationReturn::Failure(ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_ARGUMENT);
        return result;
    }
    Encryption engine(&device);
    engine.RecoverPassword(password.Text(), answer.Text(), result);
    return result;
}

}  // namespace Operations
