// The encryption login, passwords, boot password, recovery, roles and firmware lock, run against
// the simulated controller: each write changes the firmware's state, and a reenumeration shows it.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "COMMON/tests/LogCapture.h"
#include "CONFIGMOD/operations/src/encryption/Encryption.h"
#include "CONFIGMOD/operations/src/encryption/EncryptionOperations.h"
#include "ConfigTestSupport.h"
#include "VELDMOD/core/src/WriteEffect.h"
#include "sim/src/Faults.h"

namespace {

using namespace Operations;
using Parameters = std::vector<std::pair<std::string, std::string>>;

constexpr char kOfficer[] = "Officer#Pass1234";
constexpr char kUserPassword[] = "User#Secret5678";

// The encryption fixture's controller with encryption enabled, a crypto-officer password set and
// nobody logged in.
class EncryptionAccess : public configtest::ControllerOnMachine {
protected:
    void SetUp() override { StartWith(configtest::ConfigText("encryption.json")); }
    void StartWith(const std::string& config, bool officerPassword = true) {
        Encryption::ForgetAllLogins();
        Start(config, 32, 128);
        if (officerPassword)
            machine_->Modify(
                [](sim::Hardware& hw) { hw.controllers[0]->encryption->SetPassword(0, kOfficer); });
        Refresh();
    }
    void TearDown() override {
        Encryption::ForgetAllLogins();
        configtest::ControllerOnMachine::TearDown();
    }
    void Refresh() {
        Reenumerate();
        controller_->SetAttributeFromString(ATTR_NAME_UNIQUE_ID, "ctl-1");
    }

    template <class Operation>
    Core::OperationReturn Run(const Parameters& parameters = {}) {
        Common::shared_ptr<Core::DeviceOperation> operation(new Operation());
        for (const auto& [name, value] : parameters)
            operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, name,
                                    Core::AttributeValue(value));
        return controller_->PerformOperation(operation);
    }
    template <class Operation>
    Core::FilterReturn Filter() {
        return Operation().pFilterImpl()->Apply(controller_);
    }
    template <class Operation>
    Common::shared_ptr<Core::Capability> CapabilityOf() {
        return Operation().GetCapability(controller_);
    }
    Core::OperationReturn LogIn(const char* role, const std::string& password) {
        return Run<WriteSetEncryptionLogin>(
            {{ATTR_NAME_ENCRYPTION_MYROLE, role}, {ATTR_NAME_CURRENT_PASSWORD, password}});
    }
    void LogInAsOfficer() {
        ASSERT_TRUE(LogIn(ATTR_VALUE_ENCRYPTION_MYROLE_CRYPTO, kOfficer).IsSuccess());
    }
    void LogInAsUser() {
        machine_->Modify([](sim::Hardware& hw) {
            hw.controllers[0]->encryption->SetPassword(1, kUserPassword);
        });
        Refresh();
        ASSERT_TRUE(LogIn(ATTR_VALUE_ENCRYPTION_MYROLE_USER, kUserPassword).IsSuccess());
    }
    std::vector<std::uint32_t> EncryptionWrites(std::uint64_t mark) {
        return BmicWriteParameters(0x1E, mark);
    }
    template <class Read>
    auto Firmware(Read read) {
        decltype(read(std::declval<const sim::EncryptionState&>())) value{};
        machine_->Inspect(
            [&](const sim::Hardware& hw) { value = read(*hw.controllers[0]->encryption); });
        return value;
    }
    // Whether the firmware takes password as the role's login (a verification of its own).
    bool FirmwareAccepts(std::uint32_t role, const std::string& password) {
        return Firmware([&](const sim::EncryptionState& s) {
            std::uint8_t field[16] = {};
            password.copy(reinterpret_cast<char*>(field), sizeof field);
            return s.passwords[role] && s.passwords[role]->Matches(field);
        });
    }
    std::string Attribute(const char* name) { return controller_->GetAttributeString(name); }
    static std::string Reason(const Core::OperationReturn& result) {
        return result.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON);
    }
    static std::string Argument(const Core::OperationReturn& result) {
        return result.GetAttributeString(ATTR_NAME_ARGUMENT_NAME);
    }
    // The values a capability class offers, "*" marking the default and "+" the current one.
    static std::string Offered(const Common::shared_ptr<Core::Capability>& capability,
                               const char* name) {
        std::string text;
        for (auto c = capability->ChildrenBegin(); c != capability->ChildrenEnd(); ++c) {
            if ((*c)->GetAttributeString(ATTR_NAME_ATTRIBUTE_NAME) != name) continue;
            for (auto i = (*c)->ChildrenBegin(); i != (*c)->ChildrenEnd(); ++i) {
                if (!text.empty()) text += " ";
                text += (*i)->GetAttributeString(name);
                if ((*i)->HasAttribute(ATTR_NAME_DEFAULT_VALUE)) text += "*";
                if ((*i)->HasAttribute(ATTR_NAME_CURRENT_VALUE)) text += "+";
            }
        }
        return text;
    }
};

