// The password and master-key entry as the commands ask it at the console page over HTTP: the
// log-in (any length goes to the controller), the password recovery (a new password with its
// confirmation and rules, the log-in's limits of 8 to 16), the first password of an encryption set
// up from scratch (no limits published: 8 to 32), and the managed-SED enable and master-key change
// (a master key with its own questions, limits and rules). No value shows anywhere.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "sim/src/Machine.h"
#include "sim/src/Model.h"
#include "tests/support/FreshProcess.h"
#include "tests/support/Golden.h"

namespace {

constexpr char kEntryOfficer[] = "Offic3r#Pass";
constexpr char kEntryRecoveryAnswer[] = "BasementNorth#42";

// The default machine's controller in slot 3 with encryption on, the crypto officer's password
// and a recovery question (the salted hashes the controller keeps; a file holds no secret).
void EncryptionWithRecovery(sim::Hardware& hw) {
    for (const auto& controller : hw.controllers) {
        if (controller->slot != 3) continue;
        sim::EncryptionState& encryption = controller->encryption.emplace();
        encryption.enabled = true;
        encryption.SetPassword(0, kEntryOfficer);
        encryption.recoveryQuestion = "Which room?";
        encryption.recoveryAnswer = sim::PasswordHash::Of(kEntryRecoveryAnswer, 0xA75, 64);
    }
}

struct Entry {
    std::string line;
    std::vector<const char*> answers;
};

// Types the lines on a console of that machine; the transcript equals the golden file and holds
// none of the secrets.
void TypeEntries(const char* machine, void (*prepare)(sim::Hardware&),
                 const std::vector<Entry>& entries, const char* golden,
                 const std::vector<const char*>& secrets) {
    kvt::test::InFreshProcess([&] {
        kvt_test::ConsoleOverHttp console(machine, prepare);
        for (const Entry& entry : entries) {
            for (const char* answer : entry.answers) console.Answer(answer);
            console.Type(entry.line);
        }
        console.ExpectTranscript(golden);
        for (const char* secret : secrets) console.ExpectSecretNowhere(secret);
    });
}

TEST(PasswordEntryOverHttp, PasswordLimitsQuestionsAndRules) {
    const std::string recover =
        std::string("ctrl slot=3 recoverpassword answer=") + kEntryRecoveryAnswer;
    TypeEntries(
        kvt_test::kDefaultMachine, EncryptionWithRecovery,
        {
            // The log-in's use: any length given or typed goes to the controller.
            {"ctrl slot=3 login user=crypto password=abc", {}},
            {"ctrl slot=3 login user=crypto", {"xy"}},
            // A new password: the log-in's limits, 8 to 16.
            {recover + " password=Sh0rt!x", {}},
            // Three mismatched pairs: three lines and one error.
            {recover,
             {"Secr3t!x1", "Secr3t!x2", "Secr3t!x1", "Secr3t!x3", "Secr3t!x1", "Secr3t!x4"}},
            // The character rules, first broken rule only; bytes of 80h and above are no symbol.
            {recover + " password=Abcdefgh1", {}},
            {recover + " password=abc#def$1", {}},
            {recover + " password=Secr\xC3\xA9t!x1", {}},
            {recover + " password=Abcdefg1\xC3\xA9", {}},
            // An empty answer ends the entry silently, whichever question it answers.
            {recover, {""}},
            {recover, {"Secr3t!x1", ""}},
            {"ctrl slot=3 login user=crypto", {""}},
            // A matching pair is the new password.
            {recover, {"Secr3t!x9", "Secr3t!x9"}},
        },
        "password-entry",
        {kEntryOfficer, kEntryRecoveryAnswer, "Secr3t!x1", "Secr3t!x9", "Abcdefgh1"});
}

// Encryption set up from scratch offers no log-in to read limits from: 8 to 32.
TEST(PasswordEntryOverHttp, FirstPasswordWithoutPublishedLimits) {
    TypeEntries("projects/LIBKVTSCL/tests/configs/encryption-setup.json", nullptr,
                {
                    {"ctrl slot=3 enableencryption encryption=on masterkey=Mast3r#Key0001 "
                     "password=Sh0rt!x",
                     {}},
                },
                "password-entry-first", {"Mast3r#Key0001"});
}

// The managed-SED enable holds a master key to the limits its operation publishes: one given on
// the line with the password rules' text, one asked (with its confirmation) with the master-key
// rules' text. Once enabled, the master-key change finds no enable to read limits from: a new key
// of 8 to 32.
TEST(PasswordEntryOverHttp, MasterKeyQuestionsAndRules) {
    const std::string enable =
        "ctrl slot=3 enablesedencryption encryption=on masterkeyidentifier=id1";
    TypeEntries("projects/LIBKVTSCL/tests/configs/managed-sed.json", nullptr,
                {
                    {enable + " masterkey=Sh0rt!1", {}},
                    {enable, {"Sh0rt!1", "Sh0rt!1"}},
                    {enable, {"MasterK3y!A", "MasterK3y!B", "MasterK3y!A", "MasterK3y!A"}},
                    {"rescan", {}},
                    {"ctrl slot=3 modify masterkey=MasterK3y!A newmasterkey=Sh0rt!", {}},
                },
                "password-entry-master-key", {"MasterK3y!A", "MasterK3y!B", "Sh0rt!1"});
}

}  // namespace
