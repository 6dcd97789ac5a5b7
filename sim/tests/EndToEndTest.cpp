// The transport's entry points (SendBmic, SendScsi, SendLogicalIO, SendAta, SendNvme) against
// the simulator installed as the process's DeviceIo: addresses built the way discovery writes
// them, every protocol path the small fixture has, faults seen from the caller's side.

#include <gtest/gtest.h>

#include <cstring>
#include <numeric>

#include "COMMON/src/ByteOrder.h"
#include "SYSMOD/core/src/address/DeviceAddress.h"
#include "SYSMOD/core/src/routing/CommandRequests.h"
#include "SYSMOD/core/src/routing/CommandRouting.h"
#include "platform/src/FakeClock.h"
#include "sim/src/controller/ControllerFirmware.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

using namespace simtest;
namespace Cmd = Interface::SysMod::Command;
using sim::Fault;

// Sends requests through the same entry points a real caller uses and checks them at both ends:
// the fields and buffers the caller gets back, and the commands recorded in the simulator's log.
// The fixture loads small.json, whose controllers ctl1, ctl2 and ctl3 are reached over three
// different transports, so one test body can run over each path. Addresses come from the fixture's
// helpers or are made by splitting an adapter address, replacing fields and joining it again.
// Tests that check the log take a mark first and compare what was recorded since, and those that
// inject faults check how the failure reaches the request's status fields.
class SimEndToEnd : public SimCommandTest {
protected:
    void SetUp() override { Load("small.json"); }

    // The target is the drive's 8-byte LUN written as hexadecimal digits after the protocol
    // prefix.
    std::string LogicalAddress(const std::string& controller, std::uint16_t n) {
        const auto lun = sim::LogicalDriveLun(n);
        return DeviceAddressOf(controller, "CISS:" + HexOf(lun.data(), 8), "LOCAL_LOGICAL_DEVICE");
    }
    std::uint64_t LogicalBlocks(const std::string& controller, std::uint16_t number) {
        return simtest::LogicalBlocks(*machine_, controller, number);
    }
    // Fills in the common fields and leaves the others as the caller set them, so blockCount, for
    // example, has to be set before the call. The sense array is local: after the return the
    // caller may read the statuses in r, but must not follow r.sense.
    bool Bmic(const std::string& address, std::uint32_t direction, std::uint8_t opcode,
              Bytes& buffer, Cmd::BMICRequest& r, std::uint32_t parameter = 0,
              std::uint16_t unit = 0) {
        std::uint8_t sense[32] = {};
        r.direction = direction;
        r.timeout = 30;
        r.opcode = opcode;
        r.parameter = parameter;
        r.unit = unit;
        // An empty buffer is passed as a null pointer with length 0.
        r.buffer = buffer.empty() ? nullptr : buffer.data();
        r.length = static_cast<std::uint32_t>(buffer.size());
        r.sense = sense;
        r.senseLength = sizeof sense;
        return Cmd::SendBmic(address, r);
    }
};

TEST_F(SimEndToEnd, BmicReadsOnEveryControllerProtocol) {
    // The order of the ids matters: the log checks after the loop expect record 0 from ctl1, 1
    // from ctl2 and 2 from ctl3, one record for each read.
    for (const char* id : {"ctl1", "ctl2", "ctl3"}) {
        SCOPED_TRACE(id);
        Bytes identify(1024, 0);
        Cmd::BMICRequest r;
        ASSERT_TRUE(Bmic(AdapterAddress(id), Cmd::kDirectionIn, 0x11, identify, r))
            << LogText(*machine_);
        EXPECT_EQ(0u, r.lowLevelStatus);
        EXPECT_EQ(0, r.scsiStatus);
        EXPECT_EQ(0, r.commandStatus);
        EXPECT_EQ(0x1E2B, Common::GetLe16(identify, 367));
        EXPECT_EQ(1024u, Common::GetLe32(identify, 196));
    }
    EXPECT_EQ(sim::Transport::Ciss, machine_->Log().Records()[0].transport);
    EXPECT_EQ(sim::Transport::CsmiSsp, machine_->Log().Records()[1].transport);
    EXPECT_EQ(sim::Transport::SisScsi, machine_->Log().Records()[2].transport);
}