TEST_F(EncryptionAccess, LoginSendsOneVerificationAndLogoutForgetsIt) {
    const std::uint64_t mark = machine_->Log().Mark();
    const Core::OperationReturn login = LogIn(ATTR_VALUE_ENCRYPTION_MYROLE_CRYPTO, kOfficer);
    EXPECT_TRUE(login.IsSuccess()) << login.GetStatus();
    EXPECT_EQ((std::vector<std::uint32_t>{0x14}), EncryptionWrites(mark));
    Refresh();
    EXPECT_EQ(ATTR_VALUE_ENCRYPTION_LOGIN_STATUS_CRYPTO,
              Attribute(ATTR_NAME_ENCRYPTION_LOGIN_STATUS));
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_ALREADY_LOGGED_IN,
              configtest::Reason(Filter<WriteSetEncryptionLogin>()));
    EXPECT_TRUE(Filter<WriteSetEncryptionLogout>().IsAvailable());

    const Core::OperationReturn logout = Run<WriteSetEncryptionLogout>();
    EXPECT_TRUE(logout.IsSuccess());
    EXPECT_FALSE(controller_->HasAttribute(ATTR_NAME_ENCRYPTION_LOGIN_STATUS));
    EXPECT_FALSE(Encryption(&Controller()).IsLoggedIn());
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_NOT_LOGGED_IN,
              configtest::Reason(Filter<WriteSetEncryptionLogout>()));
    const Core::OperationReturn again = Run<WriteSetEncryptionLogout>();
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_NOT_LOGGED_IN, Reason(again));
}

TEST_F(EncryptionAccess, LoginRefusesWhatItCannotSendWhole) {
    const struct {
        const char* name;
        const char* role;
        std::string password;
        const char* status;
        const char* argument;
    } rows[] = {
        {"7 characters", ATTR_VALUE_ENCRYPTION_MYROLE_CRYPTO, "Off#ce1",
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_CURRENT_PASSWORD},
        {"17 characters: the prefix would log in", ATTR_VALUE_ENCRYPTION_MYROLE_CRYPTO,
         std::string(kOfficer) + "X", ATTR_VALUE_STATUS_ARGUMENT_INVALID,
         ATTR_NAME_CURRENT_PASSWORD},
        {"unknown role", "ATTR_VALUE_ENCRYPTION_MYROLE_ADMIN", kOfficer,
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_ENCRYPTION_MYROLE},
        {"no role", nullptr, kOfficer, ATTR_VALUE_STATUS_ARGUMENT_MISSING,
         ATTR_NAME_ENCRYPTION_MYROLE},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Parameters parameters{{ATTR_NAME_CURRENT_PASSWORD, row.password}};
        if (row.role) parameters.push_back({ATTR_NAME_ENCRYPTION_MYROLE, row.role});
        const std::uint64_t mark = machine_->Log().Mark();
        const Core::OperationReturn result = Run<WriteSetEncryptionLogin>(parameters);
        EXPECT_EQ(row.status, result.GetStatus());
        EXPECT_EQ(row.argument, Argument(result));
        EXPECT_TRUE(EncryptionWrites(mark).empty());
        EXPECT_FALSE(Encryption(&Controller()).IsLoggedIn());
    }
}

TEST_F(EncryptionAccess, AWrongPasswordCostsOneAttemptAndNoneLeftClosesTheLogin) {
    const Core::OperationReturn wrong =
        LogIn(ATTR_VALUE_ENCRYPTION_MYROLE_CRYPTO, "Wrong#Pass1234");
    EXPECT_EQ(ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_PASSWORD, Reason(wrong));
    Refresh();
    EXPECT_EQ("4", Attribute(ATTR_NAME_ENCRYPTION_PASSWORD_UNLOCK_ATTEMPTS_REMAINING_CRYPTO));
    EXPECT_TRUE(Filter<WriteSetEncryptionLogin>().IsAvailable());

    // The user alone out of attempts: login offered, the user refused unsent.
    machine_->Modify([](sim::Hardware& hw) {
        hw.controllers[0]->encryption->SetPassword(1, kUserPassword);
        hw.controllers[0]->encryption->userAttemptsRemaining = 0;
    });
    Refresh();
    EXPECT_TRUE(Filter<WriteSetEncryptionLogin>().IsAvailable());
    const std::uint64_t mark = machine_->Log().Mark();
    EXPECT_EQ(ATTR_VALUE_OPERATION_FAILURE_REASON_LOGIN_ATTEMPTS_EXCEEDED,
              Reason(LogIn(ATTR_VALUE_ENCRYPTION_MYROLE_USER, kUserPassword)));
    EXPECT_TRUE(EncryptionWrites(mark).empty());

    // Both out of attempts: refused whatever came before (here: a pending activation).
    machine_->Modify(
        [](sim::Hardware& hw) { hw.controllers[0]->encryption->cryptoAttemptsRemaining = 0; });
    Refresh();
    controller_->SetAttributeFromString(ATTR_NAME_ENCRYPTION_ONE_BUTTON_MODE,
                                        ATTR_VALUE_ENCRYPTION_ONE_BUTTON_MODE_TRUE);
    EXPECT_EQ(
        ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_LOGIN_ATTEMPTS_EXCEEDED + std::string(" |  | "),
        configtest::Verdict(Filter<WriteSetEncryptionLogin>()));
}

