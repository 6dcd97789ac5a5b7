// The drive firmware flash against the simulator: the WRITE BUFFER and DOWNLOAD MICROCODE
// sequences, the two-step update and its failure, the refused arguments, the revision the drive
// reports after a requery, and the NVMe download and commit, as admin commands and through the
// operating system's firmware requests.

#include <optional>

#include "COMMANDMOD/core/src/CommandAttributeKeys.h"
#include "COMMON/src/ByteOrder.h"
#include "COMMON/src/TextHelpers.h"
#include "FLASHMOD/operations/src/controller/FirmwareImageRegistry.h"
#include "FLASHMOD/operations/src/drive/WriteFlashPhysicalDrive.h"
#include "FLASHMOD/operations/tests/FlashTestSupport.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverHostBusAdapter.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverNonQuorvexPhysicalDrive.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/HostBusAdapter.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "platform/src/IoControlCodes.h"
#include "platform/src/WinErrors.h"
#include "sim/src/Faults.h"

namespace {

using flashtest::Arguments;
using flashtest::FlashOnMachine;
using Operations::FirmwareImageRegistry;
using Operations::WriteFlashPhysicalDrive;

class DriveFlash : public FlashOnMachine {
protected:
    void SetUp() override { Start(); }

    Core::DevicePtr FirstDrive() {
        const auto drives = Schema::FindDescendants(
            controller_,
            Core::Attribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_PHYSICAL_DRIVE)));
        EXPECT_FALSE(drives.Empty());
        return drives.Empty() ? Core::DevicePtr() : *drives.begin();
    }
    // The revision discovery published, without the identify data's padding.
    std::string Revision() {
        return Common::Trim(FirstDrive()->GetAttributeString(ATTR_NAME_FIRMWARE_REVISION));
    }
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
    Core::OperationReturn FlashDrive(const Core::DevicePtr& drive, Arguments arguments,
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
    Core::DevicePtr drive = FirstDrive();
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
    Core::DevicePtr drive = FirstDrive();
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

TEST_F(DriveFlash, ASataDriveTakesDownloadMicrocodeInBlocks) {
    Start(flashtest::EditedFlashConfig(
        [](nlohmann::json& controller) { controller["drives"][1]["kind"] = "sata-ssd"; }));
    const auto sata = Schema::FindDescendantsMatching(
        controller_,
        Core::Attribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_PHYSICAL_DRIVE)),
        Core::Attribute(ATTR_NAME_PROTOCOL, Core::AttributeValue(ATTR_VALUE_PROTOCOL_SATA)));
    ASSERT_EQ(1u, sata.Size());
    const Core::DevicePtr drive = *sata.begin();
    std::string model;
    machine_->Modify([&](sim::Hardware& hw) { model = hw.controllers[0]->drives[1]->model; });
    const std::vector<std::uint8_t> image = DriveImage(65536, "S9A1", model);
    const Core::OperationReturn result =
        FlashDrive(drive, {{ATTR_NAME_ATA_PASSTHRU_DOWNLOAD_MICROCODE_SUBCOMMAND, "3"}}, &image);
    EXPECT_EQ(ATTR_VALUE_STATUS_SUCCESS, result.GetStatus());
    // Subcommand, block count and block offset of each DOWNLOAD MICROCODE.
    std::string sent;
    for (const sim::CommandRecord& r : machine_->Log().Since(mark_)) {
        if (r.cdb.size() < 16 || r.cdb[0] != 0x85 || r.cdb[14] != 0x92) continue;
        sent += (sent.empty() ? "" : " ") + std::to_string(r.cdb[4]) + ":" +
                std::to_string(r.cdb[6] | (r.cdb[8] << 8)) + "@" +
                std::to_string(r.cdb[10] | (r.cdb[12] << 8));
    }
    EXPECT_EQ("3:64@0 3:64@64", sent);
    Reenumerate();
    std::string revision;
    for (const Core::DevicePtr& d : Schema::FindDescendantsMatching(
             controller_,
             Core::Attribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_PHYSICAL_DRIVE)),
             Core::Attribute(ATTR_NAME_PROTOCOL, Core::AttributeValue(ATTR_VALUE_PROTOCOL_SATA))))
        revision = Common::Trim(d->GetAttributeString(ATTR_NAME_FIRMWARE_REVISION));
    EXPECT_EQ("S9A1", revision);
}