TEST_F(SimEndToEnd, BmicWriteCarriesTheWriteCdbAndChangesState) {
    const std::string ctl = AdapterAddress("ctl1");
    Bytes params(512, 0);
    Cmd::BMICRequest sense;
    ASSERT_TRUE(Bmic(ctl, Cmd::kDirectionIn, 0x64, params, sense));
    EXPECT_EQ(72, params[14]);
    params[14] = 118;
    // Marked after the sense read, so that the write is the one command counted below.
    const auto mark = machine_->Log().Mark();
    Cmd::BMICRequest set;
    set.blockCount = 1;
    ASSERT_TRUE(Bmic(ctl, Cmd::kDirectionOut, 0x63, params, set, 0x01020304));
    const auto sent = machine_->Log().Since(mark);
    ASSERT_EQ(1u, sent.size());
    // Bytes 2 to 5 hold the parameter with its high byte first, byte 6 the opcode and bytes 7 and
    // 8 the block count, 00 01. The parameter 0x01020304 has four different bytes, so a swapped
    // order would show.
    EXPECT_EQ((Bytes{0x27, 0x00, 0x01, 0x02, 0x03, 0x04, 0x63, 0x00, 0x01, 0x00}), sent[0].cdb);
    EXPECT_TRUE(sent[0].ChangesState());
    // A new zeroed buffer, so the 118 found in it must have come from the controller and not from
    // params.
    Bytes again(512, 0);
    Cmd::BMICRequest check;
    ASSERT_TRUE(Bmic(ctl, Cmd::kDirectionIn, 0x64, again, check));
    EXPECT_EQ(118, again[14]);
}

TEST_F(SimEndToEnd, LogicalIoWriteThenReadAtAHighBlock) {
    struct Case {
        const char* controller;
        std::uint16_t drive;
        sim::Transport transport;
    };
    const Case cases[] = {
        {"ctl1", 1, sim::Transport::Ciss},      // READ/WRITE (16) to the logical drive
        {"ctl2", 0, sim::Transport::CsmiSsp},   // BMIC 20h/30h over CSMI
        {"ctl3", 0, sim::Transport::SisScsi}};  // BMIC 20h/30h to the management device
    for (const Case& c : cases) {
        SCOPED_TRACE(c.controller);
        const std::string address = LogicalAddress(c.controller, c.drive);
        // The buffer of 8192 bytes is 16 blocks of 512, so the transfer ends exactly on the
        // drive's last block.
        const std::uint64_t high = LogicalBlocks(c.controller, c.drive) - 16;
        Bytes data(8192);
        // The cast keeps the low byte: on drive 1, i = 20 gives 261, which is stored as 5.
        for (std::size_t i = 0; i < data.size(); ++i)
            data[i] = static_cast<std::uint8_t>(i * 13 + c.drive);
        const auto mark = machine_->Log().Mark();
        Cmd::LogicalIORequest w;
        // Direction 2 makes this a write. The read request below leaves direction at its default.
        w.direction = 2;
        w.lba = high;
        w.buffer = data.data();
        w.length = static_cast<std::uint32_t>(data.size());
        ASSERT_TRUE(Cmd::SendLogicalIO(address, w)) << LogText(*machine_);
        Bytes back(8192, 0);
        Cmd::LogicalIORequest r;
        r.lba = high;
        r.buffer = back.data();
        r.length = static_cast<std::uint32_t>(back.size());
        ASSERT_TRUE(Cmd::SendLogicalIO(address, r));
        EXPECT_EQ(data, back);
        const auto sent = machine_->Log().Since(mark);
        // One command for each request: the transfer must not be split, and the write is recorded
        // before the read. Only the write counts as changing state.
        ASSERT_EQ(2u, sent.size());
        EXPECT_EQ(c.transport, sent[0].transport);
        EXPECT_TRUE(sent[0].ChangesState());
        EXPECT_FALSE(sent[1].ChangesState());
    }
}

// A block read that moved fewer bytes than the blocks asked is no read, on the LUN path and the
// BMIC path alike.
TEST_F(SimEndToEnd, LogicalIoReadsThatMovedTooLittleFail) {
    struct Case {
        const char* controller;
        std::uint16_t drive;
        bool bmic;
    };
    const Case cases[] = {{"ctl1", 1, false}, {"ctl2", 0, true}, {"ctl3", 0, true}};
    for (const Case& c : cases) {
        // Nothing at all, one whole block, and one byte less than the 8192 asked for. The last
        // shows that the length is compared in bytes and not rounded to blocks.
        for (const std::uint32_t kept : {0u, 512u, 8191u}) {
            SCOPED_TRACE(std::string(c.controller) + ", " + std::to_string(kept) + " bytes");
            // The faults are injected with Always, so the one from the previous round would
            // otherwise still be in force.
            machine_->ClearFaults();
            if (c.bmic)
                machine_->Inject(sim::Fault::Short(kept).OnBmic(0x20).Always());
            else
                machine_->Inject(sim::Fault::Short(kept).OnScsi(0x88).Always());
            Bytes back(8192, 0);
            Cmd::LogicalIORequest r;
            r.buffer = back.data();
            r.length = static_cast<std::uint32_t>(back.size());
            EXPECT_FALSE(Cmd::SendLogicalIO(LogicalAddress(c.controller, c.drive), r));
            // The status must name the short transfer, since a false return alone could come from
            // another failure.
            EXPECT_EQ(Cmd::kShortTransfer, r.status);
        }
    }
}

