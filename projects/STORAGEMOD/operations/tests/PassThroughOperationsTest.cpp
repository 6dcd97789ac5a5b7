// The pass-through operations against a simulated controller and its drives: what reaches the
// device, the status and sense published, argument faults that send nothing, and records whose
// lengths name no buffer.

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "COMMANDMOD/core/src/CommandAttributeKeys.h"
#include "COMMANDMOD/core/src/atacmds/ATACommands.h"
#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMANDMOD/core/src/scsi/ScsiCommands.h"
#include "STORAGEMOD/operations/src/maintenance/MaintenanceKeys.h"
#include "STORAGEMOD/operations/src/maintenance/ReadBMICCommand.h"
#include "STORAGEMOD/operations/src/maintenance/ReadSCSICommand.h"
#include "STORAGEMOD/operations/src/maintenance/SendATACommand.h"
#include "STORAGEMOD/operations/src/maintenance/SendSMPCommand.h"
#include "STORAGEMOD/operations/src/maintenance/WriteBMICCommand.h"
#include "STORAGEMOD/operations/src/maintenance/WriteSCSICommand.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

using Interface::SysMod::Command::ATARequest;
using Interface::SysMod::Command::BMICRequest;
using Interface::SysMod::Command::SCSIRequest;

constexpr std::uint16_t kSasHdd = 0;
constexpr std::uint16_t kSataSsd = 3;
constexpr Core::DeviceOperation::EnAction kPassThroughPerform = 8;

class PassThrough : public simtest::SimCommandTest {
protected:
    void SetUp() override {
        // The simulator's own fixture: a controller with SAS, SATA and NVMe drives.
        std::ifstream file(KVT_ROOT_DIR "/sim/tests/configs/status.json");
        std::stringstream text;
        text << file.rdbuf();
        LoadConfig(text.str());
        root_ = Schema::ModRoot::Create();
        controller_ = Common::shared_ptr<Core::Device>(
            new Schema::ArrayController(AdapterAddress("ctl1"), 32, 128, "ctl1"));
        root_->ReceiveDevice(controller_);
    }
    Common::shared_ptr<Core::Device> Drive(std::uint16_t index, const char* protocol) {
        Common::shared_ptr<Core::Device> drive(
            new Schema::PhysicalDrive(PhysicalAddress("ctl1", index), index, 0, 0));
        controller_->ReceiveDevice(drive);
        drive->SetAttributeFromString(ATTR_NAME_PROTOCOL, protocol);
        return drive;
    }
    // Runs operation on device with the arguments given.
    template <class Operation>
    Core::OperationReturn Run(
        Core::Device& device,
        std::initializer_list<std::pair<const char*, Core::AttributeValue>> arguments) {
        mark_ = machine_->Log().Mark();
        Operation operation;
        for (const auto& [name, value] : arguments)
            operation.SetAttribute(kPassThroughPerform, name, value);
        return operation.visit(device);
    }
    // The first CDB bytes of what the last run sent, one entry per command.
    std::vector<std::vector<std::uint8_t>> Sent() const {
        std::vector<std::vector<std::uint8_t>> cdbs;
        for (const sim::CommandRecord& r : machine_->Log().Since(mark_)) cdbs.push_back(r.cdb);
        return cdbs;
    }
    static std::string Attr(const Core::OperationReturn& r, const char* name) {
        return r.GetAttributeString(name);
    }

    Common::shared_ptr<Core::Device> root_;
    Common::shared_ptr<Core::Device> controller_;
    std::uint64_t mark_ = 0;
};