TEST_F(DriveFlash, AnImageForAnotherModelIsRefusedByTheDrive) {
    Core::DevicePtr drive = FirstDrive();
    const std::string before = drive->GetAttributeString(ATTR_NAME_FIRMWARE_REVISION);
    const std::vector<std::uint8_t> image = DriveImage(4096, "X9Z9", "OTHER MODEL");
    const Core::OperationReturn result =
        FlashDrive(drive, {{ATTR_NAME_SCSI_WRITE_BUFFER_MODE, "5"}}, &image);
    EXPECT_FALSE(result.IsSuccess());
    EXPECT_EQ("5:0/4096!", WriteBuffers());
    Reenumerate();
    EXPECT_EQ(before, FirstDrive()->GetAttributeString(ATTR_NAME_FIRMWARE_REVISION));
}

// Images the drive accepts byte for byte yet cannot run: the revision read back after the
// flash is still the old one, so the flash fails and says the firmware was not taken.
TEST_F(DriveFlash, AnImageTheDriveDidNotRunIsAFailure) {
    const std::vector<std::uint8_t> good = DriveImage(65536, "N7C3");
    std::vector<std::uint8_t> wrongMagic = good;
    wrongMagic[0] = 'X';
    const struct {
        const char* name;
        std::vector<std::uint8_t> image;
    } cases[] = {
        {"truncated", std::vector<std::uint8_t>(good.begin(), good.begin() + 32768)},
        {"wrong magic", wrongMagic},
        {"one byte", std::vector<std::uint8_t>(1, 0x53)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start();
        const Core::DevicePtr drive = FirstDrive();
        ASSERT_TRUE(drive);
        const std::string before = Revision();
        const Core::OperationReturn result =
            FlashDrive(drive, {{ATTR_NAME_SCSI_WRITE_BUFFER_MODE, "7"}}, &c.image);
        EXPECT_FALSE(result.IsSuccess());
        EXPECT_EQ("ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_FIRMWARE",
                  result.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON));
        Reenumerate();
        EXPECT_EQ(before, Revision());
    }
}

TEST_F(DriveFlash, RefusedArgumentsSendNothing) {
    const Core::DevicePtr drive = FirstDrive();
    const std::vector<std::uint8_t> image = DriveImage(70000, "N7C3");
    struct Row {
        const char* name;
        Arguments arguments;
        bool lend;
        const char* status;
        const char* argument;
    };
    const Row rows[] = {
        {"mode 15",
         {{ATTR_NAME_SCSI_WRITE_BUFFER_MODE, "15"}},
         false,
         ATTR_VALUE_STATUS_ARGUMENT_INVALID,
         ATTR_NAME_SCSI_WRITE_BUFFER_MODE},
        {"mode 6",
         {{ATTR_NAME_SCSI_WRITE_BUFFER_MODE, "6"}},
         true,
         ATTR_VALUE_STATUS_ARGUMENT_INVALID,
         ATTR_NAME_SCSI_WRITE_BUFFER_MODE},
        {"mode 1",
         {{ATTR_NAME_SCSI_WRITE_BUFFER_MODE, "1"}},
         true,
         ATTR_VALUE_STATUS_ARGUMENT_INVALID,
         ATTR_NAME_SCSI_WRITE_BUFFER_MODE},
        {"no buffer", {}, false, ATTR_VALUE_STATUS_ARGUMENT_MISSING, ATTR_NAME_BUFFER_SIZE},
        {"unknown handle",
         {{ATTR_NAME_BUFFER_ADDRESS, "140737488355328"}, {ATTR_NAME_BUFFER_SIZE, "70000"}},
         false,
         ATTR_VALUE_STATUS_ARGUMENT_INVALID,
         ATTR_NAME_BUFFER_ADDRESS},
        {"transfer size 0",
         {{ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE, "0"}},
         true,
         ATTR_VALUE_STATUS_ARGUMENT_INVALID,
         ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE},
        {"negative transfer size",
         {{ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE, "-4"}},
         true,
         ATTR_VALUE_STATUS_ARGUMENT_INVALID,
         ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE},
        {"transfer size over the maximum",
         {{ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE, "16777216"}},
         true,
         ATTR_VALUE_STATUS_ARGUMENT_INVALID,
         ATTR_NAME_SCSI_WRITE_TRANSFER_SIZE},
        {"ATA size not whole blocks",
         {{ATTR_NAME_ATA_PASSTHRU_DOWNLOAD_MICROCODE_SUBCOMMAND, "3"}},
         true,
         ATTR_VALUE_STATUS_ARGUMENT_INVALID,
         ATTR_NAME_BUFFER_SIZE},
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

namespace {

constexpr char kNvmeMachine[] = R"({"nvme": [{"id": "nv", "slot": 5, "model": "ZK NV-3200",
    "serial": "ZKN1000001", "firmware": "NV01", "gb": 100, "block": 4096,
    "pci": {"vendor": "0xC3C0", "device": "0x2263", "address": "0000:05:00.0"}}]})";

