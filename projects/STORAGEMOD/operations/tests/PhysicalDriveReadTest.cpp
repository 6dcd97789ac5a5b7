// The physical drive reads against the simulator: the read of a drive behind a RAID controller
// (identify, status, geometry, location, paths, security, NVMe health logs, statistics, host
// exposure, wear) and the extended information read of SAS, SATA and directly attached NVMe drives.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "COMMON/inc/CopyPtr.h"
#include "COMMON/src/ByteOrder.h"
#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/maintenance/WriteSetCapabilityMask.h"
#include "STORAGEMOD/operations/src/reads/ReadExtendedInfo.h"
#include "STORAGEMOD/operations/src/reads/ReadPhysicalDriveInfo.h"
#include "STORAGEMOD/operations/src/reads/physical/DriveWear.h"
#include "STORAGEMOD/operations/src/reads/physical/PhysicalDriveReadKeys.h"
#include "STORAGEMOD/operations/src/reads/physical/PhysicalReadSupport.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/controller/HostBusAdapter.h"
#include "STORAGEMOD/schema/src/drive/NonQuorvexPhysicalDrive.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "SYSMOD/core/src/transfer/NvmeTransfer.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "platform/src/IoControlCodes.h"
#include "platform/src/WinErrors.h"
#include "sim/src/Faults.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

// Each index matches the drive's place in the configuration below: "1I:1:1" is index 0 and
// "1I:1:6" is index 5. Reordering or inserting drives there shifts what these names refer to.
constexpr std::uint16_t kPdHdd = 0, kPdSasSsd = 1, kPdSataSsd = 2, kPdNvme = 3, kPdTwoPaths = 4,
                        kPdSed = 5;
// This drive is seventh in the list, so its place would give 6. The configuration states "index":
// 7 explicitly, and the two must stay equal.
constexpr std::uint16_t kPdDualActuator = 7;

// Many expected values below come from here: rpm 7199 is read back as 7200, criticalWarning 16
// sets bit 4 alone, mdtsBytes 131072 is 128 KB, and the 1000 power-on hours with 50 or 10 percent
// used feed the days-left estimates. Changing a number here means changing the assertions that
// depend on it.
constexpr char kPhysicalReadConfig[] = R"({
  "name": "physical-read",
  "controllers": [
    {"id": "ctl", "model": "ZK RA-840", "serial": "ZKTPDREAD01", "firmware": "4.02",
     "pci": {"vendor": "0xC1A0", "device": "0x0301"},
     "ports": [{"name": "1I"}, {"name": "2I"}],
     "drives": [
       {"at": "1I:1:1", "kind": "sas-hdd", "gb": 600, "rpm": 7199, "serial": "ZKHDD0001"},
       {"at": "1I:1:2", "kind": "sas-ssd", "gb": 800, "powerOnHours": 1000, "percentageUsed": 50},
       {"at": "1I:1:3", "kind": "sata-ssd", "gb": 480, "powerOnHours": 1000,
        "percentageUsed": 10},
       {"at": "1I:1:4", "kind": "nvme-ssd", "gb": 960, "criticalWarning": 16,
        "pcie": {"segment": 1, "bus": 65, "device": 0, "function": 0}, "mdtsBytes": 131072},
       {"at": "1I:1:5", "kind": "sas-hdd", "gb": 600, "paths": [{"port": "2I", "box": 1}],
        "activePath": 1},
       {"at": "1I:1:6", "kind": "sas-ssd", "gb": 800, "sed": "opal", "featureFlags": 69632,
        "foreignKeyId": "FOREIGN-KEY-ID-1", "resetForeignKeyId": "RESET-KEY-ID-1"},
       {"at": "1I:1:7", "kind": "sas-hdd", "gb": 600, "index": 7, "luns": 2}
     ]}
  ],
  "nvme": [
    {"id": "nvme1", "slot": 7, "model": "ZK NV-3200", "serial": "ZKNPDREAD01", "firmware": "1.2.0",
     "pci": {"vendor": "0xC3C0", "device": "0x2263"}, "temperature": 45, "criticalWarning": 16,
     "namespaces": [{"gb": 960}]}
  ]
})";

// Fixture that builds a small device tree over the simulated machine: a root, one array
// controller, and whatever drives a test adds. A test sets controller attributes and simulator
// overrides first, then creates a drive, reads it, and checks both the drive's attributes and the
// commands logged since that read began. OnController is made public so that case tables can call
// it through a fixture reference.
class PhysicalDriveRead : public simtest::SimCommandTest {
public:
    using SimCommandTest::OnController;
    // Table tests call TearDown and SetUp again for each row, so this must rebuild everything a
    // row can alter. The configuration is loaded first because the controller's address is looked
    // up in the simulated machine. The capability mask switches are reset on both sides, as they
    // are static state that would otherwise carry over between tests.
    void SetUp() override {
        LoadConfig(kPhysicalReadConfig);
        Operations::WriteSetCapabilityMask::ResetSwitches();
        root_ = Schema::ModRoot::Create();
        controller_ =
            Core::DevicePtr(new Schema::ArrayController(AdapterAddress("ctl"), 32, 128, "ctl"));
        root_->ReceiveDevice(controller_);
    }
    void TearDown() override {
        Operations::WriteSetCapabilityMask::ResetSwitches();
        SimCommandTest::TearDown();
    }
    // A drive of the controller by index, number and LUN, below the controller.
    Common::shared_ptr<Schema::PhysicalDrive> Drive(std::uint16_t index, std::uint32_t number,
                                                    std::uint8_t lun = 0,
                                                    std::uint32_t type = PhysicalDriveType::Data) {
        // The index goes into the address and the number becomes the device number. They are
        // separate arguments because a second actuator and drives numbered from 500 have a number
        // that differs from the index.
        Common::shared_ptr<Schema::PhysicalDrive> drive(
            new Schema::PhysicalDrive(PhysicalAddress("ctl", index), number, type, lun));
        // The drive must hang below the controller before it is read: a read of a drive attached
        // to the root instead returns failure without sending a command.
        controller_->ReceiveDevice(drive);
        return drive;
    }
    Common::shared_ptr<Schema::PhysicalDrive> Drive(std::uint16_t index) {
        return Drive(index, index);
    }
    // The log position is taken just before the operation, so Bmic and Sent report the commands of
    // the latest read and nothing sent during setup or by an earlier read.
    Core::OperationReturn Read(Core::Device& drive) {
        mark_ = machine_->Log().Mark();
        return drive.PerformOperation(
            Common::shared_ptr<Core::DeviceOperation>(new Operations::ReadPhysicalDriveInfo()));
    }
    // Moves the same mark as Read, so after calling both, only the commands of the second one are
    // visible through Bmic and Sent.
    Core::OperationReturn ReadExtended(Core::Device& drive) {
        mark_ = machine_->Log().Mark();
        return drive.PerformOperation(
            Common::shared_ptr<Core::DeviceOperation>(new Operations::ReadExtendedInfo()));
    }
    void Controller(const char* name, const char* value) {
        controller_->SetAttributeFromString(name, value);
    }
    // Builds the TRUE value from the attribute's own name: substr(10) drops the ten characters of
    // "ATTR_NAME_", so "ATTR_NAME_X" is set to "ATTR_VALUE_X_TRUE". The name must have at least
    // ten characters, or substr throws.
    void ControllerTrue(const std::string& name) {
        controller_->SetAttributeFromString(name, "ATTR_VALUE_" + name.substr(10) + "_TRUE");
    }
    // Overrides one field of the identify reply in the simulator, so the drive code meets the
    // value as if the hardware had sent it. The index selects an element of an array field and
    // stays 0 for a plain number. Call it before the read it should affect.
    void Identify(const char* field, std::uint64_t value, std::uint64_t index = 0) {
        OnController("ctl", [&](sim::Controller& c) {
            c.overrides.SetField("PHYSICAL_DRIVE_STATUS", field, value, index);
        });
    }
    std::vector<sim::CommandRecord> Bmic(std::uint8_t opcode) const {
        return machine_->Log().BmicSince(opcode, mark_);
    }
    std::vector<sim::CommandRecord> Sent() const { return machine_->Log().Since(mark_); }

