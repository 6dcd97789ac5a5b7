#include "COMMANDMOD/core/src/scsi/ScsiCommand.h"

#include <gtest/gtest.h>

#include "COMMANDMOD/core/src/transport/ConcreteTransports.h"
#include "CommandTestSupport.h"
#include "VELDMOD/core/src/AttributeKeys.h"

namespace {

using cmdtest::Answer;
using cmdtest::Bytes;

// INQUIRY of 36 bytes; Send can be told to fail its own check.
class Inquiry : public ScsiCommand {
public:
    bool Send(SCSIDevice& device) override {
        request_.direction = Interface::SysMod::Command::kDirectionIn;
        request_.cdb = cdb_;
        request_.cdbLength = sizeof cdb_;
        request_.buffer = data;
        request_.length = sizeof data;
        return ScsiCommand::Send(device) && !failOwnCheck;
    }
    std::uint8_t data[36] = {};
    bool failOwnCheck = false;

private:
    std::uint8_t cdb_[6] = {0x12, 0, 0, 0, 36, 0};
};

class ScsiCommandTest : public cmdtest::CommandTest {
protected:
    ConcreteSCSIDevice device{cmdtest::Address("ctl")};
};

TEST_F(ScsiCommandTest, ExecuteDecodesTheOutcome) {
    Bytes descriptorSks = {0x72, 0x05, 0x24, 0x01, 0,    0,    0,    8,
                           0x02, 0x06, 0,    0,    0xC0, 0x00, 0x02, 0};
    Bytes descriptorOther = descriptorSks;
    descriptorOther[8] = 0x01;  // first descriptor not sense-key specific
    Answer fixedWithSks = Answer::Check(5, 0x24, 0);
    fixedWithSks.sense[15] = 0xC0;
    fixedWithSks.sense[17] = 0x04;
    Answer descriptor;
    descriptor.scsiStatus = 2;
    descriptor.sense = descriptorSks;
    Answer descriptorNoSks = descriptor;
    descriptorNoSks.sense = descriptorOther;
    Answer shortSense = Answer::Check(5, 0x24);
    shortSense.senseLength = 1;
    Answer underrun;
    underrun.commandStatus = 2;
    Answer underrunChecked = Answer::Check(3, 0x11);
    underrunChecked.commandStatus = 2;
    Answer overrun;
    overrun.commandStatus = 3;
    Answer goodWithSense;
    goodWithSense.sense = Answer::Check(5, 0x24).sense;

    struct Row {
        const char* name;
        Answer answer;
        bool result;
        bool delivered;
        std::uint8_t key, asc, ascq;
        Bytes sks;
    };
    const Row rows[] = {
        {"undelivered", Answer::Undelivered(1117), false, false, 0, 0, 0, {0, 0, 0}},
        {"good ignores sense", goodWithSense, true, true, 0, 0, 0, {0, 0, 0}},
        {"fixed sense", fixedWithSks, false, true, 5, 0x24, 0, {0xC0, 0, 0x04}},
        {"descriptor sense with key-specific bytes",
         descriptor,
         false,
         true,
         5,
         0x24,
         1,
         {0xC0, 0, 0x02}},
        {"descriptor sense without", descriptorNoSks, false, true, 5, 0x24, 1, {0, 0, 0}},
        {"sense length 1 leaves figures 0", shortSense, false, true, 0, 0, 0, {0, 0, 0}},
        {"underrun with GOOD", underrun, true, true, 0, 0, 0, {0, 0, 0}},
        {"overrun with GOOD", overrun, true, true, 0, 0, 0, {0, 0, 0}},
        {"underrun with CHECK CONDITION fails",
         underrunChecked,
         false,
         true,
         3,
         0x11,
         0,
         {0, 0, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sys.Push(row.answer);
        Inquiry inquiry;
        EXPECT_EQ(row.result, inquiry.Execute(device));
        EXPECT_EQ(row.delivered, inquiry.IsDelivered());
        EXPECT_EQ(row.answer.lowLevelStatus, inquiry.GetLowLevelStatus());
        EXPECT_EQ(row.key, inquiry.SenseKey());
        EXPECT_EQ(row.asc, inquiry.AdditionalSenseCode());
        EXPECT_EQ(row.ascq, inquiry.AdditionalSenseCodeQualifier());
        EXPECT_EQ(row.sks, Bytes(inquiry.SenseKeySpecific(), inquiry.SenseKeySpecific() + 3));
    }
    EXPECT_EQ(9u, sys.Scsi().size());
}

TEST_F(ScsiCommandTest, GoodStatusAnswersTheSubclassCheck) {
    Inquiry inquiry;
    inquiry.failOwnCheck = true;
    EXPECT_FALSE(inquiry.Execute(device));
    EXPECT_STREQ(ATTR_VALUE_STATUS_SUCCESS, inquiry.GetStatusText());
}

TEST_F(ScsiCommandTest, ExecuteCarriesTheTimeoutAndASenseBufferForTheCallOnly) {
    Inquiry inquiry;
    inquiry.SetTimeout(45);
    sys.Push(Answer::Data({0x00, 0x00, 0x05}));
    ASSERT_TRUE(inquiry.Execute(device));
    EXPECT_EQ(45u, inquiry.GetRequest()->timeout);
    EXPECT_EQ(nullptr, inquiry.GetRequest()->sense);
    EXPECT_EQ(0x05, inquiry.data[2]);
    EXPECT_EQ((Bytes{0x12, 0, 0, 0, 36, 0}), sys.Scsi().at(0).cdb);
}

TEST(ScsiFormattingTest, HexBytesAndByteSwap) {
    const std::uint8_t bytes[] = {0x01, 0xAB};
    EXPECT_EQ("01 AB", FormatHexBytes(bytes, 2, " "));
    EXPECT_EQ("01AB", FormatHexBytes(bytes, 2, ""));
    EXPECT_EQ("", FormatHexBytes(nullptr, 2, " "));
    EXPECT_EQ("", FormatHexBytes(bytes, 0, " "));
    EXPECT_EQ(0x0807060504030201ull, ByteSwap64(0x0102030405060708ull));
}

}  // namespace
