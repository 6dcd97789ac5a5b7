// Two browser windows and a script holding only the token, at the console of the default simulated
// machine over HTTP while window A holds the session: the console is A's, a question is answered
// only by A and only with the question's number, and the answer acts on the device the question
// named; a question ends with the session of the window that asked it, and its number cannot be
// guessed. The simulator's command log shows that nothing is sent where a request is refused.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "LIBKVTCLIENT/tests/support/PageOverHttp.h"
#include "LIBKVTSCL/src/core/CommandExecutor.h"
#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "LIBKVTSCL/tests/support/MachineReads.h"
#include "LIBKVTSCL/tests/support/PageWrites.h"
#include "platform/src/FakeClock.h"
#include "sim/src/Machine.h"
#include "tests/support/FreshProcess.h"

namespace {

using Reply = kvt_test::ConsoleOverHttp::Reply;

constexpr char kWindowA[] = "a1b2c3d4e5f60718";
constexpr char kWindowB[] = "0f1e2d3c4b5a6978";
constexpr char kOtherWindow[] = "STR_ERROR_CLI_OTHER_WINDOW";
constexpr char kOtherQuestion[] = "STR_ERROR_CLI_OTHER_QUESTION";
constexpr char kNoQuestion[] = "STR_ERROR_CLI_NO_QUESTION";
constexpr char kSessionEnded[] =
    "\nThe question was declined: the window that asked it closed, or another window\n"
    "took the session.\n";

// The logical drives of the simulated controller in slot: number and label.
std::map<std::uint16_t, std::string> VolumesInSlot(sim::Machine& machine, std::uint16_t slot) {
    std::map<std::uint16_t, std::string> volumes;
    machine.Inspect([&](const sim::Hardware& hw) {
        for (const auto& c : hw.controllers)
            if (c->slot == slot)
                for (const auto& [number, ld] : c->logicalDrives) volumes[number] = ld.label;
    });
    return volumes;
}

// A question number that differs from number in its last digit only.
std::string OtherNumber(std::string number) {
    number.back() = number.back() == '0' ? '1' : '0';
    return number;
}

// Window A holds the session and has asked to delete slot 3's logical drive 2. B's lines and
// answers, the token-only script's, and A's own answers without the question's number are all
// refused, send nothing and leave the question open; then A's "y" deletes slot 3's drive 2 and
// nothing else. A question's ReturnCode is its line's (0), not the failed line's before it.
TEST(ConsoleWindows, OnlyTheAskingWindowAnswersItsQuestion) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console;
        ASSERT_TRUE(console.ClaimSession(kWindowA));
        EXPECT_FALSE(console.ClaimSession(kWindowB));
        const auto slot3 = VolumesInSlot(console.Machine(), 3);
        const auto slot4 = VolumesInSlot(console.Machine(), 4);
        console.UseWindow(kWindowA);
        EXPECT_EQ(console.Type("helpme"), 1);
        const Reply asked = console.Send("BeginCLICommand", "ctrl slot=3 ld 2 delete", "A: delete");
        ASSERT_EQ(asked.result, KVTSCL_PRIVATE::kQuestionYesNo);
        EXPECT_EQ(asked.returnCode, 0);
        ASSERT_EQ(asked.questionId.size(), 16u);