    Core::DevicePtr root_, controller_;
    // Log position of the latest Read or ReadExtended; it is 0, the start of the log, until one of
    // them runs.
    std::uint64_t mark_ = 0;
};

// ---- the drive behind a controller -------------------------------------------------------------

TEST_F(PhysicalDriveRead, ASecondActuatorIsIdentifiedAsItsDriveWithItsLun) {
    // The LUN is 1, the second of the two this drive has in the configuration, while the device
    // number 1201 is unrelated to the index 7.
    auto unit = Drive(kPdDualActuator, 1201, 1, PhysicalDriveType::UnsupportedForRaid);
    // Discovery gives a multi-actuator unit its drive's index.
    unit->SetDriveMapIndex(kPdDualActuator);
    // This is the status of the operation. The drive has its own status attribute of the same
    // name, which can differ from it.
    EXPECT_EQ(ATTR_VALUE_STATUS_SUCCESS, Read(*unit).GetAttributeString(ATTR_NAME_STATUS));
    EXPECT_EQ(7u, unit->GetDriveMapIndex());
    EXPECT_EQ(1201u, unit->GetDeviceNumber()) << "the identity stays the device number";
    const auto identify = Bmic(0x15);
    ASSERT_EQ(1u, identify.size());
    // The identify parameter carries the drive index in its top byte and the LUN in the byte
    // below, so index 7 with LUN 1 starts 0x0701. Sending the device number instead would address
    // another drive.
    EXPECT_EQ(7u, identify[0].bmicParameter >> 24);
    EXPECT_EQ(1u, (identify[0].bmicParameter >> 16) & 0xFF);
    EXPECT_EQ("2", unit->GetAttributeString(ATTR_NAME_LUN_COUNT));
    EXPECT_TRUE(unit->IsAttributeTrue(ATTR_NAME_IS_MULTI_ACTUATOR_DRIVE));
}

// A device number of 500 and more is an ordinary drive on a controller of that many drives: the
// read asks for that drive, never for the drive a multi-actuator number would reduce it to.
TEST_F(PhysicalDriveRead, ADriveNumberedFromFiveHundredKeepsItsOwnIndex) {
    // The address still points at index 7 while the number is 600, so the check can tell the two
    // apart. The configuration has no drive 600, which is why only the index is checked and not
    // the outcome of the read.
    auto drive = Drive(kPdDualActuator, 600);
    Read(*drive);
    EXPECT_EQ(600u, drive->GetDriveMapIndex());
}

// One row of the identify table: a change to the simulated machine or controller, then one
// attribute to look at after the read.
struct PhysicalIdentifyCase {
    const char* name;
    // Runs after SetUp and before the drive exists, so it may set controller attributes as well as
    // simulator overrides.
    std::function<void(PhysicalDriveRead&)> arrange;
    const char* attribute;
    const char* expected;  // null: absent
};

