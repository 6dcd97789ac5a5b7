#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"

#include <gtest/gtest.h>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/transport/BMICForwardDevice.h"
#include "COMMANDMOD/core/src/transport/ConcreteTransports.h"
#include "CommandTestSupport.h"
#include "VELDMOD/core/src/AttributeKeys.h"

namespace {

using cmdtest::Answer;

struct ReportParametersTrait : BmicTrait<0x64, 512> {};

// A device class that carries both transports, as the schema's controller does.
class ReportController : public ConcreteBMICDevice, public ConcreteSCSIDevice {
public:
    explicit ReportController(const std::string& path)
        : ConcreteBMICDevice(path, 32, 128), ConcreteSCSIDevice(path) {}
};

class TestUnitReady : public ScsiCommand {
public:
    bool Send(SCSIDevice& device) override {
        request_.direction = Interface::SysMod::Command::kDirectionNone;
        request_.cdb = cdb_;
        request_.cdbLength = 6;
        return ScsiCommand::Send(device);
    }

private:
    std::uint8_t cdb_[6] = {};
};

// The result's attributes as "name=value" lines, in name order.
std::string Attributes(const Core::OperationReturn& result) {
    std::string text;
    for (auto it = result.AttributesBegin(); it != result.AttributesEnd(); ++it)
        text += it->first + "=" + it->second.ToString() + "\n";
    return text;
}

class ExecuteAndReportTest : public cmdtest::CommandTest {
protected:
    ReportController controller{cmdtest::Address("ctl")};
    Core::OperationReturn result;
};

TEST_F(ExecuteAndReportTest, SuccessLeavesTheResultAlone) {
    SenseControllerCommand<ReportParametersTrait> sense;
    EXPECT_TRUE(ExecuteAndReport(sense, &controller, result));
    TestUnitReady tur;
    EXPECT_TRUE(ExecuteAndReport(tur, &controller, result));
    EXPECT_EQ("ATTR_NAME_STATUS=ATTR_VALUE_STATUS_SUCCESS\n", Attributes(result));
    EXPECT_EQ(1u, sys.Bmic().size());
    EXPECT_EQ(1u, sys.Scsi().size());
}

TEST_F(ExecuteAndReportTest, TransportFailureRecordsTheLowLevelStatus) {
    struct Row {
        const char* name;
        std::uint32_t code;
        std::string expected;
    };
    const Row rows[] = {
        // The pass-through answers ERROR_BUSY only once its busy retries ran out.
        {"busy", 170,
         "ATTR_NAME_DEVICE_STAYED_BUSY=true\nATTR_NAME_LOW_LEVEL_STATUS=170\n"
         "ATTR_NAME_STATUS=ATTR_VALUE_STATUS_COMMUNICATION_ERROR\n"},
        {"another error", 31,
         "ATTR_NAME_LOW_LEVEL_STATUS=31\nATTR_NAME_STATUS=ATTR_VALUE_STATUS_COMMUNICATION_"
         "ERROR\n"},
        {"high bit prints negative", 0x80000001u,
         "ATTR_NAME_LOW_LEVEL_STATUS=-2147483647\nATTR_NAME_STATUS=ATTR_VALUE_STATUS_COMMUNICATION_"
         "ERROR\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Core::OperationReturn r;
        sys.Push(Answer::Undelivered(row.code));
        SenseControllerCommand<ReportParametersTrait> sense;
        EXPECT_FALSE(ExecuteAndReport(sense, static_cast<BMICDevice*>(&controller), r));
        EXPECT_EQ(row.expected, Attributes(r));
    }
}

TEST_F(ExecuteAndReportTest, CheckConditionRecordsTheFiveScsiFigures) {
    Answer refused = Answer::Check(5, 0x24, 0);
    refused.commandStatus = 1;
    sys.Push(refused);
    SenseControllerCommand<ReportParametersTrait> sense;
    EXPECT_FALSE(ExecuteAndReport(sense, &controller, result));
    EXPECT_EQ(
        "ATTR_NAME_SCSI_ASC=36\n"
        "ATTR_NAME_SCSI_ASCQ=0\n"
        "ATTR_NAME_SCSI_COMMAND_STATUS=1\n"
        "ATTR_NAME_SCSI_SENSE_KEY=5\n"
        "ATTR_NAME_SCSI_STATUS=2\n"
        "ATTR_NAME_STATUS=ATTR_VALUE_STATUS_FAILURE\n",
        Attributes(result));

    // The same through a SCSI command.
    Core::OperationReturn scsiResult;
    sys.Push(Answer::Check(2, 0x3A, 1));
    TestUnitReady tur;
    EXPECT_FALSE(ExecuteAndReport(tur, &controller, scsiResult));
    EXPECT_EQ(
        "ATTR_NAME_SCSI_ASC=58\n"
        "ATTR_NAME_SCSI_ASCQ=1\n"
        "ATTR_NAME_SCSI_COMMAND_STATUS=0\n"
        "ATTR_NAME_SCSI_SENSE_KEY=2\n"
        "ATTR_NAME_SCSI_STATUS=2\n"
        "ATTR_NAME_STATUS=ATTR_VALUE_STATUS_FAILURE\n",
        Attributes(scsiResult));
}

TEST_F(ExecuteAndReportTest, ARowMappingToSuccessStillRecordsTheFigures) {
    SCSIStatus::AddStatusMapping(0x0021, 2, 1, 0x17, SCSIStatus::kAnyByte,
                                 ATTR_VALUE_STATUS_SUCCESS);
    Answer recovered = Answer::Check(1, 0x17, 3);
    recovered.commandStatus = 0x21;
    sys.Push(recovered);
    SenseControllerCommand<ReportParametersTrait> sense;
    EXPECT_TRUE(ExecuteAndReport(sense, &controller, result));
    EXPECT_EQ("23", result.GetAttributeString(ATTR_NAME_SCSI_ASC));
    EXPECT_EQ("33", result.GetAttributeString(ATTR_NAME_SCSI_COMMAND_STATUS));
    EXPECT_TRUE(result.IsSuccess());
}

TEST_F(ExecuteAndReportTest, AFailedResultSendsNothingFurther) {
    sys.Push(Answer::Check(5, 0x24));
    SenseControllerCommand<ReportParametersTrait> first;
    SenseControllerCommand<ReportParametersTrait> second(0x55);
    const bool chained = ExecuteAndReport(first, &controller, result) &&
                         ExecuteAndReport(second, &controller, result);
    EXPECT_FALSE(chained);
    const std::string afterFirst = Attributes(result);

    // Called anyway on the failed result: nothing sent, nothing changed, buffer untouched, and
    // the answer is the result's failure, so a caller never reads the unsent reply.
    EXPECT_FALSE(ExecuteAndReport(second, &controller, result));
    EXPECT_EQ(1u, sys.Bmic().size());
    EXPECT_EQ(afterFirst, Attributes(result));
    EXPECT_EQ(0, second.GetBytes()[0]);
}

TEST_F(ExecuteAndReportTest, ANullDeviceSendsNothing) {
    ReportController* none = nullptr;
    SenseControllerCommand<ReportParametersTrait> sense;
    EXPECT_FALSE(ExecuteAndReport(sense, none, result));
    EXPECT_EQ("ATTR_NAME_STATUS=ATTR_VALUE_STATUS_FAILURE\n", Attributes(result));
    EXPECT_TRUE(sys.Bmic().empty());
}

TEST_F(ExecuteAndReportTest, ATransportThatRefusesSilentlyIsAFailure) {
    // A forwarding transport with no controller behind it answers false and fills in nothing.
    class Nowhere : public BMICForwardDevice {};
    Nowhere nowhere;
    SenseControllerCommand<ReportParametersTrait> sense;
    EXPECT_FALSE(ExecuteAndReport(sense, &nowhere, result));
    EXPECT_EQ("ATTR_NAME_STATUS=ATTR_VALUE_STATUS_FAILURE\n", Attributes(result));
    EXPECT_TRUE(sys.Bmic().empty());
}

}  // namespace
