// The console session as a user types it at the console page, over HTTP to the real server on the
// default simulated machine: the executor, the command run, the parser, the session commands, the
// questions and the help.

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

#include "LIBKVTSCL/src/base/Printer.h"
#include "LIBKVTSCL/src/core/CommandExecutor.h"
#include "LIBKVTSCL/src/core/ImplicitTarget.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/core/VerbTable.h"
#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "platform/src/FakeClock.h"
#include "sim/src/Machine.h"
#include "tests/support/FreshProcess.h"

namespace {

using Reply = kvt_test::ConsoleOverHttp::Reply;

constexpr char kLongQuestion[] =
    "The operation will destroy all data on the selected drives and cannot be undone. Do you "
    "want to continue? (y/n)";

// Test rows: "reset" asks a yes/no question, "rekey" a password; each prints what it was told.
void AskYesNo(StorageCLI& parser) {
    std::string unused;
    const bool yes = KVTSCL_PRIVATE::AskUser(kLongQuestion, true, unused);
    parser.Printer().PrintLine(yes ? "answer: yes" : "answer: no");
}

void AskPassword(StorageCLI& parser) {
    const std::string typed = KVTSCL_PRIVATE::AskPassword("Enter Password: ");
    parser.Printer().PrintLine(typed.empty()
                                   ? "password: none"
                                   : "password: " + std::to_string(typed.size()) + " characters");
}

[[noreturn]] void Throw(StorageCLI&) {
    throw std::runtime_error("no device");
}

void AddQuestionRows() {
    KVTSCL_PRIVATE::AddVerbRow({.verb = "reset",
                                .handler = &AskYesNo,
                                .targets = KVTSCL_PRIVATE::VerbTargets::kNone,
                                .modifying = false});
    KVTSCL_PRIVATE::AddVerbRow({.verb = "rekey",
                                .handler = &AskPassword,
                                .targets = KVTSCL_PRIVATE::VerbTargets::kNone,
                                .modifying = false});
    KVTSCL_PRIVATE::AddVerbRow({.verb = "heal",
                                .handler = &Throw,
                                .targets = KVTSCL_PRIVATE::VerbTargets::kNone,
                                .modifying = false});
}

TEST(ConsoleSession, SessionCommandsErrorsAndExitOnErrorOverHttp) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console;
        const std::uint64_t mark = console.Machine().Log().Mark();
        for (const char* line : {
                 "x",
                 "helpme",
                 "controller slot=1",
                 "show view",
                 "set view=p",
                 "show view",
                 "set view=logical",
                 "set foo=1",
                 "set view=x",
                 "set",
                 "create type=logicaldrive modify",
                 "create raid=",
                 "show detail detail",
                 "show target",
                 "clear target now",
                 "set target controller slot=1",
                 "show eoe",
                 "set exitonerror=enable",
                 "show exitonerror",
                 "helpme",
                 "set exitonerror=disable",
                 "helpme",
                 "",
                 "   ",
                 "ctrl slot=9 rescan",
             })
            console.Type(line);
        console.ExpectTranscript("session");
        EXPECT_TRUE(console.Machine().Log().StateChangesSince(mark).empty());
    });
}

TEST(ConsoleSession, VersionNamesTheLibrary) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console;
        const Reply reply = console.Send("BeginCLICommand", "version", "version");
        EXPECT_EQ(reply.result, 0);
        EXPECT_EQ(reply.returnCode, 0);
        EXPECT_EQ(reply.output.rfind("\n   KVTCLI Version: ", 0), 0u) << reply.output;
        EXPECT_NE(reply.output.find("\n   VELDAPI Version: "), std::string::npos) << reply.output;
    });
}

// Over-long lines, control bytes and bytes that are no word are refused whole: one error, and
// the machine is left as it was.
TEST(ConsoleSession, BadLinesChangeNothing) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console;
        const std::uint64_t mark = console.Machine().Log().Mark();
        struct Case {
            std::string line;
            std::string output;
        };
        const std::string refused =
            "\nError: The line is longer than 4096 characters or holds a control "
            "character.\n\n";
        const Case cases[] = {
            {"ctrl slot=1 delete forced " + std::string(5000 - 26, 'a'), refused},
            {std::string("ctrl slot=1 delete\x01 forced"), refused},
            {std::string("ctrl slot=1\x7f delete forced"), refused},
            // (A byte that is no UTF-8 comes back as U+FFFD.)
            {"\xC3\x28 delete forced", "\nError: Syntax error at \"\xEF\xBF\xBD\x28\"\n\n"},
        };
        for (const Case& c : cases) {
            const Reply reply = console.Send("BeginCLICommand", c.line, "(bad line)");
            EXPECT_EQ(reply.output, c.output);
            EXPECT_EQ(reply.result, 3);
            EXPECT_EQ(reply.returnCode, 1);
        }
        // A tab is a blank.
        EXPECT_EQ(console.Send("BeginCLICommand", "set\tview=p", "set view").output,
                  "\n   view=physical\n\n");
        EXPECT_TRUE(console.Machine().Log().StateChangesSince(mark).empty());
    });
}