TEST_F(PhysicalDriveRead, IdentifyFieldsBecomeStatusGeometryAndLocation) {
    // The rows pin edge values next to ordinary ones. Speeds agree with rounding to the nearest
    // hundred, 7199 to 7200 and 15049 to 15000. Temperature 255 means no reading and leaves the
    // attribute out, while 254 is kept as a number. A block exponent of 3 gives 512 << 3 = 4096
    // bytes.
    const std::vector<PhysicalIdentifyCase> cases = {
        {"32-bit count without large-drive support",
         [](PhysicalDriveRead& t) { t.Identify("dwTotalBlocks", 0xFFFFFFFF); },
         ATTR_NAME_TOTAL_BLOCKS, "4294967295"},
        {"32-bit count deferring to the 64-bit one",
         [](PhysicalDriveRead& t) {
             // All ones in the 32-bit count hands over to the 64-bit count only when the
             // controller supports large drives: 0x123456789 is 4886718345. Without that
             // attribute, as in the row above, the same 0xFFFFFFFF is taken literally as
             // 4294967295.
             t.Identify("dwTotalBlocks", 0xFFFFFFFF);
             t.Identify("qwBIGTotalBlockCount", 0x123456789);
             t.ControllerTrue(ATTR_NAME_GREATER_THAN_2TIB_PHYSICAL_DRIVES_SUPPORTED);
         },
         ATTR_NAME_TOTAL_BLOCKS, "4886718345"},
        {"no blocks", [](PhysicalDriveRead& t) { t.Identify("dwTotalBlocks", 0); },
         ATTR_NAME_STATUS, ATTR_VALUE_STATUS_SIZE_NOT_VALID},
        {"healthy", [](PhysicalDriveRead&) {}, ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK},
        {"rpm rounded", [](PhysicalDriveRead&) {}, ATTR_NAME_ROTATIONAL_SPEED, "7200"},
        {"rpm 15049", [](PhysicalDriveRead& t) { t.Identify("dwRPM", 15049); },
         ATTR_NAME_ROTATIONAL_SPEED, "15000"},
        {"temperature 255", [](PhysicalDriveRead& t) { t.Identify("bCurrentTemperature", 255); },
         ATTR_NAME_CURRENT_TEMPERATURE, nullptr},
        {"temperature 254", [](PhysicalDriveRead& t) { t.Identify("bCurrentTemperature", 254); },
         ATTR_NAME_CURRENT_TEMPERATURE, "254"},
        {"unknown port",
         [](PhysicalDriveRead& t) {
             // Text fields need SetText, which Identify does not cover, so this row reaches the
             // simulated controller directly.
             t.OnController("ctl", [](sim::Controller& c) {
                 c.overrides.SetText("PHYSICAL_DRIVE_STATUS", "sPhysicalPort", "??");
             });
         },
         ATTR_NAME_PORT, ATTR_VALUE_PORT_UNKNOWN},
        {"active path 9 never indexes a long name",
         [](PhysicalDriveRead& t) {
             // Long connector names are looked up by the active path number, so a number beyond
             // the paths has to fall back to the plain port name "1I" instead of indexing past the
             // names.
             t.ControllerTrue(ATTR_NAME_LONG_CONNECTOR_NAMES_SUPPORTED);
             t.Identify("bActivePathNumber", 9);
         },
         ATTR_NAME_PORT, "1I"},
        {"box 255", [](PhysicalDriveRead& t) { t.Identify("bPhysicalBox", 255); }, ATTR_NAME_BOX,
         ATTR_VALUE_BOX_UNKNOWN},
        {"serial differs from page 80h",
         [](PhysicalDriveRead& t) {
             // Only the identify reply is changed. Page 80h still returns the configured serial
             // number, so the two sources disagree and the mismatch is reported.
             t.OnController("ctl", [](sim::Controller& c) {
                 c.overrides.SetText("PHYSICAL_DRIVE_STATUS", "sDriveSerialNumber", "OTHER");
             });
         },
         ATTR_NAME_SERIAL_NUMBER_MISMATCH, ATTR_VALUE_SERIAL_NUMBER_MISMATCH_TRUE},
        {"serial matches", [](PhysicalDriveRead&) {}, ATTR_NAME_SERIAL_NUMBER_MISMATCH,
         ATTR_VALUE_SERIAL_NUMBER_MISMATCH_FALSE},
        {"firmware below the minimum",
         [](PhysicalDriveRead& t) {
             // The minimum revision is raised in the reply and the drive's own firmware is left as
             // it is, which is enough to make the comparison ask for an update.
             t.OnController("ctl", [](sim::Controller& c) {
                 c.overrides.SetText("PHYSICAL_DRIVE_STATUS", "sMinimumGoodFirmwareRevision",
                                     "ZK02");
             });
         },
         ATTR_NAME_DRIVE_REQUIRES_FW_UPDATE, ATTR_VALUE_DRIVE_REQUIRES_FW_UPDATE_TRUE},
        {"predictive failure", [](PhysicalDriveRead& t) { t.Identify("wExtraDeviceFlags", 0x600); },
         ATTR_NAME_STATUS, ATTR_VALUE_STATUS_PREDICTIVE_FAILURE},
        {"512e native block",
         [](PhysicalDriveRead& t) { t.Identify("bLogicalBlocksPerPhysicalBlockExponent", 3); },
         ATTR_NAME_NATIVE_BLOCK_SIZE, "4096"},
    };
    // Each row starts from a fresh machine, since an override left by one row, such as a block
    // count of zero, would change the results of the next. The first TearDown undoes the SetUp
    // that the test framework ran, and the framework tears down the last row.
    for (const PhysicalIdentifyCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        c.arrange(*this);
        auto drive = Drive(kPdHdd);
        EXPECT_EQ(ATTR_VALUE_STATUS_SUCCESS, Read(*drive).GetAttributeString(ATTR_NAME_STATUS));
        // A null expectation asks for the attribute to be missing, which is different from being
        // present with an empty text.
        if (c.expected)
            EXPECT_EQ(c.expected, drive->GetAttributeString(c.attribute));
        else
            EXPECT_FALSE(drive->HasAttribute(c.attribute));
    }
}

TEST_F(PhysicalDriveRead, AFailingIdentifyGivesFailedStatusAndStillSucceeds) {
    auto drive = Drive(kPdHdd);
    // Sense key 5 with code 24h is an illegal request for an invalid field in the command.
    // Always() keeps the fault in place, so repeating the identify cannot get past it.
    machine_->Inject(sim::Fault::CheckCondition(0x05, 0x24, 0x00).OnBmic(0x15).Always());
    // Two statuses are at play: the operation reports success because the read ran to its end,
    // while the drive itself is marked failed. A caller that looks only at the returned status
    // would miss the failed drive.
    EXPECT_EQ(ATTR_VALUE_STATUS_SUCCESS, Read(*drive).GetAttributeString(ATTR_NAME_STATUS));
    EXPECT_EQ(ATTR_VALUE_STATUS_FAILED, drive->GetAttributeString(ATTR_NAME_STATUS));
    EXPECT_FALSE(drive->HasAttribute(ATTR_NAME_TOTAL_BLOCKS)) << "no geometry without identify";
    EXPECT_FALSE(drive->HasAttribute(ATTR_NAME_OPERATION_FAILURE_REASON));
}

TEST_F(PhysicalDriveRead, ADriveOutsideAControllerFailsItsRead) {
    Common::shared_ptr<Schema::PhysicalDrive> orphan(
        new Schema::PhysicalDrive(PhysicalAddress("ctl", kPdHdd), kPdHdd, 0, 0));
    // The address is a valid one behind "ctl", but the parent is the root. This shows that the
    // read depends on the device tree and not on the address alone.
    root_->ReceiveDevice(orphan);
    EXPECT_EQ(ATTR_VALUE_STATUS_FAILURE, Read(*orphan).GetAttributeString(ATTR_NAME_STATUS));
    // The failure comes before any command is sent, so no hardware is touched without a controller
    // above the drive.
    EXPECT_TRUE(Sent().empty());
}