TEST_F(PassThrough, ReadScsiRequestPublishesTheStatusAndAsksForSenseOnlyAfterAFailure) {
    auto drive = Drive(kSasHdd, ATTR_VALUE_PROTOCOL_SAS);
    std::uint8_t data[96] = {};
    std::uint8_t sense[32] = {};

    // A standard INQUIRY: status 0, no REQUEST SENSE.
    const std::uint8_t inquiry[6] = {0x12, 0, 0, 0, 96, 0};
    SCSIRequest good;
    good.cdb = inquiry;
    good.cdbLength = 6;
    good.buffer = data;
    good.length = sizeof data;
    good.sense = sense;
    good.senseLength = sizeof sense;
    Core::OperationReturn r = Run<Operations::ReadSCSICommand>(
        *drive, {{ATTR_NAME_SCSI_REQUEST, Core::AttributeValue(&good)}});
    EXPECT_TRUE(r.IsSuccess());
    EXPECT_EQ("0", Attr(r, ATTR_NAME_SCSI_STATUS));
    ASSERT_EQ(1u, Sent().size());
    EXPECT_EQ(0x12, Sent()[0][0]);
    EXPECT_NE(0, data[8]) << "the vendor identification reached the caller's buffer";
    EXPECT_EQ(0u, good.lowLevelStatus) << "the caller's record keeps its status fields";

    // A VPD page the drive lacks: CHECK CONDITION 5/24/00, then one REQUEST SENSE.
    const std::uint8_t missingPage[6] = {0x12, 0x01, 0x42, 0, 8, 0};
    SCSIRequest bad = good;
    bad.cdb = missingPage;
    r = Run<Operations::ReadSCSICommand>(*drive,
                                         {{ATTR_NAME_SCSI_REQUEST, Core::AttributeValue(&bad)}});
    EXPECT_FALSE(r.IsSuccess());
    EXPECT_EQ("2", Attr(r, ATTR_NAME_SCSI_STATUS));
    EXPECT_EQ("5", Attr(r, ATTR_NAME_SCSI_SENSE_KEY));
    EXPECT_EQ("36", Attr(r, ATTR_NAME_SCSI_ASC));
    EXPECT_EQ("0", Attr(r, ATTR_NAME_SCSI_ASCQ));
    const std::vector<std::uint8_t> requestSense = {0x03, 0, 0, 0, 0x80, 0};
    ASSERT_EQ(2u, Sent().size());
    EXPECT_EQ(requestSense, Sent()[1]);
    EXPECT_EQ(0x05, sense[2] & 0x0F) << "the sense reached the caller's sense buffer";
    EXPECT_EQ(0u, bad.scsiStatus);
}

// The text form: data in comes back as digit pairs, a failure with its sense; data out reaches
// the drive from the digits, the rest of the buffer zero.
TEST_F(PassThrough, ReadScsiTextFormCarriesTheDataBothWays) {
    auto drive = Drive(kSasHdd, ATTR_VALUE_PROTOCOL_SAS);
    const auto run = [&](const char* cdb, const char* direction, const char* length,
                         const char* data) {
        return Run<Operations::ReadSCSICommand>(*drive, {{ATTR_NAME_SCSI_CDB, cdb},
                                                         {ATTR_NAME_SCSI_DATA_DIRECTION, direction},
                                                         {ATTR_NAME_SCSI_TRANSFER_LENGTH, length},
                                                         {ATTR_NAME_SCSI_DATA, data}});
    };
    Core::OperationReturn r = run("120000006000", ATTR_VALUE_SCSI_DATA_DIRECTION_IN, "96", "");
    EXPECT_TRUE(r.IsSuccess());
    EXPECT_EQ("0", Attr(r, ATTR_NAME_SCSI_STATUS));
    EXPECT_EQ(192u, Attr(r, ATTR_NAME_SCSI_DATA).size());
    EXPECT_NE("00", Attr(r, ATTR_NAME_SCSI_DATA).substr(16, 2)) << "the vendor identification";

    r = run("120142000800", ATTR_VALUE_SCSI_DATA_DIRECTION_IN, "8", "");
    EXPECT_FALSE(r.IsSuccess());
    EXPECT_EQ("2", Attr(r, ATTR_NAME_SCSI_STATUS));
    const std::string sense = Attr(r, ATTR_NAME_SCSI_SENSE_DATA);
    ASSERT_EQ(256u, sense.size());
    EXPECT_EQ("05", sense.substr(4, 2)) << "the sense key in byte 2";

    r = run("2A000000000000000100", ATTR_VALUE_SCSI_DATA_DIRECTION_OUT, "512", "CAFE");
    EXPECT_TRUE(r.IsSuccess());
    ASSERT_EQ(1u, Sent().size());
    EXPECT_EQ(0x2A, Sent()[0][0]);
    std::vector<std::uint8_t> block(512, 0xFF);
    machine_->Inspect([&](const sim::Hardware& hw) {
        hw.controllers.at(0)->drives.at(kSasHdd)->media.Read(0, block.size(), block.data());
    });
    EXPECT_EQ(0xCA, block[0]);
    EXPECT_EQ(0xFE, block[1]);
    EXPECT_EQ(0, block[2]);
}

