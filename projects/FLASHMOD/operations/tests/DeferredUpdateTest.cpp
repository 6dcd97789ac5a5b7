// The deferred drive update against the simulator: the program the controller receives, its
// segments and queueing, the reboot that runs it and the status read back; the transfer's failure;
// the refused arguments; the filters of the update and the status read.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "COMMON/src/ByteOrder.h"
#include "COMMON/src/DebugLog.h"
#include "COMMON/src/Streams.h"
#include "COMMON/src/TextHelpers.h"
#include "FLASHMOD/operations/src/controller/FirmwareImageRegistry.h"
#include "FLASHMOD/operations/src/drive/DeferredDriveUpdate.h"
#include "FLASHMOD/operations/tests/FlashTestSupport.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Filter.h"
#include "sim/src/Faults.h"
#include "sim/src/controller/DeferredUpdate.h"

namespace {

using flashtest::Arguments;
using flashtest::FlashOnMachine;
using Operations::FirmwareImageRegistry;
using Operations::PhysicalDriveWriteDeferredUpdate;
using Operations::SenseDeferredUpdate;

// The flash machine with an engine for SAS drives and a first drive that activates new code after
// a hard reset (and whatever the test changes on top).
std::string DeferredConfig(const std::map<std::string, nlohmann::json>& driveFields = {}) {
    return flashtest::EditedFlashConfig([&](nlohmann::json& controller) {
        controller["overrides"]["fields"] = nlohmann::json::array(
            {{{"structure", "IDENTIFY_CONTROLLER"}, {"field", "sDDFFVersion"}, {"text", "0101"}}});
        controller["drives"][0]["activateMicrocode"] = 2;
        for (const auto& [name, value] : driveFields) controller["drives"][0][name] = value;
    });
}

class DeferredUpdate : public FlashOnMachine {
protected:
    void SetUp() override { Start(DeferredConfig()); }

    Core::DevicePtr FirstDrive() {
        const auto drives = Schema::FindDescendants(
            controller_,
            Core::Attribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_PHYSICAL_DRIVE)));
        EXPECT_FALSE(drives.Empty());
        return drives.Empty() ? Core::DevicePtr() : *drives.begin();
    }
    std::vector<std::uint8_t> DriveImage(std::size_t bytes, const std::string& version) {
        sim::FirmwareImage image;
        image.kind = 'D';
        machine_->Inspect(
            [&](const sim::Hardware& hw) { image.model = hw.controllers[0]->drives[0]->model; });
        image.version = version;
        return sim::BuildFirmwareImage(image, bytes - sim::kFirmwareImageHeader - 4);
    }
    Core::OperationReturn Run(Common::shared_ptr<Core::DeviceOperation> operation,
                              const Arguments& arguments) {
        for (const auto& [name, value] : arguments)
            operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, name,
                                    Core::AttributeValue(value));
        mark_ = machine_->Log().Mark();
        return FirstDrive()->PerformOperation(operation);
    }
    Core::OperationReturn Update(Arguments arguments, const std::vector<std::uint8_t>* image) {
        FirmwareImageRegistry::Lease lease;
        if (image) {
            lease = FirmwareImageRegistry::Lend(*image);
            arguments.emplace(ATTR_NAME_BUFFER_ADDRESS, lease.Handle());
            arguments.emplace(ATTR_NAME_BUFFER_SIZE, std::to_string(image->size()));
        }
        return Run(
            Common::shared_ptr<Core::DeviceOperation>(new PhysicalDriveWriteDeferredUpdate()),
            arguments);
    }
    // The 27h record read into a lent buffer (left as given when the read fails).
    Core::OperationReturn Status(std::vector<std::uint8_t>& record,
                                 const std::string& size = "156") {
        FirmwareImageRegistry::Lease lease = FirmwareImageRegistry::LendWritable(record);
        return Run(Common::shared_ptr<Core::DeviceOperation>(new SenseDeferredUpdate()),
                   {{ATTR_NAME_BUFFER_ADDRESS, lease.Handle()}, {ATTR_NAME_BUFFER_SIZE, size}});
    }
    // What the controller holds for the first drive.
    sim::DeferredUpdate Held() {
        sim::DeferredUpdate held;
        machine_->Inspect(
            [&](const sim::Hardware& hw) { held = hw.controllers[0]->drives[0]->deferred; });
        return held;
    }
    std::string Revision() {
        return Common::Trim(FirstDrive()->GetAttributeString(ATTR_NAME_FIRMWARE_REVISION));
    }
    // A deferred-update command for the first drive as Sent() shows it.
    std::string Addressed(const char* opcode, std::uint32_t low) {
        const std::uint32_t parameter =
            (std::uint32_t{FirstDrive()->GetAttributeAsUInt16(ATTR_NAME_DEVICE_NUMBER)} << 24) |
            low;
        char text[16];
        std::snprintf(text, sizeof text, ":%08X", parameter);
        return opcode + (parameter != 0 ? std::string(text) : std::string());
    }
};