TEST_F(PhysicalDriveRead, NVMeDriveHealthLogsPcieAndTransferSize) {
    // The PCIe location and the transfer size each depend on a controller capability, so both are
    // switched on before the read.
    ControllerTrue(ATTR_NAME_ID_PHYS_DRIVE_PCIE_INFO_SUPPORTED);
    ControllerTrue(ATTR_NAME_NVME_MDTS_VALUE_SUPPORTED);
    OnController("ctl", [](sim::Controller& c) {
        auto& o = c.overrides;
        // The log counters are 16-byte little-endian numbers. A 1 in byte 4 is 2^32, or
        // 4294967296, which shows that bytes above the low four are used.
        o.SetField("NVME_LOG_PAGE", "bDataUnitsRead", 1, 4);
        // All sixteen bytes at 0xFF give 2^128 - 1, the largest counter value. Its 39 digits do
        // not fit a 64-bit integer, so the conversion to text has to work on the full width.
        for (std::uint64_t k = 0; k < 16; ++k)
            o.SetField("NVME_LOG_PAGE", "bHostReadCommands", 0xFF, k);
        // The refresh count is filled in seven bytes, giving 2^56 - 1 = 72057594037927935. Reading
        // an eighth byte into the number could change the result.
        for (std::uint64_t k = 0; k < 7; ++k) o.SetField("NVME_LOG_PAGE", "bRefreshCount", 0xFF, k);
    });
    auto drive = Drive(kPdNvme);
    Read(*drive);
    EXPECT_EQ("16", drive->GetAttributeString(ATTR_NAME_LOG1_CRITICAL_WARNING));
    EXPECT_EQ("4294967296", drive->GetAttributeString(ATTR_NAME_LOG1_DATA_UNITS_READ));
    EXPECT_EQ("340282366920938463463374607431768211455",
              drive->GetAttributeString(ATTR_NAME_LOG1_HOST_READ_COMMANDS));
    EXPECT_EQ("0", drive->GetAttributeString(ATTR_NAME_LOG1_DATA_UNITS_WRITTEN));
    EXPECT_EQ("42", drive->GetAttributeString(ATTR_NAME_LOG1_POWER_CYCLES));
    EXPECT_EQ("72057594037927935", drive->GetAttributeString(ATTR_NAME_LOG2_REFRESH_COUNT));
    EXPECT_EQ("0", drive->GetAttributeString(ATTR_NAME_LOG1_TEMP_SENSOR_8));
    EXPECT_EQ("1", drive->GetAttributeString(ATTR_NAME_NVME_DRIVE_PCIE_SEGMENT));
    EXPECT_EQ("65", drive->GetAttributeString(ATTR_NAME_NVME_DRIVE_PCIE_BUS));
    // 131072 bytes from the configuration divided by 1024.
    EXPECT_EQ("128", drive->GetAttributeString(ATTR_NAME_NVME_MDTS_VALUE_KB));
    ASSERT_EQ(1u, Bmic(0xAA).size());
    // As in the identify command, the drive index travels in the top byte of the parameter.
    EXPECT_EQ(kPdNvme, Bmic(0xAA)[0].bmicParameter >> 24);

    // A SAS drive has no NVMe in its interface: no log page, PCIe or health attributes.
    auto hdd = Drive(kPdHdd);
    // This read moves the mark, so the log page command sent for the NVMe drive above no longer
    // counts in the next check.
    Read(*hdd);
    EXPECT_TRUE(Bmic(0xAA).empty());
    EXPECT_FALSE(hdd->HasAttribute(ATTR_NAME_DRIVE_HEALTH_LOG_SUPPORT));
}

TEST_F(PhysicalDriveRead, StatisticsOfAStampedDrive) {
    struct Case {
        std::uint64_t minutes;
        const char* hours;
    };
    // The reference time is in minutes and is cut down to whole hours: 119 / 60 gives 1 and 120 /
    // 60 gives 2. Rounding to the nearest hour would turn the first into 2.
    for (const Case c : {Case{119, "1"}, Case{120, "2"}}) {
        TearDown();
        SetUp();
        // The statistics are requested only for a stamped drive, so without this override none of
        // the values below would be read.
        Identify("bDriveStamped", 1);
        OnController("ctl", [&](sim::Controller& ctl) {
            ctl.overrides.SetField("SENSE_MNP_STATISTICS", "dwReferenceTime", c.minutes);
            // All ones in this 64-bit counter means no value and the attribute is left out. The
            // 32-bit error counter below is also all ones, yet is published as 4294967295, so the
            // rule must not be applied to both alike.
            ctl.overrides.SetField("SENSE_MNP_STATISTICS", "qwSectorsRead", ~std::uint64_t{0});
            ctl.overrides.SetField("SENSE_MNP_STATISTICS", "dwPredictiveFailureErrors", 0xFFFFFFFF);
        });
        auto drive = Drive(kPdHdd);
        Read(*drive);
        EXPECT_EQ(c.hours, drive->GetAttributeString(ATTR_NAME_MNP_SERVICE_HOURS));
        EXPECT_FALSE(drive->HasAttribute(ATTR_NAME_MNP_SECTORS_READ)) << "all ones: not kept";
        EXPECT_EQ("4294967295", drive->GetAttributeString(ATTR_NAME_MNP_PREDICTIVE_FAILURES));
        EXPECT_EQ("1", drive->GetAttributeString(ATTR_NAME_MNP_HOT_PLUG_COUNT));
    }
    // A new machine removes the stamp override, which leaves an ordinary drive for the opposite
    // case.
    TearDown();
    SetUp();
    auto unstamped = Drive(kPdHdd);
    Read(*unstamped);
    EXPECT_TRUE(Bmic(0xA0).empty()) << "bDriveStamped 0 sends no A0h";
    EXPECT_FALSE(unstamped->HasAttribute(ATTR_NAME_MNP_SERVICE_HOURS));
}

TEST_F(PhysicalDriveRead, HostExposureInHbaModeWithoutMixedMode) {
    struct Case {
        std::uint64_t misc;
        const char* exposed;
        const char* masked;
    };
    // Bit 7 of the flags, 0x80, decides both answers at once: set, the drive is masked and not
    // exposed to the host; clear, it is exposed and not masked.
    for (const Case c :
         {Case{0, ATTR_VALUE_DRIVE_EXPOSED_TO_OS_TRUE, ATTR_VALUE_MASKED_FROM_HBA_HAS_RIS_FALSE},
          Case{0x80, ATTR_VALUE_DRIVE_EXPOSED_TO_OS_FALSE,
               ATTR_VALUE_MASKED_FROM_HBA_HAS_RIS_TRUE}}) {
        TearDown();
        SetUp();
        // The mode must be set again for each row because SetUp builds a new controller without
        // it.
        Controller(ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_HBA);
        Identify("dwMiscDriveFlags", c.misc);
        // Held at 0 in both rows, so the flag bit is the only difference between them.
        Identify("bConnectorMode", 0);
        auto drive = Drive(kPdHdd, kPdHdd, 0, PhysicalDriveType::HbaMode);
        Read(*drive);
        EXPECT_EQ(c.exposed, drive->GetAttributeString(ATTR_NAME_DRIVE_EXPOSED_TO_OS));
        EXPECT_EQ(c.masked, drive->GetAttributeString(ATTR_NAME_MASKED_FROM_HBA_HAS_RIS));
    }
}

TEST_F(PhysicalDriveRead, ExtendedDriveDataOnlyForOemIdOne) {
    ControllerTrue(ATTR_NAME_EXTENDED_DRIVE_DATA_SUPPORTED);
    auto plain = Drive(kPdHdd);
    Read(*plain);
    EXPECT_TRUE(Bmic(0x84).empty());
    // The capability alone did not trigger the command. Changing the OEM id between two reads of
    // the same drive object shows that it is the second condition.
    Identify("bExtendedDriveDataOEMID", 1);
    Read(*plain);
    // Exactly one command is expected since the second read has its own mark; the identify reply
    // is therefore fetched again and not remembered from the first read.
    ASSERT_EQ(1u, Bmic(0x84).size());
    EXPECT_EQ(1u, Bmic(0x84)[0].bmicParameter & 0xFF) << "selector 1";
    // Only the length is checked: the SKU text is published at 13 characters.
    EXPECT_EQ(13u, plain->GetAttributeString(ATTR_NAME_PHYSICAL_DRIVE_OEM_ID_1_SKU).size());
}

