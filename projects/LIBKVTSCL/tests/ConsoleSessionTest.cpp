// The console session as a user types it at the console page, over HTTP to the real server on the
// default simulated machine: the executor, the command run, the parser, the session commands, the
// questions and the help.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>

#include "COMMANDMOD/catalogue/src/StructureCatalogue.h"
#include "LIBKVTSCL/src/base/Printer.h"
#include "LIBKVTSCL/src/core/CommandExecutor.h"
#include "LIBKVTSCL/src/core/ImplicitTarget.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "platform/src/DeviceIo.h"
#include "platform/src/FakeClock.h"
#include "platform/src/Services.h"
#include "sim/src/CommandLog.h"
#include "sim/src/Machine.h"
#include "sim/src/Model.h"
#include "sim/tests/ForwardingDeviceIo.h"
#include "tests/support/FreshProcess.h"

namespace {

using Reply = kvt_test::ConsoleOverHttp::Reply;

// A question of its own (yes, and the controller's drives cache their writes), asked each time.
constexpr char kAsks[] = "ctrl slot=3 modify drivewritecache=enable";

// The state changes the machine saw since mark.
std::size_t WritesSince(kvt_test::ConsoleOverHttp& console, std::uint64_t mark) {
    return console.Machine().Log().StateChangesSince(mark).size();
}

// The default machine's controller in slot 3 with encryption on and a crypto officer's password
// (its salted hash): the log-in asks for a password.
void SlotThreeAsksForAPassword(sim::Hardware& hw) {
    for (const auto& controller : hw.controllers)
        if (controller->slot == 3) {
            controller->encryption.emplace().enabled = true;
            controller->encryption->SetPassword(0, "Offic3r#Pass");
        }
}

// Throws out of the next I/O control once armed, as a failing back end might.
class ThrowingDeviceIo final : public simtest::ForwardingDeviceIo {
public:
    using ForwardingDeviceIo::ForwardingDeviceIo;
    void Arm() { armed_ = true; }
    bool IoControl(Platform::Handle handle, std::uint32_t code, const void* in, std::uint32_t inLen,
                   void* out, std::uint32_t outLen, std::uint32_t& returned,
                   std::uint32_t& error) override {
        if (armed_.exchange(false)) throw std::runtime_error("no device");
        return ForwardingDeviceIo::IoControl(handle, code, in, inLen, out, outLen, returned, error);
    }

private:
    std::atomic<bool> armed_{false};
};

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
        kvt_test::ConsoleOverHttp console;
        // Only "y" or "yes" is yes: the switch is written then, and only then.
        struct Case {
            const char* answer;
            bool writes;
        };
        for (const Case& c :
             {Case{"y", true}, Case{" YES ", true}, Case{"n", false}, Case{"sure", false}}) {
            SCOPED_TRACE(c.answer);
            // The drives' write cache off again each time: a cache already on is not written.
            console.Machine().Modify([](sim::Hardware& hw) {
                const auto at = StructureCatalogue::FieldOffset("CONTROLLER_PARAMETERS",
                                                                "bDriveConfigurationFlags");
                hw.controllers.at(0)->parameters.at(at.value_or(0)) &= 0xFE;
            });
            console.Type("rescan");
            const std::uint64_t mark = console.Machine().Log().Mark();
            console.Answer(c.answer);
            console.Type(kAsks);
            EXPECT_EQ(WritesSince(console, mark) != 0, c.writes);
        }

        // Declined: no, and the reply carries all four members.
        const std::uint64_t mark = console.Machine().Log().Mark();
        const Reply asked = console.Send("BeginCLICommand", kAsks, kAsks);
        EXPECT_EQ(asked.result, KVTSCL_PRIVATE::kQuestionYesNo);
        const Reply declined = console.Send("AbortCLICommand", "ARUserDeclined", "(declined)");
        for (const char* member :
             {"\"ReturnCode\"", "\"Result\"", "\"OutputBuffer\"", "\"ParamOut\""})
            EXPECT_NE(declined.body.find(member), std::string::npos) << member << declined.body;
        EXPECT_EQ(declined.returnCode, 0);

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
        console.Send("BeginCLICommand", kAsks, kAsks);
        const Reply next = console.Send("BeginCLICommand", "show view", "show view");
        EXPECT_EQ(next.output, "\n   view=physical\n\n");
        EXPECT_EQ(WritesSince(console, mark), 0u);
        console.ExpectTranscript("questions");
    });
}