TEST_F(EncryptionAccess, ALoginAgesOutAfter1200SecondsAndItsPasswordIsWiped) {
    LogInAsOfficer();
    clock_.Advance(std::chrono::seconds(1199));
    EXPECT_TRUE(Filter<WriteSetEncryptionFirmwareLock>().IsAvailable())
        << configtest::Verdict(Filter<WriteSetEncryptionFirmwareLock>());
    clock_.Advance(std::chrono::seconds(1));
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_LOGIN_TIMEOUT,
              configtest::Reason(Filter<WriteSetEncryptionFirmwareLock>()));
    EXPECT_EQ(ATTR_VALUE_ENCRYPTION_LOGIN_STATUS_TIMEOUT,
              Attribute(ATTR_NAME_ENCRYPTION_LOGIN_STATUS));
    EXPECT_TRUE(Filter<WriteSetEncryptionLogin>().IsAvailable()) << "login is offered again";
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_NOT_LOGGED_IN,
              configtest::Reason(Filter<WriteSetEncryptionLogout>()));

    // The body refuses to send on it, and the engine no longer holds the password.
    const std::uint64_t mark = machine_->Log().Mark();
    const Core::OperationReturn lock = Run<WriteSetEncryptionFirmwareLock>(
        {{ATTR_NAME_ENCRYPTION_FWLOCK_ACTION, ATTR_VALUE_ENCRYPTION_FWLOCK_ACTION_LOCK}});
    EXPECT_EQ(ATTR_VALUE_OPERATION_FAILURE_REASON_ENCRYPTION_TIMEOUT, Reason(lock));
    EXPECT_TRUE(EncryptionWrites(mark).empty());
    Core::OperationReturn direct;
    Encryption(&Controller()).SetFirmwareLock(true, direct);
    EXPECT_FALSE(direct.IsSuccess()) << "sent as nobody: the firmware refuses it";
    EXPECT_FALSE(Firmware([](const sim::EncryptionState& s) { return s.firmwareLocked; }));

    // A logout still closes the ended login.
    EXPECT_TRUE(Run<WriteSetEncryptionLogout>().IsSuccess());
    EXPECT_FALSE(Encryption(&Controller()).IsLoggedIn());
}

TEST_F(EncryptionAccess, AFailedLoginOfTheOtherRoleEndsTheCurrentOne) {
    LogInAsUser();
    Run<WriteSetEncryptionLogout>();
    LogInAsOfficer();
    // Log out first is the only way to the login page; the engine call shows the same path.
    std::string wrong = "Wrong#User1234";
    EXPECT_FALSE(Encryption(&Controller()).VerifyPassword(Encryption::kUser, wrong));
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_LOGIN_TIMEOUT,
              configtest::Reason(Filter<WriteSetEncryptionBootPassword>()));
    Core::OperationReturn direct;
    Encryption(&Controller()).SetFirmwareLock(true, direct);
    EXPECT_FALSE(direct.IsSuccess()) << "the crypto officer's password is gone";
}

