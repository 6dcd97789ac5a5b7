// The drive firmware flash against the simulator: the WRITE BUFFER and DOWNLOAD MICROCODE
// sequences, the two-step update and its failure, the refused arguments, and the revision the
// drive reports after a requery.

#include "COMMON/src/ByteOrder.h"
#include "COMMON/src/TextHelpers.h"
#include "FLASHMOD/operations/src/controller/FirmwareImageRegistry.h"
#include "FLASHMOD/operations/src/drive/WriteFlashPhysicalDrive.h"
#include "FLASHMOD/operations/tests/FlashTestSupport.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "sim/src/Faults.h"

namespace {

using flashtest::Arguments;
using flashtest::FlashOnMachine;
using flashtest::Ptr;
using Operations::FirmwareImageRegistry;
using Operations::WriteFlashPhysicalDrive;

class DriveFlash : public FlashOnMachine {
protected:
    void SetUp() override { Start(); }

    Ptr FirstDrive() {
        const auto drives = Schema::FindDescendants(
            controller_,
            Core::Attribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_PHYSICAL_DRIVE)));
        EXPECT_FALSE(drives.Empty());
        return drives.Empty() ? Ptr() : *drives.begin();
    }
    // The revision discovery published, without the identify data's padding.
    std::string Revision() { return Common::Trim(FirstDrive()->GetAttributeString(ATTR_NAME_FIRMWARE_REVISION)); }
    std::string SimModel() {
        std::string model;
        machine_->Modify([&](sim::Hardware& hw) { model = hw.controllers[0]->drives[0]->model; });
        return model;
    }
    // An image of exactly `bytes` for the drive's model (or another one).
    std::vector<std::uint8_t> DriveImage(std::size_t bytes, const std::string& version,
                                         const std::string& model = "") {
        sim::FirmwareImage image;
        image.kind = 'D';
        image.model = model.empty() ? SimModel() : model;
        image.version = version;
        return sim::BuildFirmwareImage(image, bytes - sim::kFirmwareImageHeader - 4);
    }
    Core::OperationReturn FlashDrive(const Ptr& drive, Arguments arguments,
                                     const std::vector<std::uint8_t>* image = nullptr) {
        FirmwareImageRegistry::Lease lease;
        if (image) {
            lease = FirmwareImageRegistry::Lend(*image);
            arguments.emplace(ATTR_NAME_BUFFER_ADDRESS, lease.Handle());
            arguments.emplace(ATTR_NAME_BUFFER_SIZE, std::to_string(image->size()));
        }
        Common::shared_ptr<Core::DeviceOperation> operation(new WriteFlashPhysicalDrive());
        for (const auto& [name, value] : arguments)
            operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, name,
                                    Core::AttributeValue(value));
        mark_ = machine_->Log().Mark();
        return drive->PerformOperation(operation);
    }
    // The WRITE BUFFER commands since the last flash: "mode:offset/length", "!" when refused.
    std::string WriteBuffers() const {
        std::string text;
        for (const sim::CommandRecord& r : machine_->Log().Since(mark_)) {
            if (r.cdb.size() < 10 || r.cdb[0] != 0x3B) continue;
            text += (text.empty() ? "" : " ") + std::to_string(r.cdb[1]) + ":" +
                    std::to_string(Common::GetBe24(r.cdb, 3)) + "/" +
                    std::to_string(Common::GetBe24(r.cdb, 6));
            if (r.scsiStatus != 0) text += "!";
        }
        return text;
    }
};

TEST_F(DriveFlash, Mode7SendsSegmentsAndTheDriveRunsTheNewRevision) {
    Ptr drive = FirstDrive();
    ASSERT_TRUE(drive);
    const std::string before = drive->GetAttributeString(ATTR_NAME_FIRMWARE_REVISION);
    ASSERT_NE("N7A1", before);
    const std::vector<std::uint8_t> image = DriveImage(100000, "N7A1");
    const Core::OperationReturn result =
        FlashDrive(drive, {{ATTR_NAME_SCSI_WRITE_BUFFER_MODE, "7"}}, &image);
    EXPECT_EQ(ATTR_VALUE_STATUS_SUCCESS, result.GetStatus());
    EXPECT_EQ(drive->GetAttributeString(ATTR_NAME_UNIQUE_ID),
              result.GetAttributeString(ATTR_NAME_UNIQUE_ID));
    EXPECT_EQ("7:0/32768 7:32768/32768 7:65536/32768 7:98304/1696", WriteBuffers());
    Reenumerate();
    EXPECT_EQ("N7A1", Revision());
}