TEST_F(PassThrough, ArgumentFaultsAndUnsendableRecordsSendNothing) {
    auto drive = Drive(kSasHdd, ATTR_VALUE_PROTOCOL_SAS);
    const std::uint8_t inquiry[6] = {0x12, 0, 0, 0, 96, 0};
    SCSIRequest noBuffer;
    noBuffer.cdb = inquiry;
    noBuffer.cdbLength = 6;
    noBuffer.length = 96;  // no buffer holds them
    SCSIRequest longCdb;
    longCdb.cdb = inquiry;
    longCdb.cdbLength = 17;

    struct Case {
        const char* what;
        std::function<Core::OperationReturn()> run;
        const char* status;
        const char* argument;
    };
    // The text form with the direction's suffix.
    const auto RunText = [&](const char* cdb, const std::string& direction, const char* length,
                             const char* data) {
        const std::string way = "ATTR_VALUE_SCSI_DATA_DIRECTION_" + direction;
        return Run<Operations::ReadSCSICommand>(*drive, {{ATTR_NAME_SCSI_CDB, cdb},
                                                         {ATTR_NAME_SCSI_DATA_DIRECTION, way},
                                                         {ATTR_NAME_SCSI_TRANSFER_LENGTH, length},
                                                         {ATTR_NAME_SCSI_DATA, data}});
    };
    const Case cases[] = {
        {"read SCSI, text request",
         [&] {
             return Run<Operations::ReadSCSICommand>(*drive, {{ATTR_NAME_SCSI_REQUEST, "x"}});
         },
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_SCSI_REQUEST},
        {"read SCSI, nothing", [&] { return Run<Operations::ReadSCSICommand>(*drive, {}); },
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_SCSI_COMMAND},
        {"read SCSI, length without buffer",
         [&] {
             return Run<Operations::ReadSCSICommand>(
                 *drive, {{ATTR_NAME_SCSI_REQUEST, Core::AttributeValue(&noBuffer)}});
         },
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_SCSI_REQUEST},
        {"write SCSI, 17-byte CDB",
         [&] {
             return Run<Operations::WriteSCSICommand>(
                 *drive, {{ATTR_NAME_SCSI_REQUEST, Core::AttributeValue(&longCdb)}});
         },
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_SCSI_REQUEST},
        {"write SCSI, nothing", [&] { return Run<Operations::WriteSCSICommand>(*drive, {}); },
         ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_SCSI_COMMAND},
        {"write SCSI, text command",
         [&] {
             return Run<Operations::WriteSCSICommand>(*drive, {{ATTR_NAME_SCSI_COMMAND, "x"}});
         },
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_SCSI_COMMAND},
        {"read SCSI text, CDB of 7 bytes",
         [&] { return RunText("12000000600000", "IN", "96", ""); },
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_SCSI_CDB},
        {"read SCSI text, CDB not hexadecimal",
         [&] { return RunText("1200000060zz", "IN", "96", ""); },
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_SCSI_CDB},
        {"read SCSI text, no direction",
         [&] { return RunText("120000006000", "SIDEWAYS", "96", ""); },
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_SCSI_DATA_DIRECTION},
        {"read SCSI text, length 0", [&] { return RunText("120000006000", "IN", "0", ""); },
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_SCSI_TRANSFER_LENGTH},
        {"read SCSI text, length past 64 KiB",
         [&] { return RunText("120000006000", "IN", "65537", ""); },
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_SCSI_TRANSFER_LENGTH},
        {"read SCSI text, length -1", [&] { return RunText("120000006000", "IN", "-1", ""); },
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_SCSI_TRANSFER_LENGTH},
        {"read SCSI text, data out longer than the length",
         [&] { return RunText("2A000000000000000100", "OUT", "2", "010203"); },
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_SCSI_DATA},
        {"read SCSI text, data out not hexadecimal",
         [&] { return RunText("2A000000000000000100", "OUT", "2", "0x"); },
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_SCSI_DATA},
        {"read BMIC, nothing", [&] { return Run<Operations::ReadBMICCommand>(*controller_, {}); },
         ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_BMIC_COMMAND},
        {"write BMIC, nothing", [&] { return Run<Operations::WriteBMICCommand>(*controller_, {}); },
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_BMIC_COMMAND},
        {"write BMIC, text request",
         [&] {
             return Run<Operations::WriteBMICCommand>(*controller_,
                                                      {{ATTR_NAME_BMIC_REQUEST, "x"}});
         },
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_BMIC_REQUEST},
        {"send ATA, nothing", [&] { return Run<Operations::SendATACommand>(*drive, {}); },
         ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_ATA_COMMAND},
        {"send ATA, text request",
         [&] {
             return Run<Operations::SendATACommand>(*drive, {{ATTR_NAME_ATA_REQUEST, "x"}});
         },
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_ATA_REQUEST},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Core::OperationReturn r = c.run();
        EXPECT_EQ(c.status, r.GetStatus());
        EXPECT_EQ(c.argument, Attr(r, ATTR_NAME_ARGUMENT_NAME));
        EXPECT_TRUE(Sent().empty());
    }

    // A device without the SCSI transport: a failure with its reason, nothing sent.
    Core::OperationReturn r = Run<Operations::ReadSCSICommand>(*root_, {});
    EXPECT_EQ(ATTR_VALUE_STATUS_FAILURE, r.GetStatus());
    EXPECT_EQ(ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_SCSI_DEVICE,
              Attr(r, ATTR_NAME_OPERATION_FAILURE_REASON));
}