TEST_F(EncryptionAccess, NewPasswordsKeepThePasswordRule) {
    LogInAsOfficer();
    const struct {
        const char* name;
        const char* password;
    } rows[] = {
        {"7 characters", "Ab1#xyz"},
        {"17 characters", "Abcdef1#Abcdef1#A"},
        {"no digit", "Abcdefg#hij"},
        {"no upper case", "abcdef1#hij"},
        {"no lower case", "ABCDEF1#HIJ"},
        {"a blank", "Abcd ef1#hij"},
        {"letters and digits only", "Abcdef12345"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const std::uint64_t mark = machine_->Log().Mark();
        const Core::OperationReturn result = Run<WriteSetEncryptionPasswords>(
            {{ATTR_NAME_NEW_PASSWORD, row.password},
             {ATTR_NAME_ENCRYPTION_ROLE_TO_CHANGE, ATTR_VALUE_ENCRYPTION_ROLE_TO_CHANGE_USER}});
        EXPECT_EQ(ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_PASSWORD, Reason(result));
        EXPECT_TRUE(EncryptionWrites(mark).empty());
    }
    for (const char* fits : {"Abcde1#x", "Abcdefgh12345#@!"})
        EXPECT_TRUE(Encryption::IsValidPassword(fits)) << fits;
}

TEST_F(EncryptionAccess, TheOfficerSetsTheUsersPasswordAndTheUserChangesIt) {
    LogInAsOfficer();
    EXPECT_EQ(
        "ATTR_VALUE_ENCRYPTION_ROLE_TO_CHANGE_CRYPTO*+ ATTR_VALUE_ENCRYPTION_ROLE_TO_CHANGE_USER",
        Offered(CapabilityOf<WriteSetEncryptionPasswords>(), ATTR_NAME_ENCRYPTION_ROLE_TO_CHANGE));
    Core::OperationReturn set = Run<WriteSetEncryptionPasswords>(
        {{ATTR_NAME_NEW_PASSWORD, kUserPassword},
         {ATTR_NAME_ENCRYPTION_ROLE_TO_CHANGE, ATTR_VALUE_ENCRYPTION_ROLE_TO_CHANGE_USER}});
    ASSERT_TRUE(set.IsSuccess()) << set.GetStatus();
    // The result says whose password it set, never the password.
    EXPECT_EQ("STR_NOTE_USER_PASSWORD_SET", Core::WhatWasDoneLine(set));
    EXPECT_TRUE(Encryption(&Controller()).IsRoleLoggedIn(Encryption::kCryptoOfficer));
    EXPECT_EQ(ATTR_VALUE_ENCRYPTION_LOGIN_STATUS_CRYPTO,
              Attribute(ATTR_NAME_ENCRYPTION_LOGIN_STATUS));
    EXPECT_TRUE(FirmwareAccepts(Encryption::kUser, kUserPassword));
    Refresh();
    EXPECT_EQ(ATTR_VALUE_ENCRYPTION_USER_PASSWORD_SET_TRUE,
              Attribute(ATTR_NAME_ENCRYPTION_USER_PASSWORD_SET));

    Run<WriteSetEncryptionLogout>();
    ASSERT_TRUE(LogIn(ATTR_VALUE_ENCRYPTION_MYROLE_USER, kUserPassword).IsSuccess());
    EXPECT_EQ("", Offered(CapabilityOf<WriteSetEncryptionPasswords>(),
                          ATTR_NAME_ENCRYPTION_ROLE_TO_CHANGE))
        << "a user changes only their own";
    const char* changed = "User#Changed999";
    const std::uint64_t mark = machine_->Log().Mark();
    set = Run<WriteSetEncryptionPasswords>({{ATTR_NAME_NEW_PASSWORD, changed}});
    ASSERT_TRUE(set.IsSuccess()) << set.GetStatus();
    EXPECT_EQ("STR_NOTE_USER_PASSWORD_CHANGED", Core::WhatWasDoneLine(set));
    EXPECT_EQ((std::vector<std::uint32_t>{0x0C, 0x14}), EncryptionWrites(mark))
        << "logged in again with the new password";
    EXPECT_EQ(ATTR_VALUE_ENCRYPTION_LOGIN_STATUS_USER,
              Attribute(ATTR_NAME_ENCRYPTION_LOGIN_STATUS));
    EXPECT_TRUE(FirmwareAccepts(Encryption::kUser, changed));
    EXPECT_FALSE(FirmwareAccepts(Encryption::kUser, kUserPassword));
    // The remembered login is the new one: the firmware takes it on the next write.
    Core::OperationReturn next;
    Encryption(&Controller()).SetFirmwareLock(false, next);
    EXPECT_TRUE(next.IsSuccess()) << next.GetStatus();
}

TEST_F(EncryptionAccess, TheFirstOfficerPasswordIsSetWithoutALogin) {
    StartWith(configtest::ConfigText("encryption.json"), false);
    EXPECT_EQ(ATTR_VALUE_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET_FALSE,
              Attribute(ATTR_NAME_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET));
    EXPECT_TRUE(Filter<WriteSetEncryptionPasswords>().IsAvailable())
        << configtest::Verdict(Filter<WriteSetEncryptionPasswords>());
    EXPECT_EQ(
        "ATTR_VALUE_ENCRYPTION_ROLE_TO_CHANGE_CRYPTO*",
        Offered(CapabilityOf<WriteSetEncryptionPasswords>(), ATTR_NAME_ENCRYPTION_ROLE_TO_CHANGE));
    const Core::OperationReturn set = Run<WriteSetEncryptionPasswords>(
        {{ATTR_NAME_NEW_PASSWORD, kOfficer},
         {ATTR_NAME_ENCRYPTION_ROLE_TO_CHANGE, ATTR_VALUE_ENCRYPTION_ROLE_TO_CHANGE_CRYPTO}});
    ASSERT_TRUE(set.IsSuccess()) << set.GetStatus();
    EXPECT_EQ("STR_NOTE_CRYPTO_PASSWORD_SET", Core::WhatWasDoneLine(set));
    EXPECT_TRUE(Encryption(&Controller()).IsRoleLoggedIn(Encryption::kCryptoOfficer));
    Refresh();
    EXPECT_EQ(ATTR_VALUE_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET_TRUE,
              Attribute(ATTR_NAME_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET));
    EXPECT_EQ(ATTR_VALUE_ENCRYPTION_LOGIN_STATUS_CRYPTO,
              Attribute(ATTR_NAME_ENCRYPTION_LOGIN_STATUS));
    EXPECT_TRUE(FirmwareAccepts(Encryption::kCryptoOfficer, kOfficer));
}

TEST_F(EncryptionAccess, BootPasswordSetSuspendResumeRemove) {
    LogInAsOfficer();
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
              configtest::Reason(Filter<WriteSetEncryptionRemoveBootPassword>()));
    std::uint64_t mark = machine_->Log().Mark();
    const Core::OperationReturn tooLong =
        Run<WriteSetEncryptionBootPassword>({{ATTR_NAME_NEW_PASSWORD, std::string(33, 'b')}});
    EXPECT_EQ(ATTR_VALUE_STATUS_ARGUMENT_INVALID, tooLong.GetStatus());
    EXPECT_EQ(ATTR_NAME_NEW_PASSWORD, Argument(tooLong));
    EXPECT_TRUE(EncryptionWrites(mark).empty());

    const std::string boot(32, 'B');
    ASSERT_TRUE(Run<WriteSetEncryptionBootPassword>({{ATTR_NAME_NEW_PASSWORD, boot}}).IsSuccess());
    EXPECT_TRUE(Firmware([&](const sim::EncryptionState& s) {
        return s.bootPassword &&
               s.bootPassword->Matches(reinterpret_cast<const std::uint8_t*>(boot.data()), 32);
    }));
    Refresh();
    EXPECT_EQ(ATTR_VALUE_ENCRYPTION_BOOT_PASSWORD_SET_TRUE,
              Attribute(ATTR_NAME_ENCRYPTION_BOOT_PASSWORD_SET));
    EXPECT_EQ("ATTR_VALUE_ENCRYPTION_BOOT_PASSWORD_ACTION_SUSPEND*",
              Offered(CapabilityOf<WriteSetEncryptionEnableBootPassword>(),
                      ATTR_NAME_ENCRYPTION_BOOT_PASSWORD_ACTION));

    mark = machine_->Log().Mark();
    const Core::OperationReturn misspelt = Run<WriteSetEncryptionEnableBootPassword>(
        {{ATTR_NAME_ENCRYPTION_BOOT_PASSWORD_ACTION,
          "ATTR_VALUE_ENCRYPTION_BOOT_PASSWORD_ACTION_SUSPENDED"}});
    EXPECT_EQ(ATTR_VALUE_STATUS_ARGUMENT_INVALID, misspelt.GetStatus());
    EXPECT_TRUE(EncryptionWrites(mark).empty());

    ASSERT_TRUE(Run<WriteSetEncryptionEnableBootPassword>(
                    {{ATTR_NAME_ENCRYPTION_BOOT_PASSWORD_ACTION,
                      ATTR_VALUE_ENCRYPTION_BOOT_PASSWORD_ACTION_SUSPEND}})
                    .IsSuccess());
    Refresh();
    EXPECT_EQ(ATTR_VALUE_ENCRYPTION_HAS_SUSPENDED_BOOT_PASSWORD_TRUE,
              Attribute(ATTR_NAME_ENCRYPTION_HAS_SUSPENDED_BOOT_PASSWORD));
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_HAS_SUSPENDED_BOOT_PASSWORD + std::string(" |  | "),
              configtest::Verdict(Filter<WriteSetEncryptionBootPassword>()));
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
              configtest::Reason(Filter<WriteSetEncryptionRemoveBootPassword>()));
    EXPECT_EQ("ATTR_VALUE_ENCRYPTION_BOOT_PASSWORD_ACTION_RESUME*",
              Offered(CapabilityOf<WriteSetEncryptionEnableBootPassword>(),
                      ATTR_NAME_ENCRYPTION_BOOT_PASSWORD_ACTION));

    ASSERT_TRUE(Run<WriteSetEncryptionEnableBootPassword>(
                    {{ATTR_NAME_ENCRYPTION_BOOT_PASSWORD_ACTION,
                      ATTR_VALUE_ENCRYPTION_BOOT_PASSWORD_ACTION_RESUME}})
                    .IsSuccess());
    Refresh();
    EXPECT_TRUE(Filter<WriteSetEncryptionRemoveBootPassword>().IsAvailable());
    ASSERT_TRUE(Run<WriteSetEncryptionRemoveBootPassword>().IsSuccess());
    Refresh();
    EXPECT_EQ(ATTR_VALUE_ENCRYPTION_BOOT_PASSWORD_SET_FALSE,
              Attribute(ATTR_NAME_ENCRYPTION_BOOT_PASSWORD_SET));
    EXPECT_FALSE(
        Firmware([](const sim::EncryptionState& s) { return s.bootPassword.has_value(); }));
}