TEST_F(DriveFlash, TwoStepUpdateActivatesOnlyWhenEverySegmentWentIn) {
    Ptr drive = FirstDrive();
    const std::string before = drive->GetAttributeString(ATTR_NAME_FIRMWARE_REVISION);
    const std::vector<std::uint8_t> image = DriveImage(65536, "N7B2");
    const Arguments twoStep = {{ATTR_NAME_SCSI_WRITE_BUFFER_MODE, "239"}};

    machine_->Inject(sim::Fault::CheckCondition(0x05, 0x2C, 0x00).OnScsi(0x3B).After(1).Times(1));
    Core::OperationReturn result = FlashDrive(drive, twoStep, &image);
    EXPECT_EQ(ATTR_VALUE_STATUS_DEVICE_FLASH_ERROR, result.GetStatus());
    EXPECT_EQ("14:0/32768 14:32768/32768!", WriteBuffers()) << "no activation after a failure";
    Reenumerate();
    drive = FirstDrive();
    EXPECT_EQ(before, drive->GetAttributeString(ATTR_NAME_FIRMWARE_REVISION));

    result = FlashDrive(drive, twoStep, &image);
    EXPECT_EQ(ATTR_VALUE_STATUS_SUCCESS, result.GetStatus());
    EXPECT_EQ("14:0/32768 14:32768/32768 15:0/0", WriteBuffers());
    Reenumerate();
    EXPECT_EQ("N7B2", Revision());
}

TEST_F(DriveFlash, AnImageForAnotherModelIsRefusedByTheDrive) {
    Ptr drive = FirstDrive();
    const std::string before = drive->GetAttributeString(ATTR_NAME_FIRMWARE_REVISION);
    const std::vector<std::uint8_t> image = DriveImage(4096, "X9Z9", "OTHER MODEL");
    const Core::OperationReturn result =
        FlashDrive(drive, {{ATTR_NAME_SCSI_WRITE_BUFFER_MODE, "5"}}, &image);
    EXPECT_FALSE(result.IsSuccess());
    EXPECT_EQ("5:0/4096!", WriteBuffers());
    Reenumerate();
    EXPECT_EQ(before, FirstDrive()->GetAttributeString(ATTR_NAME_FIRMWARE_REVISION));
}

TEST_F(DriveFlash, RefusedArgumentsSendNothing) {
    const Ptr drive = FirstDrive();
    const std::vector<std::uint8_t> image = DriveImage(70000, "N7C3");
    struct Row {
        const char* name;
        Arguments arguments;
        bool lend;
        const char* status;
        const char* argument;
    };
    const Row rows[] = {
        {"mode 15", {{ATTR_NAME_SCSI_WRITE_BUFFER_MODE, "15"}}, false,
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_SCSI_WRITE_BUFFER_MODE},
        {"mode 6", {{ATTR_NAME_SCSI_WRITE_BUFFER_MODE, "6"}}, true,
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_SCSI_WRITE_BUFFER_MODE},
        {"mode 1", {{ATTR_NAME_SCSI_WRITE_BUFFER_MODE, "1"}}, true,
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_SCSI_WRITE_BUFFER_MODE},
        {"no buffer", {}, false, ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_BUFFER_SIZE},
        {"unknown handle",
         {{ATTR_NAME_BUFFER_ADDRESS, "140737488355328"}, {ATTR_NAME_BUFFER_SIZE, "70000"}}, false,
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_BUFFER_ADDRESS},
        {"transfer size 0", {{ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE, "0"}}, true,
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE},
        {"negative transfer size", {{ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE, "-4"}}, true,
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE},
        {"transfer size over the maximum", {{ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE, "16777216"}}, true,
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE},
        {"ATA size not whole blocks",
         {{ATTR_NAME_ATA_PASSTHRU_DOWNLOAD_MICROCODE_SUBCOMMAND, "3"}}, true,
         ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_BUFFER_SIZE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Core::OperationReturn result =
            FlashDrive(drive, row.arguments, row.lend ? &image : nullptr);
        EXPECT_EQ(row.status, result.GetStatus());
        EXPECT_EQ(row.argument, result.GetAttributeString(ATTR_NAME_ARGUMENT_NAME));
        EXPECT_TRUE(machine_->Log().StateChangesSince(mark_).empty());
    }
}

TEST_F(DriveFlash, ASasDriveOffersTheFourModesWithSevenMarked) {
    WriteFlashPhysicalDrive operation;
    const Common::shared_ptr<Core::Capability> root = operation.GetCapability(FirstDrive());
    const Common::shared_ptr<Core::Capability> modes =
        root->FindCapability(ATTR_NAME_SCSI_WRITE_BUFFER_MODE);
    ASSERT_TRUE(modes);
    EXPECT_EQ(4u, modes->ChildCount());
    EXPECT_EQ("7", modes->GetDefaultValueText(ATTR_NAME_SCSI_WRITE_BUFFER_MODE));
    EXPECT_FALSE(root->FindCapability(ATTR_NAME_ATA_PASSTHRU_DOWNLOAD_MICROCODE_SUBCOMMAND));
    const Common::shared_ptr<Core::Capability> seven =
        root->FindInstance(ATTR_NAME_SCSI_WRITE_BUFFER_MODE, "7");
    ASSERT_TRUE(seven);
    const Common::shared_ptr<Core::Capability> transfer =
        seven->FindCapability(ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE);
    ASSERT_TRUE(transfer);
    EXPECT_EQ("16777215", transfer->GetAttributeString(ATTR_NAME_MAXIMUM_VALUE));
    EXPECT_EQ("32768", transfer->GetDefaultValueText(ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE));
}

}  // namespace
