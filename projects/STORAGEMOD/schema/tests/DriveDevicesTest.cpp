// Physical drives behind RAID controllers and non-Quorvex drives: construction, id texts,
// identity and rediscovery, the code-to-text tables, Identify Physical Drive against the simulated
// controllers (drive kinds, 4K blocks, shingled recording, multi-actuator LUNs, failures), and the
// drives' own SCSI, ATA and NVMe transports.

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "COMMANDMOD/core/src/CommandAttributeKeys.h"
#include "COMMANDMOD/core/src/atacmds/ATACommands.h"
#include "COMMANDMOD/core/src/nvme/NVMEIdentify.h"
#include "COMMANDMOD/core/src/scsi/ScsiCommands.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/controller/HostBusAdapter.h"
#include "STORAGEMOD/schema/src/drive/NonQuorvexPhysicalDrive.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "STORAGEMOD/schema/src/enclosure/DriveCage.h"
#include "SchemaTestSupport.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/AttributeSource.h"
#include "VELDMOD/core/src/ModRoot.h"

namespace {

using schematest::Address;
using schematest::TestForwarder;
// Where the identify reply holds a field, from the catalogue.
template <StructureCatalogue::FieldName Name>
const StructureCatalogue::FieldPlace& F() {
    return Schema::Field::PhysicalDriveStatus<Name>();
}

Core::DevicePtr MakeDrive(std::uint32_t number, std::uint32_t type = PhysicalDriveType::Data,
                          std::uint8_t lun = 0, const std::string& address = "addr") {
    return Core::DevicePtr(new Schema::PhysicalDrive(address, number, type, lun));
}

TEST(PhysicalDrive, ConstructorPublishesNumberLunAndTypeText) {
    struct Case {
        std::uint32_t type;
        const char* text;  // null: no ATTR_NAME_DRIVE_TYPE
    };
    const Case cases[] = {
        {PhysicalDriveType::Data, ATTR_VALUE_DRIVE_TYPE_DATA},
        {PhysicalDriveType::Spare, ATTR_VALUE_DRIVE_TYPE_SPARE},
        {PhysicalDriveType::Unassigned, ATTR_VALUE_DRIVE_TYPE_UNASSIGNED},
        {PhysicalDriveType::HbaMode, ATTR_VALUE_DRIVE_TYPE_HBA_MODE},
        {PhysicalDriveType::HbaModePending, ATTR_VALUE_DRIVE_TYPE_HBA_MODE_PENDING},
        {PhysicalDriveType::ArrayData, ATTR_VALUE_DRIVE_TYPE_DATA},
        {PhysicalDriveType::ArraySpare, ATTR_VALUE_DRIVE_TYPE_SPARE},
        {PhysicalDriveType::UnsupportedForRaid, ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_FOR_RAID},
        {8, nullptr},
        {0xFFFFFFFF, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Schema::PhysicalDrive drive("addr", 801, c.type, 1);
        EXPECT_EQ(ATTR_VALUE_TYPE_PHYSICAL_DRIVE, drive.GetAttributeString(ATTR_NAME_TYPE));
        EXPECT_EQ("801", drive.GetAttributeString(ATTR_NAME_DEVICE_NUMBER));
        EXPECT_EQ("1", drive.GetAttributeString(ATTR_NAME_LUN_NUMBER));
        EXPECT_EQ(c.text != nullptr, drive.HasAttribute(ATTR_NAME_DRIVE_TYPE));
        if (c.text) {
            EXPECT_EQ(c.text, drive.GetAttributeString(ATTR_NAME_DRIVE_TYPE));
        }
        EXPECT_EQ(c.type, drive.GetDriveType());
        EXPECT_EQ(801u, drive.GetDriveMapIndex());
        EXPECT_FALSE(drive.GetFlag());
        Schema::PhysicalDrive copy(drive);
        EXPECT_EQ(c.type, copy.GetDriveType());
        EXPECT_EQ("addr", copy.GetAddress());
    }
}

TEST(PhysicalDrive, MultiActuatorNumbers) {
    EXPECT_EQ(800u, MultiActuatorDeviceNumber(3, 0));
    EXPECT_EQ(801u, MultiActuatorDeviceNumber(3, 1));
    EXPECT_EQ(500u, MultiActuatorDeviceNumber(0, 0));
    EXPECT_EQ(3u, MultiActuatorDriveIndex(801));
    EXPECT_EQ(0u, MultiActuatorDriveIndex(599));
    EXPECT_FALSE(IsMultiActuatorDeviceNumber(499));
    EXPECT_TRUE(IsMultiActuatorDeviceNumber(500));
}

TEST(PhysicalDrive, IdTextsTakeTheAdaptersIdAndIdentityTheNumber) {
    Core::DevicePtr root = Schema::ModRoot::Create();
    Core::DevicePtr controller = schematest::MakeController("7");
    root->ReceiveDevice(controller);
    Core::DevicePtr cage(new Schema::DriveCage(1, 0, "1I", PhysicalDriveMap(std::uint16_t{128})));
    Core::DevicePtr enclosure(new TestForwarder("SE"));
    controller->ReceiveDevice(enclosure);
    enclosure->ReceiveDevice(cage);
    Core::DevicePtr hba(new Schema::HostBusAdapter("hba"));
    hba->SetAttribute(ATTR_NAME_WWN_PORT, Core::AttributeValue("W1"));
    root->ReceiveDevice(hba);

    // A discovery that knows the adapter compares a drive's id with HoldsIdText instead of
    // making it again: it answers for the id GetIdText makes there and for no other.
    const auto expectHoldsItsIdAlone = [](Schema::PhysicalDrive& drive, const char* adapter) {
        const std::string id = adapter ? adapter : "";
        const std::string* held = adapter ? &id : nullptr;
        EXPECT_TRUE(drive.HoldsIdText(drive, held))
            << drive.GetAttributeString(ATTR_NAME_UNIQUE_ID);
        // Another adapter, a part of the adapter's id (an empty one where there is none), and
        // none where there is one.
        const std::string other = "AC:8", part = id.substr(0, 3);
        EXPECT_FALSE(drive.HoldsIdText(drive, &other));
        EXPECT_FALSE(drive.HoldsIdText(drive, &part));
        if (adapter) {
            EXPECT_FALSE(drive.HoldsIdText(drive, nullptr));
        }
        // Attributes of another number, or an id with more after it, or none.
        Core::AttributeSource changed = drive;
        changed.SetAttribute(ATTR_NAME_DEVICE_NUMBER, Core::AttributeValue(std::string("50")));
        EXPECT_FALSE(drive.HoldsIdText(changed, held));
        changed = drive;
        changed.SetAttribute(ATTR_NAME_UNIQUE_ID, Core::AttributeValue(drive.GetIdText() + "0"));
        EXPECT_FALSE(drive.HoldsIdText(changed, held));
        changed.RemoveAttribute(ATTR_NAME_UNIQUE_ID);
        EXPECT_FALSE(drive.HoldsIdText(changed, held));
    };
    struct Case {
        const char* name;
        Core::DevicePtr parent, drive;
        std::string id;
        const char* adapter;
    };
    const Case cases[] = {
        {"number 0, LUN 0", controller, MakeDrive(0), "AC:7,PD:0.0", "AC:7"},
        {"multi-actuator LUN 1 of drive 3", controller,
         MakeDrive(MultiActuatorDeviceNumber(3, 1), 7, 1), "AC:7,PD:801.1", "AC:7"},
        {"multi-actuator LUN 12 of drive 3", controller,
         MakeDrive(MultiActuatorDeviceNumber(3, 12), 7, 12), "AC:7,PD:812.12", "AC:7"},
        {"in a cage: the controller's id", cage, MakeDrive(5), "AC:7,PD:5.0", "AC:7"},
        {"below an HBA", hba, MakeDrive(2), "HBA:W1,PD:2.0", "HBA:W1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.parent->ReceiveDevice(c.drive);
        EXPECT_EQ(c.id, c.drive->GetAttributeString(ATTR_NAME_UNIQUE_ID));
        expectHoldsItsIdAlone(static_cast<Schema::PhysicalDrive&>(*c.drive), c.adapter);
    }
    const Core::DevicePtr alone = MakeDrive(5);
    EXPECT_EQ("PD:5.0", alone->GetIdText()) << "no owning adapter: no prefix";
    alone->SetAttribute(ATTR_NAME_UNIQUE_ID, Core::AttributeValue(alone->GetIdText()));
    expectHoldsItsIdAlone(static_cast<Schema::PhysicalDrive&>(*alone), nullptr);

    // Same number: same drive, whatever LUN, address or type; another class never.
    EXPECT_TRUE(MakeDrive(5, 0, 0, "a")->IsSameDevice(*MakeDrive(5, 2, 1, "b")));
    EXPECT_FALSE(MakeDrive(5)->IsSameDevice(*MakeDrive(6)));
    Schema::NonQuorvexPhysicalDrive other("5", "5");
    EXPECT_FALSE(MakeDrive(5)->IsSameDevice(other));
    EXPECT_FALSE(other.IsSameDevice(*MakeDrive(5)));
}

TEST(PhysicalDrive, RediscoveryKeepsOnlyTheNewAttributesAndTakesTheNewType) {
    Core::DevicePtr root = Schema::ModRoot::Create();
    Core::DevicePtr controller = schematest::MakeController("1");
    root->ReceiveDevice(controller);
    Core::DevicePtr drive = MakeDrive(4, PhysicalDriveType::Spare, 0, "old address");
    drive->SetAttribute(ATTR_NAME_PRODUCT_ID, Core::AttributeValue("only the old one has it"));
    controller->ReceiveDevice(drive);
    EXPECT_FALSE(
        controller->ReceiveDevice(MakeDrive(4, PhysicalDriveType::Data, 0, "new address")));
    auto& kept = dynamic_cast<Schema::PhysicalDrive&>(*drive);
    EXPECT_FALSE(kept.HasAttribute(ATTR_NAME_PRODUCT_ID));
    EXPECT_EQ(PhysicalDriveType::Data, kept.GetDriveType());
    EXPECT_EQ(ATTR_VALUE_DRIVE_TYPE_DATA, kept.GetAttributeString(ATTR_NAME_DRIVE_TYPE));
    EXPECT_EQ("old address", kept.GetAddress()) << "the transports stay";
    EXPECT_EQ("AC:1,PD:4.0", kept.GetAttributeString(ATTR_NAME_UNIQUE_ID));
    EXPECT_EQ(1, std::distance(controller->ChildrenBegin(), controller->ChildrenEnd()));
}

// An identify reply with the given fields.
PhysicalDriveIdentify Identify(std::uint8_t type, std::uint32_t rpm = 0, std::uint16_t extra = 0,
                               std::uint8_t flags = 0, std::uint16_t block = 512,
                               std::uint32_t misc = 0) {
    PhysicalDriveIdentify reply;
    auto put = [&reply](const StructureCatalogue::FieldPlace& field, std::uint64_t value) {
        ASSERT_TRUE(Schema::Field::Write(reply.Bytes(), reply.ByteSize(), field, value));
    };
    put(F<"bDeviceType">(), type);
    put(F<"dwRPM">(), rpm);
    put(F<"wExtraDeviceFlags">(), extra);
    put(F<"bDeviceFlags">(), flags);
    put(F<"wLogicalBlockSize">(), block);
    put(F<"dwMiscDriveFlags">(), misc);
    return reply;
}

TEST(PhysicalDrive, InterfaceMediaAndProtocolTexts) {
    struct Case {
        const char* name;
        PhysicalDriveIdentify reply;
        const char* interfaceText;
        const char* media;
        const char* protocol;
    };
    const Case cases[] = {
        {"SAS HDD", Identify(2, 10000), ATTR_VALUE_INTERFACE_SAS, ATTR_VALUE_MEDIA_TYPE_HDD,
         ATTR_VALUE_PROTOCOL_SAS},
        {"SAS SSD 4K", Identify(2, 1, 0, 0, 4096), ATTR_VALUE_INTERFACE_SAS_SSD_4K,
         ATTR_VALUE_MEDIA_TYPE_SSD, ATTR_VALUE_PROTOCOL_SAS},
        {"SATA SSD by flag", Identify(1, 0, 0x20), ATTR_VALUE_INTERFACE_SATA_SSD,
         ATTR_VALUE_MEDIA_TYPE_SSD, ATTR_VALUE_PROTOCOL_SATA},
        {"SATA rotating, no rpm", Identify(1, 0, 0, 1), ATTR_VALUE_INTERFACE_SATA,
         ATTR_VALUE_MEDIA_TYPE_HDD, ATTR_VALUE_PROTOCOL_SATA},
        {"SATA unknown media", Identify(1), ATTR_VALUE_INTERFACE_SATA_UNKNOWN,
         ATTR_VALUE_MEDIA_TYPE_OTHER, ATTR_VALUE_PROTOCOL_SATA},
        {"SAS unknown 4K", Identify(2, 0, 0, 0, 4096), ATTR_VALUE_INTERFACE_SAS_UNKNOWN_4K,
         ATTR_VALUE_MEDIA_TYPE_OTHER, ATTR_VALUE_PROTOCOL_SAS},
        {"NVMe SSD", Identify(9, 1), ATTR_VALUE_INTERFACE_NVME_SSD, ATTR_VALUE_MEDIA_TYPE_SSD,
         ATTR_VALUE_PROTOCOL_NVME},
        {"NVMe unknown", Identify(9), ATTR_VALUE_INTERFACE_NVME_UNKNOWN,
         ATTR_VALUE_MEDIA_TYPE_OTHER, ATTR_VALUE_PROTOCOL_NVME},
        {"NVMe spinning", Identify(9, 7200), ATTR_VALUE_INTERFACE_NVME_HDD,
         ATTR_VALUE_MEDIA_TYPE_HDD, ATTR_VALUE_PROTOCOL_NVME},
        {"SEP keeps its text", Identify(6, 1), ATTR_VALUE_INTERFACE_SEP,
         ATTR_VALUE_MEDIA_TYPE_OTHER, ATTR_VALUE_PROTOCOL_OTHER},
        {"code 0 with 4K blocks", Identify(0, 0, 0, 0, 4096), "ATTR_VALUE_INTERFACE_UNKNOWN_4K",
         ATTR_VALUE_MEDIA_TYPE_OTHER, ATTR_VALUE_PROTOCOL_OTHER},
        {"PHY not connected", Identify(255), ATTR_VALUE_INTERFACE_PHY_NOT_CONNECTED,
         ATTR_VALUE_MEDIA_TYPE_OTHER, ATTR_VALUE_PROTOCOL_OTHER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.interfaceText, DriveInterfaceText(c.reply));
        EXPECT_EQ(c.media, DriveMediaTypeText(c.reply));
        EXPECT_EQ(c.protocol, DriveProtocolText(c.reply));
    }
    const std::pair<std::uint8_t, const char*> codes[] = {
        {1, ATTR_VALUE_INTERFACE_SATA},      {2, ATTR_VALUE_INTERFACE_SAS},
        {3, ATTR_VALUE_INTERFACE_UNKNOWN},   {5, ATTR_VALUE_INTERFACE_EXPANDER},
        {6, ATTR_VALUE_INTERFACE_SEP},       {7, ATTR_VALUE_INTERFACE_CONTROLLER},
        {8, ATTR_VALUE_INTERFACE_SMP},       {9, ATTR_VALUE_INTERFACE_NVME_HDD},
        {254, ATTR_VALUE_INTERFACE_UNKNOWN}, {255, ATTR_VALUE_INTERFACE_PHY_NOT_CONNECTED},
    };
    for (const auto& [code, text] : codes) EXPECT_EQ(text, InterfaceCodeText(code)) << int(code);

    // A reply cut short: a field not wholly inside it reads 0, never half a value.
    PhysicalDriveIdentify cut(std::uint64_t{118});
    std::memset(cut.Bytes(), 0xFF, 118);
    EXPECT_EQ(ATTR_VALUE_INTERFACE_UNKNOWN, DriveInterfaceText(cut));
    EXPECT_EQ(0xFFFFu, IdentifyField<"wLogicalBlockSize">(cut));
    EXPECT_EQ(0u, IdentifyField<"dwRPM">(cut));  // bytes 116 to 119: half inside
    EXPECT_EQ(0u, IdentifyField<"bDeviceType">(cut));
}

TEST(PhysicalDrive, ShingledLinkRateAndFailureTexts) {
    const std::pair<std::uint32_t, const char*> smr[] = {
        {0, ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_NONE},
        {0x800, ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_HA},
        {0x1800, ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_HA},
        {0x1000, ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_HM},
        {0x3000, ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_HM},
        {0x2000, ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_DM},
    };
    for (const auto& [flags, text] : smr)
        EXPECT_EQ(text, DriveSMRSupportText(Identify(2, 0, 0, 0, 512, flags))) << flags;

    struct Rate {
        std::uint8_t code;
        bool pcie;
        const char* name;
    };
    const Rate rates[] = {
        {0, false, "UNKNOWN"},
        {1, false, "PHY_DISABLED"},
        {1, true, "UNKNOWN"},
        {2, false, "NEGOTIATION_FAILED"},
        {3, false, "SATA_SPIN_UP_HOLD"},
        {3, true, "UNKNOWN"},
        {8, false, "1_5_GBPS"},
        {8, true, "PCIE_GEN1"},
        {9, false, "3_0_GBPS"},
        {10, true, "PCIE_GEN3"},
        {11, false, "12_0_GBPS"},
        {12, false, "22_5_GBPS"},
        {12, true, "PCIE_GEN5"},
        {13, false, "UNKNOWN"},
        {255, true, "UNKNOWN"},
    };
    for (const Rate& r : rates) {
        SCOPED_TRACE(std::to_string(r.code) + (r.pcie ? " PCIe" : ""));
        EXPECT_EQ(std::string("ATTR_VALUE_MAXIMUM_LINK_RATE_") + r.name,
                  MaximumLinkRateText(r.code, r.pcie));
        EXPECT_EQ(std::string("ATTR_VALUE_NEGOTIATED_LINK_RATE_") + r.name,
                  NegotiatedLinkRateText(r.code, r.pcie));
        EXPECT_EQ(std::string("ATTR_VALUE_NEGOTIATED_PHYSICAL_LINK_RATE_") + r.name,
                  NegotiatedPhysicalLinkRateText(r.code, r.pcie));
    }

    const std::pair<std::uint8_t, const char*> reasons[] = {
        {0, "NO_FAILURE"},
        {1, "INIT_REPLACEMENT_TOO_SMALL"},
        {43, "WRITE_RETRIES_FAILED"},
        {44, "UNKNOWN"},
        {47, "UNKNOWN"},
        {48, "INVALID_TARGET_TSH"},
        {56, "PHY_RESET_FAILED"},
        {57, "UNKNOWN"},
        {63, "UNKNOWN"},
        {64, "ONLY_ONE_CTLR_CAN_SEE_DRIVE"},
        {66, "UNEXPECTED_REPLACEMENT"},
        {67, "UNKNOWN"},
        {75, "UNKNOWN"},
        {76, "PD_SED_QUAL_FAILED"},
        {77, "PD_SED_CMD_FAILED"},
        {78, "UNKNOWN"},
        {82, "PD_SED_LOCKOUT"},
        {83, "UNKNOWN"},
        {127, "UNKNOWN"},
        {128, "OFFLINE_ERASE"},
        {131, "OFFLINE_ERASE_COMPLETE"},
        {132, "UNKNOWN"},
        {255, "UNKNOWN"},
    };
    for (const auto& [code, name] : reasons)
        EXPECT_EQ(std::string("ATTR_VALUE_LAST_FAILURE_REASON_") + name,
                  DriveLastFailureReasonText(code))
            << int(code);
}

TEST(NonQuorvexPhysicalDrive, IdTextDependsOnTheNormalisedPathsOnly) {
    // CRC-32 of "A" and "B", each as 28 fields joined by CR LF, in a 1024-byte zero buffer.
    EXPECT_EQ("NONQVPD:2964073007", Schema::NonQuorvexPhysicalDrive::IdTextOf("A", "B"));
    const std::string full = Address("SIM\\hba1", "CSMI:0:5000C50000000001", "3");
    struct Case {
        const char* name;
        std::string devicePath, nvmePath, otherDevicePath, otherNvmePath;
        bool same;
    };
    const std::string padded = std::string("A") + "\r\n" + "\r\n";
    std::string many = "A";
    for (int i = 0; i < 40; ++i) many += "\r\nX";
    std::string manyCut = "A";
    for (int i = 0; i < 27; ++i) manyCut += "\r\nX";
    const std::string longA = std::string(1100, 'a');
    const Case cases[] = {
        {"same paths", full, full, full, full, true},
        {"other NVMe path", full, full, full, full + "1", false},
        {"fewer fields are padded", "A", "B", padded, "B", true},
        {"fields past 28 are dropped", many, "B", manyCut, "B", true},
        {"texts agreeing in their first 1023 characters", longA + "x", "1", longA + "y", "2", true},
        {"paths swapped", "A", "B", "B", "A", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Schema::NonQuorvexPhysicalDrive a(c.devicePath, c.nvmePath),
            b(c.otherDevicePath, c.otherNvmePath);
        EXPECT_EQ(c.same, a.IsSameDevice(b));
        EXPECT_EQ(c.same, a.GetIdText() == b.GetIdText());
    }
    Schema::NonQuorvexPhysicalDrive drive(full, "nvme");
    EXPECT_EQ(ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE, drive.GetAttributeString(ATTR_NAME_TYPE));
    EXPECT_EQ(full, drive.GetDevicePath());
    EXPECT_EQ("nvme", drive.GetNvmePath());
    Schema::NonQuorvexPhysicalDrive copy(drive);
    EXPECT_EQ(drive.GetIdText(), copy.GetIdText());
    EXPECT_EQ("nvme", copy.GetNvmePath());
}

TEST(NonQuorvexPhysicalDrive, RediscoveryDropsAttributesTheNewIdentificationLacks) {
    Core::DevicePtr root = Schema::ModRoot::Create();
    Core::DevicePtr hba(new Schema::HostBusAdapter("hba"));
    root->ReceiveDevice(hba);
    Core::DevicePtr first(new Schema::NonQuorvexPhysicalDrive("disk", "disk"));
    first->SetAttribute(ATTR_NAME_PRODUCT_ID, Core::AttributeValue("WWID reported once"));
    hba->ReceiveDevice(first);
    const std::string id = first->GetAttributeString(ATTR_NAME_UNIQUE_ID);
    EXPECT_EQ(first->GetIdText(), id) << "its id stands alone";
    Core::DevicePtr again(new Schema::NonQuorvexPhysicalDrive("disk", "disk"));
    again->SetAttribute(ATTR_NAME_FIRMWARE_REVISION, Core::AttributeValue("2"));
    EXPECT_FALSE(hba->ReceiveDevice(again));
    EXPECT_FALSE(first->HasAttribute(ATTR_NAME_PRODUCT_ID));
    EXPECT_EQ("2", first->GetAttributeString(ATTR_NAME_FIRMWARE_REVISION));
    EXPECT_EQ(id, first->GetAttributeString(ATTR_NAME_UNIQUE_ID));
    EXPECT_EQ(ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE,
              first->GetAttributeString(ATTR_NAME_TYPE));
    EXPECT_TRUE(hba->ReceiveDevice(
        Core::DevicePtr(new Schema::NonQuorvexPhysicalDrive("other disk", "disk"))));
}

class DriveDevicesSim : public schematest::SchemaSimTest {};

TEST_F(DriveDevicesSim, IdentifyPhysicalDriveOfEachKindOfDrive) {
    Core::DevicePtr root = Schema::ModRoot::Create();
    Core::DevicePtr controller = Controller("ctl1", 32, 128);
    root->ReceiveDevice(controller);
    auto& transport = dynamic_cast<BMICDevice&>(*controller);
    struct Case {
        const char* at;
        const char* interfaceText;
        const char* media;
        const char* protocol;
        const char* smr;
        std::uint8_t luns;
    };
    const char* const none = ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_NONE;
    const Case cases[] = {
        {"1I:1:1", ATTR_VALUE_INTERFACE_SAS, ATTR_VALUE_MEDIA_TYPE_HDD, ATTR_VALUE_PROTOCOL_SAS,
         none, 1},
        {"1I:1:2", ATTR_VALUE_INTERFACE_SAS_SSD_4K, ATTR_VALUE_MEDIA_TYPE_SSD,
         ATTR_VALUE_PROTOCOL_SAS, none, 1},
        {"1I:1:3", ATTR_VALUE_INTERFACE_SATA, ATTR_VALUE_MEDIA_TYPE_HDD, ATTR_VALUE_PROTOCOL_SATA,
         ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_HM, 1},
        {"1I:1:4", ATTR_VALUE_INTERFACE_SATA_SSD, ATTR_VALUE_MEDIA_TYPE_SSD,
         ATTR_VALUE_PROTOCOL_SATA, none, 1},
        {"1I:1:5", ATTR_VALUE_INTERFACE_NVME_SSD, ATTR_VALUE_MEDIA_TYPE_SSD,
         ATTR_VALUE_PROTOCOL_NVME, none, 1},
        {"1I:1:6", ATTR_VALUE_INTERFACE_SAS, ATTR_VALUE_MEDIA_TYPE_HDD, ATTR_VALUE_PROTOCOL_SAS,
         none, 2},
        {"1I:1:7", ATTR_VALUE_INTERFACE_SAS, ATTR_VALUE_MEDIA_TYPE_HDD, ATTR_VALUE_PROTOCOL_SAS,
         none, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.at);
        const std::uint16_t index = IndexOf("ctl1", c.at);
        Core::OperationReturn result(
            ATTR_VALUE_STATUS_FAILURE);  // reset to success before the send
        PhysicalDriveIdentify identify;
        ReadPhysicalDriveIdentify(result, controller, transport, index, identify, 0);
        ASSERT_TRUE(result.IsSuccess()) << simtest::LogText(*machine_);
        EXPECT_EQ(3072u, identify.ByteSize());
        EXPECT_EQ(c.interfaceText, DriveInterfaceText(identify));
        EXPECT_EQ(c.media, DriveMediaTypeText(identify));
        EXPECT_EQ(c.protocol, DriveProtocolText(identify));
        EXPECT_EQ(c.smr, DriveSMRSupportText(identify));
        EXPECT_EQ(c.luns, IdentifyField<"bMultiLUNDeviceLUNCount">(identify));
        EXPECT_EQ("ATTR_VALUE_LAST_FAILURE_REASON_NO_FAILURE",
                  DriveLastFailureReasonText(
                      static_cast<std::uint8_t>(IdentifyField<"bLastFailureReason">(identify))));
        // Each LUN of a multi-actuator drive answers; a LUN the drive lacks is refused.
        Core::OperationReturn lun1;
        ReadPhysicalDriveIdentify(lun1, controller, transport, index, identify, 1);
        EXPECT_EQ(c.luns > 1, lun1.IsSuccess());
    }
}

TEST_F(DriveDevicesSim, IdentifyFailureStandsInTheResultAndTheBufferComesBack) {
    Core::DevicePtr controller = Controller("ctl1", 32, 128);
    PhysicalDriveIdentify identify(std::uint64_t{10});
    Core::OperationReturn result;
    ReadPhysicalDriveIdentify(result, controller, dynamic_cast<BMICDevice&>(*controller), 77,
                              identify, 0);
    EXPECT_FALSE(result.IsSuccess());
    EXPECT_EQ(ATTR_VALUE_STATUS_FAILURE, result.GetStatus());
    EXPECT_TRUE(result.HasAttribute(ATTR_NAME_SCSI_SENSE_KEY));
    EXPECT_EQ(3072u, identify.ByteSize()) << "the reply buffer replaces the caller's";

    // A drive index above 255 travels in the index byte: drive 200 on the 256-drive controller,
    // asked through a cage that forwards to it.
    Core::DevicePtr root = Schema::ModRoot::Create();
    Core::DevicePtr wide = Controller("ctl2", 64, 256);
    root->ReceiveDevice(wide);
    Core::DevicePtr cage(new Schema::DriveCage(0, 0, "CN0", PhysicalDriveMap(std::uint16_t{256})));
    wide->ReceiveDevice(cage);
    ASSERT_EQ(200, IndexOf("ctl2", "CN0:1:2"));
    Core::OperationReturn viaCage;
    ReadPhysicalDriveIdentify(viaCage, wide, dynamic_cast<BMICDevice&>(*cage), 200, identify, 0);
    EXPECT_TRUE(viaCage.IsSuccess()) << simtest::LogText(*machine_);
    EXPECT_EQ(ATTR_VALUE_INTERFACE_SAS_SSD, DriveInterfaceText(identify));
    Core::OperationReturn detached;
    Schema::DriveCage lonely(0, 0, "", PhysicalDriveMap());
    ReadPhysicalDriveIdentify(detached, wide, lonely, 200, identify, 0);
    EXPECT_FALSE(detached.IsSuccess()) << "a cage outside the tree reaches no controller";
}

// One result handed to read after read (as a discovery pass does) ends each read as a fresh one
// would: neither a failure's attributes nor anything else it held stay behind.
TEST_F(DriveDevicesSim, AResultHandedBackInEndsEachReadAsAFreshOne) {
    Core::DevicePtr root = Schema::ModRoot::Create();
    Core::DevicePtr controller = Controller("ctl1", 32, 128);
    root->ReceiveDevice(controller);
    auto& transport = dynamic_cast<BMICDevice&>(*controller);
    PhysicalDriveIdentify identify;
    Core::OperationReturn reused;
    reused.SetAttribute(ATTR_NAME_SCSI_SENSE_KEY, Core::AttributeValue("left over"));
    const std::uint16_t drive = IndexOf("ctl1", "1I:1:2");
    for (const std::uint16_t index : {drive, drive, std::uint16_t{77}, drive}) {
        SCOPED_TRACE(index);
        ReadPhysicalDriveIdentify(reused, controller, transport, index, identify, 0);
        Core::OperationReturn fresh;
        ReadPhysicalDriveIdentify(fresh, controller, transport, index, identify, 0);
        EXPECT_EQ(index != 77, reused.IsSuccess()) << simtest::LogText(*machine_);
        EXPECT_TRUE(fresh.SameAttributes(reused));
    }
}

// A reply buffer handed back in (as a reader of drive after drive does) serves the next read as a
// new one would: nothing of the last reply is left in it, also when the next read fails.
TEST_F(DriveDevicesSim, IdentifyIntoTheLastReplysBufferReadsAsIntoANewOne) {
    Core::DevicePtr root = Schema::ModRoot::Create();
    Core::DevicePtr controller = Controller("ctl1", 32, 128);
    root->ReceiveDevice(controller);
    auto& transport = dynamic_cast<BMICDevice&>(*controller);
    const auto read = [&](std::uint16_t index, PhysicalDriveIdentify& identify) {
        Core::OperationReturn result;
        ReadPhysicalDriveIdentify(result, controller, transport, index, identify, 0);
        return result.IsSuccess();
    };
    const auto bytes = [](const PhysicalDriveIdentify& identify) {
        return std::vector<std::uint8_t>(identify.Bytes(), identify.Bytes() + identify.ByteSize());
    };
    PhysicalDriveIdentify reused;
    ASSERT_TRUE(read(IndexOf("ctl1", "1I:1:2"), reused)) << simtest::LogText(*machine_);
    const std::vector<std::uint8_t> first = bytes(reused);
    for (const std::uint16_t index : {IndexOf("ctl1", "1I:1:3"), std::uint16_t{77}}) {
        SCOPED_TRACE(index);
        PhysicalDriveIdentify fresh;
        const bool answered = read(index, fresh);
        EXPECT_EQ(answered, read(index, reused));
        EXPECT_EQ(bytes(fresh), bytes(reused));
        EXPECT_NE(first, bytes(reused));
    }
}

TEST_F(DriveDevicesSim, DrivesAnswerOnTheirOwnTransports) {
    // A SATA SSD behind the controller: INQUIRY through its SCSI part, IDENTIFY DEVICE through its
    // ATA part.
    const std::uint16_t sata = IndexOf("ctl1", "1I:1:4");
    Schema::PhysicalDrive drive(PhysicalAddress("ctl1", sata), sata, PhysicalDriveType::Unassigned,
                                0);
    std::uint8_t inquiry[96] = {};
    SCSIIdentify scsi(inquiry, sizeof inquiry);
    ASSERT_TRUE(scsi.Execute(static_cast<SCSIDevice&>(drive))) << simtest::LogText(*machine_);
    EXPECT_EQ(0x00, inquiry[0] & 0x1F);
    ATAIdentify ata;
    ASSERT_TRUE(ata.Execute(static_cast<ATADevice&>(drive))) << simtest::LogText(*machine_);

    // A disk on the HBA and an NVMe namespace, as non-Quorvex drives: SCSI and ATA on the disk's
    // path, NVMe on the adapter's.
    Schema::NonQuorvexPhysicalDrive hbaDisk(DiskAddress("hba1", "phy0", "ATA"),
                                            DiskAddress("hba1", "phy0", "ATA"));
    SCSIIdentify scsi2(inquiry, sizeof inquiry);
    ASSERT_TRUE(scsi2.Execute(static_cast<SCSIDevice&>(hbaDisk))) << simtest::LogText(*machine_);
    ATAIdentify ata2;
    ASSERT_TRUE(ata2.Execute(static_cast<ATADevice&>(hbaDisk))) << simtest::LogText(*machine_);
    const std::string nvme = DiskAddress("nvme1", "ns1", "NVME");
    Schema::NonQuorvexPhysicalDrive namespaceDrive(nvme, nvme);
    NVMEIdentifyController identify;
    ASSERT_TRUE(identify.Execute(static_cast<NVMEDevice&>(namespaceDrive)))
        << simtest::LogText(*machine_);
    EXPECT_EQ("ZKNSCHEMA001", identify.GetSerialNumber());
}

}  // namespace
