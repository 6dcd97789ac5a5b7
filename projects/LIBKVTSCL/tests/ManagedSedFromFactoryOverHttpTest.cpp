// Managed SED from factory state as a user types it at the console page, over HTTP on the
// shipped machine projects/CONFIGMOD/operations/tests/configs/managedsed.json (slot 3: managed SED
// offered, four Opal drives in factory state, CN0:1:5 secured by another controller; every drive's
// PSID given): enabling, taking ownership, importing the foreign drive and reverting it with its
// PSID, each checked in the simulated drives afterwards. And no secret a user types, however
// mistyped, shows in any reply.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "COMMON/src/TextHelpers.h"
#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "platform/src/WinErrors.h"
#include "sim/src/CommandLog.h"
#include "sim/src/Faults.h"
#include "sim/src/Machine.h"
#include "sim/src/Model.h"
#include "tests/support/FreshProcess.h"

namespace {

constexpr char kFactoryMachine[] = "projects/CONFIGMOD/operations/tests/configs/managedsed.json";
constexpr char kFactoryMasterKey[] = "Sed!Key2026x";
// As the machine file gives them for CN0:1:5.
constexpr char kFactoryForeignKey[] = "Old#Ctl-Key9";
constexpr char kFactoryPsid[] = "PSID-CN0-1-5-E3";

// dwDriveFeatureFlags of the simulated drive at that bay.
std::uint32_t FactoryFlags(kvt_test::ConsoleOverHttp& console, const std::string& bay) {
    std::uint32_t flags = 0;
    console.Machine().Inspect([&](const sim::Hardware& hw) {
        for (const auto& d : hw.controllers[0]->drives)
            if (d->location == bay) flags = d->featureFlags;
    });
    return flags;
}

constexpr std::uint32_t kFactoryState = 1u << 9, kOwnedHere = 1u << 11, kForeign = 1u << 12,
                        kLocked = 1u << 5;

// Enable from factory state, take one drive, import the foreign one with its key and revert it
// with its PSID: each write shows in the drive's state and in what the console shows next.
TEST(ManagedSedFromFactoryOverHttp, TypedFromFactoryState) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kFactoryMachine);
        const std::string ctrl = "ctrl slot=3 ";
        // Not yet enabled: nothing can be taken.
        EXPECT_EQ(1, console.Type(ctrl + "sedtakeownership drives=cn0:1:3"));
        EXPECT_EQ(0, console.Type(ctrl + "enablesedencryption encryption=on masterkey=" +
                                  kFactoryMasterKey + " masterkeyidentifier=sedkey01"));
        bool enabled = false;
        console.Machine().Inspect([&](const sim::Hardware& hw) {
            const sim::ManagedSedState& m = hw.controllers[0]->managedSed;
            std::uint8_t field[32] = {};
            std::string(kFactoryMasterKey).copy(reinterpret_cast<char*>(field), sizeof field);
            enabled = (m.mode & 0x01) != 0 && m.masterKey && m.masterKey->Matches(field, 32) &&
                      m.masterKeyIdentifier == "sedkey01";
        });
        EXPECT_TRUE(enabled);
        // The four drives in factory state and the foreign one, as the drives' details say.
        EXPECT_EQ(0, console.Type(ctrl + "pd all show detail"));
        EXPECT_EQ(4u, kvt_test::Occurrences(console.Transcript(),
                                            "SED Ownership Status: Original Factory State\n"));
        EXPECT_EQ(1u, kvt_test::Occurrences(console.Transcript(),
                                            "SED Ownership Status: Foreign Owned\n"));

        EXPECT_EQ(0, console.Type(ctrl + "sedtakeownership drives=cn0:1:3"));
        EXPECT_EQ(kOwnedHere, FactoryFlags(console, "CN0:1:3") & (kOwnedHere | kFactoryState));
        EXPECT_EQ(0, console.Type(ctrl + "pd cn0:1:3 show detail"));

        EXPECT_EQ(0, console.Type(
                         ctrl + "sedimport drives=cn0:1:5 foreignmasterkey=" + kFactoryForeignKey));
        EXPECT_EQ(kOwnedHere, FactoryFlags(console, "CN0:1:5") & (kOwnedHere | kForeign | kLocked));
        EXPECT_EQ(0, console.Type(ctrl + "pd cn0:1:5 sedreverttoofswithpsid psid=" + kFactoryPsid));
        EXPECT_EQ(kFactoryState, FactoryFlags(console, "CN0:1:5") &
                                     (kFactoryState | kOwnedHere | kForeign | kLocked));
        EXPECT_EQ(0, console.Type(ctrl + "pd cn0:1:5 show detail"));

        console.ExpectTranscript("managed-sed-from-factory");
        for (const char* secret : {kFactoryMasterKey, kFactoryForeignKey, kFactoryPsid})
            console.ExpectSecretNowhere(secret);
    });
}

