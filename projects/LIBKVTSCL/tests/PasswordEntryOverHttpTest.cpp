// The password and master-key entry as a command asks it at the console page over HTTP: a test
// verb hands the password= value to StorageCLI::EnterPassword on a controller of the test's own
// (offering the log-in with its password limits, a managed-SED enable with master-key limits, or
// neither) and prints whether the value may be used and its length, never the value.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "COMMON/src/SecretText.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/core/VerbTable.h"
#include "LIBKVTSCL/tests/support/CapabilityTrees.h"
#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "sim/src/Machine.h"
#include "tests/support/FreshProcess.h"

namespace {

// How the next "rekey" line calls the entry, and on which controller.
struct EntryCall {
    bool repeated = false;
    bool enforceRules = false;
    std::string operationName;
    Core::DevicePtr controller;
};
EntryCall g_entryCall;

void EnterPasswordRow(StorageCLI& parser) {
    StorageUTILS& context = parser.Context();
    Common::SecretText value(KVTSCL_PRIVATE::TakeParameter(context.parameters, "password", ""));
    context.targets.Clear();
    context.targets.PushBack(KVTSCL_PRIVATE::TargetEntry(g_entryCall.controller, false));
    const bool usable = parser.EnterPassword(value, g_entryCall.repeated, g_entryCall.enforceRules,
                                             g_entryCall.operationName);
    parser.Printer().PrintLine(std::string("entry: ") + (usable ? "usable" : "refused") + ", " +
                               std::to_string(value.Size()) + " characters");
}

Core::DevicePtr SecretController(const std::string& operation, const std::string& argument,
                                 const std::string& minimum, const std::string& maximum) {
    return kvt_test::NewOfferingNode(
        {{"ATTR_NAME_CONTROLLER_NAME", "Test Controller"},
         {"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER"}},
        operation,
        kvt_test::CapRoot({kvt_test::CapClass(
            argument, true,
            {{"ATTR_NAME_MINIMUM_VALUE", minimum}, {"ATTR_NAME_MAXIMUM_VALUE", maximum}})}));
}

TEST(PasswordEntryOverHttp, LimitsQuestionsAndRules) {
    kvt::test::InFreshProcess([] {
        KVTSCL_PRIVATE::AddVerbRow(
            {.verb = "rekey", .handler = &EnterPasswordRow, .modifying = false});
        const Core::DevicePtr login = SecretController("OPERATION_WRITE_SET_ENCRYPTION_LOGIN",
                                                       "ATTR_NAME_CURRENT_PASSWORD", "8", "16");
        const Core::DevicePtr sed = SecretController(
            "OPERATION_MANAGED_SED_ENABLE", "ATTR_NAME_MANAGED_SED_MASTER_KEY", "10", "24");
        const Core::DevicePtr neither = SecretController("OPERATION_WRITE_TEST_NOTHING",
                                                         "ATTR_NAME_CURRENT_PASSWORD", "1", "2");
        const std::string sedEnable = "OPERATION_MANAGED_SED_ENABLE";
        struct Case {
            const char* words;  // after "ctrl slot=3 rekey"
            EntryCall call;
            std::vector<const char*> answers;
        };
        const std::vector<Case> cases = {
            // The log-in's use: any length given or typed goes to the controller.
            {" password=abc", {false, false, "", login}, {}},
            {"", {false, false, "", login}, {"xy"}},
            // No limits published: 8 to 32.
            {" password=Sh0rt!x", {true, true, "", neither}, {}},
            {" password=Sh0rt!x", {true, true, "", login}, {}},
            // Three mismatched pairs: three lines and one error.
            {"",
             {true, true, "", login},
             {"Secr3t!x1", "Secr3t!x2", "Secr3t!x1", "Secr3t!x3", "Secr3t!x1", "Secr3t!x4"}},
            {"", {true, true, "", login}, {"Secr3t!x9", "Secr3t!x9"}},
            // A master key: its own questions and mismatch; its rules text after a question,
            // the password rules text for a key given on the line.
            {"",
             {true, true, sedEnable, sed},
             {"MasterK3y!A", "MasterK3y!B", "MasterK3y!A", "MasterK3y!A"}},
            {"", {false, true, sedEnable, sed}, {"Sh0rt!"}},
            {" password=Sh0rt!", {false, true, sedEnable, sed}, {}},
            // The character rules, first broken rule only; bytes of 80h and above are no symbol.
            {" password=Abcdefgh1", {true, true, "", login}, {}},
            {" password=abc#def$1", {true, true, "", login}, {}},
            {" password=Secr\xC3\xA9t!x1", {true, true, "", login}, {}},
            {" password=Abcdefg1\xC3\xA9", {true, true, "", login}, {}},
            // An empty answer ends the entry silently, whichever question it answers.
            {"", {true, true, "", login}, {""}},
            {"", {true, true, "", login}, {"Secr3t!x1", ""}},
            {"", {false, false, "", login}, {""}},
        };
        kvt_test::ConsoleOverHttp console;
        for (const Case& c : cases) {
            g_entryCall = c.call;
            for (const char* answer : c.answers) console.Answer(answer);
            console.Type(std::string("ctrl slot=3 rekey") + c.words);
        }
        g_entryCall = EntryCall();
        console.ExpectTranscript("password-entry");
        for (const char* secret : {"Secr3t!x1", "Secr3t!x9", "MasterK3y!A", "Abcdefgh1"})
            console.ExpectSecretNowhere(secret);
    });
}

}  // namespace
