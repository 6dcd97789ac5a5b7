// The encryption log-in, log-out and password recovery typed at the console page over HTTP on the
// simulated machine: the default machine's controller in slot 3 gets controller-based encryption,
// enabled, with a crypto-officer password (and, for the recovery, a question and its answer). The
// controller checks passwords and answers (1Eh 14h and 16h) and counts the misses; the command
// line sends nothing for a question declined or answered with nothing, nor for a locked-out
// account. No password or answer shows in any output, log or command log.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "sim/src/CommandLog.h"
#include "sim/src/Machine.h"
#include "sim/src/Model.h"
#include "tests/support/FreshProcess.h"

namespace {

constexpr char kOfficerPassword[] = "Offic3r#Pass";
constexpr char kWrongPassword[] = "Wr0ng#Guess";
constexpr char kNewPassword[] = "N3w!Passw0rd";
constexpr char kRecoveryQuestion[] = "What was the name of the first server room?";
constexpr char kRecoveryAnswer[] = "BasementNorth#42";
constexpr char kWrongAnswer[] = "AtticSouth#4242x";
// The salt and field the controller keeps a recovery answer's hash with.
constexpr std::uint64_t kRecoveryAnswerSalt = 0xA75;
constexpr std::size_t kRecoveryAnswerField = 64;

sim::EncryptionState& SlotThreeEncryption(sim::Hardware& hw) {
    for (const auto& controller : hw.controllers)
        if (controller->slot == 3) {
            if (!controller->encryption) controller->encryption.emplace();
            return *controller->encryption;
        }
    throw std::runtime_error("no controller in slot 3");
}

void EncryptionWithOfficer(sim::Hardware& hw) {
    sim::EncryptionState& encryption = SlotThreeEncryption(hw);
    encryption.enabled = true;
    encryption.SetPassword(0, kOfficerPassword);
}

void EncryptionWithRecoveryQuestion(sim::Hardware& hw) {
    EncryptionWithOfficer(hw);
    sim::EncryptionState& encryption = SlotThreeEncryption(hw);
    encryption.cryptoAttemptsRemaining = 3;
    encryption.recoveryQuestion = kRecoveryQuestion;
    encryption.recoveryAnswer =
        sim::PasswordHash::Of(kRecoveryAnswer, kRecoveryAnswerSalt, kRecoveryAnswerField);
}

// The 1Eh writes of that sub-command since mark (14h: a log-in's password check; 16h: a
// recovery answer's check).
std::size_t LoginCheckWritesSince(sim::Machine& machine, std::uint32_t subCommand,
                                  std::uint64_t mark) {
    std::size_t n = 0;
    for (const auto& record : machine.Log().BmicSince(0x1E, mark))
        n += record.bmicWrite && record.bmicParameter == subCommand ? 1 : 0;
    return n;
}

std::uint32_t CryptoAttemptsLeft(sim::Machine& machine) {
    std::uint32_t attempts = 0;
    machine.Inspect([&](const sim::Hardware& hw) {
        for (const auto& controller : hw.controllers)
            if (controller->slot == 3 && controller->encryption)
                attempts = controller->encryption->cryptoAttemptsRemaining;
    });
    return attempts;
}

void ExpectLoginSecretsNowhere(const kvt_test::ConsoleOverHttp& console,
                               const std::vector<std::string>& secrets) {
    for (const std::string& secret : secrets) {
        SCOPED_TRACE(secret);
        console.ExpectSecretNowhere(secret);
    }
}

// The log-in asked for its password (a wrong one, then the right one), the log-out, the refused
// role words and user account, the "?" list, a left-over parameter beside a password, a drive
// as the target, a controller without encryption, and the command's help.
TEST(EncryptionLoginOverHttp, LoginAndLogoutSession) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kvt_test::kDefaultMachine, EncryptionWithOfficer);
        console.Answer(kWrongPassword);
        EXPECT_EQ(console.Type("ctrl slot=3 login user=crypto"), 1);
        EXPECT_EQ(CryptoAttemptsLeft(console.Machine()), 4u);
        console.Answer(kOfficerPassword);
        EXPECT_EQ(console.Type("ctrl slot=3 login user=crypto"), 0);
        EXPECT_EQ(console.Type("ctrl slot=3 logout"), 0);
        EXPECT_EQ(console.Type("ctrl slot=3 logout"), 1);
        EXPECT_EQ(console.Type("ctrl slot=3 login user=boss"), 1);
        EXPECT_EQ(console.Type("ctrl slot=3 login"), 1);
        console.Answer("Anything#123");
        EXPECT_EQ(console.Type("ctrl slot=3 login user=?"), 0);
        EXPECT_EQ(console.Type("ctrl slot=3 login user=user password=Us3r#Pass"), 1);
        // A word the command line does not know, and one login does not take, beside a password.
        EXPECT_EQ(console.Type("ctrl slot=3 login user=crypto password=Secr3t!x1 extra=1"), 1);
        EXPECT_EQ(console.Type("ctrl slot=3 login user=crypto password=Secr3t!x1 raid=5"), 1);
        EXPECT_EQ(console.Type(std::string("ctrl slot=3 pd 1I:1:1 login user=crypto password=") +
                               kOfficerPassword),
                  0);
        EXPECT_EQ(console.Type("ctrl slot=3 pd 1I:1:1 logout"), 0);
        EXPECT_EQ(console.Type("ctrl slot=4 login user=crypto password=Secr3t!x1"), 1);
        console.Type("help logout");
        console.ExpectTranscript("encryption-login");
        ExpectLoginSecretsNowhere(
            console, {kOfficerPassword, kWrongPassword, "Anything#123", "Us3r#Pass", "Secr3t!x1"});
    });
}