TEST(ConsoleSession, PasswordAnswersAreNowhere) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kvt_test::kDefaultMachine, SlotThreeAsksForAPassword);
        console.Answer("Sw0rdf1sh!");
        console.Type("ctrl slot=3 login user=crypto");
        // Declined: the empty text, never the line or an earlier answer.
        console.Send("BeginCLICommand", "ctrl slot=3 login user=crypto",
                     "ctrl slot=3 login user=crypto");
        console.Send("AbortCLICommand", "ARUserDeclined", "(declined)");
        console.ExpectTranscript("password");
        console.ExpectSecretNowhere("Sw0rdf1sh!");
    });
}

// Shutting down with a question open declines it: the stop wakes the waits and the join returns.
TEST(ConsoleSession, ShutdownDuringAQuestionReturns) {
    kvt::test::InFreshProcess([] {
        {
            kvt_test::ConsoleOverHttp console;
            const Reply asked = console.Send("BeginCLICommand", kAsks, kAsks);
            EXPECT_EQ(asked.result, KVTSCL_PRIVATE::kQuestionYesNo);
            EXPECT_TRUE(KVTSCL_PRIVATE::IsQuestionOpen());
        }
        EXPECT_FALSE(KVTSCL::IsCommandExecutorRunning());
        Common::OutputStreamToBuffer out;
        EXPECT_EQ(KVTSCL::BeginCLICommand("show view", out).returnCode, -1);
    });
}

// A question nobody answers is declined once 15 minutes have passed on the platform clock: nothing
// is written, and the next line runs.
TEST(ConsoleSession, AnUnansweredQuestionIsDeclinedAfterFifteenMinutes) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console;
        const std::uint64_t mark = console.Machine().Log().Mark();
        EXPECT_EQ(console.Send("BeginCLICommand", kAsks, kAsks).result,
                  KVTSCL_PRIVATE::kQuestionYesNo);
        console.Clock().Advance(std::chrono::minutes(14));
        std::this_thread::sleep_for(std::chrono::milliseconds(600));
        EXPECT_TRUE(KVTSCL_PRIVATE::IsQuestionOpen());
        console.Clock().Advance(std::chrono::minutes(1));
        for (int i = 0; i < 100 && KVTSCL_PRIVATE::IsQuestionOpen(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(KVTSCL_PRIVATE::IsQuestionOpen());
        EXPECT_EQ(console.Send("BeginCLICommand", "show view", "show view").output,
                  "\n   view=logical\n\n");
        EXPECT_EQ(WritesSince(console, mark), 0u);
    });
}

// An exception out of a command (here out of the device I/O beneath it) is an error of that
// command, and the console goes on.
TEST(ConsoleSession, AnExceptionEndsTheCommandWithAnError) {
    kvt::test::InFreshProcess([] {
        std::unique_ptr<ThrowingDeviceIo> io;
        kvt_test::ConsoleOverHttp console(kvt_test::kDefaultMachine, nullptr, false,
                                          [&](Platform::ServiceSet& set) {
                                              io = std::make_unique<ThrowingDeviceIo>(set.deviceIo);
                                              set.deviceIo = io.get();
                                          });
        io->Arm();
        const Reply failed = console.Send("BeginCLICommand", "rescan", "rescan");
        EXPECT_EQ(failed.result, KVTSCL_PRIVATE::kStatusError);
        EXPECT_EQ(failed.returnCode, 1);
        EXPECT_EQ(failed.output,
                  "\nError: The command ended unexpectedly and may not be complete.\n\n");
        EXPECT_EQ(console.Send("BeginCLICommand", "show view", "show view").result, 0);
    });
}

// A topic answers the records of its command only (help create: its three forms, in the order
// the create command names them), however many of its words other records hold.
TEST(ConsoleSession, HelpBySyntaxTopicAndKeyword) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console;
        for (const char* line : {"help", "help show", "help modify", "help set", "help set view",
                                 "help xyz", "help xyz abc", "help rescan", "ctrl slot=1 help set",
                                 "help create", "help delete", "help target"})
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