TEST_F(SimEndToEnd, AtaIdentifyOnEveryAtaPath) {
    std::string sasOfHbaSata;
    // The address is copied into a string inside Inspect, so nothing refers to the model after the
    // callback.
    machine_->Inspect([&](const sim::Hardware& hw) {
        const auto& d = *hw.hbas[0]->drives[1];
        sasOfHbaSata = "CSMI:1:" + HexOf(d.sasAddress.data(), 8);
    });
    // Starts from the adapter's own address and replaces the fields that make it a drive behind
    // that adapter. The fields not assigned here keep the adapter's values.
    DeviceAddress::Fields hbaDevice;
    DeviceAddress::Split(AdapterAddress("hba1"), hbaDevice);
    hbaDevice[DeviceAddress::kProtocol] = "3";
    hbaDevice[DeviceAddress::kTarget] = sasOfHbaSata;
    hbaDevice[DeviceAddress::kParentTarget] = "CSMI:0:0000000000000000";
    hbaDevice[DeviceAddress::kNodeKind] = "PHYSICAL_DRIVE";
    // The number counts from zero: 3 is the drive whose serial ends in 00004.
    const auto driveLun = sim::PhysicalDeviceLun(3);
    const struct {
        const char* name;
        std::string address;
        const char* serial;
    } cases[] = {
        {"controller",
         DeviceAddressOf("ctl1", "CISS:" + HexOf(driveLun.data(), 8), "PHYSICAL_DRIVE"),
         "ZKSMALL00004"},
        {"csmi", DeviceAddress::Join(hbaDevice), "ZKHBASATA01"},
        {"direct", DiskAddress("hba1", "phy1", "ATA"), "ZKHBASATA01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes data(512, 0);
        std::uint8_t output[64] = {};
        Cmd::ATARequest r;
        r.direction = Cmd::kDirectionIn;
        r.timeout = 10;
        // Command ECh is IDENTIFY DEVICE, which returns one 512-byte sector; the count of 1 and
        // the length of 512 have to agree.
        r.currentTaskFile[Cmd::kTaskCount] = 1;
        r.currentTaskFile[Cmd::kTaskDevice] = 0xA0;
        r.currentTaskFile[Cmd::kTaskCommand] = 0xEC;
        r.buffer = data.data();
        r.length = 512;
        r.outputBuffer = output;
        r.outputLength = sizeof output;
        ASSERT_TRUE(Cmd::SendAta(c.address, r)) << LogText(*machine_);
        std::string serial;
        // ATA strings store the two characters of each word swapped, so bytes K, Z read as ZK. The
        // serial is words 10 to 19, which are bytes 20 to 39.
        for (int i = 20; i < 40; i += 2) {
            serial += static_cast<char>(data[i + 1]);
            serial += static_cast<char>(data[i]);
        }
        // The serial is padded with spaces. If it had none, find would return npos and substr
        // would keep the whole string.
        EXPECT_EQ(c.serial, serial.substr(0, serial.find(' ')));
        // On the controller and CSMI paths the drive's registers come back in descriptor-format
        // sense data (response code 72h). The direct path returns them in the output buffer
        // instead. Status 50h has the ready bit set and the error bit clear.
        if (std::string(c.name) != "direct") {
            EXPECT_EQ(0x72, r.senseResponseCode);
            EXPECT_EQ(0x50, r.returnRegisters[Cmd::kReturnStatus]);
            EXPECT_EQ(0xA0, r.returnRegisters[Cmd::kReturnDevice]);
        } else {
            EXPECT_EQ(0x50, output[6]);  // the returned task file
        }
    }
}

TEST_F(SimEndToEnd, ScsiInquiryToAnHbaDriveAndNvmeIdentify) {
    std::string target;
    machine_->Inspect([&](const sim::Hardware& hw) {
        target = "CSMI:0:" + HexOf(hw.hbas[0]->drives[0]->sasAddress.data(), 8);
    });
    DeviceAddress::Fields f;
    DeviceAddress::Split(AdapterAddress("hba1"), f);
    f[DeviceAddress::kProtocol] = "3";
    f[DeviceAddress::kTarget] = target;
    f[DeviceAddress::kNodeKind] = "PHYSICAL_DRIVE";
    // INQUIRY with the EVPD bit set, for page 80h, the unit serial number. The allocation length
    // of 64 matches the buffer.
    const std::uint8_t cdb[6] = {0x12, 0x01, 0x80, 0, 64, 0};
    Bytes page(64, 0);
    std::uint8_t sense[32] = {};
    Cmd::SCSIRequest s;
    s.direction = Cmd::kDirectionIn;
    s.timeout = 10;
    s.cdb = cdb;
    s.cdbLength = 6;
    s.buffer = page.data();
    s.length = 64;
    s.sense = sense;
    s.senseLength = sizeof sense;
    ASSERT_TRUE(Cmd::SendScsi(DeviceAddress::Join(f), s));
    EXPECT_EQ(0x80, page[1]);
    // Byte 3 is the length of the serial, which begins at byte 4.
    EXPECT_EQ("HBA1D0000", Text(page, 4, page[3]));

    Bytes identify(4096, 0);
    Cmd::NVMERequest n;
    n.direction = Cmd::kDirectionIn;
    n.timeout = 10;
    // Byte 0 is the opcode, 06h for Identify, and byte 40 is the start of command dword 10, which
    // holds CNS.
    n.command[0] = 0x06;
    n.command[40] = 0x01;  // CNS 1: controller
    n.buffer = identify.data();
    n.length = 4096;
    ASSERT_TRUE(Cmd::SendNvme(AdapterAddress("nvme1"), n)) << LogText(*machine_);
    EXPECT_EQ(0xC3C0, Common::GetLe16(identify, 0));
    // The buffer and the other command bytes are reused, so the opcode alone causes the failure.
    // Status 01h is NVMe's Invalid Command Opcode.
    n.command[0] = 0xC5;  // no such admin command
    EXPECT_FALSE(Cmd::SendNvme(AdapterAddress("nvme1"), n));
    EXPECT_EQ(0x01, n.status);
}

TEST_F(SimEndToEnd, FaultsAsTheCallerSeesThem) {
    const std::string ctl = AdapterAddress("ctl1");
    // An open failure: the open error comes back as the low-level status.
    machine_->Inject(
        Fault::FailOpen(Platform::kErrorAccessDenied).OnPath(adapters_.at("ctl1").path));
    Bytes buffer(512, 0);
    Cmd::BMICRequest opened;
    // The command never reaches the controller, so the error is the low-level status and not a
    // SCSI status. The fault is used up here: the next request opens the same path successfully.
    EXPECT_FALSE(Bmic(ctl, Cmd::kDirectionIn, 0x64, buffer, opened));
    EXPECT_EQ(Platform::kErrorAccessDenied, opened.lowLevelStatus);

    // A rejected write: carried, with the controller's statuses.
    machine_->Inject(Fault::Reject().OnBmic(0x63));
    Cmd::BMICRequest rejected;
    // The result is not checked. What matters is that the send itself worked (low-level status 0)
    // and that both controller statuses came through, SCSI status 2 being CHECK CONDITION.
    Bmic(ctl, Cmd::kDirectionOut, 0x63, buffer, rejected);
    EXPECT_EQ(0u, rejected.lowLevelStatus);
    EXPECT_EQ(2, rejected.scsiStatus);
    EXPECT_EQ(1, rejected.commandStatus);

    // Busy three times: the retry loop sleeps 1, 2 and 4 seconds (in slices) and gets through.
    machine_->Inject(Fault::Busy(3).OnBmic(0x11));
    Bytes identify(1024, 0);
    Cmd::BMICRequest busy;
    EXPECT_TRUE(Bmic(ctl, Cmd::kDirectionIn, 0x11, identify, busy));
    // The waits are made in slices, so their sum is compared and not their number. The clock is a
    // fake one, and no real time passes.
    const auto slept = [this] {
        const std::vector<std::uint32_t> sleeps = clock_.Sleeps();
        return std::accumulate(sleeps.begin(), sleeps.end(), 0u);
    };
    // In milliseconds: 1000 + 2000 + 4000.
    EXPECT_EQ(7000u, slept());
    // Data in the buffer shows that the last attempt completed the read.
    EXPECT_EQ(2, identify[0]);

    // Busy for good: the retries wait their budget (1 + 2 + 4 + 8 s), then ERROR_BUSY is the
    // low-level status.
    clock_.ClearSleeps();
    // A count of 0 means busy without end, unlike the 3 above.
    machine_->Inject(Fault::Busy(0).OnBmic(0x12));
    Cmd::BMICRequest stuck;
    Bytes status(3584, 0);
    EXPECT_FALSE(Bmic(ctl, Cmd::kDirectionIn, 0x12, status, stuck));
    EXPECT_EQ(Platform::kErrorBusy, stuck.lowLevelStatus);
    // 1000 + 2000 + 4000 + 8000. The sleeps had to be cleared first, or the 7000 of the previous
    // case would be added and give 22000.
    EXPECT_EQ(15000u, slept());
}

}  // namespace