// An NVMe drive reached without an array controller, through its own admin commands.
class NvmeDriveFlash : public simtest::SimCommandTest {
protected:
    void SetUp() override {
        STORAGEMOD::RegisterOperations();
        FLASHMOD::RegisterOperations();
        LoadConfig(kNvmeMachine);
        Discover();
    }
    void Discover() {
        root_ = Schema::ModRoot::Create();
        Operations::DiscoverHostBusAdapter adapters;
        ASSERT_TRUE(adapters.visit(static_cast<Schema::ModRoot&>(*root_)).IsSuccess());
        const auto children = Children(*root_);
        ASSERT_EQ(1u, children.size());
        adapter_ = children[0];
        Operations::DiscoverNonQuorvexPhysicalDrive drives;
        ASSERT_TRUE(drives.visit(static_cast<Schema::HostBusAdapter&>(*adapter_)).IsSuccess());
        const auto found = Children(*adapter_);
        ASSERT_EQ(1u, found.size());
        drive_ = found[0];
    }
    static std::vector<Core::DevicePtr> Children(Core::Device& parent) {
        std::vector<Core::DevicePtr> out;
        for (auto it = parent.ChildrenBegin(); it != parent.ChildrenEnd(); ++it) out.push_back(*it);
        return out;
    }
    std::vector<std::uint8_t> Image(std::size_t bytes, const std::string& version,
                                    const std::string& model = "ZK NV-3200") {
        sim::FirmwareImage image;
        image.kind = 'D';
        image.model = model;
        image.version = version;
        return sim::BuildFirmwareImage(image, bytes - sim::kFirmwareImageHeader - 4);
    }
    Core::OperationReturn Flash(Arguments arguments, const std::vector<std::uint8_t>* image) {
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
        return drive_->PerformOperation(operation);
    }
    // The firmware commands since the last flash: "11:NUMD@OFST", "10:CDW10" in hex.
    std::string Sent() const {
        std::string text;
        for (const sim::CommandRecord& r : machine_->Log().Since(mark_)) {
            if (!r.nvmeOpcode || (*r.nvmeOpcode != 0x10 && *r.nvmeOpcode != 0x11)) continue;
            char item[40];
            const std::uint32_t cdw10 = Common::GetLe32(r.cdb, 40);
            if (*r.nvmeOpcode == 0x11)
                std::snprintf(item, sizeof item, "11:%u@%u", cdw10, Common::GetLe32(r.cdb, 44));
            else
                std::snprintf(item, sizeof item, "10:%02X", cdw10);
            text += (text.empty() ? "" : " ") + std::string(item);
        }
        return text;
    }
    std::string Firmware() {
        std::string version;
        machine_->Modify([&](sim::Hardware& hw) { version = hw.nvme[0]->firmware; });
        return version;
    }

    Core::DevicePtr root_, adapter_, drive_;
    std::uint64_t mark_ = 0;
};

