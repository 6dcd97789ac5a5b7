// The encryption set-up commands as a user types them at the console page, over HTTP to the real
// server on the simulated machine of configs/encryption-setup.json (slot 3: encryption supported,
// never set up, one plaintext volume): enabling encryption by hand and in one step, passwords, the
// recovery parameters, the controller password, the master key and clearing the configuration.
// Each checks what the controller holds afterwards, that a refusal sends nothing and that no typed
// secret shows anywhere.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "LIBKVTSCL/tests/support/MachineReads.h"
#include "sim/src/CommandLog.h"
#include "sim/src/Faults.h"
#include "sim/src/Machine.h"
#include "sim/src/Model.h"
#include "tests/support/FreshProcess.h"

namespace {

constexpr char kMachine[] = "projects/LIBKVTSCL/tests/configs/encryption-setup.json";
constexpr char kSetupOfficer[] = "Officer#Pass1234";
constexpr char kPassword[] = "Secr3t!x1";
constexpr char kMasterKey[] = "Mk3y!Abc9Z";

// The salts and field sizes under which the simulated controller keeps its secrets.
constexpr std::uint64_t kPasswordSalt = 0x5A17, kLocalKeySalt = 0x6B65, kSetupAnswerSalt = 0xA75,
                        kBootPasswordSalt = 0xB007;

using kvt_test::StateChangesSince;

sim::EncryptionState EncryptionNow(kvt_test::ConsoleOverHttp& console) {
    return kvt_test::EncryptionStateOf(console.Machine());
}

// Encryption set up on slot 3 with the crypto officer's password kSetupOfficer.
void EncryptionSetUp(sim::Hardware& hw) {
    sim::EncryptionState& s = *hw.controllers[0]->encryption;
    s.enabled = true;
    s.SetPassword(0, kSetupOfficer);
}

// The 1Eh writes of one sub-command sent since mark.
std::size_t SubCommandWritesSince(kvt_test::ConsoleOverHttp& console, std::uint32_t subCommand,
                                  std::uint64_t mark) {
    std::size_t count = 0;
    for (const auto& r : console.Machine().Log().BmicSince(0x1E, mark))
        count += r.bmicWrite && r.bmicParameter == subCommand ? 1 : 0;
    return count;
}

void OnMachine(const std::function<void(sim::Hardware&)>& prepare, bool offline,
               const std::function<void(kvt_test::ConsoleOverHttp&)>& body) {
    kvt::test::InFreshProcess([&] {
        kvt_test::ConsoleOverHttp console(kMachine, prepare, offline);
        body(console);
    });
}

// The manual setup sends the crypto officer's password and the local master key, reminds the user
// to record the key and shows where it belongs; the next show finds encryption on. The secrets
// show nowhere, also not in the left-over report of a later command that takes them.
TEST(EncryptionSetupOverHttp, EnableEncryptionSetsPasswordAndMasterKey) {
    OnMachine(nullptr, false, [](kvt_test::ConsoleOverHttp& console) {
        EXPECT_EQ(console.Type(std::string("ctrl slot=3 enableencryption encryption=on "
                                           "masterkey=") +
                               kMasterKey + " password=" + kPassword + " localkeymanagermode=on"),
                  0);
        EXPECT_EQ(console.Type("ctrl slot=3 show detail"), 0);
        // The setup left the crypto officer logged in; a rescan logs out.
        EXPECT_EQ(console.Type("rescan"), 0);
        EXPECT_EQ(console.Type(std::string("ctrl slot=3 setpasswd suser=user question=why "
                                           "user=crypto password=") +
                               kPassword),
                  1);
        console.ExpectTranscript("encryption-enable");
        const sim::EncryptionState s = EncryptionNow(console);
        EXPECT_TRUE(s.enabled);
        EXPECT_TRUE(s.localKeyManagement);
        EXPECT_FALSE(s.mixedVolumes);
        EXPECT_TRUE(kvt_test::HoldsSecret(s.passwords[0], kPassword, kPasswordSalt, 16));
        EXPECT_TRUE(kvt_test::HoldsSecret(s.localKey, kMasterKey, kLocalKeySalt, 32));
        console.ExpectSecretNowhere(kPassword);
        console.ExpectSecretNowhere(kMasterKey);
    });
}

// Every refusal of the manual setup, and every query, leaves the controller as it was: nothing
// is sent.
TEST(EncryptionSetupOverHttp, EnableEncryptionRefusalsSendNothing) {
    OnMachine(nullptr, false, [](kvt_test::ConsoleOverHttp& console) {
        const std::uint64_t mark = console.Machine().Log().Mark();
        const std::string enable = "ctrl slot=3 enableencryption ";
        const std::string key = std::string(" masterkey=") + kMasterKey;
        const std::string password = std::string(" password=") + kPassword;
        for (const std::string& words : {
                 std::string("encryption=off mixedvolumes=on"),
                 std::string("encryption=on"),
                 std::string("encryption=on localkeymanagermode=off"),
                 std::string("encryption=?"),
                 std::string("encryption=maybe"),
                 std::string("encryption=on mixedvolumes=?") + key,
                 std::string("encryption=on localkeymanagermode=? password=?") + key,
                 std::string("encryption=on mixedvolumes=sometimes") + key,
                 // One character short of the ten a local key needs.
                 std::string("encryption=on masterkey=Mk3y!Abc9") + password,
                 std::string("encryption=on masterkey=Mk3y!Abc9\xC3\xA9") + password,
                 std::string("encryption=on password=abcdefg1!") + key,
             })
            EXPECT_EQ(console.Type(enable + words), words.find('?') == std::string::npos ? 1 : 0)
                << words;
        // Three pairs of answers that differ: nothing is sent.
        for (int i = 0; i < 3; ++i) {
            console.Answer(kPassword);
            console.Answer("Other!x12");
        }
        EXPECT_EQ(console.Type(enable + "encryption=on" + key), 1);
        console.ExpectTranscript("encryption-enable-refusals");
        EXPECT_EQ(StateChangesSince(console.Machine(), mark), 0u);
        EXPECT_FALSE(EncryptionNow(console).enabled);
        console.ExpectSecretNowhere(kPassword);
        console.ExpectSecretNowhere(kMasterKey);
    });
}

// The controller refuses the setup: its outcome is the error and encryption stays off, without a
// crypto officer password.
TEST(EncryptionSetupOverHttp, RefusedSetupLeavesEncryptionOff) {
    OnMachine(nullptr, false, [](kvt_test::ConsoleOverHttp& console) {
        console.Machine().Inject(sim::Fault::Reject().OnBmic(0x1E, 0x0D));
        EXPECT_EQ(console.Type(std::string("ctrl slot=3 enableencryption encryption=on "
                                           "masterkey=") +
                               kMasterKey + " password=" + kPassword),
                  1);
        const sim::EncryptionState s = EncryptionNow(console);
        EXPECT_FALSE(s.enabled);
        EXPECT_FALSE(s.cryptoOfficerPasswordSet);
        console.Type("ctrl slot=3 show detail");
        // The error and no master key information; the controller shows encryption off.
        console.ExpectTranscript("encryption-enable-refused");
        console.ExpectSecretNowhere(kPassword);
        console.ExpectSecretNowhere(kMasterKey);
    });
}

// Remote key management: the key manager hands over the key named, and the setup prints nothing;
// when it cannot find the key the setup fails with the remote key manager's message and
// encryption stays off.
TEST(EncryptionSetupOverHttp, EnableEncryptionWithRemoteKeyManagement) {
    for (const bool found : {true, false}) {
        SCOPED_TRACE(found ? "key found" : "key not found");
        const auto keyManager = [found](sim::Hardware& hw) {
            if (!found) hw.controllers[0]->encryption->keyExchangeScript = {{4, 0, 0}};
        };
        OnMachine(keyManager, false, [&](kvt_test::ConsoleOverHttp& console) {
            const std::string line = std::string(
                                         "ctrl slot=3 enableencryption encryption=on "
                                         "localkeymanagermode=off masterkey=") +
                                     kMasterKey + " password=" + kPassword;
            EXPECT_EQ(console.Type(line), found ? 0 : 1);
            const std::string out =
                console.Transcript().substr(console.Transcript().find('\n') + 1);
            const sim::EncryptionState s = EncryptionNow(console);
            if (found) {
                EXPECT_EQ(out, "[Result 0 ReturnCode 0 ParamOut ]\n");
                EXPECT_TRUE(s.enabled);
                EXPECT_FALSE(s.localKeyManagement);
                EXPECT_TRUE(s.remoteKey.has_value());
            } else {
                EXPECT_EQ(
                    out,
                    "\nError: The operation failed. Unable to retrieve the controller master key "
                    "from \n       the remote key manager. Please check your remote key "
                    "manager settings.\n\n[Result 3 ReturnCode 1 ParamOut ]\n");
                EXPECT_FALSE(s.enabled);
                EXPECT_FALSE(s.cryptoOfficerPasswordSet);
            }
            console.ExpectSecretNowhere(kPassword);
            console.ExpectSecretNowhere(kMasterKey);
        });
    }
}

// A controller that reaches its remote key manager through UEFI needs a reboot to take remote
// keys: enabling remote key management and changing its master key ask first (declined: only the
// log-in reaches the controller), forced skips the question.
TEST(EncryptionSetupOverHttp, RebootQuestionsOfUefiKeyManagement) {
    const auto uefi = [](sim::Hardware& hw) {
        hw.controllers[0]->encryption->uefiKeyManagement = true;
    };
    OnMachine(uefi, false, [](kvt_test::ConsoleOverHttp& console) {
        const std::string line = std::string(
                                     "ctrl slot=3 enableencryption encryption=on "
                                     "localkeymanagermode=off masterkey=") +
                                 kMasterKey + " password=" + kPassword;
        const std::uint64_t mark = console.Machine().Log().Mark();
        console.Answer("n");
        EXPECT_EQ(console.Type(line), 0);
        EXPECT_EQ(StateChangesSince(console.Machine(), mark), 0u);
        EXPECT_EQ(console.Type(line + " forced"), 0);
        EXPECT_TRUE(EncryptionNow(console).enabled);
        EXPECT_FALSE(EncryptionNow(console).localKeyManagement);
        console.ExpectTranscript("encryption-uefi-enable");
    });
    const auto uefiRemote = [](sim::Hardware& hw) {
        EncryptionSetUp(hw);
        hw.controllers[0]->encryption->localKeyManagement = false;
        hw.controllers[0]->encryption->uefiKeyManagement = true;
    };
    OnMachine(uefiRemote, false, [](kvt_test::ConsoleOverHttp& console) {
        const std::uint64_t mark = console.Machine().Log().Mark();
        console.Answer("n");
        EXPECT_EQ(console.Type(std::string("ctrl slot=3 setmasterkey masterkey=Remote-Key-2 "
                                           "user=crypto password=") +
                               kSetupOfficer),
                  0);
        EXPECT_EQ(SubCommandWritesSince(console, 0x0A, mark), 0u);
        EXPECT_EQ(console.Type("ctrl slot=3 setmasterkey masterkey=Remote-Key-2 forced"), 0);
        EXPECT_EQ(SubCommandWritesSince(console, 0x0A, mark), 1u);
        console.ExpectTranscript("encryption-uefi-setmasterkey");
        console.ExpectSecretNowhere(kSetupOfficer);
        console.ExpectSecretNowhere("Remote-Key-2");
    });
}

// The checks every set-up command makes first: a controller target, encryption supported and,
// where the command needs it, enabled, not in HBA mode, no suspended controller password. Nothing
// is sent.
TEST(EncryptionSetupOverHttp, StateRefusals) {
    const auto withoutEncryption = [](sim::Hardware& hw) { hw.controllers[0]->encryption.reset(); };
    const auto hbaMode = [](sim::Hardware& hw) { hw.controllers[0]->mode = "hba"; };
    const auto suspended = [](sim::Hardware& hw) {
        EncryptionSetUp(hw);
        hw.controllers[0]->encryption->bootPasswordSet = true;
        hw.controllers[0]->encryption->bootPasswordSuspended = true;
    };
    // The lines of one machine share its console: none of them changes anything.
    struct Case {
        const char* golden;
        std::function<void(sim::Hardware&)> prepare;
        std::vector<const char*> lines;
    };
    const std::vector<Case> cases = {
        {"encryption-refused-not-enabled",
         nullptr,
         {"ctrl slot=3 setmasterkey masterkey=N3w!MasterKey",
          "ctrl slot=3 setctrlpasswd spassword=Boot#Pass12", "ctrl slot=3 removectrlpasswd forced",
          "ctrl slot=3 setrecoveryparams question=\"Name of my first pet\" "
          "answer=Fluffy-the-first-cat",
          "ctrl slot=3 setpasswd suser=user spassword=Us3r!Pass1",
          "ctrl slot=3 pd CN0:1:1 enableencryption encryption=on masterkey=N3w!MasterKey",
          "ctrl slot=3 ld 1 clearencryptionconfig forced"}},
        {"encryption-refused-unsupported",
         withoutEncryption,
         {"ctrl slot=3 enableencryption encryption=on masterkey=N3w!MasterKey",
          "ctrl slot=3 expresslocalencryption forced", "ctrl slot=3 clearencryptionconfig forced"}},
        {"encryption-refused-hba",
         hbaMode,
         {"ctrl slot=3 enableencryption encryption=on masterkey=N3w!MasterKey"}},
        {"encryption-refused-suspended-password",
         suspended,
         {"ctrl slot=3 setctrlpasswd spassword=Boot#Pass12 user=crypto "
          "password=Officer#Pass1234"}},
    };
    for (const Case& c : cases) {
        OnMachine(c.prepare, false, [&](kvt_test::ConsoleOverHttp& console) {
            for (const char* line : c.lines) {
                SCOPED_TRACE(line);
                const std::uint64_t mark = console.Machine().Log().Mark();
                EXPECT_EQ(console.Type(line), 1);
                // Nothing but a log-in reached the controller.
                EXPECT_EQ(StateChangesSince(console.Machine(), mark),
                          SubCommandWritesSince(console, 0x14, mark));
            }
            console.ExpectTranscript(c.golden);
        });
    }
}

// The one-step setup: its choice of encoding is refused when mistyped, a declined question sends
// nothing; accepted, the controller encodes the plaintext volume. Afterwards neither setup is
// offered again.
TEST(EncryptionSetupOverHttp, ExpressLocalEncryption) {
    OnMachine(nullptr, false, [](kvt_test::ConsoleOverHttp& console) {
        std::uint64_t mark = console.Machine().Log().Mark();
        EXPECT_EQ(console.Type("ctrl slot=3 expresslocalencryption encryptplaintext=?"), 1);
        console.Answer("n");
        EXPECT_EQ(console.Type("ctrl slot=3 expresslocalencryption"), 0);
        EXPECT_EQ(StateChangesSince(console.Machine(), mark), 0u);
        mark = console.Machine().Log().Mark();
        console.Answer("y");
        console.Answer("y");
        EXPECT_EQ(console.Type("ctrl slot=3 expresslocalencryption"), 0);
        // The setup's password, its recovery parameters, key and mode, then the volume's rekey.
        EXPECT_EQ(SubCommandWritesSince(console, 0x0D, mark), 1u);
        EXPECT_EQ(SubCommandWritesSince(console, 0x10, mark), 1u);
        const sim::EncryptionState s = EncryptionNow(console);
        EXPECT_TRUE(s.enabled);
        EXPECT_TRUE(s.cryptoOfficerPasswordSet);
        EXPECT_EQ(console.Type("ctrl slot=3 expresslocalencryption forced"), 1);
        EXPECT_EQ(console.Type(std::string("ctrl slot=3 enableencryption encryption=on "
                                           "masterkey=") +
                               kMasterKey),
                  1);
        console.ExpectTranscript("encryption-express");
    });
}

// setpasswd: nobody logged in, a wrong role, the roles offered, three mismatched answers and a
// password breaking a rule send nothing; the crypto officer sets the user's password, which then
// logs in and may change only its own.
TEST(EncryptionSetupOverHttp, SetPasswd) {
    OnMachine(EncryptionSetUp, false, [](kvt_test::ConsoleOverHttp& console) {
        const std::uint64_t mark = console.Machine().Log().Mark();
        EXPECT_EQ(console.Type("ctrl slot=3 setpasswd suser=user"), 1);
        // The log-in lasts on the controller: the later lines need no credentials.
        EXPECT_EQ(console.Type(std::string("ctrl slot=3 setpasswd suser=boss user=crypto "
                                           "password=") +
                               kSetupOfficer),
                  1);
        EXPECT_EQ(console.Type("ctrl slot=3 setpasswd suser=?"), 0);
        for (int i = 0; i < 3; ++i) {
            console.Answer("Us3r!Pass1");
            console.Answer("Us3r!Pass2");
        }
        EXPECT_EQ(console.Type("ctrl slot=3 setpasswd suser=user"), 1);
        EXPECT_EQ(console.Type("ctrl slot=3 setpasswd suser=user spassword=abcdefg1!"), 1);
        // Logged in, the log-in operation (whose limits a password is held against) is not
        // offered: the limits are 8 and 32.
        EXPECT_EQ(console.Type("ctrl slot=3 setpasswd suser=user spassword=Ab1!xyz"), 1);
        EXPECT_EQ(SubCommandWritesSince(console, 0x0C, mark), 0u);
        EXPECT_FALSE(EncryptionNow(console).userPasswordSet);

        console.Answer("Us3r!Pass1");
        console.Answer("Us3r!Pass1");
        EXPECT_EQ(console.Type("ctrl slot=3 setpasswd suser=user"), 0);
        EXPECT_TRUE(kvt_test::HoldsSecret(EncryptionNow(console).passwords[1], "Us3r!Pass1",
                                          kPasswordSalt, 16));
        // A rescan logs the crypto officer out; the user logs in.
        EXPECT_EQ(console.Type("rescan"), 0);
        EXPECT_EQ(console.Type("ctrl slot=3 setpasswd suser=crypto user=user password=Us3r!Pass1"),
                  1);
        EXPECT_EQ(console.Type("ctrl slot=3 setpasswd suser=?"), 0);
        console.ExpectTranscript("encryption-setpasswd");
        EXPECT_TRUE(kvt_test::HoldsSecret(EncryptionNow(console).passwords[0], kSetupOfficer,
                                          kPasswordSalt, 16));
        for (const char* secret :
             {kSetupOfficer, "Us3r!Pass1", "Us3r!Pass2", "abcdefg1!", "Ab1!xyz"})
            console.ExpectSecretNowhere(secret);
    });
}

// The recovery parameters and the controller password: the refusals send nothing; then both are
// set, and the controller password removed after its question (declined first).
TEST(EncryptionSetupOverHttp, RecoveryParametersAndControllerPassword) {
    OnMachine(EncryptionSetUp, false, [](kvt_test::ConsoleOverHttp& console) {
        const std::string asOfficer = std::string(" user=crypto password=") + kSetupOfficer;
        const std::string question = " question=\"Name of my first pet\"";
        const std::uint64_t mark = console.Machine().Log().Mark();
        EXPECT_EQ(console.Type("ctrl slot=3 setrecoveryparams" + question + asOfficer), 1);
        EXPECT_EQ(console.Type("ctrl slot=3 setrecoveryparams question=\"   \" "
                               "answer=Fluffy-the-first-cat"),
                  1);
        // One character short of the sixteen the controller publishes.
        EXPECT_EQ(
            console.Type("ctrl slot=3 setrecoveryparams" + question + " answer=Fluffy-the-cat!"),
            1);
        EXPECT_EQ(
            console.Type("ctrl slot=3 setrecoveryparams question=\"Caf\xC3\xA9 of our first date\" "
                         "answer=Fluffy-the-first-cat"),
            1);
        EXPECT_EQ(console.Type("ctrl slot=3 setctrlpasswd"), 1);
        // One character more than the thirty-two the controller keeps.
        EXPECT_EQ(console.Type("ctrl slot=3 setctrlpasswd spassword=" + std::string(32, 'b') + "#"),
                  1);
        // Only the log-ins reached the controller.
        EXPECT_EQ(SubCommandWritesSince(console, 0x15, mark), 0u);
        EXPECT_EQ(SubCommandWritesSince(console, 0x19, mark), 0u);

        EXPECT_EQ(console.Type("ctrl slot=3 setrecoveryparams" + question +
                               " answer=Fluffy-the-first-cat"),
                  0);
        EXPECT_EQ(console.Type("ctrl slot=3 setctrlpasswd spassword=Boot#Pass12"), 0);
        sim::EncryptionState s = EncryptionNow(console);
        EXPECT_EQ(s.recoveryQuestion, "Name of my first pet");
        EXPECT_TRUE(
            kvt_test::HoldsSecret(s.recoveryAnswer, "Fluffy-the-first-cat", kSetupAnswerSalt, 64));
        EXPECT_TRUE(s.bootPasswordSet);
        EXPECT_TRUE(kvt_test::HoldsSecret(s.bootPassword, "Boot#Pass12", kBootPasswordSalt, 32));
        console.Answer("n");
        EXPECT_EQ(console.Type("ctrl slot=3 removectrlpasswd"), 0);
        EXPECT_TRUE(EncryptionNow(console).bootPasswordSet);
        EXPECT_EQ(console.Type("ctrl slot=3 removectrlpasswd forced"), 0);
        EXPECT_FALSE(EncryptionNow(console).bootPasswordSet);
        console.ExpectTranscript("encryption-recovery-and-boot-passwords");
        for (const char* secret :
             {kSetupOfficer, "Fluffy-the-first-cat", "Fluffy-the-cat!", "Boot#Pass12"})
            console.ExpectSecretNowhere(secret);
    });
}

// setmasterkey refuses a missing or short key, sets a new one with the reminder and where it
// belongs; clearencryptionconfig refuses a key it does not need, asks, and returns the controller
// to its factory state, after which there is nothing to clear.
TEST(EncryptionSetupOverHttp, MasterKeyAndClearingTheConfiguration) {
    OnMachine(EncryptionSetUp, false, [](kvt_test::ConsoleOverHttp& console) {
        const std::string asOfficer = std::string(" user=crypto password=") + kSetupOfficer;
        EXPECT_EQ(console.Type("ctrl slot=3 setmasterkey" + asOfficer), 1);
        EXPECT_EQ(console.Type("ctrl slot=3 setmasterkey masterkey=Sh0rt!Key"), 1);
        EXPECT_EQ(console.Type("ctrl slot=3 setmasterkey masterkey=N3w!MasterKey"), 0);
        EXPECT_TRUE(kvt_test::HoldsSecret(EncryptionNow(console).localKey, "N3w!MasterKey",
                                          kLocalKeySalt, 32));
        EXPECT_EQ(console.Type("ctrl slot=3 clearencryptionconfig masterkey=N3w!MasterKey"), 1);
        const std::uint64_t mark = console.Machine().Log().Mark();
        console.Answer("n");
        EXPECT_EQ(console.Type("ctrl slot=3 clearencryptionconfig"), 0);
        EXPECT_EQ(StateChangesSince(console.Machine(), mark), 0u);
        console.Answer("y");
        EXPECT_EQ(console.Type("ctrl slot=3 clearencryptionconfig"), 0);
        const sim::EncryptionState s = EncryptionNow(console);
        EXPECT_FALSE(s.enabled);
        EXPECT_FALSE(s.cryptoOfficerPasswordSet);
        EXPECT_FALSE(s.localKey);
        EXPECT_EQ(console.Type("ctrl slot=3 clearencryptionconfig forced"), 1);
        console.ExpectTranscript("encryption-master-key-and-clear");
        for (const char* secret : {kSetupOfficer, "Sh0rt!Key", "N3w!MasterKey"})
            console.ExpectSecretNowhere(secret);
    });
}

// With an encrypted logical drive on the controller, clearing is refused online whatever is given;
// offline it needs the master key, which goes to the controller.
TEST(EncryptionSetupOverHttp, ClearingOverAnEncryptedLogicalDrive) {
    const auto encryptedVolume = [](sim::Hardware& hw) {
        EncryptionSetUp(hw);
        sim::Controller& c = *hw.controllers[0];
        c.encryption->localKey = sim::PasswordHash::Of(kMasterKey, kLocalKeySalt, 32);
        for (auto& [number, ld] : c.logicalDrives) ld.encryptionFlags = 0x01;
    };
    for (const bool offline : {false, true}) {
        SCOPED_TRACE(offline ? "offline" : "online");
        OnMachine(encryptedVolume, offline, [&](kvt_test::ConsoleOverHttp& console) {
            const std::uint64_t mark = console.Machine().Log().Mark();
            const std::string withKey =
                std::string("ctrl slot=3 clearencryptionconfig forced masterkey=") + kMasterKey;
            EXPECT_EQ(console.Type("ctrl slot=3 clearencryptionconfig forced"), 1);
            if (!offline) {
                EXPECT_EQ(console.Type(withKey), 1);
                EXPECT_EQ(StateChangesSince(console.Machine(), mark), 0u);
                EXPECT_TRUE(EncryptionNow(console).enabled);
                console.ExpectTranscript("encryption-clear-encrypted-online");
                return;
            }
            EXPECT_EQ(StateChangesSince(console.Machine(), mark), 0u);
            EXPECT_EQ(console.Type(withKey), 0);
            EXPECT_EQ(SubCommandWritesSince(console, 0x12, mark), 1u);
            EXPECT_FALSE(EncryptionNow(console).cryptoOfficerPasswordSet);
            console.ExpectTranscript("encryption-clear-encrypted-offline");
            console.ExpectSecretNowhere(kMasterKey);
        });
    }
}

}  // namespace