        const std::uint64_t mark = console.Machine().Log().Mark();
        struct Case {
            const char* who;
            const char* window;
            const char* command;
            const char* value;
            std::string questionId;
            const char* refusal;
        };
        const Case refused[] = {
            {"B types its own delete", kWindowB, "BeginCLICommand", "ctrl slot=4 ld 1 delete", "",
             kOtherWindow},
            {"B answers A's question", kWindowB, "ContinueCLICommand", "y", asked.questionId,
             kOtherWindow},
            {"B declines A's question", kWindowB, "AbortCLICommand", "ARUserDeclined",
             asked.questionId, kOtherWindow},
            {"the script types a delete", "", "BeginCLICommand", "ctrl slot=4 ld 1 delete", "",
             kOtherWindow},
            {"the script answers A's question", "", "ContinueCLICommand", "y", asked.questionId,
             kOtherWindow},
            {"A answers without the number", kWindowA, "ContinueCLICommand", "y", "",
             kOtherQuestion},
            {"A answers another question", kWindowA, "ContinueCLICommand", "y",
             OtherNumber(asked.questionId), kOtherQuestion},
            {"A declines another question", kWindowA, "AbortCLICommand", "ARUserDeclined", "1",
             kOtherQuestion},
        };
        for (const Case& c : refused) {
            SCOPED_TRACE(c.who);
            console.UseWindow(c.window);
            const Reply reply = console.Send(c.command, c.value, c.who, c.questionId);
            EXPECT_EQ(reply.requestError, c.refusal);
            EXPECT_EQ(reply.returnCode, 1);
            EXPECT_EQ(reply.output, "");
            EXPECT_EQ(reply.question, "");
            EXPECT_EQ(reply.questionId, "");
            EXPECT_TRUE(KVTSCL_PRIVATE::IsQuestionOpen());
        }
        EXPECT_EQ(kvt_test::StateChangesText(console.Machine(), mark), "");

        console.UseWindow(kWindowA);
        const Reply done = console.Send("ContinueCLICommand", "y", "A: y", asked.questionId);
        EXPECT_EQ(done.requestStatus, 0);
        EXPECT_EQ(done.returnCode, 0);
        auto expected = slot3;
        expected.erase(1);
        EXPECT_EQ(VolumesInSlot(console.Machine(), 3), expected);
        EXPECT_EQ(VolumesInSlot(console.Machine(), 4), slot4);
        // The answered question is gone: answering it again is refused.
        EXPECT_EQ(
            console.Send("ContinueCLICommand", "y", "A: y again", asked.questionId).requestError,
            kNoQuestion);
        console.ExpectTranscript("windows");
    });
}

// A line A types while its question is open is no answer: the question is declined first (its
// delete sends nothing), the line runs, and the old question's number answers nothing.
TEST(ConsoleWindows, ANewLineAtAQuestionDeclinesIt) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console;
        ASSERT_TRUE(console.ClaimSession(kWindowA));
        console.UseWindow(kWindowA);
        const auto slot3 = VolumesInSlot(console.Machine(), 3);
        const std::uint64_t mark = console.Machine().Log().Mark();
        const Reply asked = console.Send("BeginCLICommand", "ctrl slot=3 ld 2 delete", "delete");
        ASSERT_EQ(asked.result, KVTSCL_PRIVATE::kQuestionYesNo);
        const Reply next = console.Send("BeginCLICommand", "show view", "show view");
        EXPECT_EQ(next.output, "\n   view=logical\n\n");
        EXPECT_EQ(next.result, 0);
        EXPECT_FALSE(KVTSCL_PRIVATE::IsQuestionOpen());
        EXPECT_EQ(console.Send("ContinueCLICommand", "y", "y", asked.questionId).requestError,
                  kNoQuestion);
        EXPECT_EQ(kvt_test::StateChangesText(console.Machine(), mark), "");
        EXPECT_EQ(VolumesInSlot(console.Machine(), 3), slot3);
    });
}