TEST_F(DeferredUpdate, TheProgramIsQueuedAndTheRebootRunsIt) {
    const std::string before = Revision();
    ASSERT_NE("D7A1", before);
    const std::vector<std::uint8_t> image = DriveImage(70000, "D7A1");
    const Core::OperationReturn result = Update(
        {{ATTR_NAME_SCSI_WRITE_BUFFER_MODE, "7"}, {ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE, "32768"}},
        &image);
    ASSERT_EQ(ATTR_VALUE_STATUS_SUCCESS, result.GetStatus());
    EXPECT_EQ(Addressed("36", 0x030100) + " " + Addressed("36", 0x030200) + " " +
                  Addressed("36", 0x030300) + " " + Addressed("37", 0),
              Sent());

    // Request sense, three pieces, the reset the drive asks for, pause, start, test unit ready.
    const sim::DeferredUpdate held = Held();
    ASSERT_TRUE(held.queued);
    ASSERT_EQ(3u * 32768u, held.program.size());
    EXPECT_EQ(8u, Common::GetLe32(held.program, 92 + 104));
    EXPECT_EQ(432u, Common::GetLe32(held.program, 28));
    EXPECT_EQ(524u, Common::GetLe32(held.program, 36));
    EXPECT_EQ(70000u, Common::GetLe32(held.program, 40));
    EXPECT_EQ(0x43, held.program[204 + 4 * 40]);  // the bus device reset after the pieces
    EXPECT_EQ(2, held.program[204 + 4 * 40 + 24]);

    // Queued: the record is the program's, still pending, naming the old revision.
    std::vector<std::uint8_t> record(156, 0xEE);
    ASSERT_TRUE(Status(record).IsSuccess());
    EXPECT_EQ(sim::kDeferredPending, Common::GetLe32(record, 8));
    EXPECT_EQ(before.substr(0, 4), std::string(record.begin() + 28, record.begin() + 32));
    EXPECT_EQ("VELDAPI ", std::string(record.begin() + 52, record.begin() + 60));
    Reenumerate();
    EXPECT_EQ(before, Revision()) << "nothing runs before the reboot";

    machine_->Reboot();
    Reenumerate();
    EXPECT_EQ("D7A1", Revision());
    ASSERT_TRUE(Status(record).IsSuccess());
    EXPECT_EQ(sim::kDeferredDone, Common::GetLe32(record, 8));
    EXPECT_EQ(0u, Common::GetLe32(record, 4));
    EXPECT_NE(0u, Common::GetLe32(record, 20)) << "the update date";
}