TEST_F(PassThrough, WriteBmicSendsTheCommandBeforeTheRequestAndCopiesSenseBounded) {
    SenseControllerCommand<IdentifyControllerTrait> identify;
    BMICRequest unused;
    Core::OperationReturn r = Run<Operations::WriteBMICCommand>(
        *controller_,
        {{ATTR_NAME_BMIC_COMMAND, Core::AttributeValue(static_cast<BmicCommand*>(&identify))},
         {ATTR_NAME_BMIC_REQUEST, Core::AttributeValue(&unused)}});
    EXPECT_TRUE(r.IsSuccess());
    ASSERT_FALSE(Sent().empty());
    for (const auto& record : machine_->Log().Since(mark_))
        EXPECT_EQ(std::optional<std::uint8_t>(0x11), record.bmicOpcode);

    // A bare identify request with a four-byte sense buffer: the reply reaches the caller's
    // buffer and nothing is written past the sense length.
    std::vector<std::uint8_t> reply(512, 0);
    std::uint8_t sense[8] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA};
    BMICRequest request;
    request.direction = Interface::SysMod::Command::kDirectionIn;
    request.opcode = 0x11;
    request.buffer = reply.data();
    request.length = static_cast<std::uint32_t>(reply.size());
    request.sense = sense;
    request.senseLength = 4;
    r = Run<Operations::WriteBMICCommand>(
        *controller_, {{ATTR_NAME_BMIC_REQUEST, Core::AttributeValue(&request)}});
    EXPECT_TRUE(r.IsSuccess());
    EXPECT_NE(reply, std::vector<std::uint8_t>(512, 0));
    EXPECT_EQ(0xAA, sense[4]);
    EXPECT_EQ(0u, request.lowLevelStatus);
}

TEST_F(PassThrough, AtaRequestsReachSataDrivesAndTheFilterRefusesOthers) {
    auto sata = Drive(kSataSsd, ATTR_VALUE_PROTOCOL_SATA);
    auto sas = Drive(kSasHdd, ATTR_VALUE_PROTOCOL_SAS);
    Operations::SendATACommand probe;
    EXPECT_TRUE(probe.pFilterImpl()->Apply(sata).IsAvailable());
    const Core::FilterReturn refused = probe.pFilterImpl()->Apply(sas);
    EXPECT_FALSE(refused.IsAvailable());
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
              refused.GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON));

    std::uint8_t identify[512] = {};
    ATARequest request;
    request.direction = Interface::SysMod::Command::kDirectionIn;
    request.currentTaskFile[Interface::SysMod::Command::kTaskCommand] = 0xEC;
    request.currentTaskFile[Interface::SysMod::Command::kTaskCount] = 1;
    request.buffer = identify;
    request.length = sizeof identify;
    request.timeout = 99;
    const Core::OperationReturn r = Run<Operations::SendATACommand>(
        *sata, {{ATTR_NAME_ATA_REQUEST, Core::AttributeValue(&request)}});
    EXPECT_TRUE(r.IsSuccess());
    const std::string registers = Attr(r, ATTR_NAME_ATA_RESULT_REGISTERS);
    EXPECT_EQ(32u, registers.size()) << registers;
    EXPECT_NE(0, identify[20]) << "the serial number reached the caller's buffer";
    EXPECT_EQ(0u, request.timeout) << "the answer was written back over the caller's record";
    ASSERT_FALSE(Sent().empty());
}

TEST_F(PassThrough, FiltersNameTheMissingTransportAndAFailedDrive) {
    auto drive = Drive(kSasHdd, ATTR_VALUE_PROTOCOL_SAS);
    auto reason = [](const Core::DeviceOperation& op, const Common::shared_ptr<Core::Device>& d) {
        return op.pFilterImpl()->Apply(d).GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON);
    };
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_HAS_FAILED_PHYSICAL_DRIVE,
              reason(Operations::WriteSCSICommand(), drive))
        << "a drive without ATTR_NAME_STATUS counts as not OK";
    EXPECT_EQ("", reason(Operations::ReadSCSICommand(), drive));
    drive->SetAttributeFromString(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK);
    EXPECT_EQ("", reason(Operations::WriteSCSICommand(), drive));
    EXPECT_EQ("", reason(Operations::WriteBMICCommand(), controller_));
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_NOT_A_SCSI_DEVICE,
              reason(Operations::ReadSCSICommand(), root_));
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_NOT_A_BMIC_DEVICE,
              reason(Operations::ReadBMICCommand(), root_));
}

}  // namespace