// While A's delete question is open the page deletes that logical drive (and, in the second case,
// makes a new one on its array, which takes its number): A's "y" is refused with the reason and
// sends nothing; the new drive stays.
TEST(ConsoleWindows, TheAnswerActsOnTheDeviceTheQuestionNamed) {
    struct Case {
        const char* name;
        bool remake;
        const char* golden;
    };
    for (const Case& c : {Case{"deleted", false, "windows-answer-device-deleted"},
                          Case{"number reused", true, "windows-answer-device-replaced"}}) {
        SCOPED_TRACE(c.name);
        kvt::test::InFreshProcess([&c] {
            kvt_test::ConsoleOverHttp console;
            ASSERT_TRUE(console.ClaimSession(kWindowA));
            console.UseWindow(kWindowA);
            const std::vector<std::string> controllers = kvt_test::ReplyDeviceIds(
                console.Request("EnumerateDevices", {"TypeQuorvexController"}));
            ASSERT_FALSE(controllers.empty());
            const std::vector<std::string> drives = kvt_test::ReplyDeviceIds(
                console.Request("EnumerateDevices", {"TypeLogicalDrive", controllers[0]}));
            const std::vector<std::string> arrays = kvt_test::ReplyDeviceIds(
                console.Request("EnumerateDevices", {"TypeLogicalArray", controllers[0]}));
            ASSERT_GE(drives.size(), 2u);
            ASSERT_FALSE(arrays.empty());
            ASSERT_EQ(drives[1], controllers[0] + ",LD:1");

            const Reply asked =
                console.Send("BeginCLICommand", "ctrl slot=3 ld 2 delete", "delete");
            ASSERT_EQ(asked.result, KVTSCL_PRIVATE::kQuestionYesNo);
            kvt_test::SubmitPage(console, "OPERATION_WRITE_DELETE_LOGICAL_DRIVE", drives[1], {});
            ASSERT_EQ(VolumesInSlot(console.Machine(), 3).count(1), 0u);
            if (c.remake) {
                const std::string made =
                    kvt_test::SubmitPage(console, "OPERATION_WRITE_CREATE_LOGICAL_DRIVE", arrays[0],
                                         {{"ATTR_NAME_RAID", "ATTR_VALUE_RAID_5"},
                                          {"ATTR_NAME_VOLUME_SIZE_KB", "1048576"}});
                ASSERT_EQ(VolumesInSlot(console.Machine(), 3).count(1), 1u) << made;
            }
            const auto before = VolumesInSlot(console.Machine(), 3);
            const std::uint64_t mark = console.Machine().Log().Mark();
            const Reply answered = console.Send("ContinueCLICommand", "y", "y", asked.questionId);
            console.ExpectTranscript(c.golden);
            EXPECT_EQ(answered.returnCode, 1);
            EXPECT_EQ(answered.result, KVTSCL_PRIVATE::kStatusError);
            EXPECT_EQ(kvt_test::StateChangesText(console.Machine(), mark), "");
            EXPECT_EQ(VolumesInSlot(console.Machine(), 3), before);
        });
    }
}

}  // namespace