TEST_F(PhysicalDriveRead, MultiDomainDriveListsTheActivePathFirst) {
    ControllerTrue(ATTR_NAME_MULTI_PATH_SUPPORTED);
    // This drive has paths through 1I and 2I, with path 1, the one through 2I, active.
    auto drive = Drive(kPdTwoPaths);
    Read(*drive);
    EXPECT_EQ("1", drive->GetAttributeString(ATTR_NAME_MULTI_DOMAIN_PATH_ACTIVE_PATH));
    EXPECT_EQ("2", drive->GetAttributeString(ATTR_NAME_MULTI_DOMAIN_PATH_TOTAL_PATHS));
    // The numbered path attributes keep the order of the paths, so 1I stays at 0 although it is
    // inactive. Only the list checked below moves the active path to the front.
    EXPECT_EQ("1I:1:5", drive->GetAttributeString(ATTR_NAME_MULTI_DOMAIN_PATH_0));
    EXPECT_EQ("2I:1:5", drive->GetAttributeString(ATTR_NAME_MULTI_DOMAIN_PATH_1));
    // The list and map pointers below are taken from this value, so it has to stay in scope until
    // the last use of them.
    const Core::AttributeValue paths = drive->GetAttribute(ATTR_NAME_MULTI_DOMAIN_PATHS);
    const auto* list = paths.Get<Core::AttributeList>();
    ASSERT_NE(nullptr, list);
    ASSERT_EQ(2u, list->Size());
    const auto* first = list->Begin()->Get<Core::AttributeMap>();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ("2I", first->Find(ATTR_NAME_PORT)->second.ToString());
    EXPECT_EQ(ATTR_VALUE_IS_PATH_ACTIVE_TRUE,
              first->Find(ATTR_NAME_IS_PATH_ACTIVE)->second.ToString());
    EXPECT_EQ(ATTR_VALUE_MULTI_DOMAIN_STATUS_OK,
              drive->GetAttributeString(ATTR_NAME_MULTI_DOMAIN_STATUS));
}

TEST_F(PhysicalDriveRead, ForeignOwnedSelfEncryptingDriveKeyIdentifiers) {
    ControllerTrue(ATTR_NAME_SED_INFO_SUPPORTED);
    // featureFlags 69632 = bits 12 (foreign owned) and 16 (reset key needed); +opal, +SED.
    struct Case {
        bool extended;
        const char* foreign;
    };
    // The extended form gives the identifier as hex, two digits for each byte: "F" is 46, "O" is
    // 4F, "R" is 52. The 16 characters thus become 32 digits, while the short form publishes the
    // text itself.
    for (const Case c :
         {Case{false, "FOREIGN-KEY-ID-1"}, Case{true, "464F524549474E2D4B45592D49442D31"}}) {
        TearDown();
        SetUp();
        ControllerTrue(ATTR_NAME_SED_INFO_SUPPORTED);
        if (c.extended)
            OnController("ctl", [](sim::Controller& ctl) {
                // Bit 18 of the feature flags selects the extended form of the key command. It is
                // set on the simulated drive after SetUp, since a new machine starts from the
                // configured flags.
                ctl.DriveByIndex(kPdSed)->featureFlags |= 1u << 18;
            });
        auto drive = Drive(kPdSed);
        Read(*drive);
        EXPECT_EQ(ATTR_VALUE_DRIVE_FEATURE_SED_TRUE,
                  drive->GetAttributeString(ATTR_NAME_DRIVE_FEATURE_SED));
        EXPECT_EQ(ATTR_VALUE_DRIVE_MANAGED_SED_IS_OPAL_TRUE,
                  drive->GetAttributeString(ATTR_NAME_DRIVE_MANAGED_SED_IS_OPAL));
        EXPECT_EQ(c.foreign, drive->GetAttributeString(
                                 ATTR_NAME_DRIVE_MANAGED_SED_FOREIGN_MASTER_KEY_IDENTIFIER));
        EXPECT_TRUE(
            drive->HasAttribute(ATTR_NAME_DRIVE_MANAGED_SED_RESET_FOREIGN_MASTER_KEY_IDENTIFIER));
        const auto sent = Bmic(0xE8);
        ASSERT_EQ(1u, sent.size());
        // The parameter is 3 for the short form and 7 for the extended one: the two low bits are
        // the same and bit 2 is added.
        EXPECT_EQ(c.extended ? 7u : 3u, sent[0].bmicParameter);
        // Here the drive index is in the low byte of the unit field and not in the top byte of the
        // parameter, as it is for identify.
        EXPECT_EQ(kPdSed, sent[0].bmicUnit & 0xFF);
    }
}

TEST_F(PhysicalDriveRead, AnOversizedForeignKeyIdentifierIsCappedAtItsField) {
    ControllerTrue(ATTR_NAME_SED_INFO_SUPPORTED);
    OnController("ctl", [](sim::Controller& ctl) {
        // The extended form is the one that carries a size field for the identifier, so bit 18 is
        // needed for the override below to be read.
        ctl.DriveByIndex(kPdSed)->featureFlags |= 1u << 18;
        ctl.overrides.SetField("SED_FOREIGN_KEY_IDENTIFIER_EXTENDED", "dwForeignKeyIdentifierSize",
                               0xFFFFFFFF);
    });
    auto drive = Drive(kPdSed);
    Read(*drive);
    // A claimed size of 0xFFFFFFFF must not be followed past the reply's field. In the hex form
    // two digits stand for one byte, so 512 characters cover 256 bytes.
    EXPECT_EQ(512u,
              drive->GetAttributeString(ATTR_NAME_DRIVE_MANAGED_SED_FOREIGN_MASTER_KEY_IDENTIFIER)
                  .size());
}

TEST_F(PhysicalDriveRead, NoPassSendsAWrite) {
    ControllerTrue(ATTR_NAME_SED_INFO_SUPPORTED);
    ControllerTrue(ATTR_NAME_EXTENDED_DRIVE_DATA_SUPPORTED);
    ControllerTrue(ATTR_NAME_MULTI_PATH_SUPPORTED);
    // A separate mark is needed because each Read and ReadExtended moves the fixture's own. This
    // one covers all twelve passes of the loop.
    const std::uint64_t start = machine_->Log().Mark();
    // The optional controller capabilities are on, so the key, OEM data and path branches run for
    // the drives that have them.
    for (std::uint16_t index : {kPdHdd, kPdSasSsd, kPdSataSsd, kPdNvme, kPdTwoPaths, kPdSed}) {
        auto drive = Drive(index);
        Read(*drive);
        ReadExtended(*drive);
    }
    EXPECT_TRUE(machine_->Log().StateChangesSince(start).empty());
}

