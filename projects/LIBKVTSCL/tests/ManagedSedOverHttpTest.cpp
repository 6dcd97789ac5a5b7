// The managed self-encrypting-drive commands, the foreign SED import and the SPDM slot command as
// a user types them at the console page, over HTTP to the real server on the simulated machine of
// configs/managed-sed.json (slot 3: managed SED offered, not enabled; an SPDM endpoint whose slot
// 0 holds a chain). Each checks what the controller holds afterwards, that a refusal sends
// nothing and that no key, password or PSID shows anywhere.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "LIBKVTSCL/tests/support/WorkingFolder.h"
#include "sim/src/CommandLog.h"
#include "sim/src/Faults.h"
#include "sim/src/Machine.h"
#include "sim/src/Model.h"
#include "tests/support/FreshProcess.h"

namespace {

constexpr char kSedMachine[] = "projects/LIBKVTSCL/tests/configs/managed-sed.json";
constexpr char kSedMasterKey[] = "Mk3y!Abc9";
constexpr char kSedAdapterPassword[] = "Adapter#Pass1";
constexpr char kSedPsid[] = "PSID0123456789ABCDEF";
constexpr char kSedWrongPsid[] = "PSID9876543210FEDCBA";
constexpr char kSedForeignKey[] = "Foreign#Key77";
constexpr char kSedResetKey[] = "AbC0def#Reset9";
constexpr char kSedCtrl[] = "ctrl slot=3 ";

// The configured drive n (0 for 1I:1:1 ...).
sim::Drive& SedDrive(sim::Hardware& hw, std::size_t n) {
    return *hw.controllers[0]->drives.at(n);
}

// Local managed SED encryption on with kSedMasterKey; 1I:1:2 already owned by the controller;
// 1I:1:5 locked with kSedForeignKey and 1I:1:6 with a PSID.
void SedEnabled(sim::Hardware& hw) {
    sim::ManagedSedState& m = hw.controllers[0]->managedSed;
    m.mode = 0x03;
    m.masterKey = sim::ManagedSedState::Secret(kSedMasterKey);
    m.masterKeyIdentifier = "id1";
    SedDrive(hw, 1).featureFlags = (SedDrive(hw, 1).featureFlags & ~0x200u) | 0x800u;
    m.foreignKeys[SedDrive(hw, 4).index] = *sim::ManagedSedState::Secret(kSedForeignKey);
    m.psids[SedDrive(hw, 5).index] = *sim::ManagedSedState::Secret(kSedPsid);
}

void OnSedMachine(const std::function<void(sim::Hardware&)>& prepare,
                  const std::function<void(kvt_test::ConsoleOverHttp&)>& body) {
    kvt::test::InFreshProcess([&] {
        kvt_test::ConsoleOverHttp console(kSedMachine, prepare);
        body(console);
    });
}

template <class Read>
auto SedNow(kvt_test::ConsoleOverHttp& console, Read read) {
    decltype(read(std::declval<const sim::Controller&>())) value{};
    console.Machine().Inspect([&](const sim::Hardware& hw) { value = read(*hw.controllers[0]); });
    return value;
}

// The managed-SED writes (E8h) sent since mark, by sub-command.
std::vector<std::uint32_t> SedWritesSince(kvt_test::ConsoleOverHttp& console, std::uint64_t mark) {
    std::vector<std::uint32_t> writes;
    for (const auto& r : console.Machine().Log().BmicSince(0xE8, mark))
        if (r.bmicWrite) writes.push_back(r.bmicParameter);
    return writes;
}

// The hash is the one the firmware keeps for text.
bool SedHolds(const std::optional<sim::PasswordHash>& hash, const char* text) {
    const std::optional<sim::PasswordHash> expected = sim::ManagedSedState::Secret(text);
    return hash && expected && hash->salt == expected->salt && hash->hash == expected->hash;
}

bool SedOwned(kvt_test::ConsoleOverHttp& console, std::size_t n) {
    return SedNow(console, [n](const sim::Controller& c) {
        return (c.drives.at(n)->featureFlags & 0x800u) != 0;
    });
}

// Refusals send nothing; the master key asked for is asked twice; an enable the firmware refuses
// leaves managed SED off; the enable then prints its notice, identifier and mode, and the
// identifier reads back after a rescan. The key shows nowhere.
TEST(ManagedSedOverHttp, EnableLocal) {
    OnSedMachine(nullptr, [](kvt_test::ConsoleOverHttp& console) {
        const std::string command = std::string(kSedCtrl) + "enablesedencryption";
        const std::uint64_t mark = console.Machine().Log().Mark();
        // The one question of the lines below: the disable's, declined.
        console.Answer("n");
        for (const auto& [words, code] : {
                 std::pair<std::string, int>{" encryption=?", 0},
                 {"", 1},
                 {" encryption=on localkeymanagermode=?", 0},
                 {" encryption=on localkeymanagermode=maybe", 1},
                 {" encryption=on masterkey=?", 0},
                 // Disabled already: the question comes first (its guard).
                 {" encryption=off", 0},
                 {" encryption=off masterkey=x", 1},
                 {" encryption=on localkeymanagermode=off password=x", 1},
                 {" encryption=on masterkey=" + std::string(kSedMasterKey) +
                      " masterkeyidentifier=" + std::string(33, 'i'),
                  1},
                 {" encryption=on masterkey=abcdefgh1", 1},
                 {" encryption=on masterkey=" + std::string(kSedMasterKey) + " password=short", 1},
             })
            EXPECT_EQ(console.Type(command + words), code) << words;
        EXPECT_TRUE(SedWritesSince(console, mark).empty());

        // Asked twice; the firmware refuses the enable.
        console.Machine().Inject(sim::Fault::Reject().OnBmic(0xE8, 1));
        console.Answer(kSedMasterKey);
        console.Answer(kSedMasterKey);
        EXPECT_EQ(console.Type(command + " encryption=on masterkeyidentifier=id1"), 1);
        EXPECT_EQ(SedNow(console, [](const sim::Controller& c) { return c.managedSed.mode; }), 0);
        console.Machine().ClearFaults();

        EXPECT_EQ(console.Type(command + " encryption=on masterkey=" + kSedMasterKey +
                               " masterkeyidentifier=id1"),
                  0);
        const sim::ManagedSedState state =
            SedNow(console, [](const sim::Controller& c) { return c.managedSed; });
        EXPECT_EQ(state.mode & 0x03, 0x03);
        EXPECT_EQ(state.masterKeyIdentifier, "id1");
        EXPECT_TRUE(SedHolds(state.masterKey, kSedMasterKey));
        EXPECT_EQ(console.Type("rescan"), 0);
        EXPECT_EQ(console.Type(std::string(kSedCtrl) + "show masterkeyidentifier"), 0);
        // Enabled already (read in the write): nothing is sent, the line says so.
        EXPECT_EQ(console.Type(command + " encryption=on masterkey=" + kSedMasterKey), 0);
        // An import the array does not offer no longer says that SED encryption is off.
        EXPECT_EQ(console.Type(std::string(kSedCtrl) +
                               "array a sedimport foreignmasterkey=" + std::string(64, 'a')),
                  1);
        console.ExpectTranscript("managed-sed-enable");
        console.ExpectSecretNowhere(kSedMasterKey);
    });
}

// Remote key management asks about the reboot and sends no key; turning it off asks first.
TEST(ManagedSedOverHttp, EnableRemoteThenDisable) {
    OnSedMachine(nullptr, [](kvt_test::ConsoleOverHttp& console) {
        const std::string command = std::string(kSedCtrl) + "enablesedencryption";
        console.Answer("y");
        EXPECT_EQ(console.Type(command + " encryption=on localkeymanagermode=off"), 0);
        EXPECT_EQ(SedNow(console, [](const sim::Controller& c) { return c.managedSed.mode; }),
                  0x05);
        const std::uint64_t mark = console.Machine().Log().Mark();
        console.Answer("n");
        EXPECT_EQ(console.Type(command + " encryption=off"), 0);
        EXPECT_TRUE(SedWritesSince(console, mark).empty());
        EXPECT_EQ(console.Type(command + " encryption=off forced"), 0);
        EXPECT_EQ(SedNow(console, [](const sim::Controller& c) { return c.managedSed.mode; }) & 1,
                  0);
        console.ExpectTranscript("managed-sed-remote");
    });
}

// Ownership, revert and PSID revert change the drives named only; a revert of every owned drive
// is asked first; a list with nothing to act on sends nothing. The adapter password commands run
// only an action the controller offers. No secret shows anywhere.
TEST(ManagedSedOverHttp, OwnershipRevertAndPasswords) {
    OnSedMachine(SedEnabled, [](kvt_test::ConsoleOverHttp& console) {
        const std::string ctrl = kSedCtrl;
        EXPECT_EQ(console.Type(ctrl + "sedtakeownership drives=?"), 0);
        EXPECT_EQ(console.Type(ctrl + "sedtakeownership drives=1I:1:2,1I:1:3"), 1);
        EXPECT_TRUE(SedOwned(console, 2));
        std::uint64_t mark = console.Machine().Log().Mark();
        console.Answer("n");
        EXPECT_EQ(console.Type(ctrl + "sedreverttoofs"), 0);
        EXPECT_TRUE(SedWritesSince(console, mark).empty());

        EXPECT_EQ(console.Type(ctrl + "sedreverttoofs drives=1I:1:3"), 0);
        EXPECT_FALSE(SedOwned(console, 2));
        EXPECT_TRUE(SedOwned(console, 1));
        mark = console.Machine().Log().Mark();
        EXPECT_EQ(console.Type(ctrl + "sedreverttoofs drives=1I:1:3"), 1);
        EXPECT_TRUE(SedWritesSince(console, mark).empty());
        EXPECT_EQ(console.Type(ctrl + "pd 1I:1:6 sedreverttoofswithpsid psid=1234567"), 1);
        EXPECT_EQ(console.Type(ctrl + "pd 1I:1:6 sedreverttoofswithpsid psid=?"), 0);
        EXPECT_EQ(console.Type(ctrl + "pd 1I:1:5,1I:1:6 sedreverttoofswithpsid psid=" + kSedPsid),
                  1);
        EXPECT_EQ(console.Type(ctrl + "sedreverttoofswithpsid psid=" + std::string(kSedPsid)), 1);
        EXPECT_TRUE(SedWritesSince(console, mark).empty());
        // A PSID that is not the drive's: the controller turns it down, and the error says so.
        EXPECT_EQ(console.Type(ctrl + "pd 1I:1:6 sedreverttoofswithpsid psid=" + kSedWrongPsid), 1);
        EXPECT_EQ(console.Type(ctrl + "pd 1I:1:6 sedreverttoofswithpsid psid=" + kSedPsid), 0);
        EXPECT_EQ(
            SedNow(console, [](const sim::Controller& c) { return c.drives.at(5)->featureFlags; }) &
                0x1200u,
            0x200u);
        // 1I:1:6 may be taken now; the drives named are not.
        mark = console.Machine().Log().Mark();
        EXPECT_EQ(console.Type(ctrl + "sedtakeownership drives=1I:1:2,1I:1:5"), 1);
        EXPECT_EQ(console.Type(ctrl + "sedtakeownership drives=1I:1:9"), 1);
        EXPECT_TRUE(SedWritesSince(console, mark).empty());

        const std::uint32_t refreshes =
            SedNow(console, [](const sim::Controller& c) { return c.managedSed.refreshes; });
        EXPECT_EQ(console.Type(ctrl + "sedrefresh type=?"), 0);
        EXPECT_EQ(console.Type(ctrl + "sedrefresh forced"), 1);
        EXPECT_EQ(console.Type(ctrl + "sedrefresh type=locked"), 0);
        EXPECT_EQ(console.Type(ctrl + "sedrefresh"), 0);
        EXPECT_EQ(console.Type(ctrl + "pd 1I:1:3 sedrefresh"), 0);
        EXPECT_EQ(SedNow(console, [](const sim::Controller& c) { return c.managedSed.refreshes; }),
                  refreshes + 2);

        // The adapter password: rules, an action not offered, set, a wrong key, delete.
        EXPECT_EQ(console.Type(ctrl + "sedsetcontrollerpassword password=?"), 0);
        EXPECT_EQ(console.Type(ctrl + "sedunlockcontrollerpassword password=" +
                               std::string(kSedAdapterPassword)),
                  1);
        EXPECT_EQ(console.Type(ctrl + "sedsetcontrollerpassword password=" +
                               std::string(kSedAdapterPassword) + " masterkey=" + kSedMasterKey),
                  0);
        const auto password = [&console] {
            return SedNow(console,
                          [](const sim::Controller& c) { return c.managedSed.controllerPassword; });
        };
        EXPECT_TRUE(SedHolds(password(), kSedAdapterPassword));
        EXPECT_EQ(console.Type(ctrl + "seddeletecontrollerpassword masterkey=Wrong#Key2024"), 1);
        EXPECT_TRUE(password());
        EXPECT_EQ(console.Type(ctrl + "seddeletecontrollerpassword masterkey=" +
                               std::string(kSedMasterKey) + " forced"),
                  0);
        EXPECT_FALSE(password());
        console.ExpectTranscript("managed-sed-ownership");
        for (const char* secret : {kSedMasterKey, kSedAdapterPassword, kSedPsid, kSedWrongPsid})
            console.ExpectSecretNowhere(secret);
    });
}

// The import checks the keys against the form the operation asks for: hexadecimal with its fixed
// length on the controller (a drive of it came from a remote key manager), plain text on a drive
// of its own; several drives are imported one by one. The reset key reaches the controller
// exactly as typed.
TEST(ManagedSedOverHttp, ForeignImport) {
    OnSedMachine(SedEnabled, [](kvt_test::ConsoleOverHttp& console) {
        const std::string ctrl = kSedCtrl;
        const std::uint64_t mark = console.Machine().Log().Mark();
        for (const auto& [words, code] : {
                 std::pair<std::string, int>{"sedimport drives=all", 1},
                 {"sedimport foreignmasterkey=ABC", 1},
                 {"sedimport drives=?", 0},
                 {"sedimport foreignmasterkey=?", 0},
                 {"sedimport drives=1I:1:5 resetforeignmasterkey=?", 0},
                 {"sedimport drives=1I:1:5 foreignmasterkey=short", 1},
                 {"sedimport drives=1I:1:5 foreignmasterkey=" + std::string(33, 'k'), 1},
             })
            EXPECT_EQ(console.Type(ctrl + words), code) << words;
        EXPECT_TRUE(SedWritesSince(console, mark).empty());
        // The identifiers the foreign drive records help to find its key.
        EXPECT_EQ(console.Type(ctrl + "pd 1I:1:5 show foreignmasterkeyidentifier"), 0);
        EXPECT_EQ(console.Type(ctrl + "pd 1I:1:5 show resetforeignmasterkeyidentifier"), 0);
        EXPECT_EQ(console.Type(ctrl + "pd 1I:1:3 show foreignmasterkeyidentifier"), 1);
        EXPECT_EQ(console.Type(ctrl + "show foreignmasterkeyidentifier"), 1);

        EXPECT_EQ(console.Type(ctrl + "sedimport drives=1I:1:5 foreignmasterkey=Other#Key99"), 1);
        EXPECT_FALSE(SedOwned(console, 4));
        // Several drives: each importable one on its own, the others listed.
        EXPECT_EQ(console.Type(ctrl + "sedimport drives=1I:1:3,1I:1:5 foreignmasterkey=" +
                               kSedForeignKey + " resetforeignmasterkey=" + kSedResetKey),
                  1);
        EXPECT_TRUE(SedOwned(console, 4));
        const auto resetKeys =
            SedNow(console, [](const sim::Controller& c) { return c.managedSed.resetKeys; });
        ASSERT_EQ(resetKeys.size(), 1u);
        EXPECT_TRUE(SedHolds(resetKeys.begin()->second, kSedResetKey));

        console.ExpectTranscript("managed-sed-import");
        for (const char* secret : {kSedForeignKey, kSedResetKey, "Other#Key99"})
            console.ExpectSecretNowhere(secret);
    });
}

std::vector<std::uint8_t> SedFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// security show lists the information and all eight slots; get saves slot 0's chain whole;
// importcert refuses slot 0 and fills slot 2 from a file; invalidate refuses an invalid slot.
// The help records of the PSID revert and of the slot command close it.
TEST(ManagedSedOverHttp, SpdmSlots) {
    OnSedMachine(nullptr, [](kvt_test::ConsoleOverHttp& console) {
        kvt_test::WorkingFolder folder;
        kvt_test::WorkingFolder::Write("c.pem", std::vector<std::uint8_t>(40, 'C'));
        const std::string ctrl = kSedCtrl;
        EXPECT_EQ(console.Type(ctrl + "security show"), 0);
        EXPECT_EQ(console.Type(ctrl + "security get certificateslot=0 file=c.bin"), 0);
        EXPECT_EQ(SedFileBytes("c.bin"),
                  SedNow(console, [](const sim::Controller& c) { return c.spdm->slots[0].chain; }));
        EXPECT_EQ(console.Type(ctrl + "security get certificateslot=3 file=d.bin"), 1);
        EXPECT_FALSE(std::filesystem::exists("d.bin"));
        EXPECT_EQ(console.Type(ctrl + "security get certificateslot=0"), 1);
        EXPECT_EQ(console.Type(ctrl + "security importcert certificateslot=0 file=c.pem"), 1);
        EXPECT_EQ(console.Type(ctrl + "security importcert certificateslot=2 file=c.pem"), 0);
        EXPECT_EQ(SedNow(console, [](const sim::Controller& c) { return c.spdm->slots[2].chain; }),
                  std::vector<std::uint8_t>(40, 'C'));
        EXPECT_EQ(console.Type(ctrl + "security invalidate certificateslot=3"), 1);
        EXPECT_EQ(console.Type(ctrl + "security invalidate certificateslot=2"), 0);
        EXPECT_EQ(console.Type(ctrl + "security"), 1);
        EXPECT_EQ(console.Type(ctrl + "pd 1I:1:3 security show"), 1);
        EXPECT_EQ(console.Type("help sedreverttoofswithpsid"), 0);
        EXPECT_EQ(console.Type("help spdm"), 0);
        console.ExpectTranscript("managed-sed-spdm");
    });
}

}  // namespace