TEST_F(NvmeDriveFlash, DownloadsInPiecesThenCommits) {
    const std::vector<std::uint8_t> image = Image(10000, "NV02");
    Core::OperationReturn result = Flash({}, &image);
    EXPECT_EQ(ATTR_VALUE_STATUS_SUCCESS, result.GetStatus());
    EXPECT_EQ("11:1023@0 11:1023@1024 11:451@2048 10:00", Sent());
    EXPECT_FALSE(result.HasAttribute(ATTR_NAME_NVME_RESET_REQUIRED_TO_ACTIVATE_FW));
    EXPECT_EQ("NV01", Firmware()) << "stored, not activated";

    // The drive chose slot 1 for it; activating that slot at once runs it.
    result = Flash({{ATTR_NAME_NVME_FIRMWARE_COMMIT_ACTION,
                     ATTR_VALUE_NVME_FIRMWARE_COMMIT_ACTION_ACTIVATE_WITHOUT_RESET},
                    {ATTR_NAME_NVME_FIRMWARE_SLOT, "1"}},
                   nullptr);
    EXPECT_EQ(ATTR_VALUE_STATUS_SUCCESS, result.GetStatus());
    EXPECT_EQ("10:19", Sent());
    EXPECT_EQ(ATTR_VALUE_NVME_RESET_REQUIRED_TO_ACTIVATE_FW_NONE,
              result.GetAttributeString(ATTR_NAME_NVME_RESET_REQUIRED_TO_ACTIVATE_FW));
    EXPECT_EQ("NV02", Firmware());

    Flash({{ATTR_NAME_NVME_FIRMWARE_COMMIT_ACTION,
            ATTR_VALUE_NVME_FIRMWARE_COMMIT_ACTION_ACTIVATE_WITHOUT_RESET}},
          nullptr);
    EXPECT_EQ("10:18", Sent()) << "action 3, slot 0";
}

TEST_F(NvmeDriveFlash, ASlotChosenForTheNextResetRunsAfterTheReboot) {
    const std::vector<std::uint8_t> image = Image(10000, "NV05");
    const Core::OperationReturn result =
        Flash({{ATTR_NAME_NVME_FIRMWARE_COMMIT_ACTION,
                ATTR_VALUE_NVME_FIRMWARE_COMMIT_ACTION_REPLACE_ACTIVATE_ON_RESET}},
              &image);
    EXPECT_EQ(ATTR_VALUE_STATUS_SUCCESS, result.GetStatus());
    EXPECT_EQ(ATTR_VALUE_NVME_RESET_REQUIRED_TO_ACTIVATE_FW_RESET,
              result.GetAttributeString(ATTR_NAME_NVME_RESET_REQUIRED_TO_ACTIVATE_FW));
    EXPECT_EQ("NV01", Firmware());
    machine_->Reboot();
    EXPECT_EQ("NV05", Firmware());
}

TEST_F(NvmeDriveFlash, ACommitThatNeedsAResetSaysSo) {
    const std::vector<std::uint8_t> image = Image(10000, "NV02");
    machine_->Inject(sim::Fault::CommandStatus(0x0111).OnScsi(0x10));
    const Core::OperationReturn result = Flash({}, &image);
    EXPECT_EQ(ATTR_VALUE_STATUS_FAILURE, result.GetStatus());
    EXPECT_EQ("273", result.GetAttributeString(ATTR_NAME_NVME_COMMAND_STATUS));
    EXPECT_EQ(ATTR_VALUE_NVME_RESET_REQUIRED_TO_ACTIVATE_FW_RESET,
              result.GetAttributeString(ATTR_NAME_NVME_RESET_REQUIRED_TO_ACTIVATE_FW));
}