// Each secret typed as a user might mistype it: joined by ":" or another mark, its name
// misspelt, its value a word of its own, on the target's side of the verb, on a setting. No
// reply (its echo, output, question) holds it, in the case typed or as the line was lower-cased.
TEST(ManagedSedFromFactoryOverHttp, MistypedSecretsShowInNoReply) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kFactoryMachine);
        const std::vector<std::string> secrets = {"Rel6Colon-Zz",    "Colon-Zz",
                                                  kFactoryMasterKey, kFactoryForeignKey,
                                                  kFactoryPsid,      "Blue-Whale-42"};
        const std::vector<std::string> lines = {
            "ctrl slot=3 login user=crypto password:Rel6Colon-Zz",
            "ctrl slot=3 login user=crypto PASSWORD;Rel6Colon-Zz",
            "ctrl slot=3 login user=crypto pasword=Rel6Colon-Zz",
            "ctrl slot=3 login user=crypto password Rel6Colon-Zz",
            "ctrl slot=3 login user=crypto passwordRel6Colon-Zz",
            "ctrl slot=3 login user=crypto password = Rel6Colon-Zz",
            "ctrl slot=3 login user=crypto password='Rel6 Colon-Zz'",
            "ctrl slot=3 show status password=Rel6Colon-Zz",
            "ctrl slot=3 password:Rel6Colon-Zz show",
            "set pasword=Rel6Colon-Zz",
            std::string("ctrl slot=3 enablesedencryption encryption=on masterkey:") +
                kFactoryMasterKey,
            std::string("ctrl slot=3 enablesedencryption encryption=on mastrkey=") +
                kFactoryMasterKey,
            std::string("ctrl slot=3 enablesedencryption encryption=on masterkey = ") +
                kFactoryMasterKey,
            std::string("ctrl slot=3 modify masterkey=") + kFactoryMasterKey +
                " newmasterky=" + kFactoryMasterKey,
            std::string("ctrl slot=3 sedimport drives=all foreignmasterky=") + kFactoryForeignKey,
            std::string("ctrl slot=3 sedimport drives=all fmk:") + kFactoryForeignKey,
            std::string("ctrl slot=3 pd cn0:1:5 sedreverttoofswithpsid psid:") + kFactoryPsid,
            std::string("ctrl slot=3 pd cn0:1:5 sedreverttoofswithpsid pisd=") + kFactoryPsid,
            "ctrl slot=3 setrecoveryparams question=pet anwser=Blue-Whale-42",
        };
        for (const std::string& line : lines) {
            SCOPED_TRACE(line);
            const kvt_test::ConsoleOverHttp::Reply reply =
                console.Send("BeginCLICommand", line, "(a mistyped secret)");
            EXPECT_TRUE(reply.question.empty()) << reply.question;
            for (const std::string& secret : secrets)
                for (const std::string& form : {secret, Common::ToLower(secret)})
                    EXPECT_EQ(std::string::npos, reply.body.find(form)) << reply.body;
        }
        // Typed again, into the transcript as the page shows it: the server's echo of each line.
        for (const std::string& line : lines) console.Type(line);
        // In a secret's place a secret's mistyped name shows and its value goes; so does what
        // the name cannot be told from ("PASSWORD;..."). An error quoting the word shows the
        // name, its value masked, and says how a secret is typed.
        EXPECT_NE(std::string::npos,
                  console.Transcript().find("> ctrl slot=3 login user=crypto pasword=********\n"))
            << console.Transcript();
        EXPECT_NE(std::string::npos,
                  console.Transcript().find("> ctrl slot=3 login user=crypto ********\n"))
            << console.Transcript();
        EXPECT_NE(std::string::npos,
                  console.Transcript().find("Syntax error at \"password:********\". Type a secret"))
            << console.Transcript();
        for (const std::string& secret : secrets) {
            console.ExpectSecretNowhere(secret);
            console.ExpectSecretNowhere(Common::ToLower(secret));
        }
    });
}