TEST_F(DeferredUpdate, AFailedSegmentEndsTheTransferAndLogsTheProgram) {
    Common::shared_ptr<Common::OutputStreamToBuffer> log(new Common::OutputStreamToBuffer());
    Common::DebugLog::AddSink(Common::DebugLog::MaskAllButPacketDumps, log);
    // 990000 bytes in 31 pieces make a program of 31 segments.
    const std::vector<std::uint8_t> image = DriveImage(990000, "D7B2");
    machine_->Inject(sim::Fault::CheckCondition(0x05, 0x24, 0x00).OnBmic(0x36).After(2).Times(1));
    const Core::OperationReturn result = Update({}, &image);
    const std::string text = log->GetString();
    Common::DebugLog::ClearSinks();
    EXPECT_FALSE(result.IsSuccess());
    EXPECT_EQ(Addressed("36", 0x1F0100) + " " + Addressed("36", 0x1F0200) + " " +
                  Addressed("36", 0x1F0300) + "!",
              Sent())
        << "no later segment, no queueing";
    EXPECT_FALSE(Held().queued);
    const std::size_t failed = text.find("Pyrox segment 3/31 transfer FAILED");
    const std::size_t dump = text.find("Pyrox Request Instruction Count: 36");
    const std::size_t end = text.find("Flash failed");
    ASSERT_NE(std::string::npos, failed);
    ASSERT_NE(std::string::npos, dump);
    ASSERT_NE(std::string::npos, end);
    EXPECT_LT(failed, dump);
    EXPECT_LT(dump, end);
    EXPECT_NE(std::string::npos, text.find("Pyrox segment 2/31 transferred"));
}

TEST_F(DeferredUpdate, ADamagedProgramIsNotRun) {
    const std::string before = Revision();
    const std::vector<std::uint8_t> image = DriveImage(40000, "D7C3");
    ASSERT_TRUE(Update({}, &image).IsSuccess());
    machine_->Modify(
        [](sim::Hardware& hw) { hw.controllers[0]->drives[0]->deferred.program[600] ^= 1; });
    machine_->Reboot();
    Reenumerate();
    EXPECT_EQ(before, Revision());
    std::vector<std::uint8_t> record(156, 0);
    ASSERT_TRUE(Status(record).IsSuccess());
    EXPECT_EQ(sim::kDeferredFailed, Common::GetLe32(record, 8));
    EXPECT_EQ(sim::kDeferredProgramRejected, Common::GetLe32(record, 4));
}