TEST(ConsoleSession, YesNoQuestionsAnsweredDeclinedAndInterrupted) {
    kvt::test::InFreshProcess([] {
        AddQuestionRows();
        kvt_test::ConsoleOverHttp console;
        // Only "y" or "yes" is yes.
        console.Answer("y");
        console.Type("reset");
        console.Answer(" YES ");
        console.Type("reset");
        console.Answer("n");
        console.Type("reset");
        console.Answer("sure");
        console.Type("reset");

        // Declined: no, and the reply carries all four members.
        const Reply asked = console.Send("BeginCLICommand", "reset", "reset");
        EXPECT_EQ(asked.result, KVTSCL_PRIVATE::kQuestionYesNo);
        const Reply declined = console.Send("AbortCLICommand", "ARUserDeclined", "(declined)");
        for (const char* member :
             {"\"ReturnCode\"", "\"Result\"", "\"OutputBuffer\"", "\"ParamOut\""})
            EXPECT_NE(declined.body.find(member), std::string::npos) << member << declined.body;
        EXPECT_EQ(declined.output, "answer: no\n");

        // No question open: an abort or a continue is refused and runs nothing.
        console.Type("set view=p");
        const Reply idleAbort = console.Send("AbortCLICommand", "ARUserDeclined", "(abort)");
        EXPECT_EQ(idleAbort.output, "");
        const Reply idleContinue = console.Send("ContinueCLICommand", "set view=l", "(continue)");
        EXPECT_EQ(idleContinue.output, "");
        for (const Reply& idle : {idleAbort, idleContinue}) {
            EXPECT_EQ(idle.requestError, "STR_ERROR_CLI_NO_QUESTION");
            EXPECT_EQ(idle.returnCode, 1);
        }
        console.Type("show view");

        // A line typed while a question is open declines it, then runs.
        console.Send("BeginCLICommand", "reset", "reset");
        const Reply next = console.Send("BeginCLICommand", "show view", "show view");
        EXPECT_EQ(next.output, "answer: no\n\n   view=physical\n\n");
        console.ExpectTranscript("questions");
    });
}

TEST(ConsoleSession, PasswordAnswersAreNowhere) {
    kvt::test::InFreshProcess([] {
        AddQuestionRows();
        kvt_test::ConsoleOverHttp console;
        console.Answer("Sw0rdf1sh!");
        console.Type("rekey");
        // Declined: the empty text, never the line or an earlier answer.
        console.Send("BeginCLICommand", "rekey", "rekey");
        console.Send("AbortCLICommand", "ARUserDeclined", "(declined)");
        console.ExpectTranscript("password");
        console.ExpectSecretNowhere("Sw0rdf1sh!");
    });
}

// Shutting down with a question open declines it: the stop wakes the waits and the join returns.
TEST(ConsoleSession, ShutdownDuringAQuestionReturns) {
    kvt::test::InFreshProcess([] {
        AddQuestionRows();
        {
            kvt_test::ConsoleOverHttp console;
            const Reply asked = console.Send("BeginCLICommand", "reset", "reset");
            EXPECT_EQ(asked.result, KVTSCL_PRIVATE::kQuestionYesNo);
            EXPECT_TRUE(KVTSCL_PRIVATE::IsQuestionOpen());
        }
        EXPECT_FALSE(KVTSCL::IsCommandExecutorRunning());
        Common::OutputStreamToBuffer out;
        EXPECT_EQ(KVTSCL::BeginCLICommand("show view", out).returnCode, -1);
    });
}

