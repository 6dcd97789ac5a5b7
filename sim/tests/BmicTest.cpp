// The RAID controller's BMIC commands through Platform::DeviceIo with hand-packed controller
// pass-through packets. Values are checked at literal offsets of the firmware structures, so an
// offset mistyped in the encoder cannot hide behind the catalogue agreeing with itself.

#include <gtest/gtest.h>

#include <algorithm>

#include "COMMON/src/ByteOrder.h"
#include "sim/src/controller/ControllerFirmware.h"
#include "sim/tests/SimTestSupport.h"

namespace {

using namespace simtest;

class SimBmic : public ::testing::Test {
protected:
    void SetUp() override {
        machine_ = LoadFixture("small.json");
        ASSERT_TRUE(machine_);
        h_ = OpenOrFail(*machine_, machine_->AdapterPath("ctl1"));
    }
    void TearDown() override {
        if (machine_) machine_->Close(h_);
        EXPECT_EQ(0u, sim::EncodingFaultCount());
    }
    Answer Bmic(bool write, std::uint8_t opcode, std::uint32_t parameter, std::uint16_t unit,
                std::uint32_t size, const Bytes& out = {}) {
        return SendBmic(*machine_, h_, write, opcode, parameter, unit, size, out);
    }
    std::unique_ptr<sim::Machine> machine_;
    Platform::Handle h_ = Platform::kInvalidHandle;
};

TEST_F(SimBmic, IdentifyControllerReturnsTheConfiguredIdentity) {
    const Answer a = Bmic(false, 0x11, 0, 0, 1024);
    ASSERT_TRUE(a.ok) << a.error;
    EXPECT_EQ(0, a.scsiStatus);
    EXPECT_EQ(0, a.commandStatus);
    const Bytes& d = a.data;
    EXPECT_EQ(2, d[0]);                          // bConfiguredLogicalDrives
    EXPECT_EQ("2.10", Text(d, 5, 4));            // sRAMFirmwareRev
    EXPECT_EQ(0x1Fu, Common::GetLe32(d, 18));    // dwDrivePresentMap: drives 0-4
    EXPECT_EQ(0x1Fu, d[54]);                     // pbBigDrivePresentMap
    EXPECT_EQ(0x20u, Common::GetLe32(d, 31));    // dwNonDiskMap: the enclosure's SEP at index 5
    EXPECT_EQ(32, Common::GetLe16(d, 152));      // wMaximumLogicalDevicesSupported
    EXPECT_EQ(128, Common::GetLe16(d, 156));     // wMaximumPhysicalDevicesSupported
    EXPECT_EQ(3, d[189]);                        // bPCISlot
    EXPECT_EQ(14, Common::GetLe16(d, 190));      // wFirmwareBuildNumber
    EXPECT_EQ(1024u, Common::GetLe32(d, 196));   // dwTotalStructureLength
    EXPECT_EQ("ZKT", Text(d, 200, 8));           // sVendorID
    EXPECT_EQ("ZK RA-420", Text(d, 208, 16));    // sProductID
    EXPECT_EQ(0x0400, Common::GetLe16(d, 365));  // wPCIDeviceID
    EXPECT_EQ(0x1E2B, Common::GetLe16(d, 367));  // wPCIVendorID
    EXPECT_EQ(0x0100, Common::GetLe16(d, 369));  // wPCISSDeviceID
}

TEST_F(SimBmic, ReplyIsTruncatedToTheRoomGiven) {
    const Answer a = Bmic(false, 0x11, 0, 0, 200);
    ASSERT_TRUE(a.ok);
    ASSERT_EQ(200u, a.data.size());
    EXPECT_EQ(2, a.data[0]);
    EXPECT_EQ(1024u, Common::GetLe32(a.data, 196));  // the self-sizing length still says the whole
}

TEST_F(SimBmic, SenseControllerParametersReturnsTheConfiguredValues) {
    const Answer a = Bmic(false, 0x64, 0, 0, 512);
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(48, Common::GetLe16(a.data, 6));  // wQueueDepth
    EXPECT_EQ(72, a.data[14]);                  // bRebuildPriority
    EXPECT_EQ(64, a.data[15]);                  // bExpandPriority
    EXPECT_EQ(9, a.data[120]);                  // bPOSTPromptTimeout
    EXPECT_EQ(512u, Common::GetLe32(a.data, 188));

    // A set changes what the next sense returns.
    Bytes changed = a.data;
    changed[14] = 118;
    EXPECT_EQ(0, Bmic(true, 0x63, 0, 0, 512, changed).scsiStatus);
    EXPECT_EQ(118, Bmic(false, 0x64, 0, 0, 512).data[14]);
}

// 13h starts a rebuild only in manual rebuild mode (bit 2 of dwMoreConfigFlags at 196).
TEST_F(SimBmic, StartRebuildNeedsManualRebuildMode) {
    const auto starts = [this] {
        std::uint32_t n = 0;
        machine_->Inspect([&n](const sim::Hardware& hw) { n = hw.controllers[0]->rebuildStarts; });
        return n;
    };
    const Answer refused = Bmic(true, 0x13, 0, 0, 0);
    ASSERT_TRUE(refused.ok) << refused.error;
    EXPECT_EQ(2, refused.scsiStatus);
    EXPECT_EQ(0u, starts());

    Bytes parameters = Bmic(false, 0x64, 0, 0, 512).data;
    ASSERT_EQ(512u, parameters.size());
    Common::PutLe32(parameters, 196, Common::GetLe32(parameters, 196) | 0x04);
    EXPECT_EQ(0, Bmic(true, 0x63, 0, 0, 512, parameters).scsiStatus);
    EXPECT_EQ(0, Bmic(true, 0x13, 0, 0, 0).scsiStatus);
    EXPECT_EQ(0, Bmic(true, 0x13, 0, 0, 0).scsiStatus);
    EXPECT_EQ(2u, starts());
}

TEST_F(SimBmic, SenseLogicalDriveConfigurationDescribesTheDrive) {
    const Answer a = Bmic(false, 0x50, 0, 1, 1024);  // logical drive 1: "logs", RAID 5 of 3 drives
    ASSERT_TRUE(a.ok);
    const Bytes& d = a.data;
    EXPECT_EQ(2, d[6]);                    // bDataDistributionMode
    EXPECT_EQ(3, Common::GetLe16(d, 8));   // wPhysicalDrives
    EXPECT_EQ(3, Common::GetLe16(d, 10));  // wAssignedDrives
    EXPECT_EQ(3, Common::GetLe16(d, 12));  // wFaultToleranceMode: RAID 5
    EXPECT_EQ(1, Common::GetLe16(d, 14));  // wDrivesConsumedForFaultTolerance
    const std::uint64_t blocks =
        Common::GetLe64(d, 16);  // qwBigBlocksInLogicalDrive: 50 GB in whole stripes
    EXPECT_EQ(0u, blocks % (2 * 128));
    EXPECT_LE(blocks * 512, 50'000'000'000u);
    EXPECT_GT(blocks * 512, 49'990'000'000u);
    EXPECT_EQ(512, Common::GetLe16(d, 24));    // wBlockSize
    EXPECT_EQ(128, Common::GetLe16(d, 50));    // wDistributionBlocks: 64 KiB strips
    EXPECT_EQ(0x07u, Common::GetLe32(d, 46));  // dwDriveAssignmentMap: drives 0-2
    EXPECT_EQ(0x07, d[98]);                    // pbBigDriveAssignmentMap
    EXPECT_EQ(0x10, d[114]);                   // pbBigSpareAssignmentMap: drive 4
    // The second logical drive of the array starts where the first ends.
    const Bytes first = Bmic(false, 0x50, 0, 0, 1024).data;
    EXPECT_EQ(Common::GetLe32(first, 78),
              Common::GetLe32(d, 66));          // dwDataOffset = first's dwBlocksPerDrive
    EXPECT_EQ(1024u, Common::GetLe32(d, 256));  // dwTotalStructureLength
    EXPECT_EQ(128, Common::GetLe16(d, 260));    // wMaximumPhysicalDevicesSupported
}

TEST_F(SimBmic, LogShowsTheCdbFieldsInOrder) {
    const auto mark = machine_->Log().Mark();
    Bmic(false, 0x50, 0, 0x0102, 1024);  // unit low byte 02, high byte 01
    Bmic(true, 0x63, 0x0A0B0C0D, 0, 512, Bytes(512, 0));
    const auto records = machine_->Log().Since(mark);
    ASSERT_EQ(2u, records.size()) << LogText(*machine_);
    EXPECT_EQ((Bytes{0x26, 0x02, 0, 0, 0, 0, 0x50, 0x04, 0x00, 0x01}), records[0].cdb);
    EXPECT_EQ(0x50, records[0].bmicOpcode);
    EXPECT_FALSE(records[0].bmicWrite);
    EXPECT_EQ(0x0102, records[0].bmicUnit);
    EXPECT_EQ(1024u, records[0].bmicTransfer);
    EXPECT_EQ((Bytes{0x27, 0x00, 0x0A, 0x0B, 0x0C, 0x0D, 0x63, 0x02, 0x00, 0x00}), records[1].cdb);
    EXPECT_TRUE(records[1].bmicWrite);
    EXPECT_EQ(0x0A0B0C0Du, records[1].bmicParameter);
    EXPECT_EQ(sim::DataDirection::Out, records[1].direction);
    EXPECT_EQ("ctl1", records[1].adapter);
    EXPECT_EQ("controller", records[1].device);
    EXPECT_FALSE(records[0].ChangesState());
    EXPECT_TRUE(records[1].ChangesState());
}

TEST_F(SimBmic, SetLogicalDriveConfigurationCreatesAndDeletes) {
    // Take logical drive 0's configuration as a template for a new drive 5 on the free SSD.
    Bytes config = Bmic(false, 0x50, 0, 0, 1024).data;
    config[46] = 0x08;  // dwDriveAssignmentMap: drive 3 only
    std::fill(config.begin() + 98, config.begin() + 114, 0);
    config[98] = 0x08;
    std::fill(config.begin() + 114, config.begin() + 130, 0);  // no spare
    config[8] = config[10] = 1;
    config[12] = 0;                                         // RAID 0
    config[66] = config[67] = config[68] = config[69] = 0;  // data offset 0
    const Answer set = Bmic(true, 0x51, 0, 5, 1024, config);
    ASSERT_EQ(0, set.scsiStatus) << LogText(*machine_);

    // The report lists it and a sense returns what was set.
    Bytes cdb(12, 0);
    cdb[0] = 0xC2;
    cdb[1] = 0x01;
    cdb[9] = 0xFF;
    Answer report = SendCiss(*machine_, h_, kControllerLun, cdb, L::kCissDirectionRead, 255);
    EXPECT_EQ(3u * 24, Common::GetBe32(report.data, 0));
    EXPECT_EQ(5, report.data[8 + 2 * 24]);
    EXPECT_EQ(0x08, Bmic(false, 0x50, 0, 5, 1024).data[98]);
    EXPECT_EQ(9u, machine_->Disks().size());  // the operating system sees it after a rescan
    machine_->Rescan();
    EXPECT_EQ(10u, machine_->Disks().size());

    // No assigned drives deletes it.
    Bytes none = config;
    none[10] = 0;
    none[11] = 0;
    EXPECT_EQ(0, Bmic(true, 0x51, 0, 5, 1024, none).scsiStatus);
    report = SendCiss(*machine_, h_, kControllerLun, cdb, L::kCissDirectionRead, 255);
    EXPECT_EQ(2u * 24, Common::GetBe32(report.data, 0));
}

TEST_F(SimBmic, SetLogicalDriveConfigurationRefusesOverlaps) {
    Bytes config = Bmic(false, 0x50, 0, 0, 1024).data;
    // Same drives, same offset as drive 0: would overwrite it.
    const Answer a = Bmic(true, 0x51, 0, 7, 1024, config);
    EXPECT_EQ(2, a.scsiStatus);
    EXPECT_EQ(0x05, a.sense[2] & 0x0F);
    EXPECT_EQ(0x26, a.sense[12]);
    // The spare of that array cannot carry data of another.
    config[46] = 0x10;
    std::fill(config.begin() + 98, config.begin() + 130, 0);
    config[98] = 0x10;
    EXPECT_EQ(2, Bmic(true, 0x51, 0, 7, 1024, config).scsiStatus);
    EXPECT_EQ(9u, machine_->Disks().size());  // nothing was created
}

// Roaming spares: said in identify dwEvenMoreControllerFlags bit 18 and page 2/1 bFlagsForSpares
// bit 0 by a controller that keeps them, which alone takes the mode (bMoreUnitFlags, byte 26, bit
// 0) and keeps it as set; a roaming array's spare serves that array alone.
TEST_F(SimBmic, TheRoamingSpareModeIsKeptOnlyWhereTheControllerOffersIt) {
    const auto offered = [&] {
        const bool identify =
            (Common::GetLe32(Bmic(false, 0x11, 0, 0, 1024).data, 268) & 0x00040000u) != 0;
        const Bytes pages = Bmic(false, 0x61, 0xFFFF0000, 0, 1024).data;
        const std::size_t page = PageAt(pages, 0x02, 0x01);
        EXPECT_NE(0u, page);
        EXPECT_EQ(identify, (pages.at(page + 6) & 0x01) != 0);
        return identify;
    };
    // Logical drive 0 (array A, spare 1I:1:5 at index 4) put in the roaming mode.
    Bytes roaming = Bmic(false, 0x50, 0, 0, 1024).data;
    ASSERT_EQ(0x10, roaming[114]);
    roaming[26] |= 0x01;
    EXPECT_FALSE(offered());
    const Answer refused = Bmic(true, 0x51, 0, 0, 1024, roaming);
    EXPECT_EQ(2, refused.scsiStatus);
    EXPECT_EQ(0x26, refused.sense[12]);
    EXPECT_EQ(0, Bmic(false, 0x50, 0, 0, 1024).data[26] & 0x01);

    machine_->Modify([](sim::Hardware& hw) { hw.controllers[0]->roamingSpares = true; });
    EXPECT_TRUE(offered());
    ASSERT_EQ(0, Bmic(true, 0x51, 0, 0, 1024, roaming).scsiStatus) << LogText(*machine_);
    EXPECT_EQ(0x01, Bmic(false, 0x50, 0, 0, 1024).data[26] & 0x01);

    // A new array on the free SSD (index 3) sharing that spare: refused while array A roams,
    // taken once it is dedicated again.
    Bytes other = roaming;
    other[26] &= 0xFE;
    other[46] = 0x08;
    std::fill(other.begin() + 98, other.begin() + 114, 0);
    other[98] = 0x08;
    other[8] = other[10] = 1;
    other[12] = 0;
    other[66] = other[67] = other[68] = other[69] = 0;
    EXPECT_EQ(2, Bmic(true, 0x51, 0, 5, 1024, other).scsiStatus);
    Bytes dedicated = roaming;
    dedicated[26] &= 0xFE;
    ASSERT_EQ(0, Bmic(true, 0x51, 0, 0, 1024, dedicated).scsiStatus);
    // Logical drive 1 of the array was never roaming: the shared spare is a dedicated one now.
    EXPECT_EQ(0, Bmic(true, 0x51, 0, 5, 1024, other).scsiStatus) << LogText(*machine_);
}

TEST_F(SimBmic, IdentifyPhysicalDriveByIndex) {
    // Drive index 3 (bay 4, the SATA SSD) in parameter bits 24-31.
    const Answer a = Bmic(false, 0x15, 0x03000000, 0, 3072);
    ASSERT_EQ(0, a.scsiStatus);
    const Bytes& d = a.data;
    EXPECT_EQ(1, d[0]);                                          // bSCSIBus
    EXPECT_EQ(3, d[1]);                                          // bSCSIID
    EXPECT_EQ(512, Common::GetLe16(d, 2));                       // wLogicalBlockSize
    EXPECT_EQ("ZK SATA SSD 240", Text(d, 12, 40));               // sDriveModel
    EXPECT_EQ("ZKSMALL00004", Text(d, 52, 40));                  // sDriveSerialNumber
    EXPECT_EQ("S4F1", Text(d, 92, 8));                           // sDriveFirmwareRevision
    EXPECT_EQ("1I", Text(d, 112, 2));                            // sPhysicalPort
    EXPECT_EQ(1, d[114]);                                        // bPhysicalBox
    EXPECT_EQ(4, d[115]);                                        // bPhysicalBay
    EXPECT_EQ(240'000'000'000u / 512, Common::GetLe64(d, 122));  // qwBIGTotalBlockCount
    EXPECT_EQ(1, d[120]);                                        // bDeviceType: SATA
    EXPECT_EQ(1u, Common::GetLe32(d, 116));                      // dwRPM: solid state
    EXPECT_EQ(1, d[103] & 0x01);                                 // bDeviceFlags: a disk answers
    EXPECT_EQ(0x20, Common::GetLe16(d, 1222));                   // wExtraDeviceFlags: solid state
    EXPECT_EQ(1, d[1763]);                                       // bMultiLUNDeviceLUNCount
    EXPECT_EQ(0u, Common::GetLe32(d, 1932));  // dwMiscDriveFlags: no shingled recording

    // Drive index 0, the SAS hard drive.
    const Answer hdd = Bmic(false, 0x15, 0x00000000, 0, 3072);
    ASSERT_EQ(0, hdd.scsiStatus);
    EXPECT_EQ(2, hdd.data[120]);  // SAS
    EXPECT_EQ(10000u, Common::GetLe32(hdd.data, 116));
    EXPECT_EQ(1, hdd.data[103] & 0x01);
    EXPECT_EQ(0, Common::GetLe16(hdd.data, 1222));

    const Answer missing = Bmic(false, 0x15, 0x40000000, 0, 3072);
    EXPECT_EQ(2, missing.scsiStatus);
    // LUN 1 (bits 16-23) of a drive with one actuator.
    const Answer lun = Bmic(false, 0x15, 0x03010000, 0, 3072);
    EXPECT_EQ(2, lun.scsiStatus);
}

TEST_F(SimBmic, IdentifyPhysicalDriveOfAMultiActuatorShingledDrive) {
    auto m = LoadJson(
        R"({"controllers": [{"id": "c", "protocol": "ciss", "slot": 1, "model": "ZK RA-1", "serial": "ZKT0LUNS", "firmware": "1.00", "pci": {"vendor": "0xC1A0", "device": "0x0301"},
      "drives": [{"at": "1I:1:1", "kind": "sas-hdd", "gb": 300, "luns": 2, "smr": "host-aware"}]}]})");
    ASSERT_TRUE(m);
    const auto h = OpenOrFail(*m, m->Adapters()[0].path);
    for (std::uint32_t lun : {0u, 1u}) {
        const Answer a = SendBmic(*m, h, false, 0x15, lun << 16, 0, 3072);
        ASSERT_EQ(0, a.scsiStatus) << lun;
        EXPECT_EQ(2, a.data[1763]);
        EXPECT_EQ(0x800u, Common::GetLe32(a.data, 1932));
    }
    EXPECT_EQ(2, SendBmic(*m, h, false, 0x15, 2u << 16, 0, 3072).scsiStatus);
    m->Close(h);
    const auto bad = sim::Machine::FromJson(
        R"({"controllers": [{"id": "c", "protocol": "ciss", "slot": 1, "model": "ZK RA-1", "serial": "ZKT0LUNS", "firmware": "1.00",
      "pci": {"vendor": "0xC1A0", "device": "0x0301"}, "drives": [{"at": "1I:1:1", "gb": 300, "smr": "sometimes"}]}]})");
    EXPECT_FALSE(bad.ok());
    EXPECT_NE(std::string::npos, bad.error.find("smr")) << bad.error;
}