// A secret typed without its name, on each kind of line that takes one, or under a name the
// engine does not know: the line is refused, and neither its echo, its error, a log nor the
// controller's command log holds the word.
TEST(ManagedSedFromFactoryOverHttp, AWordInASecretsPlaceShowsNowhere) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kFactoryMachine);
        const std::string password = "Rel6Colon-Zz";
        const std::string answer = "Blue-Whale-42";
        const std::string ctrl = "ctrl slot=3 ";
        const std::vector<std::string> lines = {
            ctrl + "login user=crypto " + password,
            ctrl + "login user=crypto pw=" + password,
            ctrl + "setpasswd suser=crypto " + password,
            ctrl + "setctrlpasswd " + password,
            ctrl + "removectrlpasswd user=crypto " + password,
            ctrl + "setmasterkey " + kFactoryMasterKey,
            ctrl + "clearencryptionconfig " + kFactoryMasterKey,
            ctrl + "enableencryption encryption=on " + kFactoryMasterKey,
            ctrl + "import " + kFactoryMasterKey,
            ctrl + "recoverpassword " + answer,
            ctrl + "setrecoveryparams question=pet " + answer,
            ctrl + "array A rekey user=crypto " + password,
            ctrl + "enablesedencryption encryption=on " + kFactoryMasterKey,
            ctrl + "sedsetcontrollerpassword " + password,
            ctrl + "sedunlockcontrollerpassword " + password,
            ctrl + "seddeletecontrollerpassword " + kFactoryMasterKey,
            ctrl + "sedimport drives=cn0:1:5 " + kFactoryForeignKey,
            ctrl + "pd cn0:1:5 sedreverttoofswithpsid " + kFactoryPsid,
            ctrl + "modify masterkey=" + kFactoryMasterKey + " " + kFactoryMasterKey + "x",
            ctrl + "modify unlockvolumes " + password,
        };
        for (const std::string& line : lines) {
            SCOPED_TRACE(line);
            EXPECT_EQ(1, console.Type(line));
        }
        // Whatever such a word holds, it goes whole: an "=" or ":" inside, upper case, quotes,
        // parts too short to be told from the words around them.
        struct Whole {
            std::string before, word, after;
        };
        const std::vector<Whole> whole = {
            {ctrl + "login ", "Pw-With=Equals9", " user=crypto"},
            {"CTRL SLOT=3 LOGIN USER=crypto ", "Upr-Kx=Mixd:Pw9Z", ""},
            {ctrl + "login user=crypto ", "\"Quoted Pw=Abc9\"", ""},
            {ctrl + "setpasswd suser=crypto ", "Spw-Nw=Qzx=Word7", ""},
            {ctrl + "enablesedencryption encryption=on ", "Mstr:Kval=Ky42", ""},
            {ctrl + "pd cn0:1:5 sedreverttoofswithpsid ", "Psid-Like=XY12AB34", ""},
            {ctrl + "recoverpassword ", "Ans:Wer=North42", ""},
            {ctrl + "login user=crypto ", "Ab=cd", ""},
        };
        std::vector<std::string> secrets = {password, answer, kFactoryMasterKey, kFactoryForeignKey,
                                            kFactoryPsid};
        for (const Whole& line : whole) {
            SCOPED_TRACE(line.before + line.word + line.after);
            EXPECT_EQ(1, console.Type(line.before + line.word + line.after));
            // The word and each part of it of four characters or more.
            secrets.push_back(line.word);
            for (std::size_t from = 0; from < line.word.size();) {
                const std::size_t to =
                    std::min(line.word.find_first_of("=:\" ", from), line.word.size());
                if (to - from >= 4) secrets.push_back(line.word.substr(from, to - from));
                from = to + 1;
            }
        }
        console.ExpectTranscript("secret-in-a-words-place");
        for (const std::string& secret : secrets) {
            SCOPED_TRACE(secret);
            console.ExpectSecretNowhere(secret);
            console.ExpectSecretNowhere(Common::ToLower(secret));
        }
    });
}

}  // namespace

namespace {

// The controller refusing the enable (a reject, a command status, an I/O error) is a failure of
// that command, told as such: not "not supported with the current configuration", which sends a
// user looking for a setting when the same line works once the controller answers. Disabled: the
// enable's failure is printed as the operation's unavailability.
TEST(ManagedSedFromFactoryOverHttp, ARefusedEnableIsToldAsTheControllerFailingIt) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kFactoryMachine);
        const std::string line =
            std::string("ctrl slot=3 enablesedencryption encryption=on masterkey=") +
            kFactoryMasterKey + " masterkeyidentifier=sedkey01";
        for (const sim::FaultRule& fault :
             {sim::Fault::Reject().OnBmic(0xE8, 0x01),
              sim::Fault::CommandStatus(4).OnBmic(0xE8, 0x01),
              sim::Fault::IoError(Platform::kErrorIoDevice).OnBmic(0xE8, 0x01)}) {
            console.Machine().Inject(fault);
            const std::size_t from = console.Transcript().size();
            EXPECT_NE(0, console.Type(line));
            console.Machine().ClearFaults();
            const std::string said = console.Transcript().substr(from);
            EXPECT_EQ(std::string::npos, said.find("not supported with the current configuration"))
                << said;
            std::uint8_t mode = 0;
            console.Machine().Inspect(
                [&](const sim::Hardware& hw) { mode = hw.controllers[0]->managedSed.mode; });
            EXPECT_EQ(0, mode & 1) << said;
        }
        EXPECT_EQ(0, console.Type(line)) << console.Transcript();
        console.ExpectSecretNowhere(kFactoryMasterKey);
    });
}

}  // namespace
