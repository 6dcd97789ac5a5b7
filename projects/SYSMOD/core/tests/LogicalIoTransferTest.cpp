/*
 * Sends logical block reads and writes through SendLogicalIO to a scripted device and checks the
 * bytes that reach it. The protocol field of the address picks the command form: 0 gives READ (16)
 * and WRITE (16), 2 and 4 give BMIC block commands, and the other protocols tried are refused
 * before any I/O. The failure tests tell apart the return value, which reports every failure tried
 * here, and the status field, which carries an error code only for a failed open or I/O control.
 */
#include "SYSMOD/core/src/transfer/LogicalIoTransfer.h"

#include <gtest/gtest.h>

#include "SYSMOD/core/src/routing/CommandRequests.h"
#include "SYSMOD/core/src/routing/CommandRouting.h"
#include "SysmodTestSupport.h"
#include "platform/src/WinErrors.h"

namespace {

using namespace Interface::SysMod::Command;
using Call = Platform::ScriptedDeviceIo::Call;
using sysmodtest::Bytes;
using sysmodtest::MakeAddress;
using sysmodtest::Reply;

// The node path is fixed at "ctl", the name the failed-open test refuses. The target names the
// drive and the parent names its controller.
std::string DriveAddress(const std::string& protocol, const std::string& target,
                         const std::string& parent) {
    return MakeAddress({{DeviceAddress::kNodePath, "ctl"},
                        {DeviceAddress::kProtocol, protocol},
                        {DeviceAddress::kTarget, target},
                        {DeviceAddress::kParentTarget, parent},
                        {DeviceAddress::kNodeKind, "LOCAL_LOGICAL_DRIVE"}});
}

class LogicalIoTest : public sysmodtest::TransportTest {
protected:
    // The request points into the caller's buffer, which must outlive it. Status starts at 0xDEAD
    // so that a later 0 proves the call wrote it.
    LogicalIORequest Request(std::uint32_t direction, std::uint64_t lba, Bytes& buffer,
                             std::uint32_t blockSize = 0) {
        LogicalIORequest r;
        r.direction = direction;
        r.lba = lba;
        r.buffer = buffer.data();
        r.length = static_cast<std::uint32_t>(buffer.size());
        r.blockSize = blockSize;
        r.status = 0xDEAD;
        return r;
    }
};

// Protocol 0: READ (16) / WRITE (16) of a block beyond 32 bits to the drive's LUN address.
TEST_F(LogicalIoTest, CissUsesRead16AndWrite16) {
    const std::string address = DriveAddress("0", "CISS:0500004000000000", "CISS:0000000000000000");
    Bytes out(8192, 0x5A);
    // The block address needs 40 bits and lands most significant byte first in CDB bytes 2 to 9.
    // Block size 0 counts as 512, so 8192 bytes make 16 blocks, the 0x10 in byte 13.
    LogicalIORequest write = Request(2, 0x123456789AULL, out);
    EXPECT_TRUE(SendLogicalIO(address, write));
    Call c = OnlyCall();
    EXPECT_EQ(16, c.InputU8(38));
    EXPECT_EQ((Bytes{0x8A, 0, 0x00, 0x00, 0x00, 0x12, 0x34, 0x56, 0x78, 0x9A, 0x00, 0x00, 0x00,
                     0x10, 0, 0}),
              Slice(c.input, 40, 16));
    EXPECT_EQ((Bytes{0x05, 0, 0, 0x40, 0, 0, 0, 0}), Slice(c.input, 28, 8));
    EXPECT_EQ(2u, c.InputU32(56));
    EXPECT_EQ(out, Slice(c.input, 148, 8192));
    EXPECT_EQ(0u, write.status);

    io.ClearCalls();
    io.Push(Reply().Set(148, Bytes(4096, 0xC3)));
    Bytes in(4096, 0);
    // With an explicit block size of 4096 the same length of buffer counts as one block, where 512
    // would have given 8.
    LogicalIORequest read = Request(0, 0xFFFFFFFF00ULL, in, 4096);
    EXPECT_TRUE(SendLogicalIO(address, read));
    c = OnlyCall();
    EXPECT_EQ((Bytes{0x88, 0, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00,
                     0x01, 0, 0}),
              Slice(c.input, 40, 16));
    EXPECT_EQ(1u, c.InputU32(56));
    EXPECT_EQ(Bytes(4096, 0xC3), in);
}

// Protocols 2 and 4: BMIC 20h / 30h to the controller (the parent address).
TEST_F(LogicalIoTest, SisAndCsmiPqiUseBmicBlockCommands) {
    Bytes buffer(65536, 0);
    struct Row {
        const char* name;
        std::string protocol, target, parent;
        std::uint32_t direction;
        Bytes cdb;
        std::size_t cdbAt;
    };
    // The drive number is split: 261 is 0x0105, so CDB byte 1 is 0x05 and byte 9 is 0x01. Block
    // address 0x100000010 is split too, with 00 00 00 10 in bytes 2 to 5 and its upper half in
    // bytes 10 to 13. The length is 65536 / 512 = 128 blocks, 0x80. Direction 7 in the last row
    // goes out as a write.
    const Row rows[] = {
        {"SIS write, number from BMIC:",
         "2",
         "BMIC:261",
         "SCSI:1:2:3",
         2,
         {0x27, 0x05, 0x00, 0x00, 0x00, 0x10, 0x30, 0x00, 0x80, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00,
          0x00},
         100},
        {"SIS read, number from the LUN",
         "2",
         "CISS:0201004000000000",
         "SCSI:1:2:3",
         0,
         {0x26, 0x02, 0x00, 0x00, 0x00, 0x10, 0x20, 0x00, 0x80, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00,
          0x00},
         100},
        {"CSMI_PQI write",
         "4",
         "BMIC:3",
         "CISS:0000000000000000",
         7,
         {0x27, 0x03, 0x00, 0x00, 0x00, 0x10, 0x30, 0x00, 0x80, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00,
          0x00},
         52},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        io.ClearCalls();
        // One reply serves every row. Bytes 31 and 32 are the ones the SIS failure test below sets
        // to 4 and 2 to report a bad device status.
        io.Push(Reply().Set8(31, 1).Set8(32, 0).Set8(101, 1).Set8(105, 0));
        LogicalIORequest r = Request(row.direction, 0x100000010ULL, buffer);
        EXPECT_TRUE(SendLogicalIO(DriveAddress(row.protocol, row.target, row.parent), r));
        const Call c = OnlyCall();
        EXPECT_EQ(row.cdb, Slice(c.input, row.cdbAt, 16));
        if (row.protocol == "2") {
            EXPECT_EQ(1, c.InputU8(33));  // the controller's bus, target, LUN
            EXPECT_EQ(2, c.InputU8(34));
            EXPECT_EQ(3, c.InputU8(35));
        }
        EXPECT_EQ(0u, r.status);
    }
}

TEST_F(LogicalIoTest, FailuresOfTheTransfer) {
    Bytes buffer(512, 0);
    const std::string ciss = DriveAddress("0", "CISS:0500004000000000", "CISS:0000000000000000");
    struct Row {
        const char* name;
        Reply reply;
        std::uint32_t status;
    };
    // A rejected command or CHECK CONDITION returns false with status 0, so a caller that looks at
    // status alone would take it for success.
    const Row rows[] = {
        {"controller rejects the write", Reply().Set16(78, 4), 0},
        {"CHECK CONDITION", Reply().Set8(76, 2).Set16(78, 1), 0},
        {"I/O control fails", Reply().Fail(Platform::kErrorIoDevice), Platform::kErrorIoDevice},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        io.Push(row.reply);
        LogicalIORequest r = Request(2, 100, buffer);
        EXPECT_FALSE(SendLogicalIO(ciss, r));
        EXPECT_EQ(row.status, r.status);
    }
    // SIS: a device status other than GOOD fails too.
    io.Push(Reply().Set8(31, 4).Set8(32, 2));
    LogicalIORequest sis = Request(0, 0, buffer);
    EXPECT_FALSE(SendLogicalIO(DriveAddress("2", "BMIC:1", "SCSI:1:2:3"), sis));

    io.FailOpen("ctl", Platform::kErrorAccessDenied);
    LogicalIORequest closed = Request(0, 0, buffer);
    EXPECT_FALSE(SendLogicalIO(ciss, closed));
    EXPECT_EQ(Platform::kErrorAccessDenied, closed.status);
}

TEST_F(LogicalIoTest, ProtocolsWithoutABlockPathFailWithoutIo) {
    sysmodtest::LogCapture log(1);
    Bytes buffer(512, 0);
    for (const char* protocol : {"1", "3", "5", "6", "9"}) {
        SCOPED_TRACE(protocol);
        LogicalIORequest r = Request(0, 0, buffer);
        EXPECT_FALSE(SendLogicalIO(
            DriveAddress(protocol, "CISS:0100004000000000", "CISS:0000000000000000"), r));
        // The preset 0xDEAD is cleared even though nothing was sent.
        EXPECT_EQ(0u, r.status);
    }
    EXPECT_TRUE(io.Calls().empty());
    // The capture covers the whole loop, so the line for protocol 5 is searched for within the
    // text, not compared with all of it.
    EXPECT_NE(std::string::npos,
              log.Text().find("Unhandled protocol number in SendLogicalIOCommand: 5\n"));
}

}  // namespace
