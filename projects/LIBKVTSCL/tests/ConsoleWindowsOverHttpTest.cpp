// Two browser windows and a script holding only the token, at the console of the default simulated
// machine over HTTP while window A holds the session: the console is A's, a question is answered
// only by A and only with the question's number, and the answer acts on the device the question
// named. The simulator's command log shows that nothing is sent where a request is refused.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "LIBKVTCLIENT/tests/support/PageOverHttp.h"
#include "LIBKVTSCL/src/core/CommandExecutor.h"
#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "LIBKVTSCL/tests/support/MachineReads.h"
#include "sim/src/Machine.h"
#include "tests/support/FreshProcess.h"

namespace {

using Reply = kvt_test::ConsoleOverHttp::Reply;

constexpr char kWindowA[] = "a1b2c3d4e5f60718";
constexpr char kWindowB[] = "0f1e2d3c4b5a6978";
constexpr char kOtherWindow[] = "STR_ERROR_CLI_OTHER_WINDOW";
constexpr char kOtherQuestion[] = "STR_ERROR_CLI_OTHER_QUESTION";
constexpr char kNoQuestion[] = "STR_ERROR_CLI_NO_QUESTION";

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

// The page's road beside the console: an operation page opened on a device and submitted by its
// Execute button with values, as the page sends them.
std::string SubmitPage(kvt_test::ConsoleOverHttp& console, const std::string& operation,
                       const std::string& device,
                       const std::vector<std::pair<std::string, std::string>>& values) {
    const std::string page = console.Request("GetOperationDetails", {operation, device});
    std::smatch match;
    static const std::regex pageId("\"PageId\" : \"([^\"]+)\"");
    if (!std::regex_search(page, match, pageId)) {
        ADD_FAILURE() << "no page for " << operation << ": " << page;
        return std::string();
    }
    std::vector<std::pair<std::string, std::string>> pairs = {{"PageId", match[1].str()},
                                                              {"Button", "Execute"}};
    pairs.insert(pairs.end(), values.begin(), values.end());
    return console.RequestNamed("ExecuteOperation", pairs);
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
        ASSERT_NE(asked.questionId, 0u);

        const std::uint64_t mark = console.Machine().Log().Mark();
        struct Case {
            const char* who;
            const char* window;
            const char* command;
            const char* value;
            std::uint32_t questionId;
            const char* refusal;
        };
        const Case refused[] = {
            {"B types its own delete", kWindowB, "BeginCLICommand", "ctrl slot=4 ld 1 delete", 0,
             kOtherWindow},
            {"B answers A's question", kWindowB, "ContinueCLICommand", "y", asked.questionId,
             kOtherWindow},
            {"B declines A's question", kWindowB, "AbortCLICommand", "ARUserDeclined",
             asked.questionId, kOtherWindow},
            {"the script types a delete", "", "BeginCLICommand", "ctrl slot=4 ld 1 delete", 0,
             kOtherWindow},
            {"the script answers A's question", "", "ContinueCLICommand", "y", asked.questionId,
             kOtherWindow},
            {"A answers without the number", kWindowA, "ContinueCLICommand", "y", 0,
             kOtherQuestion},
            {"A answers another question", kWindowA, "ContinueCLICommand", "y",
             asked.questionId + 1, kOtherQuestion},
            {"A declines another question", kWindowA, "AbortCLICommand", "ARUserDeclined",
             asked.questionId - 1, kOtherQuestion},
        };
        for (const Case& c : refused) {
            SCOPED_TRACE(c.who);
            console.UseWindow(c.window);
            const Reply reply = console.Send(c.command, c.value, c.who, c.questionId);
            EXPECT_EQ(reply.requestError, c.refusal);
            EXPECT_EQ(reply.returnCode, 1);
            EXPECT_EQ(reply.output, "");
            EXPECT_EQ(reply.question, "");
            EXPECT_EQ(reply.questionId, 0u);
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
            SubmitPage(console, "OPERATION_WRITE_DELETE_LOGICAL_DRIVE", drives[1], {});
            ASSERT_EQ(VolumesInSlot(console.Machine(), 3).count(1), 0u);
            if (c.remake) {
                const std::string made =
                    SubmitPage(console, "OPERATION_WRITE_CREATE_LOGICAL_DRIVE", arrays[0],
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