// The step before a command, as the password change runs it (its "?" lists the accounts it may
// change, only for an account logged in): with nobody logged in both values are needed (else the
// step fails without a word and the command finds nobody logged in); an account logged in and no
// values is nothing to do; new values log the account out first and in again (the log-in would
// not be offered otherwise).
TEST(EncryptionLoginOverHttp, StepBeforeACommand) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kvt_test::kDefaultMachine, EncryptionWithOfficer);
        const std::uint64_t mark = console.Machine().Log().Mark();
        const std::string officer = std::string(" password=") + kOfficerPassword;
        console.Type("ctrl slot=3 setpasswd suser=? user=crypto");
        console.Type("ctrl slot=3 setpasswd suser=?" + officer);
        EXPECT_EQ(LoginCheckWritesSince(console.Machine(), 0x14, mark), 0u);
        console.Type("ctrl slot=3 setpasswd suser=? user=crypto" + officer);
        console.Type("ctrl slot=3 setpasswd suser=?");
        EXPECT_EQ(LoginCheckWritesSince(console.Machine(), 0x14, mark), 1u);
        console.Type("ctrl slot=3 setpasswd suser=? user=crypto" + officer);
        EXPECT_EQ(LoginCheckWritesSince(console.Machine(), 0x14, mark), 2u);
        console.Type(std::string("ctrl slot=3 setpasswd suser=? user=crypto password=") +
                     kWrongPassword);
        console.Type("ctrl slot=3 logout");
        console.ExpectTranscript("encryption-login-step");
        console.ExpectSecretNowhere(kOfficerPassword);
        console.ExpectSecretNowhere(kWrongPassword);
    });
}

// A password question declined, or answered with nothing, sends nothing: no attempt is used up,
// however often it happens.
TEST(EncryptionLoginOverHttp, DeclinedPasswordSendsNothing) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kvt_test::kDefaultMachine, EncryptionWithOfficer);
        const std::uint64_t mark = console.Machine().Log().Mark();
        for (int i = 0; i < 6; ++i) {
            const kvt_test::ConsoleOverHttp::Reply asked =
                console.Send("BeginCLICommand", "ctrl slot=3 login user=crypto",
                             "ctrl slot=3 login user=crypto");
            EXPECT_EQ(asked.result, kvt_test::ConsoleOverHttp::kPasswordQuestion);
            EXPECT_EQ(asked.question, "Enter Password: ");
            const kvt_test::ConsoleOverHttp::Reply declined =
                console.Send("AbortCLICommand", "ARUserDeclined", "(declined)");
            EXPECT_EQ(declined.output, "");
            EXPECT_EQ(declined.returnCode, 0);
        }
        console.Answer("");
        EXPECT_EQ(console.Type("ctrl slot=3 login user=crypto"), 0);
        EXPECT_EQ(LoginCheckWritesSince(console.Machine(), 0x14, mark), 0u);
        EXPECT_EQ(CryptoAttemptsLeft(console.Machine()), 5u);
        // The account still logs in.
        console.Answer(kOfficerPassword);
        EXPECT_EQ(console.Type("ctrl slot=3 login user=crypto"), 0);
        EXPECT_EQ(LoginCheckWritesSince(console.Machine(), 0x14, mark), 1u);
    });
}

// A locked-out account is told how long to wait, in whole minutes rounded up, and nothing is
// sent; the command itself has found no error.
TEST(EncryptionLoginOverHttp, LockedOutAccountWaits) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kvt_test::kDefaultMachine, [](sim::Hardware& hw) {
            EncryptionWithOfficer(hw);
            SlotThreeEncryption(hw).cryptoAttemptsRemaining = 0;
            SlotThreeEncryption(hw).cryptoLockoutSeconds = 90;
        });
        const std::uint64_t mark = console.Machine().Log().Mark();
        EXPECT_EQ(
            console.Type(std::string("ctrl slot=3 login user=crypto password=") + kOfficerPassword),
            0);
        // The lock-out, its 90 seconds as 2 minutes.
        console.ExpectTranscript("encryption-login-locked-out");
        EXPECT_EQ(LoginCheckWritesSince(console.Machine(), 0x14, mark), 0u);
        console.ExpectSecretNowhere(kOfficerPassword);
    });
}