namespace {

// Window A asks to delete slot 3's logical drive 2, then its session ends: its page goes away
// (EndSession, also when B takes the session after it), or it falls silent for 30 s and B takes
// the session. The question is declined at once: its number answers nothing for anyone, nothing
// is sent, the drive stays. When A comes back its transcript says so; B's never shows A's output.
TEST(ConsoleWindows, AQuestionEndsWithItsWindowsSession) {
    struct Case {
        const char* name;
        bool pageGone;  // A's page sends EndSession
        bool silent;    // A says nothing for 30 s
        bool bTakesIt;  // B then claims the session
        const char* answerer;
        const char* refusal;
    };
    const Case cases[] = {
        {"A's page went away, a script answers", true, false, false, "", kNoQuestion},
        {"A's page went away, B took the session", true, false, true, kWindowB, kNoQuestion},
        {"A fell silent, B took the session", false, true, true, kWindowB, kNoQuestion},
        {"A fell silent, B took the session, A answers", false, true, true, kWindowA, kOtherWindow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kvt::test::InFreshProcess([&c] {
            kvt_test::ConsoleOverHttp console;
            ASSERT_TRUE(console.ClaimSession(kWindowA));
            console.UseWindow(kWindowA);
            const auto slot3 = VolumesInSlot(console.Machine(), 3);
            const std::uint64_t mark = console.Machine().Log().Mark();
            const Reply asked =
                console.Send("BeginCLICommand", "ctrl slot=3 ld 2 delete", "A: delete");
            ASSERT_EQ(asked.result, KVTSCL_PRIVATE::kQuestionYesNo);

            if (c.pageGone) console.RequestNamed("EndSession", {{"WN", kWindowA}});
            if (c.silent) console.Clock().Advance(std::chrono::seconds(30));
            if (c.bTakesIt) {
                ASSERT_TRUE(console.ClaimSession(kWindowB));
            }
            EXPECT_FALSE(KVTSCL_PRIVATE::IsQuestionOpen());

            console.UseWindow(c.answerer);
            const Reply late = console.Send("ContinueCLICommand", "y", "late y", asked.questionId);
            EXPECT_EQ(late.requestError, c.refusal);
            EXPECT_EQ(late.output, "");
            EXPECT_EQ(kvt_test::StateChangesText(console.Machine(), mark), "");
            EXPECT_EQ(VolumesInSlot(console.Machine(), 3), slot3);

            if (c.bTakesIt) {
                // B's console starts clean: A's declined command printed nothing for B.
                console.UseWindow(kWindowB);
                EXPECT_EQ(console.Send("BeginCLICommand", "show view", "B: show view").output,
                          "\n   view=logical\n\n");
            } else {
                // A comes back (its page reloaded) and reads what became of its question.
                ASSERT_TRUE(console.ClaimSession(kWindowA));
                console.UseWindow(kWindowA);
                EXPECT_EQ(console.Send("BeginCLICommand", "show view", "A: show view").output,
                          std::string(kSessionEnded) + "\n   view=logical\n\n");
            }
        });
    }
}

// With no window holding the session (a script holding only the token), the script's question is
// answered by its number only, which is 64 random bits: the guesses a stranger can make answer
// nothing, send nothing and leave the question open for its asker.
TEST(ConsoleWindows, AQuestionsNumberCannotBeGuessed) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console;
        const auto slot3 = VolumesInSlot(console.Machine(), 3);
        const Reply asked = console.Send("BeginCLICommand", "ctrl slot=3 ld 2 delete", "delete");
        ASSERT_EQ(asked.result, KVTSCL_PRIVATE::kQuestionYesNo);
        ASSERT_EQ(asked.questionId.size(), 16u);
        EXPECT_EQ(asked.questionId.find_first_not_of("0123456789abcdef"), std::string::npos);
        const std::uint64_t mark = console.Machine().Log().Mark();
        for (const std::string& guess :
             {std::string("1"), std::string("2"), std::string("0"), std::string("0000000000000001"),
              OtherNumber(asked.questionId)}) {
            SCOPED_TRACE(guess);
            const Reply reply = console.Send("ContinueCLICommand", "y", "guess " + guess, guess);
            EXPECT_EQ(reply.requestError, kOtherQuestion);
            EXPECT_TRUE(KVTSCL_PRIVATE::IsQuestionOpen());
        }
        EXPECT_EQ(kvt_test::StateChangesText(console.Machine(), mark), "");
        EXPECT_EQ(VolumesInSlot(console.Machine(), 3), slot3);
        // A second question gets another number.
        const Reply again = console.Send("BeginCLICommand", "ctrl slot=3 ld 2 delete", "again");
        ASSERT_EQ(again.result, KVTSCL_PRIVATE::kQuestionYesNo);
        EXPECT_NE(again.questionId, asked.questionId);
        EXPECT_EQ(console.Send("AbortCLICommand", "ARUserDeclined", "no").requestStatus, 0);
    });
}

// A StartApplication with an empty window number takes no session: requests naming no window
// stay refused once the page's own window claims it, which it can at once.
TEST(ConsoleWindows, AnEmptyWindowNumberTakesNoSession) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console;
        EXPECT_NE(
            console.RequestNamed("StartApplication", {{"WN", ""}}).find("\"ValidSession\" : false"),
            std::string::npos);
        ASSERT_TRUE(console.ClaimSession(kWindowA));
        const std::uint64_t mark = console.Machine().Log().Mark();
        console.UseWindow("");
        EXPECT_EQ(console.Send("BeginCLICommand", "ctrl slot=3 ld 2 delete", "delete").requestError,
                  kOtherWindow);
        EXPECT_EQ(kvt_test::StateChangesText(console.Machine(), mark), "");
    });
}

}  // namespace
