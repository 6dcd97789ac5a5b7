// The volume key and key commands as a user types them at the console page, over HTTP to the real
// server on the simulated machine of configs/encryption-keys.json (slot 3: encryption enabled with
// local keys, array A an encrypted volume, array B a plaintext one, a local key cache offered):
// rekey, encode, show pdctrlinfo, show masterkeyidentifier, rescankeys, setmasterkeycache and
// import. Each checks what the controller holds afterwards and that a refusal sends nothing.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "LIBKVTSCL/tests/support/MachineReads.h"
#include "STORAGEMOD/operations/src/maintenance/WriteSetCapabilityMask.h"
#include "sim/src/CommandLog.h"
#include "sim/src/Faults.h"
#include "sim/src/Machine.h"
#include "sim/src/Model.h"
#include "tests/support/FreshProcess.h"

namespace {

constexpr char kKeysMachine[] = "projects/LIBKVTSCL/tests/configs/encryption-keys.json";
constexpr char kKeysOfficer[] = "Officer#Pass1234";
const std::string kLogin = std::string(" user=crypto password=") + kKeysOfficer;

// Remote key management: the key manager holds the master key.
void RemoteKeys(sim::Hardware& hw) {
    sim::EncryptionState& s = *hw.controllers[0]->encryption;
    s.localKeyManagement = false;
    s.remoteKey = sim::PasswordHash::Of("RemoteMasterKey", 0x1CE, 64);
}

void OnKeysMachine(const std::function<void(sim::Hardware&)>& prepare,
                   const std::function<void(kvt_test::ConsoleOverHttp&)>& body) {
    kvt::test::InFreshProcess([&] {
        kvt_test::ConsoleOverHttp console(kKeysMachine, [&](sim::Hardware& hw) {
            kvt_test::SetOfficerWithEncryptedVolume(hw, kKeysOfficer);
            if (prepare) prepare(hw);
        });
        body(console);
    });
}

// The 1Eh writes of one sub-command sent since mark.
std::size_t KeyWritesSince(kvt_test::ConsoleOverHttp& console, std::uint32_t subCommand,
                           std::uint64_t mark) {
    std::size_t count = 0;
    for (const auto& r : console.Machine().Log().BmicSince(0x1E, mark))
        count += r.bmicWrite && r.bmicParameter == subCommand ? 1 : 0;
    return count;
}

using kvt_test::Occurrences;

// The master key's mode comes from the controller's encryption status: with a remote key manager
// (here one that cannot be reached) the listing names the keys not obtained, and clearing the
// configuration asks about the remote key too; with local keys neither. Declining sends nothing.
TEST(EncryptionKeysOverHttp, RemoteKeyManagementIsShownAndAskedAbout) {
    kvt::test::InFreshProcess([&] {
        for (const bool remote : {false, true}) {
            SCOPED_TRACE(remote ? "remote" : "local");
            kvt::test::InForkedProcess([&] {
                kvt_test::ConsoleOverHttp console(kKeysMachine, [&](sim::Hardware& hw) {
                    hw.controllers[0]->encryption->SetPassword(0, kKeysOfficer);
                    if (!remote) return;
                    RemoteKeys(hw);
                    sim::EncryptionState& s = *hw.controllers[0]->encryption;
                    s.keyExchangeScript = {{5, 3, 5}};  // connection errors; the reset key obtained
                    s.keyExchangeStep = 0;
                });
                EXPECT_EQ(console.Type("ctrl slot=3 show detail"), 0);
                EXPECT_EQ(Occurrences(console.Transcript(), " cannot be obtained. Please verify"),
                          remote ? 2u : 0u);
                if (remote) console.Answer("y");
                console.Answer("n");
                const std::uint64_t mark = console.Machine().Log().Mark();
                EXPECT_EQ(console.Type("ctrl slot=3 clearencryptionconfig"), 0);
                EXPECT_EQ(kvt_test::StateChangesSince(console.Machine(), mark), 0u);
                EXPECT_EQ(Occurrences(console.Transcript(), "The remote master key"),
                          remote ? 1u : 0u)
                    << console.Transcript();
            });
        }
    });
}

// The listing switches the drives' configuration-record read on for itself and then leaves it as
// it found it: off stays off, and on (set before, as "readpdctrlinfo=on" does) stays on. A wrong
// target or a left-over parameter lists nothing.
TEST(EncryptionKeysOverHttp, ShowPdCtrlInfoLeavesTheMaskAsFound) {
    using Operations::WriteSetCapabilityMask;
    OnKeysMachine(nullptr, [](kvt_test::ConsoleOverHttp& console) {
        ASSERT_FALSE(WriteSetCapabilityMask::ReadPhysicalDriveControllerInfo.load());
        EXPECT_EQ(console.Type("ctrl slot=3 show pdctrlinfo"), 0);
        EXPECT_FALSE(WriteSetCapabilityMask::ReadPhysicalDriveControllerInfo.load());
        WriteSetCapabilityMask::ReadPhysicalDriveControllerInfo = true;
        EXPECT_EQ(console.Type("ctrl all show pdctrlinfo"), 0);
        EXPECT_TRUE(WriteSetCapabilityMask::ReadPhysicalDriveControllerInfo.load());
        WriteSetCapabilityMask::ReadPhysicalDriveControllerInfo = false;
        EXPECT_EQ(console.Type("ctrl slot=3 ld 1 show pdctrlinfo"), 1);
        EXPECT_EQ(console.Type("ctrl slot=3 show pdctrlinfo forced"), 1);
        EXPECT_FALSE(WriteSetCapabilityMask::ReadPhysicalDriveControllerInfo.load());
        console.ExpectTranscript("encryption-pdctrlinfo");
    });
}

// The managed-SED master-key identifier prints alone; without one nothing prints; a further
// parameter is refused.
TEST(EncryptionKeysOverHttp, ShowMasterKeyIdentifier) {
    OnKeysMachine(nullptr, [](kvt_test::ConsoleOverHttp& console) {
        EXPECT_EQ(console.Type("ctrl slot=3 show masterkeyidentifier"), 0);
        console.Machine().Modify([](sim::Hardware& hw) {
            sim::ManagedSedState& sed = hw.controllers[0]->managedSed;
            sed.features = 1;
            sed.mode = 1;
            sed.masterKeyIdentifier = "id1";
        });
        EXPECT_EQ(console.Type("rescan"), 0);
        EXPECT_EQ(console.Type("ctrl slot=3 show masterkeyidentifier"), 0);
        EXPECT_EQ(console.Type("ctrl slot=3 show masterkeyidentifier forced"), 1);
        EXPECT_EQ(console.Type("ctrl slot=3 ld 1 show masterkeyidentifier"), 1);
        console.ExpectTranscript("encryption-masterkeyidentifier");
    });
}

// The key cache's choices and ranges are answered without sending anything; 0 attempts asks
// about Key Manager Authentication even with "forced"; a value set reaches the controller, and
// "off" sends the lowest values of an enabled cache.
TEST(EncryptionKeysOverHttp, SetMasterKeyCache) {
    // A firmware that allows 0 attempts.
    const auto noAttempts = [](sim::Hardware& hw) {
        RemoteKeys(hw);
        hw.controllers[0]->encryption->cacheMinRetryAttempts = 0;
    };
    OnKeysMachine(noAttempts, [](kvt_test::ConsoleOverHttp& console) {
        const std::string command = "ctrl slot=3 setmasterkeycache";
        const std::uint64_t mark = console.Machine().Log().Mark();
        for (const auto& [words, code] : {
                 std::pair<std::string, int>{" masterkeycache=?", 0},
                 {"", 1},
                 {" masterkeycache=maybe", 1},
                 {" masterkeycache=on retrycnt=?", 0},
                 {" masterkeycache=on retrycnt=99", 0},
                 {" masterkeycache=on retrycnt=2 retryinterval=?", 0},
                 {" masterkeycache=off retrycnt=3 retryinterval=5", 1},
                 {" masterkeycache=off retryinterval=?", 1},
             })
            EXPECT_EQ(console.Type(command + words + kLogin), code) << words;
        console.Answer("n");
        EXPECT_EQ(console.Type(command + " masterkeycache=on retrycnt=0 forced" + kLogin), 0);
        EXPECT_EQ(KeyWritesSince(console, 0x0E, mark), 0u);

        EXPECT_EQ(console.Type(command + " masterkeycache=on retrycnt=4 retryinterval=20" + kLogin),
                  0);
        sim::EncryptionState s = kvt_test::EncryptionStateOf(console.Machine());
        EXPECT_TRUE(s.localKeyCacheEnabled);
        EXPECT_EQ(s.cacheRetryAttempts, 4u);
        EXPECT_EQ(s.cacheRetryInterval, 20u);
        // The lowest attempts, 0, are sent with "off" too, and asked about.
        console.Answer("y");
        EXPECT_EQ(console.Type(command + " masterkeycache=off" + kLogin), 0);
        s = kvt_test::EncryptionStateOf(console.Machine());
        EXPECT_FALSE(s.localKeyCacheEnabled);
        EXPECT_EQ(s.cacheRetryAttempts, s.cacheMinRetryAttempts);
        EXPECT_EQ(s.cacheRetryInterval, s.cacheMinRetryInterval);
        console.ExpectTranscript("encryption-masterkeycache");
        console.ExpectSecretNowhere(kKeysOfficer);
    });
}

// rescankeys wants a controller and no further words; with remote key management it sends the
// rescan.
TEST(EncryptionKeysOverHttp, RescanKeys) {
    OnKeysMachine(RemoteKeys, [](kvt_test::ConsoleOverHttp& console) {
        const std::uint64_t mark = console.Machine().Log().Mark();
        EXPECT_EQ(console.Type("ctrl slot=3 ld 1 rescankeys"), 1);
        EXPECT_EQ(console.Type("ctrl slot=3 rescankeys forced"), 1);
        EXPECT_EQ(KeyWritesSince(console, 0x18, mark), 0u);
        EXPECT_EQ(console.Type("ctrl slot=3 rescankeys"), 0);
        EXPECT_EQ(KeyWritesSince(console, 0x18, mark), 1u);
        console.ExpectTranscript("encryption-rescankeys");
    });
}

// import refuses a key with non-ASCII bytes; a foreign key given reaches the controller, which
// releases the volume that waited for it; the key shows nowhere.
TEST(EncryptionKeysOverHttp, ForeignKeyImport) {
    constexpr char kForeignKey[] = "Foreign#Key01";
    const auto waiting = [&](sim::Hardware& hw) {
        sim::LogicalDrive& ld = hw.controllers[0]->logicalDrives.begin()->second;
        ld.encryptionFlags = static_cast<std::uint8_t>(ld.encryptionFlags | 0x02);
        ld.foreignKeyName = sim::PasswordHash::Of(kForeignKey, 0xF0E, 32);
    };
    OnKeysMachine(waiting, [&](kvt_test::ConsoleOverHttp& console) {
        const std::uint64_t mark = console.Machine().Log().Mark();
        EXPECT_EQ(console.Type("ctrl slot=3 import masterkey=Cl\xC3\xA9" + kLogin), 1);
        EXPECT_EQ(KeyWritesSince(console, 0x17, mark), 0u);
        EXPECT_EQ(console.Type(std::string("ctrl slot=3 import masterkey=") + kForeignKey + kLogin),
                  0);
        EXPECT_EQ(KeyWritesSince(console, 0x17, mark), 1u);
        console.Machine().Inspect([](const sim::Hardware& hw) {
            const sim::LogicalDrive& ld = hw.controllers[0]->logicalDrives.begin()->second;
            EXPECT_EQ(ld.encryptionFlags & 0x02, 0);
            EXPECT_FALSE(ld.foreignKeyName.has_value());
        });
        console.ExpectTranscript("encryption-import");
        console.ExpectSecretNowhere(kForeignKey);
        console.ExpectSecretNowhere(kKeysOfficer);
    });
}

// rekey asks, unless forced, and sends the rekey; a declined question sends nothing. A wrong
// target type is refused; the controller key of local key management and a plaintext volume
// have nothing to rekey, which the not-supported error says under the device's heading.
TEST(EncryptionKeysOverHttp, Rekey) {
    OnKeysMachine(nullptr, [](kvt_test::ConsoleOverHttp& console) {
        const std::uint64_t mark = console.Machine().Log().Mark();
        EXPECT_EQ(console.Type("ctrl slot=3 pd CN0:1:1 rekey" + kLogin), 1);
        EXPECT_EQ(console.Type("ctrl slot=3 rekey" + kLogin), 1);
        console.Answer("n");
        EXPECT_EQ(console.Type("ctrl slot=3 ld 1 rekey" + kLogin), 0);
        EXPECT_EQ(KeyWritesSince(console, 0x10, mark), 0u);
        console.Answer("y");
        EXPECT_EQ(console.Type("ctrl slot=3 ld 1 rekey" + kLogin), 0);
        EXPECT_EQ(console.Type("ctrl slot=3 ld 1 rekey forced" + kLogin), 0);
        EXPECT_EQ(KeyWritesSince(console, 0x10, mark), 2u);
        EXPECT_EQ(console.Type("ctrl slot=3 ld 2 rekey forced" + kLogin), 1);
        console.ExpectTranscript("encryption-rekey");
        console.ExpectSecretNowhere(kKeysOfficer);
    });
}

// A rekey the controller refuses is explained from its fresh state: a controller target has "No
// encrypted volumes" to show for it, an encrypted logical drive the outcome.
TEST(EncryptionKeysOverHttp, RefusedRekeyIsExplained) {
    OnKeysMachine(RemoteKeys, [](kvt_test::ConsoleOverHttp& console) {
        console.Machine().Inject(sim::Fault::Reject().OnBmic(0x1E, 0x10));
        EXPECT_EQ(console.Type("ctrl slot=3 rekey forced" + kLogin), 1);
        EXPECT_EQ(console.Type("ctrl slot=3 ld 1 rekey forced" + kLogin), 1);
        console.ExpectTranscript("encryption-rekey-refused");
    });
}

// encode lists its choices, refuses a word it does not know and an encrypted volume, asks before
// discarding data and encodes the plaintext volume of an array; the page's next read finds it
// encrypted.
TEST(EncryptionKeysOverHttp, Encode) {
    OnKeysMachine(nullptr, [](kvt_test::ConsoleOverHttp& console) {
        EXPECT_EQ(console.Type("ctrl slot=3 ld 2 encode preservedata=?" + kLogin), 0);
        EXPECT_EQ(console.Type("ctrl slot=3 ld 2 encode preservedata=maybe" + kLogin), 1);
        EXPECT_EQ(console.Type("ctrl slot=3 ld 1 encode" + kLogin), 1);
        EXPECT_EQ(console.Type("ctrl slot=3 encode" + kLogin), 1);
        const auto encrypted = [&console] {
            std::size_t count = 0;
            console.Machine().Inspect([&](const sim::Hardware& hw) {
                for (const auto& [number, ld] : hw.controllers[0]->logicalDrives)
                    count += ld.encryptionFlags & 0x01;
            });
            return count;
        };
        console.Answer("n");
        EXPECT_EQ(console.Type("ctrl slot=3 array B encode preservedata=no" + kLogin), 0);
        EXPECT_EQ(encrypted(), 1u);
        console.Answer("y");
        EXPECT_EQ(console.Type("ctrl slot=3 array B encode preservedata=no" + kLogin), 0);
        EXPECT_EQ(encrypted(), 2u);
        EXPECT_EQ(console.Type("rescan"), 0);
        EXPECT_EQ(console.Type("ctrl slot=3 ld 2 encode" + kLogin), 1);
        console.ExpectTranscript("encryption-encode");
        console.ExpectSecretNowhere(kKeysOfficer);
    });
}

}  // namespace