TEST_F(EncryptionAccess, RecoveryQuestionLimitsAndTheRecoveredLogin) {
    LogInAsOfficer();
    const std::string answer = "the first pet was a dog";
    for (std::size_t length : {15u, 257u}) {
        SCOPED_TRACE(length);
        const std::uint64_t mark = machine_->Log().Mark();
        const Core::OperationReturn result = Run<WriteSetEncryptionRecoveryParams>(
            {{ATTR_NAME_ENCRYPTION_RECOVERY_QUESTION, std::string(length, 'q')},
             {ATTR_NAME_ENCRYPTION_RECOVERY_ANSWER, answer}});
        EXPECT_EQ(ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_ARGUMENT, Reason(result));
        EXPECT_TRUE(EncryptionWrites(mark).empty());
    }
    EXPECT_EQ(ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_ARGUMENT,
              Reason(Run<WriteSetEncryptionRecoveryParams>(
                  {{ATTR_NAME_ENCRYPTION_RECOVERY_QUESTION, std::string(16, ' ')},
                   {ATTR_NAME_ENCRYPTION_RECOVERY_ANSWER, answer}})))
        << "blank";
    for (std::size_t length : {16u, 256u}) {
        SCOPED_TRACE(length);
        const std::string question = " " + std::string(length - 2, 'q') + "?";
        ASSERT_TRUE(Run<WriteSetEncryptionRecoveryParams>(
                        {{ATTR_NAME_ENCRYPTION_RECOVERY_QUESTION, question},
                         {ATTR_NAME_ENCRYPTION_RECOVERY_ANSWER, answer}})
                        .IsSuccess());
        Refresh();
        EXPECT_EQ(question, Attribute(ATTR_NAME_ENCRYPTION_RECOVERY_QUESTION));
    }

    // Recovery needs nobody logged in.
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_LOGGED_IN,
              configtest::Reason(Filter<WriteSetEncryptionRecoverPassword>()));
    Run<WriteSetEncryptionLogout>();
    EXPECT_TRUE(Filter<WriteSetEncryptionRecoverPassword>().IsAvailable())
        << configtest::Verdict(Filter<WriteSetEncryptionRecoverPassword>());

    const char* recovered = "Recovered#Pass12";
    const struct {
        const char* name;
        std::string password, answer;
        const char* reason;
        std::vector<std::uint32_t> writes;
    } refused[] = {
        {"password breaks the rule",
         "recovered",
         answer,
         ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_PASSWORD,
         {}},
        {"answer of 15",
         recovered,
         std::string(15, 'a'),
         ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_ARGUMENT,
         {}},
        {"answer of 65",
         recovered,
         std::string(65, 'a'),
         ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_ARGUMENT,
         {}},
    };
    for (const auto& row : refused) {
        SCOPED_TRACE(row.name);
        const std::uint64_t mark = machine_->Log().Mark();
        const Core::OperationReturn result = Run<WriteSetEncryptionRecoverPassword>(
            {{ATTR_NAME_NEW_PASSWORD, row.password},
             {ATTR_NAME_ENCRYPTION_RECOVERY_ANSWER, row.answer}});
        EXPECT_EQ(row.reason, Reason(result));
        EXPECT_EQ(row.writes, EncryptionWrites(mark));
    }
    std::uint64_t mark = machine_->Log().Mark();
    Core::OperationReturn result = Run<WriteSetEncryptionRecoverPassword>(
        {{ATTR_NAME_NEW_PASSWORD, recovered},
         {ATTR_NAME_ENCRYPTION_RECOVERY_ANSWER, "the first pet was a cat"}});
    EXPECT_FALSE(result.IsSuccess()) << "the controller refuses the wrong answer";
    EXPECT_EQ((std::vector<std::uint32_t>{0x16}), EncryptionWrites(mark));
    EXPECT_FALSE(Encryption(&Controller()).IsLoggedIn());

    mark = machine_->Log().Mark();
    result = Run<WriteSetEncryptionRecoverPassword>(
        {{ATTR_NAME_NEW_PASSWORD, recovered}, {ATTR_NAME_ENCRYPTION_RECOVERY_ANSWER, answer}});
    ASSERT_TRUE(result.IsSuccess()) << result.GetStatus();
    EXPECT_EQ((std::vector<std::uint32_t>{0x16, 0x14}), EncryptionWrites(mark));
    EXPECT_TRUE(FirmwareAccepts(Encryption::kCryptoOfficer, recovered));
    Refresh();
    EXPECT_EQ(ATTR_VALUE_ENCRYPTION_LOGIN_STATUS_CRYPTO,
              Attribute(ATTR_NAME_ENCRYPTION_LOGIN_STATUS));
}

