/*
 * Runs one small read command against scripted controller answers and checks when it is sent
 * again, how long it waits and what it reports afterwards. Each test queues answers on sys, which
 * hands them out in order, one per send, and then inspects the requests sys recorded, the pauses
 * the clock recorded and the command's own getters. A send that finds the queue empty gets a good
 * answer, so a test meant to keep failing must queue enough failures.
 */
#include "COMMANDMOD/core/src/bmic/BmicCommand.h"

#include <gtest/gtest.h>

#include "COMMANDMOD/core/src/CommandAttributeKeys.h"
#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/transport/ConcreteTransports.h"
#include "CommandTestSupport.h"
#include "VELDMOD/core/src/AttributeKeys.h"

namespace {

using cmdtest::Answer;
using cmdtest::Bytes;

struct CommandParametersTrait : BmicTrait<0x64, 512> {};

// Counts the hooks around the sends.
class CountingSense : public SenseControllerCommand<CommandParametersTrait> {
public:
    void Prepare(BMICDevice& device) override {
        ++prepared;
        SenseControllerCommand::Prepare(device);
    }
    void Complete() override {
        ++completed;
        SenseControllerCommand::Complete();
    }
    int prepared = 0;
    int completed = 0;
};

class BmicCommandTest : public cmdtest::CommandTest {
protected:
    ConcreteBMICDevice device{cmdtest::Address("ctl"), 32, 128};
};

TEST_F(BmicCommandTest, UnitAttentionsAreRetriedWithPausesAndLogLines) {
    sysmodtest::LogCapture log(Common::DebugLog::CategoryGeneral);
    sys.Push(Answer::Check(6, 0x29), 3);
    sys.Push(Answer::Data({0xAA}));
    CountingSense command;
    EXPECT_TRUE(command.Execute(device));
    EXPECT_EQ(4u, sys.Bmic().size());
    EXPECT_EQ("BMIC COMMAND RETRY\nBMIC COMMAND RETRY\nBMIC COMMAND RETRY\n", log.Text());
    EXPECT_EQ((std::vector<std::uint32_t>{2000, 2000, 2000}), clock.Sleeps());
    // The hooks bracket the whole Execute call and not each send, so four sends still count one of
    // each.
    EXPECT_EQ(1, command.prepared);
    EXPECT_EQ(1, command.completed);
    EXPECT_EQ(0xAA, command.GetBytes()[0]);
}

TEST_F(BmicCommandTest, PersistentUnitAttentionStopsAfterSixtyRetries) {
    // One hundred failures outnumber the 61 sends, so the stop comes from the retry limit and not
    // from a drained queue.
    sys.Push(Answer::Check(6, 0x29), 100);
    CountingSense command;
    EXPECT_FALSE(command.Execute(device));
    // The first send is not a retry: 1 + 60 = 61 sends, with a pause before each of the 60 repeats
    // and none after the last.
    EXPECT_EQ(61u, sys.Bmic().size());
    EXPECT_EQ(60u, clock.Sleeps().size());
    EXPECT_EQ(1, command.prepared);
    EXPECT_EQ(1, command.completed);
    EXPECT_EQ(6, command.SenseKey());
    EXPECT_EQ(0x29, command.AdditionalSenseCode());
}

TEST_F(BmicCommandTest, OnlyTransientCheckConditionsAreRetried) {
    Answer retryableSenseWithoutCheck = Answer::Check(6, 0x29);
    // The sense data would qualify for a retry, but the SCSI status is no longer 2, so the command
    // must give up after one send.
    retryableSenseWithoutCheck.scsiStatus = 0x28;
    struct Row {
        const char* name;
        Answer answer;
        bool retried;
    };
    const Row rows[] = {
        {"unit attention", Answer::Check(6, 0x29), true},
        {"not ready, becoming ready", Answer::Check(2, 0x04), true},
        {"not ready, no medium", Answer::Check(2, 0x3A), false},
        {"illegal request, ASC 4", Answer::Check(5, 0x04), true},
        {"illegal request, invalid field", Answer::Check(5, 0x24), false},
        {"retryable sense without CHECK CONDITION", retryableSenseWithoutCheck, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // A row without a retry leaves its second answer queued, and requests and pauses add up
        // across rows, so all three are emptied first.
        sys.bmic.clear();
        sys.script.clear();
        clock.ClearSleeps();
        sys.Push(row.answer);
        sys.Push(Answer());
        CountingSense command;
        // The queued second answer is good, so a retry ends in success and the retried flag
        // doubles as the expected result.
        EXPECT_EQ(row.retried, command.Execute(device));
        EXPECT_EQ(row.retried ? 2u : 1u, sys.Bmic().size());
        EXPECT_EQ(row.retried ? 1u : 0u, clock.Sleeps().size());
    }
}

TEST_F(BmicCommandTest, RetryCountZeroSendsOnce) {
    sysmodtest::LogCapture log(Common::DebugLog::CategoryGeneral);
    sys.Push(Answer::Check(6, 0x29));
    CountingSense command;
    const std::uint8_t none = 0;
    command.SetRetryCount(none);
    EXPECT_FALSE(command.Execute(device));
    EXPECT_EQ(1u, sys.Bmic().size());
    EXPECT_TRUE(clock.Sleeps().empty());
    EXPECT_EQ("", log.Text());
}

TEST_F(BmicCommandTest, ResultFromTheAnswer) {
    Answer underrun;
    underrun.commandStatus = 2;
    Answer overrun;
    overrun.commandStatus = 3;
    Answer underrunChecked = Answer::Check(3, 0x11);
    underrunChecked.commandStatus = 2;
    Answer undeliveredWithStatus = Answer::Undelivered(170);
    // The command status set here must not surface: for an undelivered request the getters are
    // expected to report 0, not 2.
    undeliveredWithStatus.commandStatus = 2;
    Answer refusedSilently;
    refusedSilently.result = false;

    struct Row {
        const char* name;
        Answer answer;
        bool result;
        bool delivered;
        std::uint16_t commandStatus;
        std::uint8_t scsiStatus;
        const char* text;
    };
    const Row rows[] = {
        {"good", Answer(), true, true, 0, 0, ATTR_VALUE_STATUS_SUCCESS},
        {"underrun", underrun, true, true, 2, 0, ATTR_VALUE_STATUS_SUCCESS},
        {"overrun", overrun, true, true, 3, 0, ATTR_VALUE_STATUS_SUCCESS},
        {"underrun with CHECK CONDITION", underrunChecked, false, true, 2, 2,
         ATTR_VALUE_STATUS_FAILURE},
        {"transport failure", undeliveredWithStatus, false, false, 0, 0,
         ATTR_VALUE_STATUS_COMMUNICATION_ERROR},
        {"send false with zero status", refusedSilently, false, true, 0, 0,
         ATTR_VALUE_STATUS_SUCCESS},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sys.Push(row.answer);
        CountingSense command;
        EXPECT_EQ(row.result, command.Execute(device));
        EXPECT_EQ(row.delivered, command.IsDelivered());
        EXPECT_EQ(row.commandStatus, command.GetCommandStatus());
        EXPECT_EQ(row.scsiStatus, command.GetScsiStatus());
        EXPECT_STREQ(row.text, command.GetStatusText());
        EXPECT_EQ(1, command.completed);
    }
}

TEST_F(BmicCommandTest, TimeoutReachesTheRequestAndSenseBufferEndsWithTheCall) {
    CountingSense command;
    command.SetTimeout(90);
    ASSERT_TRUE(command.Execute(device));
    EXPECT_EQ(90u, sys.Bmic().at(0).timeout);
    EXPECT_EQ(32u, sys.Bmic().at(0).senseLength);
    // The request can still be read after Execute, so its sense pointer must be null again even
    // though 32 bytes were on offer during the send.
    EXPECT_EQ(nullptr, command.GetRequest()->sense);
}

}  // namespace