// ---- wear ---------------------------------------------------------------------------------------

TEST_F(PhysicalDriveRead, SasWearFromPage36) {
    // Expected results for one wear level; the power-on hours stay at the configured 1000 in each
    // row.
    struct Case {
        std::uint8_t used;
        bool trip;
        const char* utilisation;
        // A null here also makes the two warning columns unused, as the test then checks only that
        // no estimate exists.
        const char* days;  // null: no estimate
        const char* warning56;
        const char* utilisationWarning;
    };
    // The days left are hours * (100 - used) / used / 24, cut to whole days. At 50 percent this is
    // 1000 / 24 = 41, below the 56-day limit; at 10 percent it is 9000 / 24 = 375. Beyond 100
    // percent the result stops at 0 and does not go negative. A SMART trip suppresses the
    // estimate.
    const Case cases[] = {
        {50, false, "50.000000", "41", ATTR_VALUE_EXINFO_HAS_56DAY_WARNING_TRUE,
         ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_NONE},
        {10, false, "10.000000", "375", ATTR_VALUE_EXINFO_HAS_56DAY_WARNING_FALSE,
         ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_NONE},
        {120, false, "120.000000", "0", ATTR_VALUE_EXINFO_HAS_56DAY_WARNING_TRUE,
         ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_2PERCENT},
        {50, true, "50.000000", nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.utilisation);
        TearDown();
        SetUp();
        OnController("ctl", [&](sim::Controller& ctl) {
            // The level is set on the simulated drive after the restart, because SetUp returns it
            // to the configured 50 percent.
            ctl.DriveByIndex(kPdSasSsd)->percentageUsed = c.used;
            ctl.DriveByIndex(kPdSasSsd)->smartTrip = c.trip;
        });
        auto drive = Drive(kPdSasSsd);
        // The extended read chooses its route by the interface attribute. It is set by hand
        // because Read is not run first in this test.
        drive->SetAttributeFromString(ATTR_NAME_INTERFACE, ATTR_VALUE_INTERFACE_SAS_SSD);
        EXPECT_EQ(ATTR_VALUE_STATUS_SUCCESS,
                  ReadExtended(*drive).GetAttributeString(ATTR_NAME_STATUS));
        // The list is two-digit hex codes in lower case, each followed by a space, including the
        // last one.
        EXPECT_EQ("00 0d 11 15 2f 36 ",
                  drive->GetAttributeString(ATTR_NAME_EXINFO_SUPPORTED_LOG_PAGE_LIST));
        EXPECT_EQ(c.utilisation, drive->GetAttributeString(ATTR_NAME_EXINFO_SSD_UTILIZATION));
        EXPECT_EQ("1000", drive->GetAttributeString(ATTR_NAME_EXINFO_POWER_ON_HOURS));
        EXPECT_EQ("42", drive->GetAttributeString(ATTR_NAME_EXINFO_POWER_CYCLES));
        EXPECT_EQ(c.trip ? ATTR_VALUE_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT_TRUE
                         : ATTR_VALUE_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT_FALSE,
                  drive->GetAttributeString(ATTR_NAME_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT));
        if (c.days) {
            EXPECT_EQ(c.days,
                      drive->GetAttributeString(ATTR_NAME_EXINFO_SSD_REMAINING_DAYS_UNTIL_WEAROUT));
            EXPECT_EQ(c.warning56, drive->GetAttributeString(ATTR_NAME_EXINFO_HAS_56DAY_WARNING));
            EXPECT_EQ(c.utilisationWarning,
                      drive->GetAttributeString(ATTR_NAME_EXINFO_HAS_UTILIZATION_WARNING));
        } else {
            EXPECT_FALSE(drive->HasAttribute(ATTR_NAME_EXINFO_SSD_REMAINING_DAYS_UNTIL_WEAROUT));
        }
        // Page 36h is listed, so 11h and 15h are not read.
        for (const auto& r : Sent()) {
            // 4Dh is LOG SENSE. The low six bits of byte 2 are the page code and the top two are
            // the page control, so they are masked off before comparing. Controller commands are
            // skipped, as their bytes have another layout.
            if (!r.bmicOpcode && !r.cdb.empty() && r.cdb[0] == 0x4D) {
                EXPECT_NE(0x11, r.cdb[2] & 0x3F) << r.Describe();
            }
        }
    }
}

TEST_F(PhysicalDriveRead, SataWearReadsLogB6Only) {
    auto drive = Drive(kPdSataSsd);
    drive->SetAttributeFromString(ATTR_NAME_INTERFACE, ATTR_VALUE_INTERFACE_SATA_SSD);
    ReadExtended(*drive);
    // Collects the log addresses of the 2Fh commands, READ LOG EXT, sent during this read. The
    // drive's attributes alone could not show which log the values came from.
    std::vector<unsigned> logs;
    for (const auto& r : Sent())
        // ATA PASS-THROUGH(16): the log address in the LBA's low byte (CDB byte 8).
        if (r.ataCommand && *r.ataCommand == 0x2F && r.cdb.size() > 8) logs.push_back(r.cdb[8]);
    EXPECT_NE(logs.end(), std::find(logs.begin(), logs.end(), 0xB6u));
    EXPECT_EQ(logs.end(), std::find(logs.begin(), logs.end(), 0x04u)) << "log 04h is not read";
    EXPECT_EQ("10.000000", drive->GetAttributeString(ATTR_NAME_EXINFO_SSD_UTILIZATION));
    // The same arithmetic as for SAS: 1000 hours at 10 percent leave 9000 hours, or 375 days.
    EXPECT_EQ("375", drive->GetAttributeString(ATTR_NAME_EXINFO_SSD_REMAINING_DAYS_UNTIL_WEAROUT));
    EXPECT_EQ(ATTR_VALUE_EXINFO_SUPPORTED_TRUE,
              drive->GetAttributeString(ATTR_NAME_EXINFO_SUPPORTED));
}