TEST_F(SimBmic, UnknownOpcodeIsRejectedWithSense) {
    const Answer a = Bmic(false, 0xB7, 0, 0, 512);
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(2, a.scsiStatus);
    EXPECT_EQ(1, a.commandStatus);
    EXPECT_EQ(0x70, a.sense[0]);
    EXPECT_EQ(0x05, a.sense[2]);
    EXPECT_EQ(0x20, a.sense[12]);
}

TEST_F(SimBmic, PhysicalReportListsDrivesAndSep) {
    Bytes cdb(12, 0);
    cdb[0] = 0xC3;
    cdb[1] = 0x02;
    cdb[8] = 0x01;  // 256 bytes
    const Answer a = SendCiss(*machine_, h_, kControllerLun, cdb, L::kCissDirectionRead, 256);
    ASSERT_EQ(0, a.scsiStatus);
    ASSERT_EQ(6u * 24, Common::GetBe32(a.data, 0));
    // Entry 3: the SATA drive, bus 1 target 3, type 2; entry 5: the SEP, type 6.
    const std::size_t e3 = 8 + 3 * 24;
    EXPECT_EQ(3, a.data[e3 + 6]);
    EXPECT_EQ(1, a.data[e3 + 7]);
    EXPECT_EQ(2, a.data[e3 + 16]);
    EXPECT_EQ(6, a.data[8 + 5 * 24 + 16]);
}

