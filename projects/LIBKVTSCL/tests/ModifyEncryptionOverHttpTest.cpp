// The modify command's encryption settings as a user types them at the console page, over HTTP to
// the real server on a simulated machine: controller encryption and its master key, unlocking a
// locked controller's volumes, instant secure erase, the firmware lock, volatile keys, key-manager
// authentication and the managed-SED master key. Refusals send nothing; what is sent shows in the
// simulated controller's state; no typed key or password shows anywhere.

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

// Slot 3: encryption set up but off, local keys, an encrypted volume once ModifyOfficerPassword
// ran.
constexpr char kModifyEncryptionMachine[] =
    "projects/LIBKVTSCL/tests/configs/modify-encryption.json";
constexpr char kModifySedMachine[] = "projects/LIBKVTSCL/tests/configs/modify-encryption-sed.json";
constexpr char kModifyOfficer[] = "Officer#Pass1234";
constexpr char kModifyMasterKey[] = "K7x9Qm2Lp4";
constexpr char kModifyBootPassword[] = "Boot!Pass77";
constexpr char kModifySedKey[] = "Sed#Master01";
constexpr char kModifyNewSedKey[] = "N3w!SedKey99";
constexpr std::uint64_t kModifyLocalKeySalt = 0x6B65, kModifyBootPasswordSalt = 0xB007;
const std::string kModifyLogin = std::string(" user=crypto password=") + kModifyOfficer;

// The crypto officer's password set, the first logical drive encrypted.
void ModifyOfficerPassword(sim::Hardware& hw) {
    kvt_test::SetOfficerWithEncryptedVolume(hw, kModifyOfficer);
}

sim::EncryptionState ModifyEncryptionNow(kvt_test::ConsoleOverHttp& console) {
    return kvt_test::EncryptionStateOf(console.Machine());
}

// Encryption on with remote keys, the volumes locked behind the controller password (three
// attempts left) and the firmware locked.
void ModifyLockedController(sim::Hardware& hw) {
    ModifyOfficerPassword(hw);
    sim::EncryptionState& s = *hw.controllers[0]->encryption;
    s.enabled = true;
    s.localKeyManagement = false;
    s.remoteKey = sim::PasswordHash::Of("RemoteMasterKey", 0x1CE, 64);
    s.bootPasswordSet = true;
    s.bootPassword = sim::PasswordHash::Of(kModifyBootPassword, kModifyBootPasswordSalt, 32);
    s.locked = true;
    s.bootUnlockAttempts = 3;
    s.firmwareLocked = true;
}

// Managed SED enabled, its master key kModifySedKey.
void ModifyManagedSedOn(sim::Hardware& hw) {
    sim::ManagedSedState& sed = hw.controllers[0]->managedSed;
    sed.mode = 1;
    sed.masterKey = sim::ManagedSedState::Secret(kModifySedKey);
    sed.masterKeyIdentifier = "first";
}

// The 1Eh sub-commands written since mark, in order.
std::vector<std::uint32_t> ModifyEncryptionWritesSince(kvt_test::ConsoleOverHttp& console,
                                                       std::uint64_t mark) {
    std::vector<std::uint32_t> writes;
    for (const auto& r : console.Machine().Log().BmicSince(0x1E, mark))
        if (r.bmicWrite) writes.push_back(r.bmicParameter);
    return writes;
}

// The sub-commands of interest here (login verification 14h aside).
constexpr std::uint32_t kSetMode = 0x0D, kLocalKey = 0x13, kUnlock = 0x1A, kFirmwareLock = 0x11,
                        kDriveFeatures = 0x22, kRekey = 0x10;

std::size_t CountSubCommand(const std::vector<std::uint32_t>& writes, std::uint32_t subCommand) {
    std::size_t n = 0;
    for (std::uint32_t w : writes) n += w == subCommand ? 1 : 0;
    return n;
}