TEST(PhysicalDriveWear, EstimateFormsAndPageLists) {
    Core::AttributeSource sas;
    // With zero hours there is no rate to project from, so no days are published, but the SAS form
    // still writes both warnings in their harmless values. The arguments are percent used, then
    // hours.
    Operations::PublishWearOutEstimate(sas, 50, 0);
    EXPECT_FALSE(sas.HasAttribute(ATTR_NAME_EXINFO_SSD_REMAINING_DAYS_UNTIL_WEAROUT));
    EXPECT_EQ(ATTR_VALUE_EXINFO_HAS_56DAY_WARNING_FALSE,
              sas.GetAttributeString(ATTR_NAME_EXINFO_HAS_56DAY_WARNING));
    EXPECT_EQ(ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_NONE,
              sas.GetAttributeString(ATTR_NAME_EXINFO_HAS_UTILIZATION_WARNING));
    Core::AttributeSource sata;
    // The SATA form takes its target last, and with zero hours it publishes nothing at all, unlike
    // the SAS form above.
    Operations::PublishSATAWearOutEstimate(50, 0, sata);
    EXPECT_EQ(0u, sata.AttributeCount());
    // At 96 percent only 4 percent is left, which falls in the 5 percent warning and not yet in
    // the 2 percent one.
    Operations::PublishSATAWearOutEstimate(96, 1000, sata);
    EXPECT_EQ(ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_5PERCENT,
              sata.GetAttributeString(ATTR_NAME_EXINFO_HAS_UTILIZATION_WARNING));

    std::uint8_t bitmap[64] = {};
    // No bit set gives an empty text, with no stray separator.
    EXPECT_EQ("", Operations::PhysicalRead::LogPageListText(bitmap, 256));
    // A page code is a bit number counted from the low bit of each byte: 2Fh is 47, so byte 5, bit
    // 7, and 36h is 54, so byte 6, bit 6. The text lists the pages in rising order.
    for (const std::uint8_t code : {0x00, 0x2F, 0x36}) bitmap[code / 8] |= 1u << (code % 8);
    EXPECT_EQ("00 2f 36 ", Operations::PhysicalRead::LogPageListText(bitmap, 512));
}

// Set keeps the older value for an empty text of any held kind and replaces it otherwise, as the
// general set-unless-empty form does; SetAlways replaces it whatever the text.
TEST(PhysicalDriveReadForms, SetAgainstTheGeneralForm) {
    // The rows separate values whose text may be empty, an empty string, a null string and an
    // empty list, from a zero number, which must not be mistaken for nothing.
    const struct {
        const char* label;
        Core::AttributeValue value;
    } rows[] = {{"empty text", Core::AttributeValue("")},
                {"empty holder", Core::AttributeValue(static_cast<const char*>(nullptr))},
                {"text", Core::AttributeValue("4")},
                {"number zero", Core::AttributeValue(std::uint32_t{0})},
                {"empty list", Core::AttributeValue(Core::AttributeList())}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        Core::AttributeSource general, set, always;
        // All three start from the same older value, so a kept value shows up as "old" and a
        // replaced one as the row's own.
        for (Core::AttributeSource* source : {&general, &set, &always})
            source->SetAttribute(ATTR_NAME_BAY, Core::AttributeValue("old"));
        // The general form serves as the reference: the test states no expected text of its own
        // for Set, only that both leave the same result.
        Core::AttributeSubscriber::SetAttributeUnlessEmpty(
            general, Core::Attribute(ATTR_NAME_BAY, row.value));
        Operations::PhysicalRead::Set(set, ATTR_NAME_BAY, row.value);
        Operations::PhysicalRead::SetAlways(always, ATTR_NAME_BAY, row.value);
        EXPECT_EQ(general.GetAttributeString(ATTR_NAME_BAY), set.GetAttributeString(ATTR_NAME_BAY));
        // Comparing the values as well as their texts catches a Set that stores the right text
        // under another kind, such as "0" in place of the number 0.
        EXPECT_TRUE(set.GetAttribute(ATTR_NAME_BAY).Equals(general.GetAttribute(ATTR_NAME_BAY)));
        EXPECT_EQ(row.value.ToString(), always.GetAttributeString(ATTR_NAME_BAY));
        // Set has to overwrite the existing attribute or leave it, and must not add a second one.
        EXPECT_EQ(1u, set.AttributeCount());
    }
}

// ---- NVMe drives on the NVMe bus --------------------------------------------------------------

class DirectNVMeRead : public PhysicalDriveRead {
protected:
    // Builds on the controller fixture and adds a second branch under the root: an NVMe adapter
    // with its drive, independent of the array controller. The disk is looked up before the drive
    // is made because the drive needs its path.
    void SetUp() override {
        PhysicalDriveRead::SetUp();
        adapter_ = Core::DevicePtr(new Schema::HostBusAdapter(AdapterAddress("nvme1")));
        root_->ReceiveDevice(adapter_);
        for (const auto& d : machine_->Disks())
            if (d.adapterId == "nvme1" && d.unit == "ns1") disk_ = d;
        drive_ = Core::DevicePtr(new Schema::NonQuorvexPhysicalDrive(
            DiskAddress("nvme1", "ns1", "NVME"), AdapterAddress("nvme1")));
        // Starts as the HDD form on purpose, so that a later NVME_SSD value proves that the read
        // corrected it.
        drive_->SetAttributeFromString(ATTR_NAME_INTERFACE, ATTR_VALUE_INTERFACE_NVME_HDD);
        // The storage query opens the drive by this path, so a drive without the attribute could
        // not take that route.
        drive_->SetAttributeFromString(ATTR_NAME_DEVICE_NODE_NAME, disk_.path);
        adapter_->ReceiveDevice(drive_);
    }
    // Blocks the first route to the health data, the log page sent through the adapter's miniport
    // request, so the read has to turn to the storage query.
    void FailLogPage() {
        machine_->Inject(
            sim::Fault::Reject().OnAdapter("nvme1").OnIoctl(Platform::IoControl::kScsiMiniport));
    }
    // Blocks the second route, on the disk's own path and not on the adapter. Together with
    // FailLogPage it leaves only the SCSI fallback.
    void FailQuery() {
        machine_->Inject(sim::Fault::IoError(Platform::kErrorInvalidFunction)
                             .OnPath(disk_.path)
                             .OnIoctl(Platform::IoControl::kStorageQueryProperty)
                             .Always());
    }

    Core::DevicePtr adapter_, drive_;
    // The simulator's record of the "ns1" disk, kept for its path, which the faults and direct
    // queries use.
    sim::DiskInfo disk_;
};