TEST(SimBmicLarge, ExtendedMapsBeyond128Drives) {
    auto machine = LoadFixture("large.json");
    ASSERT_TRUE(machine);
    const auto h = OpenOrFail(*machine, machine->AdapterPath("big"));
    // The identify structure grows past its fixed 1024 bytes with three 32-byte maps.
    const Answer id = SendBmic(*machine, h, false, 0x11, 0, 0, 2048);
    ASSERT_EQ(0, id.scsiStatus);
    EXPECT_EQ(1024u + 3 * 32, Common::GetLe32(id.data, 196));
    EXPECT_EQ(40, id.data[0]);
    const std::uint16_t present =
        Common::GetLe16(id.data, 162);  // wOffsetToExtendedDrivePresentMap
    EXPECT_EQ(1024, present);
    EXPECT_EQ(0xFF, id.data[present + 17]);  // drives 136-143 present
    EXPECT_EQ(0x00, id.data[present + 18]);

    // A logical drive's extended maps lie after its fixed part.
    const Answer ld = SendBmic(*machine, h, false, 0x50, 0, 39, 2048);
    EXPECT_EQ(1024u + 2 * 32, Common::GetLe32(ld.data, 256));
    const std::uint16_t map = Common::GetLe16(ld.data, 250);
    ASSERT_EQ(1024, map);
    EXPECT_EQ(0xF0, ld.data[map + 10]);  // drives 84-87
    EXPECT_EQ(0, ld.data[98 + 10]);      // the 16-byte map is not used
    machine->Close(h);
    EXPECT_EQ(0u, sim::EncodingFaultCount());
}

}  // namespace