// The recovery asked step by step: the answer (a secret question), the new password twice; a
// wrong answer with the attempts left, the answer declined, mismatched and weak new passwords,
// the recovery that works and the log-in with its new password, the refusal while logged in, a
// drive as the target.
TEST(EncryptionLoginOverHttp, RecoverPasswordSession) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kvt_test::kDefaultMachine,
                                          EncryptionWithRecoveryQuestion);
        const std::uint64_t mark = console.Machine().Log().Mark();
        for (const char* answer : {kWrongAnswer, kNewPassword, kNewPassword})
            console.Answer(answer);
        EXPECT_EQ(console.Type("ctrl slot=3 recoverpassword"), 1);
        EXPECT_EQ(CryptoAttemptsLeft(console.Machine()), 2u);

        console.Answer("");
        EXPECT_EQ(console.Type("ctrl slot=3 recoverpassword"), 1);
        console.Answer(kRecoveryAnswer);
        for (int i = 0; i < 3; ++i) {
            console.Answer(kNewPassword);
            console.Answer("N3w!Passw0rX");
        }
        EXPECT_EQ(console.Type("ctrl slot=3 recoverpassword forced"), 1);
        console.Answer(kRecoveryAnswer);
        EXPECT_EQ(console.Type("ctrl slot=3 recoverpassword password=abcdefg1!"), 1);
        EXPECT_EQ(console.Type(std::string("ctrl slot=3 recoverpassword answer=") +
                               kRecoveryAnswer + " password=Sh0rt!x"),
                  1);
        EXPECT_EQ(LoginCheckWritesSince(console.Machine(), 0x16, mark), 1u);

        for (const char* answer : {kRecoveryAnswer, kNewPassword, kNewPassword})
            console.Answer(answer);
        EXPECT_EQ(console.Type("ctrl slot=3 recoverpassword"), 0);
        EXPECT_EQ(LoginCheckWritesSince(console.Machine(), 0x16, mark), 2u);
        // The recovery leaves the crypto officer logged in with the new password.
        EXPECT_EQ(
            console.Type(std::string("ctrl slot=3 recoverpassword answer=") + kRecoveryAnswer), 1);
        EXPECT_EQ(console.Type("ctrl slot=3 logout"), 0);
        EXPECT_EQ(
            console.Type(std::string("ctrl slot=3 login user=crypto password=") + kNewPassword), 0);
        EXPECT_EQ(console.Type("ctrl slot=3 logout"), 0);
        EXPECT_EQ(console.Type("ctrl slot=3 pd 1I:1:1 recoverpassword"), 1);
        EXPECT_EQ(LoginCheckWritesSince(console.Machine(), 0x16, mark), 2u);
        console.ExpectTranscript("encryption-recovery");
        ExpectLoginSecretsNowhere(
            console, {kRecoveryAnswer, kWrongAnswer, kNewPassword, "N3w!Passw0rX", "abcdefg1!",
                      "Sh0rt!x", kOfficerPassword});
    });
}

// The recovery refused by the controller's state: no question stored, the account locked out
// (the wait rounded up to whole minutes), and nothing sent.
TEST(EncryptionLoginOverHttp, RecoveryRefusedByState) {
    struct Case {
        const char* name;
        std::function<void(sim::Hardware&)> prepare;
        const char* golden;
    };
    const std::vector<Case> cases = {
        {"no question", EncryptionWithOfficer, "encryption-recovery-no-question"},
        {"locked out",
         [](sim::Hardware& hw) {
             EncryptionWithRecoveryQuestion(hw);
             SlotThreeEncryption(hw).cryptoAttemptsRemaining = 0;
             SlotThreeEncryption(hw).cryptoLockoutSeconds = 61;
         },
         "encryption-recovery-locked-out"},
    };
    kvt::test::InFreshProcess([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            kvt::test::InForkedProcess([&] {
                kvt_test::ConsoleOverHttp console(kvt_test::kDefaultMachine, c.prepare);
                const std::uint64_t mark = console.Machine().Log().Mark();
                EXPECT_EQ(console.Type(std::string("ctrl slot=3 recoverpassword answer=") +
                                       kRecoveryAnswer + " password=" + kNewPassword),
                          1);
                console.ExpectTranscript(c.golden);
                EXPECT_EQ(LoginCheckWritesSince(console.Machine(), 0x16, mark), 0u);
                console.ExpectSecretNowhere(kRecoveryAnswer);
                console.ExpectSecretNowhere(kNewPassword);
            });
        }
    });
}

}  // namespace