// A question nobody answers is declined once 15 minutes have passed on the platform clock; what
// the command printed afterwards goes out with the next reply.
TEST(ConsoleSession, AnUnansweredQuestionIsDeclinedAfterFifteenMinutes) {
    kvt::test::InFreshProcess([] {
        AddQuestionRows();
        kvt_test::ConsoleOverHttp console;
        EXPECT_EQ(console.Send("BeginCLICommand", "reset", "reset").result,
                  KVTSCL_PRIVATE::kQuestionYesNo);
        console.Clock().Advance(std::chrono::minutes(14));
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        EXPECT_TRUE(KVTSCL_PRIVATE::IsQuestionOpen());
        console.Clock().Advance(std::chrono::minutes(1));
        for (int i = 0; i < 100 && KVTSCL_PRIVATE::IsQuestionOpen(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(KVTSCL_PRIVATE::IsQuestionOpen());
        EXPECT_EQ(console.Send("BeginCLICommand", "show view", "show view").output,
                  "answer: no\n\n   view=logical\n\n");
    });
}

// An exception out of a command is an error of that command, and the console goes on.
TEST(ConsoleSession, AnExceptionEndsTheCommandWithAnError) {
    kvt::test::InFreshProcess([] {
        AddQuestionRows();
        kvt_test::ConsoleOverHttp console;
        const Reply failed = console.Send("BeginCLICommand", "heal", "heal");
        EXPECT_EQ(failed.result, KVTSCL_PRIVATE::kStatusError);
        EXPECT_EQ(failed.returnCode, 1);
        EXPECT_EQ(failed.output,
                  "\nError: The command ended unexpectedly and may not be complete.\n\n");
        EXPECT_EQ(console.Send("BeginCLICommand", "show view", "show view").result, 0);
    });
}

TEST(ConsoleSession, HelpBySyntaxTopicAndKeyword) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console;
        for (const char* line : {"help", "help show", "help modify", "help set", "help set view",
                                 "help xyz", "help xyz abc", "help rescan", "ctrl slot=1 help set"})
            console.Type(line);
        console.ExpectTranscript("help");
    });
}

// The command-word check: a second verb (a "help" before the verb not counted) or a name given
// twice, the last one found.
TEST(CommandWords, SecondVerbOrRepeatedName) {
    struct Case {
        Common::vector<std::string> words;
        std::string offending;
    };
    const Case cases[] = {
        {{"help", "show"}, ""},
        {{"show", "help"}, "help"},
        {{"show", "detail", "detail"}, "detail"},
        {{"create", "type=logicaldrive", "modify"}, "modify"},
        {{"show", "status", "status", "detail", "detail"}, "detail"},
        {{"create", "raid=5", "raid=6"}, "raid"},
    };
    for (const Case& c : cases) EXPECT_EQ(KVTSCL_PRIVATE::CheckCommandWords(c.words), c.offending);
}

TEST(Parameters, TakeRemovesWhatItFinds) {
    KVTSCL_PRIVATE::ParameterList parameters;
    for (const auto& [name, value] : {std::pair<const char*, const char*>{"raid", "5"},
                                      {"raid", "6"},
                                      {"forced", "yes"},
                                      {"forced", ""},
                                      {"size", "?"}})
        parameters.PushBack(KVTSCL_PRIVATE::ParameterEntry(name, value));
    EXPECT_EQ(KVTSCL_PRIVATE::TakeParameter(parameters, "raid", "x"), "5");
    EXPECT_EQ(KVTSCL_PRIVATE::TakeParameter(parameters, "raid", "x"), "6");
    EXPECT_EQ(KVTSCL_PRIVATE::TakeParameter(parameters, "raid", "x"), "x");
    EXPECT_EQ(KVTSCL_PRIVATE::TakeParameter(parameters, "RAID", "x"), "x");
    // The flag is the entry without a value; forced=yes stays for the leftover check.
    EXPECT_TRUE(KVTSCL_PRIVATE::TakeFlag(parameters, "forced"));
    EXPECT_FALSE(KVTSCL_PRIVATE::TakeFlag(parameters, "forced"));
    EXPECT_EQ(KVTSCL_PRIVATE::TakeParameter(parameters, "size", ""), "?");
    ASSERT_EQ(parameters.Size(), 1u);
    EXPECT_EQ(parameters.Front().first, "forced");
    EXPECT_EQ(parameters.Front().second, "yes");
}

TEST(Prompts, OnlyYOrYesIsYes) {
    for (const char* yes : {"y", "Y", "yes", " YES "})
        EXPECT_TRUE(KVTSCL_PRIVATE::IsYesAnswer(yes));
    for (const char* no : {"", "n", "no", "yep", "sure", "y y"})
        EXPECT_FALSE(KVTSCL_PRIVATE::IsYesAnswer(no));
}

TEST(DriveIds, PartsJoinedWithoutTrailingStars) {
    struct Case {
        Common::vector<std::string> parts;
        std::string joined;
    };
    const Case cases[] = {
        {{"*"}, "*"},
        {{"", "1", "2"}, "1:2"},
        {{"1I", "1", "*"}, "1I:1:"},
        {{"2E", "1", "5"}, "2E:1:5"},
        {{"**"}, ""},
        {{}, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(KVTSCL_PRIVATE::JoinIdParts(c.parts), c.joined);
}

}  // namespace