// What the drive's INQUIRY data say decides the steps after the download.
TEST_F(DeferredUpdate, TheDriveDecidesTheStepsAfterTheDownload) {
    struct Case {
        const char* name;
        std::map<std::string, nlohmann::json> drive;
        const char* mode;
        std::uint32_t records;
    };
    const Case cases[] = {
        {"hard reset", {}, "7", 8},
        {"activates at once", {{"activateMicrocode", 1}}, "7", 7},
        {"says nothing", {{"activateMicrocode", 0}}, "7", 9},
        {"older than SPC-4", {{"inquiryVersion", 5}}, "7", 7},
        {"mode 14: activate, no questions", {}, "14", 8},
        {"mode 5: one piece", {}, "5", 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(DeferredConfig(c.drive));
        const std::vector<std::uint8_t> image = DriveImage(70000, "D7D4");
        ASSERT_TRUE(Update({{ATTR_NAME_SCSI_WRITE_BUFFER_MODE, c.mode}}, &image).IsSuccess());
        EXPECT_EQ(c.records, Common::GetLe32(Held().program, 92 + 104));
    }
}

TEST_F(DeferredUpdate, RefusedArgumentsSendNothing) {
    const std::vector<std::uint8_t> image = DriveImage(70000, "D7E5");
    const std::vector<std::uint8_t> huge(8400000, 0x5A);
    FirmwareImageRegistry::Lease lease = FirmwareImageRegistry::Lend(image);
    FirmwareImageRegistry::Lease hugeLease = FirmwareImageRegistry::Lend(huge);
    const auto lent = [&](Arguments more, const std::string& size = "70000") {
        more.emplace(ATTR_NAME_BUFFER_ADDRESS, lease.Handle());
        more.emplace(ATTR_NAME_BUFFER_SIZE, size);
        return more;
    };
    struct Row {
        const char* name;
        Arguments arguments;
        const char* status;
        const char* argument;
    };
    const Row rows[] = {
        {"no buffer", {}, ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_BUFFER_SIZE},
        {"no size",
         {{ATTR_NAME_BUFFER_ADDRESS, lease.Handle()}},
         ATTR_VALUE_STATUS_ARGUMENT_MISSING,
         ATTR_NAME_BUFFER_SIZE},
        {"mode 239", lent({{ATTR_NAME_SCSI_WRITE_BUFFER_MODE, "239"}}),
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_SCSI_WRITE_BUFFER_MODE},
        {"mode 6", lent({{ATTR_NAME_SCSI_WRITE_BUFFER_MODE, "6"}}),
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_SCSI_WRITE_BUFFER_MODE},
        {"transfer size 0", lent({{ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE, "0"}}),
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE},
        {"transfer size past the maximum", lent({{ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE, "131073"}}),
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE},
        {"unknown handle",
         {{ATTR_NAME_BUFFER_ADDRESS, "140737488355328"}, {ATTR_NAME_BUFFER_SIZE, "70000"}},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID,
         ATTR_NAME_BUFFER_ADDRESS},
        {"size 0", lent({}, "0"), ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_BUFFER_SIZE},
        {"size past the image", lent({}, "70001"), ATTR_VALUE_STATUS_ARGUMENT_INVALID,
         ATTR_NAME_BUFFER_SIZE},
        {"more than 255 segments",
         {{ATTR_NAME_BUFFER_ADDRESS, hugeLease.Handle()}, {ATTR_NAME_BUFFER_SIZE, "8400000"}},
         ATTR_VALUE_STATUS_ARGUMENT_INVALID,
         ATTR_NAME_BUFFER_SIZE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Core::OperationReturn result = Update(row.arguments, nullptr);
        EXPECT_EQ(row.status, result.GetStatus());
        EXPECT_EQ(row.argument, result.GetAttributeString(ATTR_NAME_ARGUMENT_NAME));
        EXPECT_EQ("", Sent());
        EXPECT_TRUE(machine_->Log().StateChangesSince(mark_).empty());
    }
}

TEST_F(DeferredUpdate, TheStatusReadTakesOnlyAWritable156ByteBuffer) {
    std::vector<std::uint8_t> record(160, 0xEE);
    for (const char* size : {"155", "157"}) {
        SCOPED_TRACE(size);
        const Core::OperationReturn result = Status(record, size);
        EXPECT_EQ(ATTR_VALUE_STATUS_ARGUMENT_INVALID, result.GetStatus());
        EXPECT_EQ(ATTR_NAME_BUFFER_SIZE, result.GetAttributeString(ATTR_NAME_ARGUMENT_NAME));
        EXPECT_EQ("", Sent());
    }
    // An image lent for reading is no place to write to.
    FirmwareImageRegistry::Lease readOnly = FirmwareImageRegistry::Lend(record);
    Core::OperationReturn result =
        Run(Common::shared_ptr<Core::DeviceOperation>(new SenseDeferredUpdate()),
            {{ATTR_NAME_BUFFER_ADDRESS, readOnly.Handle()}, {ATTR_NAME_BUFFER_SIZE, "156"}});
    EXPECT_EQ(ATTR_VALUE_STATUS_ARGUMENT_INVALID, result.GetStatus());
    EXPECT_EQ(ATTR_NAME_BUFFER_ADDRESS, result.GetAttributeString(ATTR_NAME_ARGUMENT_NAME));

    // A failed read leaves the buffer as it was.
    machine_->Inject(sim::Fault::CheckCondition(0x05, 0x24, 0x00).OnBmic(0x27).Times(1));
    result = Status(record);
    EXPECT_FALSE(result.IsSuccess());
    EXPECT_EQ(std::vector<std::uint8_t>(160, 0xEE), record);
}

TEST_F(DeferredUpdate, OffersTheThreeModesWithSevenMarked) {
    PhysicalDriveWriteDeferredUpdate operation;
    const Common::shared_ptr<Core::Capability> root = operation.GetCapability(FirstDrive());
    const Common::shared_ptr<Core::Capability> modes =
        root->FindCapability(ATTR_NAME_SCSI_WRITE_BUFFER_MODE);
    ASSERT_TRUE(modes);
    EXPECT_EQ(3u, modes->ChildCount());
    EXPECT_FALSE(root->FindInstance(ATTR_NAME_SCSI_WRITE_BUFFER_MODE, "239"));
    EXPECT_EQ("7", modes->GetDefaultValueText(ATTR_NAME_SCSI_WRITE_BUFFER_MODE));
    const Common::shared_ptr<Core::Capability> seven =
        root->FindInstance(ATTR_NAME_SCSI_WRITE_BUFFER_MODE, "7");
    ASSERT_TRUE(seven);
    const Common::shared_ptr<Core::Capability> transfer =
        seven->FindCapability(ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE);
    ASSERT_TRUE(transfer);
    EXPECT_EQ("131072", transfer->GetAttributeString(ATTR_NAME_MAXIMUM_VALUE));
    EXPECT_EQ("32768", transfer->GetDefaultValueText(ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE));
    EXPECT_FALSE(root->FindInstance(ATTR_NAME_SCSI_WRITE_BUFFER_MODE, "5")
                     ->FindCapability(ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE));
}

std::string DeferredVerdict(const Core::DeviceOperation& operation, const Core::DevicePtr& device) {
    const Core::FilterReturn answer = operation.pFilterImpl()->Apply(device);
    return answer.IsAvailable() ? "available"
                                : answer.GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON);
}

// The update and the status read on hand-built devices: the engine, the controller's state and,
// for the update only, the drive's type, HBA use and revision.
TEST(DeferredUpdateFilters, FollowTheEngineTheControllerAndTheDrive) {
    const Core::DevicePtr root = Schema::ModRoot::Create();
    const Core::DevicePtr controller(new Schema::ArrayController("", 32, 128, "ctl"));
    root->ReceiveDevice(controller);
    const Core::DevicePtr drive(new Schema::PhysicalDrive("", 0, 0, 0));
    controller->ReceiveDevice(drive);
    PhysicalDriveWriteDeferredUpdate update;
    SenseDeferredUpdate status;

    using Pairs = std::map<std::string, std::string>;
    struct Case {
        const char* name;
        Pairs controller;  // after status OK and a SAS-only engine
        Pairs drive;       // after SAS, a data drive and revision "HP01"
        const char* update;
        const char* status;
    };
    const char* kNoEngine = ATTR_VALUE_UNAVAILABLE_REASON_DDFF_VERSION_NOT_AVAILABLE;
    const char* kNotTaken = ATTR_VALUE_UNAVAILABLE_REASON_DRIVE_TYPE_NOT_SUPPORTED_BY_DDFF;
    const Case cases[] = {
        {"a SAS drive", {}, {}, "available", "available"},
        {"no engine", {{ATTR_NAME_DDFF_VERSION, ""}}, {}, kNoEngine, kNoEngine},
        {"SATA on a SAS-only engine",
         {},
         {{ATTR_NAME_PROTOCOL, ATTR_VALUE_PROTOCOL_SATA}},
         kNotTaken,
         kNotTaken},
        {"SATA on a SAS and SATA engine",
         {{ATTR_NAME_DDFF_VERSION, ATTR_VALUE_DDFF_VERSION_SAS_AND_SATA}},
         {{ATTR_NAME_PROTOCOL, ATTR_VALUE_PROTOCOL_SATA}},
         "available",
         "available"},
        {"NVMe on a SAS and SATA engine",
         {{ATTR_NAME_DDFF_VERSION, ATTR_VALUE_DDFF_VERSION_SAS_AND_SATA}},
         {{ATTR_NAME_PROTOCOL, ATTR_VALUE_PROTOCOL_NVME}},
         kNotTaken,
         kNotTaken},
        {"an activation pending",
         {{ATTR_NAME_OFA_STATUS, ATTR_VALUE_OFA_STATUS_INITIATE_PENDING}},
         {},
         ATTR_VALUE_UNAVAILABLE_REASON_OFA_ACTIVE,
         "available"},
        {"controller not OK",
         {{ATTR_NAME_STATUS, "ATTR_VALUE_STATUS_FAILED"}},
         {},
         ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_STATUS_NOT_OK,
         ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_STATUS_NOT_OK},
        {"drive type unknown, long revision",
         {},
         {{ATTR_NAME_DRIVE_TYPE, ""}, {ATTR_NAME_FIRMWARE_REVISION, "HPD01"}},
         ATTR_VALUE_UNAVAILABLE_REASON_DRIVE_TYPE_UNAVAILABLE,
         "available"},
        {"controller in HBA mode",
         {{ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_HBA}},
         {},
         ATTR_VALUE_UNAVAILABLE_REASON_DRIVE_TYPE_HBA,
         "available"},
        {"HBA mode pending and a 5-character revision",
         {{ATTR_NAME_PENDING_CONTROLLER_MODE, ATTR_VALUE_PENDING_CONTROLLER_MODE_HBA}},
         {{ATTR_NAME_FIRMWARE_REVISION, "HPD01"}},
         ATTR_VALUE_UNAVAILABLE_REASON_FW_REVISION_LENGTH_NOT_SUPPORTED_BY_DDFF,
         "available"},
        {"a drive in HBA use",
         {},
         {{ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_HBA_MODE_PENDING}},
         ATTR_VALUE_UNAVAILABLE_REASON_DRIVE_TYPE_HBA,
         "available"},
        {"blanks count in the revision",
         {},
         {{ATTR_NAME_FIRMWARE_REVISION, "HP01 "}},
         ATTR_VALUE_UNAVAILABLE_REASON_FW_REVISION_LENGTH_NOT_SUPPORTED_BY_DDFF,
         "available"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* name :
             {ATTR_NAME_OFA_STATUS, ATTR_NAME_CONTROLLER_MODE, ATTR_NAME_PENDING_CONTROLLER_MODE})
            controller->RemoveAttribute(name);
        controller->SetAttributeFromString(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK);
        controller->SetAttributeFromString(ATTR_NAME_DDFF_VERSION,
                                           ATTR_VALUE_DDFF_VERSION_SAS_ONLY);
        drive->SetAttributeFromString(ATTR_NAME_PROTOCOL, ATTR_VALUE_PROTOCOL_SAS);
        drive->SetAttributeFromString(ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_DATA);
        drive->SetAttributeFromString(ATTR_NAME_FIRMWARE_REVISION, "HP01");
        // An empty text removes the attribute.
        const auto apply = [](const Core::DevicePtr& device, const Pairs& pairs) {
            for (const auto& [name, value] : pairs) {
                if (value.empty())
                    device->RemoveAttribute(name);
                else
                    device->SetAttributeFromString(name, value);
            }
        };
        apply(controller, c.controller);
        apply(drive, c.drive);
        EXPECT_EQ(c.update, DeferredVerdict(update, drive));
        EXPECT_EQ(c.status, DeferredVerdict(status, drive));
    }
    // A drive without a controller has no engine.
    const Core::DevicePtr loose(new Schema::PhysicalDrive("", 0, 0, 0));
    root->ReceiveDevice(loose);
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_DDFF_VERSION_NOT_AVAILABLE,
              DeferredVerdict(update, loose));
    // Performed all the same, neither operation reaches a controller.
    const std::vector<std::uint8_t> image(4096, 0x11);
    std::vector<std::uint8_t> record(156, 0);
    FirmwareImageRegistry::Lease lease = FirmwareImageRegistry::Lend(image);
    FirmwareImageRegistry::Lease recordLease = FirmwareImageRegistry::LendWritable(record);
    update.SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, ATTR_NAME_BUFFER_ADDRESS,
                        Core::AttributeValue(lease.Handle()));
    update.SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, ATTR_NAME_BUFFER_SIZE,
                        Core::AttributeValue("4096"));
    status.SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, ATTR_NAME_BUFFER_ADDRESS,
                        Core::AttributeValue(recordLease.Handle()));
    status.SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, ATTR_NAME_BUFFER_SIZE,
                        Core::AttributeValue("156"));
    auto& looseDrive = static_cast<Schema::PhysicalDrive&>(*loose);
    EXPECT_EQ(ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE, update.visit(looseDrive).GetStatus());
    EXPECT_EQ(ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE, status.visit(looseDrive).GetStatus());
}

}  // namespace