TEST_F(EncryptionAccess, AUserWithoutTheFirmwareLockServiceIsRefusedIt) {
    LogInAsUser();
    EXPECT_EQ(std::string(ATTR_VALUE_UNAVAILABLE_REASON_INSUFFICIENT_PRIVILEGE) +
                  " | The logged in user does not have the ability to run the requested operation "
                  "- ENCRYPTION_ROLE_ATTRIBUTES | Logout and then log back in as the CRYPTO user",
              configtest::Verdict(Filter<WriteSetEncryptionFirmwareLock>()));
}

TEST_F(EncryptionAccess, FirmwareLockIsReadBackAndAMisspeltActionRefused) {
    LogInAsOfficer();
    EXPECT_EQ(
        "ATTR_VALUE_ENCRYPTION_FWLOCK_ACTION_LOCK ATTR_VALUE_ENCRYPTION_FWLOCK_ACTION_UNLOCK+",
        Offered(CapabilityOf<WriteSetEncryptionFirmwareLock>(),
                ATTR_NAME_ENCRYPTION_FWLOCK_ACTION));
    const std::uint64_t mark = machine_->Log().Mark();
    const Core::OperationReturn misspelt = Run<WriteSetEncryptionFirmwareLock>(
        {{ATTR_NAME_ENCRYPTION_FWLOCK_ACTION, "ATTR_VALUE_ENCRYPTION_FWLOCK_ACTION_LOCKED"}});
    EXPECT_EQ(ATTR_VALUE_STATUS_ARGUMENT_INVALID, misspelt.GetStatus());
    EXPECT_TRUE(EncryptionWrites(mark).empty());

    ASSERT_TRUE(Run<WriteSetEncryptionFirmwareLock>({{ATTR_NAME_ENCRYPTION_FWLOCK_ACTION,
                                                      ATTR_VALUE_ENCRYPTION_FWLOCK_ACTION_LOCK}})
                    .IsSuccess());
    // Locked already (read afresh, before the tree is): nothing sent, and the result says so.
    const std::uint64_t again = machine_->Log().Mark();
    const Core::OperationReturn locked = Run<WriteSetEncryptionFirmwareLock>(
        {{ATTR_NAME_ENCRYPTION_FWLOCK_ACTION, ATTR_VALUE_ENCRYPTION_FWLOCK_ACTION_LOCK}});
    EXPECT_TRUE(locked.IsSuccess()) << locked.GetStatus();
    EXPECT_EQ("STR_NOTE_NOTHING_CHANGED_ENCRYPTION", Core::WhatWasDoneLine(locked));
    EXPECT_TRUE(EncryptionWrites(again).empty());
    Refresh();
    EXPECT_EQ(ATTR_VALUE_ENCRYPTION_FW_LOCKED_TRUE, Attribute(ATTR_NAME_ENCRYPTION_FW_LOCKED));
    ASSERT_TRUE(Run<WriteSetEncryptionFirmwareLock>({{ATTR_NAME_ENCRYPTION_FWLOCK_ACTION,
                                                      ATTR_VALUE_ENCRYPTION_FWLOCK_ACTION_UNLOCK}})
                    .IsSuccess());
    Refresh();
    EXPECT_EQ(ATTR_VALUE_ENCRYPTION_FW_LOCKED_FALSE, Attribute(ATTR_NAME_ENCRYPTION_FW_LOCKED));
}

// A role table whose role numbers are not their positions, and longer than the block holds.
class EncryptionRoleTable : public EncryptionAccess {
protected:
    void SetUp() override {
        StartWith(configtest::EditedConfig("encryption.json", [](nlohmann::json& c) {
            nlohmann::json roles = {{{"value", 0}, {"name", "CRYPTO"}, {"services", 0x00FFFFFF}},
                                    {{"value", 1}, {"name", "USER"}, {"services", 0x00900000}},
                                    {{"value", 2}, {"name", "NONE"}, {"services", 0x8}},
                                    {{"value", 7}, {"name", "AUDIT"}, {"services", 0xFF000001u}}};
            for (int i = 4; i < 12; ++i)
                roles.push_back(
                    {{"value", 20 + i}, {"name", "EXTRA" + std::to_string(i)}, {"services", 0}});
            c["encryption"]["roles"] = roles;
        }));
    }
    std::uint32_t Services(std::size_t position) {
        return Firmware(
            [&](const sim::EncryptionState& s) { return s.roles.at(position).services; });
    }
};