// With encryption off: every refusal sends no key and no mode; a key-name write the enable write
// then fails keeps the key; the whole line sets the key first, shows the notice to record it and
// turns encryption on. No key or password shows anywhere.
TEST(ModifyEncryptionOverHttp, EncryptionOnSetsTheMasterKeyFirst) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kModifyEncryptionMachine, ModifyOfficerPassword);
        const std::uint64_t mark = console.Machine().Log().Mark();
        const std::string modify = "ctrl slot=3 modify ";
        for (const std::string& words : {
                 std::string("encryption=maybe"),
                 std::string("encryption=on masterkey=K7x9Qm2L\xC3\xA9"),
                 std::string("encryption=on localkeymanagermode=on"),
                 std::string("encryption=on localkeymanagermode=?"),
                 std::string("encryption=on mixedvolumes=sometimes"),
                 // One character short of the ten a local key needs.
                 std::string("encryption=on masterkey=K7x9Qm2Lp") + kModifyLogin,
                 // A stray word: the echo of the line masks both secrets.
                 std::string("encryption=on masterkey=") + kModifyMasterKey + kModifyLogin +
                     " queuedepth=8",
                 // A managed SED key change: the reason is said in words.
                 std::string("masterkey=") + kModifyMasterKey + " newmasterkey=N3wK3y#Secret",
             })
            EXPECT_EQ(console.Type(modify + words), 1) << words;
        EXPECT_EQ(console.Transcript().find("ATTR_"), std::string::npos) << console.Transcript();
        EXPECT_EQ(console.Type(modify + "encryption=? mixedvolumes=?"), 0);
        EXPECT_EQ(console.Type("ctrl slot=3 ld 1 modify encryption=on"), 1);
        std::vector<std::uint32_t> writes = ModifyEncryptionWritesSince(console, mark);
        EXPECT_EQ(CountSubCommand(writes, kLocalKey) + CountSubCommand(writes, kSetMode), 0u);

        // The enable write refused after the key-name write: the key stays set.
        console.Machine().Inject(sim::Fault::Reject().OnBmic(0x1E, kSetMode).Times(1));
        EXPECT_EQ(
            console.Type(modify + "encryption=on masterkey=" + kModifyMasterKey + kModifyLogin), 1);
        sim::EncryptionState s = ModifyEncryptionNow(console);
        EXPECT_TRUE(kvt_test::HoldsSecret(s.localKey, kModifyMasterKey, kModifyLocalKeySalt, 32));
        EXPECT_FALSE(s.enabled);

        const std::uint64_t before = console.Machine().Log().Mark();
        EXPECT_EQ(
            console.Type(modify + "encryption=on masterkey=" + kModifyMasterKey + kModifyLogin), 0);
        writes = ModifyEncryptionWritesSince(console, before);
        ASSERT_EQ(CountSubCommand(writes, kLocalKey), 1u);
        ASSERT_EQ(CountSubCommand(writes, kSetMode), 1u);
        std::size_t keyAt = 0, modeAt = 0;
        for (std::size_t i = 0; i < writes.size(); ++i) {
            if (writes[i] == kLocalKey) keyAt = i;
            if (writes[i] == kSetMode) modeAt = i;
        }
        EXPECT_LT(keyAt, modeAt);
        // Already on: nothing to do.
        EXPECT_EQ(console.Type(modify + "encryption=on"), 0);
        console.ExpectTranscript("modify-encryption-enable");
        EXPECT_TRUE(ModifyEncryptionNow(console).enabled);
        EXPECT_EQ(
            kvt_test::ControllerInSlot("3")->GetAttributeString("ATTR_NAME_ENCRYPTION_ENABLED"),
            "ATTR_VALUE_ENCRYPTION_ENABLED_TRUE");
        console.ExpectSecretNowhere(kModifyMasterKey);
        console.ExpectSecretNowhere(kModifyOfficer);
    });
}