namespace {

using namespace simtest;

// Lengths and offsets the host states in the new commands never reach past the bytes it sent or
// the room it gave.
TEST(SimHostileLengths, NewCommandsStayInsideTheBytesSent) {
    auto machine = LoadFixture("small.json");
    ASSERT_TRUE(machine);
    const auto h = OpenOrFail(*machine, machine->AdapterPath("ctl1"));

    // WRITE BUFFER claiming 64 KiB with 512 bytes sent: 512 bytes land in the drive's image.
    const auto drive = PhysicalLun(0);
    Bytes piece(512, 0x5A);
    const Bytes writeBuffer{0x3B, 0x07, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00};
    Answer a = SendCiss(*machine, h, drive.data(), writeBuffer, L::kCissDirectionWrite, 512, piece);
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(0, a.scsiStatus);
    std::size_t stored = 0;
    machine->Inspect([&](const sim::Hardware& hw) {
        stored = hw.controllers[0]->drives[0]->firmwareImage.size();
    });
    EXPECT_EQ(512u, stored);
    // An offset beyond what a device takes is refused.
    const Bytes farAway{0x3B, 0x07, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00};
    a = SendCiss(*machine, h, drive.data(), farAway, L::kCissDirectionWrite, 512, piece);
    EXPECT_EQ(2, a.scsiStatus);

    // A debug-log chunk read past the log's end; a chunk read gets at most the room given.
    a = SendBmic(*machine, h, false, 0x77, 0x00100000, 0x0102, 16);
    EXPECT_EQ(2, a.scsiStatus);
    a = SendBmic(*machine, h, false, 0x77, 0, 0x0102, 8);
    ASSERT_EQ(0, a.scsiStatus);
    EXPECT_EQ("ZK firmw", std::string(a.data.begin(), a.data.end()));

    // An SMP request wrapped in 68h whose payload is shorter than the CSMI buffer.
    a = SendBmic(*machine, h, true, 0x68, 0x17, 0, 100, Bytes(100, 0));
    EXPECT_EQ(2, a.scsiStatus);

    // READ BUFFER of an enclosure processor at an offset past the buffer; RECEIVE DIAGNOSTIC
    // RESULTS cut to the allocation length.
    const auto sep = PhysicalLun(5);
    a = SendCiss(*machine, h, sep.data(),
                 {0x3C, 0x01, 0xD0, 0x00, 0x10, 0x00, 0x00, 0x00, 0x40, 0x00},
                 L::kCissDirectionRead, 64);
    EXPECT_EQ(2, a.scsiStatus);
    a = SendCiss(*machine, h, sep.data(), {0x1C, 0x01, 0x01, 0x00, 0x0A, 0x00},
                 L::kCissDirectionRead, 64);
    ASSERT_EQ(0, a.scsiStatus);
    EXPECT_EQ(0x01, a.data[0]);
    EXPECT_EQ(0, a.data[10]);  // only the ten bytes asked for came back
    EXPECT_EQ(0u, sim::EncodingFaultCount());
    machine->Close(h);
}

}  // namespace