TEST_F(EncryptionRoleTable, ManageUserChangesTheNamedEntryAndKeepsItsHighBits) {
    LogInAsOfficer();
    // USER: the firmware-lock service added, bits 23-31 of its word kept.
    ASSERT_TRUE(
        Run<WriteSetEncryptionManageUser>({{ATTR_NAME_ENCRYPTION_USER_CAPS_USER, "USER"},
                                           {ATTR_NAME_ENCRYPTION_USER_CAPS_CAN_SET_FWLOCK,
                                            "ATTR_VALUE_ENCRYPTION_USER_CAPS_CAN_SET_FWLOCK_TRUE"}})
            .IsSuccess());
    EXPECT_EQ(0x00900080u, Services(1));

    // AUDIT (role 7 at position 3): its own word is the old one, not position 7's.
    ASSERT_TRUE(Run<WriteSetEncryptionManageUser>(
                    {{ATTR_NAME_ENCRYPTION_USER_CAPS_USER, "AUDIT"},
                     {ATTR_NAME_ENCRYPTION_USER_CAPS_CAN_SET_TIME,
                      "ATTR_VALUE_ENCRYPTION_USER_CAPS_CAN_SET_TIME_FALSE"},
                     {ATTR_NAME_ENCRYPTION_USER_CAPS_CAN_SUSPEND_RESUME_BOOT_PASSWORD,
                      "ATTR_VALUE_ENCRYPTION_USER_CAPS_CAN_SUSPEND_RESUME_BOOT_PASSWORD_TRUE"}})
                    .IsSuccess());
    EXPECT_EQ(0xFF004000u, Services(3));

    // An unknown name changes nothing; an unchanged word sends nothing.
    std::uint64_t mark = machine_->Log().Mark();
    const Core::OperationReturn unknown =
        Run<WriteSetEncryptionManageUser>({{ATTR_NAME_ENCRYPTION_USER_CAPS_USER, "NOBODY"},
                                           {ATTR_NAME_ENCRYPTION_USER_CAPS_CAN_SET_TIME,
                                            "ATTR_VALUE_ENCRYPTION_USER_CAPS_CAN_SET_TIME_TRUE"}});
    EXPECT_EQ(ATTR_VALUE_STATUS_ARGUMENT_INVALID, unknown.GetStatus());
    EXPECT_EQ(ATTR_NAME_ENCRYPTION_USER_CAPS_USER, Argument(unknown));
    const Core::OperationReturn same = Run<WriteSetEncryptionManageUser>(
        {{ATTR_NAME_ENCRYPTION_USER_CAPS_USER, "USER"},
         {ATTR_NAME_ENCRYPTION_USER_CAPS_CAN_SET_FWLOCK,
          "ATTR_VALUE_ENCRYPTION_USER_CAPS_CAN_SET_FWLOCK_TRUE"}});
    EXPECT_TRUE(same.IsSuccess());
    EXPECT_TRUE(EncryptionWrites(mark).empty());

    // The reset restores the table the controller came with.
    ASSERT_TRUE(Run<WriteSetEncryptionResetRoles>().IsSuccess());
    EXPECT_EQ(0x00900000u, Services(1));
    EXPECT_EQ(0xFF000001u, Services(3));
}

TEST_F(EncryptionRoleTable, TheCapabilityListsTheTenEntriesTheBlockHolds) {
    LogInAsOfficer();
    const std::uint64_t mark = machine_->Log().Mark();
    const auto capability = CapabilityOf<WriteSetEncryptionManageUser>();
    const std::string roles = Offered(capability, ATTR_NAME_ENCRYPTION_USER_CAPS_USER);
    EXPECT_EQ(0u, roles.find("CRYPTO*+ USER NONE AUDIT EXTRA4"));
    EXPECT_NE(std::string::npos, roles.find("EXTRA9"));
    EXPECT_EQ(std::string::npos, roles.find("EXTRA10")) << roles;
    EXPECT_LE(machine_->Log().BmicSince(0x1E, mark).size(), 31u) << "ten entries read, no more";
    // Under USER: its services, the set ones current.
    for (auto c = capability->ChildrenBegin(); c != capability->ChildrenEnd(); ++c)
        for (auto role = (*c)->ChildrenBegin(); role != (*c)->ChildrenEnd(); ++role) {
            if ((*role)->GetAttributeString(ATTR_NAME_ENCRYPTION_USER_CAPS_USER) != "USER")
                continue;
            EXPECT_EQ(
                "ATTR_VALUE_ENCRYPTION_USER_CAPS_CAN_CHANGE_USER_PASSWORD_TRUE*+ "
                "ATTR_VALUE_ENCRYPTION_USER_CAPS_CAN_CHANGE_USER_PASSWORD_FALSE",
                Offered(*role, ATTR_NAME_ENCRYPTION_USER_CAPS_CAN_CHANGE_USER_PASSWORD));
            EXPECT_EQ("", Offered(*role,
                                  ATTR_NAME_ENCRYPTION_USER_CAPS_CAN_SUSPEND_RESUME_BOOT_PASSWORD));
        }
}