// A locked controller: a wrong controller password spends an attempt and says how many are left,
// one outside the published lengths is refused without spending one, the right one unlocks.
// Instant secure erase needs a log-in and then zeroes the volume; the firmware lock, volatile keys
// and key-manager authentication check their state before anything is sent.
TEST(ModifyEncryptionOverHttp, LockedControllerSettings) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kModifyEncryptionMachine, [](sim::Hardware& hw) {
            ModifyLockedController(hw);
            const std::uint8_t data[4] = {0xDE, 0xAD, 0xBE, 0xEF};
            hw.controllers[0]->logicalDrives.begin()->second.data.Write(4096, 4, data);
        });
        // The settings' help, found by any of their words.
        EXPECT_EQ(console.Type("help fwlock"), 0);
        const std::uint64_t mark = console.Machine().Log().Mark();
        EXPECT_EQ(console.Type("ctrl slot=3 modify unlockvolumes ctrlpassword=Wrong!Pass1"), 1);
        EXPECT_EQ(ModifyEncryptionNow(console).bootUnlockAttempts, 2u);
        EXPECT_EQ(console.Type("ctrl slot=3 modify unlockvolumes ctrlpassword=Short1!"), 1);
        EXPECT_EQ(console.Type("ctrl slot=3 modify unlockvolumes"), 1);
        EXPECT_EQ(CountSubCommand(ModifyEncryptionWritesSince(console, mark), kUnlock), 1u);
        EXPECT_EQ(ModifyEncryptionNow(console).bootUnlockAttempts, 2u);
        EXPECT_EQ(console.Type("ctrl slot=3 ld 1 modify unlockvolumes ctrlpassword=" +
                               std::string(kModifyBootPassword)),
                  1);
        EXPECT_EQ(console.Type("ctrl slot=3 modify unlockvolumes ctrlpassword=" +
                               std::string(kModifyBootPassword) + " queuedepth=8"),
                  0);
        EXPECT_FALSE(ModifyEncryptionNow(console).locked);

        // Instant secure erase: nobody logged in, a value, a stray word, then forced.
        for (const char* line : {
                 "ctrl slot=3 ld 1 modify instantsecureerase",
                 "ctrl slot=3 ld 1 modify instantsecureerase=yes",
                 "ctrl slot=3 modify instantsecureerase",
             })
            EXPECT_EQ(console.Type(line), 1) << line;
        EXPECT_EQ(
            console.Type("ctrl slot=3 ld 1 modify instantsecureerase queuedepth=8" + kModifyLogin),
            1);
        console.Answer("n");
        EXPECT_EQ(console.Type("ctrl slot=3 ld 1 modify instantsecureerase"), 0);
        EXPECT_EQ(CountSubCommand(ModifyEncryptionWritesSince(console, mark), kRekey), 0u);
        EXPECT_EQ(console.Type("ctrl slot=3 ld 1 modify instantsecureerase forced"), 0);
        console.Machine().Inspect([](const sim::Hardware& hw) {
            std::uint8_t back[4] = {1, 1, 1, 1};
            hw.controllers[0]->logicalDrives.begin()->second.data.Read(4096, 4, back);
            EXPECT_EQ(back[0] | back[1] | back[2] | back[3], 0);
        });

        // The firmware lock: nobody logged in, already locked (code 0), then unlocked.
        EXPECT_EQ(console.Type("rescan"), 0);
        EXPECT_EQ(console.Type("ctrl slot=3 modify fwlock=on"), 1);
        EXPECT_EQ(console.Type("ctrl slot=3 modify fwlock=on" + kModifyLogin), 0);
        EXPECT_EQ(console.Type("ctrl slot=3 modify fwlock=yes"), 1);
        console.Answer("n");
        EXPECT_EQ(console.Type("ctrl slot=3 modify fwlock=off"), 0);
        EXPECT_EQ(CountSubCommand(ModifyEncryptionWritesSince(console, mark), kFirmwareLock), 0u);
        EXPECT_TRUE(ModifyEncryptionNow(console).firmwareLocked);
        EXPECT_EQ(console.Type("ctrl slot=3 modify fwlock=off forced"), 0);
        EXPECT_FALSE(ModifyEncryptionNow(console).firmwareLocked);

        // Volatile keys: already off, a plaintext volume, then on with the backup remote keys
        // offer.
        EXPECT_EQ(console.Type("ctrl slot=3 ld 1 modify volatileencryptionkeys=off"), 1);
        EXPECT_EQ(console.Type("ctrl slot=3 ld 2 modify volatileencryptionkeys=on"), 1);
        EXPECT_EQ(console.Type("ctrl slot=3 ld 1 modify volatileencryptionkeys=?"), 0);
        EXPECT_EQ(CountSubCommand(ModifyEncryptionWritesSince(console, mark), kDriveFeatures), 0u);
        console.Answer("y");
        EXPECT_EQ(console.Type("ctrl slot=3 ld 1 modify volatileencryptionkeys=on"), 0);
        console.Machine().Inspect([](const sim::Hardware& hw) {
            // Volatile and backed up on the key manager.
            EXPECT_EQ(
                hw.controllers[0]->logicalDrives.begin()->second.additionalEncryptionFlags & 0x03,
                0x03);
        });

        // Key-manager authentication: the boot password skipped, the key cache kept.
        EXPECT_EQ(console.Type("ctrl slot=3 modify keymanagerauthentication=maybe"), 1);
        EXPECT_EQ(console.Type("ctrl slot=3 modify keymanagerauthentication=?"), 0);
        EXPECT_EQ(console.Type("ctrl slot=3 ld 1 modify keymanagerauthentication=on"), 1);
        // A controller password left over is masked in the echo of the line.
        EXPECT_EQ(console.Type("ctrl slot=3 modify keymanagerauthentication=on ctrlpassword=" +
                               std::string(kModifyBootPassword)),
                  1);
        EXPECT_EQ(console.Type("ctrl slot=3 modify keymanagerauthentication=on"), 0);
        EXPECT_TRUE(ModifyEncryptionNow(console).localKeyCachePersistent);

        // The controller password's state.
        EXPECT_EQ(console.Type("ctrl slot=3 modify ctrlpasswdstate=?"), 0);
        EXPECT_EQ(console.Type("ctrl slot=3 modify ctrlpasswdstate=suspend"), 0);
        EXPECT_TRUE(ModifyEncryptionNow(console).bootPasswordSuspended);
        console.ExpectTranscript("modify-encryption-locked");
        console.ExpectSecretNowhere(kModifyBootPassword);
        console.ExpectSecretNowhere("Wrong!Pass1");
        console.ExpectSecretNowhere("Short1!");
        console.ExpectSecretNowhere(kModifyOfficer);
    });
}