TEST_F(NvmeDriveFlash, RefusalsSendNothing) {
    const std::vector<std::uint8_t> image = Image(10002, "NV02");
    struct Row {
        const char* name;
        Arguments arguments;
        const std::vector<std::uint8_t>* image;
        const char* status;
    };
    const Row rows[] = {
        {"size not a multiple of 4", {}, &image, ATTR_VALUE_STATUS_ARGUMENT_INVALID},
        {"no buffer", {}, nullptr, ATTR_VALUE_STATUS_ARGUMENT_MISSING},
        {"operating system action",
         {{ATTR_NAME_NVME_FIRMWARE_COMMIT_ACTION, ATTR_VALUE_NVME_FIRMWARE_COMMIT_ACTION_ACTIVATE}},
         nullptr,
         ATTR_VALUE_STATUS_ARGUMENT_INVALID},
        {"unknown action",
         {{ATTR_NAME_NVME_FIRMWARE_COMMIT_ACTION, "NOW"}},
         nullptr,
         ATTR_VALUE_STATUS_ARGUMENT_INVALID},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(row.status, Flash(row.arguments, row.image).GetStatus());
        EXPECT_EQ("", Sent());
    }
}

TEST_F(NvmeDriveFlash, OffersTheWritableSlotsAndTheAdminActions) {
    drive_->SetAttributeFromString(ATTR_NAME_NVME_FW_SLOT_COUNT, "4");
    drive_->SetAttributeFromString(ATTR_NAME_NVME_FW_SLOT_1_READ_ONLY,
                                   ATTR_VALUE_NVME_FW_SLOT_1_READ_ONLY_TRUE);
    WriteFlashPhysicalDrive operation;
    const Common::shared_ptr<Core::Capability> root = operation.GetCapability(drive_);
    const Common::shared_ptr<Core::Capability> slots =
        root->FindCapability(ATTR_NAME_NVME_FIRMWARE_SLOT);
    ASSERT_TRUE(slots);
    std::string offered;
    for (auto it = slots->ChildrenBegin(); it != slots->ChildrenEnd(); ++it)
        offered +=
            (offered.empty() ? "" : " ") + (*it)->GetAttributeString(ATTR_NAME_NVME_FIRMWARE_SLOT);
    EXPECT_EQ("2 3 4", offered);
    EXPECT_EQ("2", slots->GetDefaultValueText(ATTR_NAME_NVME_FIRMWARE_SLOT));
    const Common::shared_ptr<Core::Capability> actions =
        root->FindCapability(ATTR_NAME_NVME_FIRMWARE_COMMIT_ACTION);
    ASSERT_TRUE(actions);
    EXPECT_EQ(4u, actions->ChildCount());
    EXPECT_EQ(ATTR_VALUE_NVME_FIRMWARE_COMMIT_ACTION_REPLACE_NO_ACTIVATE,
              actions->GetDefaultValueText(ATTR_NAME_NVME_FIRMWARE_COMMIT_ACTION));
}

}  // namespace

namespace {

// The same drive reached through the operating system's firmware requests.
class NvmeSystemFlash : public NvmeDriveFlash {
protected:
    void SetUp() override {
        NvmeDriveFlash::SetUp();
        adapter_->SetAttributeFromString(ATTR_NAME_NVME_DATA_EXTRACTION_METHOD,
                                         ATTR_VALUE_NVME_DATA_EXTRACTION_METHOD_WIND10SDK);
    }
    // The firmware requests since the last flash: "Function:Flags", a download with
    // "@Offset/BufferSize".
    std::string Requests() const {
        std::string sent;
        for (const sim::CommandRecord& r : machine_->Log().Since(mark_)) {
            if (r.controlCode != Platform::MiniportCode::kFirmware) continue;
            std::string item = std::to_string(Common::GetLe32(r.cdb, 8)) + ":" +
                               std::to_string(Common::GetLe32(r.cdb, 12));
            if (Common::GetLe32(r.cdb, 8) == 2)
                item += "@" + std::to_string(Common::GetLe64(r.cdb, 36)) + "/" +
                        std::to_string(Common::GetLe64(r.cdb, 44));
            sent += (sent.empty() ? "" : " ") + item;
        }
        return sent;
    }
    // Clears the drive's activation-without-reset bit (FRMW bit 4).
    void ActivateOnlyAtReset() {
        machine_->Modify([](sim::Hardware& hw) { hw.nvme[0]->firmwareUpdates &= ~0x10; });
    }
    // Status, low-level status, SCSI and NVMe command status, reset attribute ("-" when absent).
    static std::string Outcome(const Core::OperationReturn& r) {
        std::string text = r.GetStatus();
        for (const char* name :
             {ATTR_NAME_LOW_LEVEL_STATUS, ATTR_NAME_SCSI_COMMAND_STATUS,
              ATTR_NAME_NVME_COMMAND_STATUS, ATTR_NAME_NVME_RESET_REQUIRED_TO_ACTIVATE_FW})
            text += " " + (r.HasAttribute(name) ? r.GetAttributeString(name) : std::string("-"));
        return text;
    }
};

TEST_F(NvmeSystemFlash, TheImageTravelsInFlaggedSegments) {
    const struct {
        std::size_t bytes;
        const char* requests;
    } rows[] = {
        {9000, "2:5@0/4096 2:1@4096/4096 2:3@8192/808 3:1"},
        {8192, "2:5@0/4096 2:3@4096/4096 3:1"},
        {4096, "2:3@0/4096 3:1"},  // one segment: last, not first
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.bytes);
        const std::string version = "NV" + std::to_string(row.bytes % 97);
        const std::vector<std::uint8_t> image = Image(row.bytes, version);
        const Core::OperationReturn result = Flash({}, &image);
        EXPECT_EQ(ATTR_VALUE_STATUS_SUCCESS, result.GetStatus());
        EXPECT_EQ(row.requests, Requests());
        EXPECT_EQ(version, Firmware());
    }
}