TEST_F(EncryptionAccess, ARejectedWriteChangesNothing) {
    LogInAsOfficer();
    const struct {
        const char* name;
        std::uint32_t sub;
        std::function<Core::OperationReturn()> run;
        std::function<bool(const sim::EncryptionState&)> unchanged;
    } rows[] = {
        {"firmware lock", 0x11,
         [&] {
             return Run<WriteSetEncryptionFirmwareLock>(
                 {{ATTR_NAME_ENCRYPTION_FWLOCK_ACTION, ATTR_VALUE_ENCRYPTION_FWLOCK_ACTION_LOCK}});
         },
         [](const sim::EncryptionState& s) { return !s.firmwareLocked; }},
        {"boot password", 0x19,
         [&] {
             return Run<WriteSetEncryptionBootPassword>({{ATTR_NAME_NEW_PASSWORD, "Boot#Pass1"}});
         },
         [](const sim::EncryptionState& s) { return !s.bootPasswordSet && !s.bootPassword; }},
        {"user password", 0x0C,
         [&] {
             return Run<WriteSetEncryptionPasswords>({{ATTR_NAME_NEW_PASSWORD, kUserPassword},
                                                      {ATTR_NAME_ENCRYPTION_ROLE_TO_CHANGE,
                                                       ATTR_VALUE_ENCRYPTION_ROLE_TO_CHANGE_USER}});
         },
         [](const sim::EncryptionState& s) { return !s.userPasswordSet && !s.passwords[1]; }},
        {"recovery question", 0x15,
         [&] {
             return Run<WriteSetEncryptionRecoveryParams>(
                 {{ATTR_NAME_ENCRYPTION_RECOVERY_QUESTION, "What was the first pet?"},
                  {ATTR_NAME_ENCRYPTION_RECOVERY_ANSWER, "the first pet was a dog"}});
         },
         [](const sim::EncryptionState& s) { return s.recoveryQuestion.empty(); }},
        {"role services", 0x20,
         [&] {
             return Run<WriteSetEncryptionManageUser>(
                 {{ATTR_NAME_ENCRYPTION_USER_CAPS_USER, "USER"},
                  {ATTR_NAME_ENCRYPTION_USER_CAPS_CAN_SET_TIME,
                   "ATTR_VALUE_ENCRYPTION_USER_CAPS_CAN_SET_TIME_TRUE"}});
         },
         [](const sim::EncryptionState& s) { return s.roles[1].services == 0x00900000u; }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        machine_->Inject(sim::Fault::Reject().OnBmic(0x1E, row.sub).Times(1));
        EXPECT_EQ(ATTR_VALUE_STATUS_FAILURE, row.run().GetStatus());
        EXPECT_TRUE(Firmware(row.unchanged));
    }
}

TEST_F(EncryptionAccess, NoSecretLeavesATrace) {
    const std::string logFile = ::testing::TempDir() + "encryption-access-commands.log";
    std::remove(logFile.c_str());
    ASSERT_TRUE(machine_->Log().AppendToFile(logFile));
    std::string everything;
    auto keep = [&](const Core::OperationReturn& result) {
        for (auto it = result.AttributesBegin(); it != result.AttributesEnd(); ++it)
            everything += it->first + "=" + it->second.ToString() + "\n";
    };
    {
        commontest::LogCapture capture(0x7FFFFFFF);
        keep(LogIn(ATTR_VALUE_ENCRYPTION_MYROLE_CRYPTO, "Wrong#Guess1234"));
        keep(LogIn(ATTR_VALUE_ENCRYPTION_MYROLE_CRYPTO, kOfficer));
        keep(Run<WriteSetEncryptionPasswords>(
            {{ATTR_NAME_NEW_PASSWORD, kUserPassword},
             {ATTR_NAME_ENCRYPTION_ROLE_TO_CHANGE, ATTR_VALUE_ENCRYPTION_ROLE_TO_CHANGE_USER}}));
        keep(Run<WriteSetEncryptionBootPassword>({{ATTR_NAME_NEW_PASSWORD, "Bootable#Secret9"}}));
        keep(Run<WriteSetEncryptionRecoveryParams>(
            {{ATTR_NAME_ENCRYPTION_RECOVERY_QUESTION, "What was the first pet?"},
             {ATTR_NAME_ENCRYPTION_RECOVERY_ANSWER, "Hidden answer Zebra"}}));
        keep(Run<WriteSetEncryptionLogout>());
        keep(Run<WriteSetEncryptionRecoverPassword>(
            {{ATTR_NAME_NEW_PASSWORD, "Recovered#Pass12"},
             {ATTR_NAME_ENCRYPTION_RECOVERY_ANSWER, "Hidden answer Zebra"}}));
        Refresh();
        everything += capture.Text();
    }
    for (const auto& r : machine_->Log().Records()) everything += r.Describe() + "\n";
    std::ifstream in(logFile);
    std::stringstream file;
    file << in.rdbuf();
    everything += file.str();
    everything += configtest::TreeText(root_);
    ASSERT_NE(std::string::npos, everything.find("What was the first pet?"))
        << "the question is no secret: the trace holds what it should";
    // As text, and as the packet dump's hex bytes ("Offi", "User", "Boot", "Hidd", "Reco", "Wron").
    for (const char* trace :
         {"Officer#Pass",   "User#Secret", "Bootable#Secret", "Hidden answer",  "Recovered#Pass",
          "Wrong#Guess",    "4F 66 66 69", "4f 66 66 69",     "55 73 65 72 23", "55 73 65 72 23",
          "42 6F 6F 74",    "42 6f 6f 74", "48 69 64 64",     "48 69 64 64",    "52 65 63 6F 76",
          "52 65 63 6f 76", "57 72 6F 6E", "57 72 6f 6e",     "4F666669",       "4f666669"})
        EXPECT_EQ(std::string::npos, everything.find(trace)) << trace;
    std::remove(logFile.c_str());
}

}  // namespace