TEST_F(DirectNVMeRead, HealthByLogPageOrStorageQuery) {
    // Both routes must publish the same attributes, so one set of checks serves both; only the
    // trace of commands may differ.
    for (const bool byQuery : {false, true}) {
        SCOPED_TRACE(byQuery ? "storage query" : "log page");
        TearDown();
        SetUp();
        if (byQuery) FailLogPage();
        EXPECT_EQ(ATTR_VALUE_STATUS_SUCCESS,
                  ReadExtended(*drive_).GetAttributeString(ATTR_NAME_STATUS));
        EXPECT_EQ("45", drive_->GetAttributeString(ATTR_NAME_CURRENT_TEMPERATURE));
        // The configured warning 16 is bit 4, the volatile memory backup. Bit 2, degraded
        // reliability, is clear, so the next check expects FALSE. One set bit is enough to turn
        // the drive's status into a predictive failure.
        EXPECT_EQ(
            ATTR_VALUE_WARNING_VOLATILE_MEMORY_BACKUP_DEVICE_FAILED_TRUE,
            drive_->GetAttributeString(ATTR_NAME_WARNING_VOLATILE_MEMORY_BACKUP_DEVICE_FAILED));
        EXPECT_EQ(ATTR_VALUE_WARNING_DEVICE_RELIABILITY_DEGRADED_FALSE,
                  drive_->GetAttributeString(ATTR_NAME_WARNING_DEVICE_RELIABILITY_DEGRADED));
        EXPECT_EQ(ATTR_VALUE_STATUS_PREDICTIVE_FAILURE,
                  drive_->GetAttributeString(ATTR_NAME_STATUS));
        EXPECT_EQ(ATTR_VALUE_INTERFACE_NVME_SSD, drive_->GetAttributeString(ATTR_NAME_INTERFACE));
        EXPECT_EQ(ATTR_VALUE_EXINFO_SUPPORTED_TRUE,
                  drive_->GetAttributeString(ATTR_NAME_EXINFO_SUPPORTED));
        EXPECT_EQ("1200", drive_->GetAttributeString(ATTR_NAME_EXINFO_POWER_ON_HOURS));
        bool queried = false;
        for (const auto& r : Sent())
            if (r.ioctl == Platform::IoControl::kStorageQueryProperty) queried = true;
        // Checked in both directions: the query must be used after a failed log page, and must not
        // be sent when the log page has already answered.
        EXPECT_EQ(byQuery, queried);
        EXPECT_TRUE(machine_->Log().StateChangesSince(mark_).empty());
    }
}

TEST_F(DirectNVMeRead, BothFailingFallsBackToScsiOnTheAdapter) {
    FailLogPage();
    FailQuery();
    ReadExtended(*drive_);
    // The fallback is recorded on the adapter and not on the drive, so code that looks for the
    // method has to ask the parent.
    EXPECT_EQ(ATTR_VALUE_NVME_DATA_EXTRACTION_METHOD_SCSI_FALLBACK,
              adapter_->GetAttributeString(ATTR_NAME_NVME_DATA_EXTRACTION_METHOD));
    EXPECT_FALSE(drive_->HasAttribute(ATTR_NAME_NVME_DATA_EXTRACTION_METHOD));
    // The pages include temperature, 0Dh, so 45 degrees is still found, but none of the wear pages
    // 11h or 36h. The extended information is therefore marked unsupported although the read did
    // return something.
    EXPECT_EQ("00 0d 2f ", drive_->GetAttributeString(ATTR_NAME_EXINFO_SUPPORTED_LOG_PAGE_LIST));
    EXPECT_EQ("45", drive_->GetAttributeString(ATTR_NAME_CURRENT_TEMPERATURE));
    EXPECT_EQ(ATTR_VALUE_EXINFO_SUPPORTED_FALSE,
              drive_->GetAttributeString(ATTR_NAME_EXINFO_SUPPORTED));
    EXPECT_TRUE(machine_->Log().StateChangesSince(mark_).empty());
}

TEST_F(DirectNVMeRead, AFailingOpenMakesTheQueryFail) {
    FailLogPage();
    // The open is refused on the disk path only. The log page request goes to the adapter and
    // needs its own fault above, otherwise the health data would arrive before the disk is ever
    // opened.
    machine_->Inject(
        sim::Fault::FailOpen(Platform::kErrorAccessDenied).OnPath(disk_.path).Always());
    ReadExtended(*drive_);
    EXPECT_EQ(ATTR_VALUE_EXINFO_SUPPORTED_FALSE,
              drive_->GetAttributeString(ATTR_NAME_EXINFO_SUPPORTED));
    // The warning attribute stays absent when neither route delivered the health log; publishing
    // FALSE would wrongly claim a healthy drive.
    EXPECT_FALSE(drive_->HasAttribute(ATTR_NAME_WARNING_VOLATILE_MEMORY_BACKUP_DEVICE_FAILED));
}

TEST_F(DirectNVMeRead, TheStorageQueryAnswersIdentifyAndLogPagesOfNamespacesOnly) {
    using namespace Interface::SysMod::Nvme;
    // The buffers are sized by the caller before each query. The success checks are ASSERTs
    // because the bytes that follow mean nothing after a failed query.
    Common::copy_ptr<std::uint8_t> identify(std::uint64_t{kIdentifySize});
    ASSERT_TRUE(QueryIdentifyController(identify, disk_.path));
    // The first two bytes of the controller data are the PCI vendor id, little-endian, and match
    // the 0xC3C0 in the configuration.
    EXPECT_EQ(0xC3C0, Common::GetLe16(std::span<const std::uint8_t>(identify.Bytes(), 4096), 0));
    Common::copy_ptr<std::uint8_t> space(std::uint64_t{kIdentifySize});
    ASSERT_TRUE(QueryIdentifyNamespace(space, disk_.path));
    // The first eight bytes of the namespace data are its size in blocks. Zero would mean that the
    // reply was left unfilled.
    EXPECT_NE(0u, Common::GetLe64(std::span<const std::uint8_t>(space.Bytes(), 4096), 0));
    Common::copy_ptr<std::uint8_t> health(std::uint64_t{kHealthLogSize});
    ASSERT_TRUE(QueryHealthLog(health, disk_.path));
    EXPECT_EQ(16, health.Bytes()[0]);
    // The log holds the temperature in kelvin at bytes 1 and 2, an unaligned position right after
    // the warning byte: 45 degrees Celsius is stored as 318.
    EXPECT_EQ(273 + 45, Common::GetLe16(std::span<const std::uint8_t>(health.Bytes(), 512), 1));
    // Counts from position 0 because the queries are called directly here and no Read has moved
    // the mark.
    EXPECT_TRUE(machine_->Log().StateChangesSince(0).empty());
}

TEST_F(DirectNVMeRead, TheFilterTakesSolidStateAndNVMeInterfaces) {
    Operations::ReadExtendedInfoFilter filter;
    // The drive still has the NVMe interface given by SetUp, in its HDD form, and is accepted.
    EXPECT_TRUE(filter.Apply(drive_).IsAvailable());
    // Only the attribute changes on the same device, which shows that the filter decides by the
    // interface attribute and not by the device's class. Plain SAS is not solid state, so it is
    // refused.
    drive_->SetAttributeFromString(ATTR_NAME_INTERFACE, ATTR_VALUE_INTERFACE_SAS);
    EXPECT_FALSE(filter.Apply(drive_).IsAvailable());
}

}  // namespace