// What the activate's answer leaves in the result: the status word is 0111h only for "power
// cycle required", 0 for any other refusal and for a device that cannot be opened.
TEST_F(NvmeSystemFlash, TheActivateAnswerDecidesStatusWordAndReset) {
    const std::string reset = ATTR_VALUE_NVME_RESET_REQUIRED_TO_ACTIVATE_FW_RESET;
    const std::string failure = ATTR_VALUE_STATUS_FAILURE;
    const struct {
        const char* name;
        std::optional<sim::FaultRule> fault;
        std::string outcome;
    } rows[] = {
        {"return code 0", std::nullopt, std::string(ATTR_VALUE_STATUS_SUCCESS) + " - - - -"},
        {"return code 20h", sim::Fault::CommandStatus(0x20), failure + " - 273 273 " + reset},
        {"return code 5", sim::Fault::CommandStatus(5), failure + " - 0 0 -"},
        {"no open", sim::Fault::FailOpen(Platform::kErrorAccessDenied), failure + " - 0 0 -"},
    };
    const std::string path = drive_->GetAttributeString(ATTR_NAME_DEVICE_NODE_NAME);
    ASSERT_FALSE(path.empty());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        machine_->ClearFaults();
        if (row.fault) machine_->Inject(sim::FaultRule(*row.fault).OnPath(path));
        const Core::OperationReturn result =
            Flash({{ATTR_NAME_NVME_FIRMWARE_COMMIT_ACTION,
                    ATTR_VALUE_NVME_FIRMWARE_COMMIT_ACTION_ACTIVATE}},
                  nullptr);
        EXPECT_EQ(row.outcome, Outcome(result));
    }
}

// The simulated driver's own answers keep their meaning: a drive that runs new firmware only
// after a reset says so, and a refused image reads as a plain failure.
TEST_F(NvmeSystemFlash, AResetNeededReadsAsSuchAndARefusalAsARefusal) {
    ActivateOnlyAtReset();
    const std::vector<std::uint8_t> image = Image(9000, "NV07");
    Core::OperationReturn result = Flash({}, &image);
    EXPECT_EQ(std::string(ATTR_VALUE_STATUS_FAILURE) + " - 273 273 " +
                  ATTR_VALUE_NVME_RESET_REQUIRED_TO_ACTIVATE_FW_RESET,
              Outcome(result));
    EXPECT_EQ("NV01", Firmware());
    machine_->Reboot();
    EXPECT_EQ("NV07", Firmware());

    const std::vector<std::uint8_t> foreign = Image(9000, "NV08", "ZK NV-9900");
    result = Flash({}, &foreign);
    EXPECT_EQ(std::string(ATTR_VALUE_STATUS_FAILURE) + " - 0 0 -", Outcome(result));
    EXPECT_EQ("NV07", Firmware());
}

}  // namespace