// Managed SED on: controller-based encryption is refused; the master key change checks the new
// key's rules before anything is sent, lists the rules for "?" and needs a new key or identifier.
TEST(ModifyEncryptionOverHttp, ManagedSedMasterKeyChange) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kModifySedMachine, ModifyManagedSedOn);
        const std::uint64_t mark = console.Machine().Log().Mark();
        const std::string current = std::string("ctrl slot=3 modify masterkey=") + kModifySedKey;
        EXPECT_EQ(console.Type("ctrl slot=3 modify encryption=on masterkey=K7x9Qm2Lp4"), 1);
        EXPECT_EQ(console.Type(current + " newmasterkey=abc"), 1);
        EXPECT_EQ(console.Type(current), 0);
        EXPECT_EQ(console.Type(current + " newmasterkey=?"), 0);
        EXPECT_EQ(console.Type(current + " newmasterkey=" + kModifyNewSedKey + " queuedepth=8"), 1);
        EXPECT_EQ(console.Type("ctrl slot=3 ld 1 modify masterkey=" + std::string(kModifySedKey) +
                               " newmasterkey=" + kModifyNewSedKey),
                  1);
        EXPECT_EQ(kvt_test::StateChangesSince(console.Machine(), mark), 0u);
        EXPECT_EQ(console.Type(current + " newmasterkey=" + kModifyNewSedKey +
                               " masterkeyidentifier=second"),
                  0);
        console.ExpectTranscript("modify-encryption-sed-master-key");
        console.Machine().Inspect([](const sim::Hardware& hw) {
            const sim::ManagedSedState& sed = hw.controllers[0]->managedSed;
            const auto expected = sim::ManagedSedState::Secret(kModifyNewSedKey);
            ASSERT_TRUE(sed.masterKey && expected);
            EXPECT_EQ(sed.masterKey->hash, expected->hash);
            EXPECT_EQ(sed.masterKeyIdentifier, "second");
        });
        console.ExpectSecretNowhere(kModifySedKey);
        console.ExpectSecretNowhere(kModifyNewSedKey);
    });
}

}  // namespace
