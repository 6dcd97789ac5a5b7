/*
 * Sends BMIC, SCSI, CSMI and SMP requests to a scripted device and checks which control buffer
 * each protocol number produces and how the statuses come back. A test builds an address text, may
 * push a reply, sends the request and reads the recorded input at fixed byte offsets. The protocol
 * and target in the address select the route; the node path selects the device that is opened.
 * Results are kept apart on three levels: lowLevelStatus for the open or the I/O control,
 * commandStatus for the controller and scsiStatus for the device. Requests start with marker
 * values in these fields, so an expected 0 proves a write.
 */
#include "SYSMOD/core/src/routing/CommandRouting.h"

#include <gtest/gtest.h>

#include <functional>

#include "SYSMOD/core/src/routing/CommandRequests.h"
#include "SysmodTestSupport.h"
#include "platform/src/IoControlCodes.h"
#include "platform/src/WinErrors.h"

namespace {

using namespace Interface::SysMod::Command;
using Call = Platform::ScriptedDeviceIo::Call;
using sysmodtest::Bytes;
using sysmodtest::MakeAddress;
using sysmodtest::Reply;

// Fixed-format sense, 18 bytes: the 10 in byte 7 counts what follows the first eight. Sense key 5
// with code 0x24 is an invalid field in the CDB.
const Bytes kSense = {0x70, 0, 0x05, 0, 0, 0, 0, 10, 0, 0, 0, 0, 0x24, 0, 0, 0, 0, 0};
// Eight bytes, the same size as the fixture's data buffer, so a complete read can be compared
// whole.
const Bytes kData = {'B', 'M', 'I', 'C', 'D', 'A', 'T', 'A'};
const char kLun[] = "CISS:0102030405060708";
// The digits of kLun as bytes, in the order in which they must appear in the control buffer.
const Bytes kLunBytes = {1, 2, 3, 4, 5, 6, 7, 8};

// The parent target equals the target here, so these addresses describe a device without a
// separate parent.
std::string ControllerAddress(const std::string& protocol, const std::string& target) {
    return MakeAddress({{DeviceAddress::kNodePath, "ctl"},
                        {DeviceAddress::kProtocol, protocol},
                        {DeviceAddress::kTarget, target},
                        {DeviceAddress::kNodeKind, "ARRAY_CONTROLLER"},
                        {DeviceAddress::kParentTarget, target}});
}

class CommandRoutingTest : public sysmodtest::TransportTest {
protected:
    // A read of 8 bytes with a 32-byte sense buffer.
    BMICRequest ReadRequest() {
        BMICRequest r;
        r.direction = kDirectionIn;
        r.opcode = 0x11;
        r.parameter = 0x01020304;
        // The halves of the unit are split in the CDB: 05 goes to byte 1 and 0A to byte 9.
        r.unit = 0x0A05;
        r.buffer = data.data();
        r.length = static_cast<std::uint32_t>(data.size());
        r.sense = sense.data();
        r.senseLength = static_cast<std::uint32_t>(sense.size());
        // Markers that differ from the statuses the tests expect, so a field left untouched is
        // noticed.
        r.lowLevelStatus = 0xDEAD;
        r.commandStatus = 0xEEEE;
        r.scsiStatus = 0xEE;
        return r;
    }

    // Members and not locals, because the request that ReadRequest returns points into both
    // buffers.
    Bytes data = Bytes(8, 0);
    Bytes sense = Bytes(32, 0);
};

// ---- BMIC ---------------------------------------------------------------------------------------

TEST_F(CommandRoutingTest, BmicCdbCarriesTheRequestFields) {
    // CDB layout: 0x26 for a read or 0x27 otherwise, low unit byte, the parameter in four bytes
    // high byte first, opcode, a 16-bit count high byte first, high unit byte. The count is the
    // length in bytes unless blockCount is set: 4096 gives 10 00, blockCount 7 gives 00 07 despite
    // the same length, and 0x12345 keeps only 23 45.
    struct Row {
        const char* name;
        std::uint32_t direction;
        std::uint16_t unit;
        std::uint32_t parameter;
        std::uint8_t opcode;
        std::uint32_t length;
        std::uint32_t blockCount;
        Bytes cdb;
    };
    const Row rows[] = {
        {"read by length",
         kDirectionIn,
         0x0A05,
         0x01020304,
         0x11,
         4096,
         0,
         {0x26, 0x05, 0x01, 0x02, 0x03, 0x04, 0x11, 0x10, 0x00, 0x0A}},
        {"write by blocks",
         kDirectionOut,
         0x0002,
         0,
         0x30,
         4096,
         7,
         {0x27, 0x02, 0, 0, 0, 0, 0x30, 0x00, 0x07, 0x00}},
        {"no data is the write form",
         kDirectionNone,
         0,
         0x00000018,
         0xD1,
         0,
         0,
         {0x27, 0, 0, 0, 0, 0x18, 0xD1, 0, 0, 0}},
        {"both ways is the write form",
         kDirectionBoth,
         0x0100,
         0,
         0x68,
         16,
         0,
         {0x27, 0, 0, 0, 0, 0, 0x68, 0, 16, 1}},
        {"block count low 16 bits",
         kDirectionIn,
         0,
         0,
         0x20,
         512,
         0x12345,
         {0x26, 0, 0, 0, 0, 0, 0x20, 0x23, 0x45, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        io.ClearCalls();
        Bytes buffer(row.length, 0);
        BMICRequest r;
        r.direction = row.direction;
        r.unit = row.unit;
        r.parameter = row.parameter;
        r.opcode = row.opcode;
        r.buffer = row.length ? buffer.data() : nullptr;
        r.length = row.length;
        r.blockCount = row.blockCount;
        EXPECT_TRUE(SendBmic(ControllerAddress("0", kLun), r));
        const Call c = OnlyCall();
        EXPECT_EQ(10, c.InputU8(38));
        EXPECT_EQ(row.cdb, Slice(c.input, 40, 10));
        // The CDB field is 16 bytes wide; the part after a 10-byte CDB must be zero.
        EXPECT_EQ(Bytes(6, 0), Slice(c.input, 50, 6));
        EXPECT_EQ(kLunBytes, Slice(c.input, 28, 8));
    }
}

// Each protocol's path carries the BMIC CDB, and its statuses come back into the request.
TEST_F(CommandRoutingTest, BmicTakesEachProtocolsPathAndReturnsItsStatuses) {
    // The CDB that ReadRequest leads to: unit 0x0A05 split into 05 and 0A, and the length 8 as 00
    // 08. The same bytes are expected on every route, only at another offset.
    const Bytes cdb = {0x26, 0x05, 0x01, 0x02, 0x03, 0x04, 0x11, 0x00, 0x08, 0x0A};
    struct Row {
        const char* name;
        std::string protocol;
        std::string target;
        Reply reply;
        std::function<void(const Call&)> check;
        bool result;
        std::uint16_t commandStatus;
        std::uint8_t scsiStatus;
        bool senseBack;
    };
    auto ciss = [&](const Call& c) {
        EXPECT_EQ("ZKTCISS", Text(c.input, 4, 8));
        EXPECT_EQ(cdb, Slice(c.input, 40, 10));
        EXPECT_EQ(1u, c.InputU32(56));
    };
    // The returned check copies lun, because the parameter is gone by the time the row runs it.
    auto csmi = [&](Bytes lun) {
        return [=](const Call& c) {
            EXPECT_EQ("CSMISAS", Text(c.input, 4, 8));
            EXPECT_EQ(24u, c.InputU32(16));
            EXPECT_EQ(lun, Slice(c.input, 40, 8));
            EXPECT_EQ(10, c.InputU8(48));
            EXPECT_EQ(cdb, Slice(c.input, 52, 10));
        };
    };
    // In a CISS reply byte 76 is the device status and the word at 78 the controller's. Controller
    // status 2 (underrun) and 1 (with CHECK CONDITION) still count as a completed command, while 4
    // is a refusal.
    const Reply cissGood = Reply().Set8(76, 0).Set16(78, 2).Set(148, kData);
    const Reply cissCheck = Reply().Set8(76, 2).Set16(78, 1).Set(92, kSense);
    const Reply cissRejected = Reply().Set8(76, 0).Set16(78, 4);
    // The sense length at 106 is two bytes, high byte first, here 18, and the sense follows at
    // 108. The count at 364 says that 8 data bytes follow at 368.
    const Reply csmiCheck = Reply()
                                .Set8(101, 1)
                                .Set8(104, 2)
                                .Set8(105, 2)
                                .Set(106, {0, 18})
                                .Set(108, kSense)
                                .Set32(364, 8)
                                .Set(368, kData);
    const Row rows[] = {
        {"CISS underrun", "0", kLun, cissGood, ciss, true, 2, 0, false},
        {"CISS check condition", "0", kLun, cissCheck, ciss, true, 1, 2, true},
        {"CISS rejected", "0", kLun, cissRejected, ciss, false, 4, 0, false},
        {"empty protocol is CISS", "", kLun, cissGood, ciss, true, 2, 0, false},
        {"CISS_PQI keeps no command status", "1", kLun, cissGood, ciss, true, 0, 0, false},
        {"CISS_PQI rejected still fails", "1", kLun, cissRejected, ciss, false, 0, 0, false},
        {"CSMI SSP to the SAS address", "3", "CSMI:2:5000C50000ABCDEF", csmiCheck,
         csmi({0, 0, 0, 0, 0, 0, 0, 0}), true, 0, 2, true},
        {"CSMI_PQI with the LUN address", "4", kLun, csmiCheck, csmi(kLunBytes), true, 0, 2, true},
        {"SIS management address", "2", "SCSI:1:2:3",
         Reply().Set8(31, 4).Set8(32, 2).Set8(39, 18).Set32(44, 8).Set(116, kSense).Set(152, kData),
         [&](const Call& c) {
             EXPECT_EQ("OSTAPI", Text(c.input, 4, 8));
             EXPECT_EQ(0x42264u, c.InputU32(16));
             // The three numbers of the target SCSI:1:2:3 go to consecutive bytes of the SIS
             // header.
             EXPECT_EQ(1, c.InputU8(33));
             EXPECT_EQ(2, c.InputU8(34));
             EXPECT_EQ(3, c.InputU8(35));
             EXPECT_EQ(cdb, Slice(c.input, 100, 10));
         },
         true, 0, 2, true},
        {"SIS device wrapped in BMIC 68h", "2", kLun,
         // The CSMI status block's data count (payload offset 364) says 8 bytes moved.
         Reply().Set8(31, 1).Set8(32, 0).Set32(44, 380).Set8(253, 1).Set8(257, 0).Set32(516, 8).Set(
             520, kData),
         [&](const Call& c) {
             EXPECT_EQ(0x42264u, c.InputU32(16));
             // The outer CDB is a write with opcode 0x68 and a count of 0x017C = 380. The inner
             // CSMI request starts at offset 152, so the CSMI offsets all move by that much: LUN
             // 40 to 192, CDB length 48 to 200, CDB 52 to 204. The reply shifts in the same way,
             // for example the data count from 364 to 516.
             EXPECT_EQ((Bytes{0x27, 0, 0, 0, 0, 0x18, 0x68, 0x01, 0x7C, 0}),
                       Slice(c.input, 100, 10));
             EXPECT_EQ(kLunBytes, Slice(c.input, 192, 8));  // the payload's LUN
             EXPECT_EQ(10, c.InputU8(200));
             EXPECT_EQ(cdb, Slice(c.input, 204, 10));  // the BMIC CDB inside
         },
         true, 0, 0, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        io.ClearCalls();
        io.Push(row.reply);
        // The rows share both buffers; without clearing them, bytes from an earlier row could
        // satisfy the checks below.
        std::fill(data.begin(), data.end(), 0);
        std::fill(sense.begin(), sense.end(), 0);
        BMICRequest r = ReadRequest();
        EXPECT_EQ(row.result, SendBmic(ControllerAddress(row.protocol, row.target), r));
        row.check(OnlyCall());
        // Holds for the rejected rows too: a refusal by the controller is not an I/O-control
        // error.
        EXPECT_EQ(0u, r.lowLevelStatus);
        EXPECT_EQ(row.commandStatus, r.commandStatus);
        EXPECT_EQ(row.scsiStatus, r.scsiStatus);
        // Buffer contents are compared only for commands that completed. Without sense in the
        // reply the sense buffer must still be zero.
        if (row.result) {
            EXPECT_EQ(row.senseBack ? kSense : Bytes(kSense.size(), 0),
                      Slice(sense, 0, kSense.size()));
        }
        if (row.result && !row.senseBack) {
            EXPECT_EQ(kData, data);
        }
    }
}

// These protocols have no BMIC route, so the request fails before a node is opened, with its
// statuses cleared from their markers to 0.
TEST_F(CommandRoutingTest, BmicWithoutHandlerFailsWithoutIo) {
    sysmodtest::LogCapture log(32);
    for (const char* protocol : {"6", "7", "9"}) {
        SCOPED_TRACE(protocol);
        BMICRequest r = ReadRequest();
        EXPECT_FALSE(SendBmic(ControllerAddress(protocol, kLun), r));
        EXPECT_EQ(0u, r.lowLevelStatus);
        EXPECT_EQ(0u, r.commandStatus);
    }
    EXPECT_TRUE(io.Calls().empty());
    // The capture spans the whole loop, so the three protocols together may log this line only
    // once.
    EXPECT_EQ("Invalid device protocol (SPT_NONE) found. Possibly a failed drive.\n", log.Text());
}

TEST_F(CommandRoutingTest, OpenFailureIsTheLowLevelStatusOfEveryKind) {
    // Names the node path that ControllerAddress writes, so every open through such an address
    // fails.
    io.FailOpen("ctl", Platform::kErrorAccessDenied);
    const std::string address = ControllerAddress("0", kLun);
    BMICRequest bmic = ReadRequest();
    EXPECT_FALSE(SendBmic(address, bmic));
    EXPECT_EQ(Platform::kErrorAccessDenied, bmic.lowLevelStatus);

    const std::uint8_t inquiry[6] = {0x12, 0, 0, 0, 8, 0};
    SCSIRequest scsi;
    scsi.cdb = inquiry;
    scsi.cdbLength = 6;
    scsi.buffer = data.data();
    scsi.length = 8;
    EXPECT_FALSE(SendScsi(address, scsi));
    EXPECT_EQ(Platform::kErrorAccessDenied, scsi.lowLevelStatus);

    SMPRequest smp;
    // Protocol 4 is needed here: protocol 0 carries no SMP, and the request would fail with status
    // 0 before reaching the open.
    EXPECT_FALSE(SendSmp(ControllerAddress("4", kLun), smp));
    EXPECT_EQ(Platform::kErrorAccessDenied, smp.lowLevelStatus);

    EXPECT_TRUE(io.Calls().empty());
}

// When the I/O control fails there is no reply to read, so the controller and device statuses are
// set to 0 and only lowLevelStatus tells the cause.
TEST_F(CommandRoutingTest, IoControlErrorIsTheLowLevelStatus) {
    io.PushError(Platform::kErrorIoDevice);
    BMICRequest r = ReadRequest();
    EXPECT_FALSE(SendBmic(ControllerAddress("0", kLun), r));
    EXPECT_EQ(Platform::kErrorIoDevice, r.lowLevelStatus);
    EXPECT_EQ(0u, r.commandStatus);
    EXPECT_EQ(0u, r.scsiStatus);
}

// No handle is kept between commands: three BMIC requests and one rescan make four opens and four
// closes, and none stays open. A rescan uses the same node path, with its own control code.
TEST_F(CommandRoutingTest, EachCommandOpensAndClosesItsNode) {
    const std::string address = ControllerAddress("0", kLun);
    for (int i = 0; i < 3; ++i) {
        BMICRequest r = ReadRequest();
        EXPECT_TRUE(SendBmic(address, r));
    }
    EXPECT_TRUE(SendRescanBus(address));
    ASSERT_EQ(4u, io.Opens().size());
    for (const auto& open : io.Opens()) {
        EXPECT_EQ("ctl", open.path);
        EXPECT_EQ(Platform::Access::ReadWrite, open.access);
    }
    EXPECT_EQ(4u, io.Closes().size());
    EXPECT_EQ(0u, io.OpenHandleCount());
    EXPECT_EQ(Platform::IoControl::kScsiRescanBus, io.Calls().back().code);
}

TEST_F(CommandRoutingTest, BmicTracesBeforeAndAfter) {
    sysmodtest::LogCapture log(16);
    BMICRequest r = ReadRequest();
    EXPECT_TRUE(SendBmic(ControllerAddress("0", kLun), r));
    // The opcode and parameter are printed in hex, the parameter padded to eight digits, and the
    // data size in decimal.
    EXPECT_EQ("BMIC(11,01020304) Dir:In,DBS:8\nBMIC(11) Status:OK\n", log.Text());
}

// ---- SCSI ---------------------------------------------------------------------------------------

TEST_F(CommandRoutingTest, ScsiWritesTheControllersCommandStatus) {
    const std::uint8_t inquiry[6] = {0x12, 0, 0, 0, 8, 0};
    struct Row {
        const char* name;
        std::string protocol;
        std::uint16_t packetStatus;
        bool result;
        std::uint16_t commandStatus;
    };
    // Controller status 2 and 3, underrun and overrun, are successes and 5 is a failure. For SCSI
    // requests protocol 1 also reports the controller's status, whereas a BMIC request over the
    // same protocol gets 0.
    const Row rows[] = {
        {"CISS underrun", "0", 2, true, 2},
        {"CISS_PQI overrun", "1", 3, true, 3},
        {"CISS rejected", "0", 5, false, 5},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        io.ClearCalls();
        io.Push(Reply().Set16(78, row.packetStatus).Set(148, kData));
        SCSIRequest r;
        r.cdb = inquiry;
        r.cdbLength = 6;
        r.buffer = data.data();
        r.length = 8;
        r.commandStatus = 0xEEEE;
        EXPECT_EQ(row.result, SendScsi(ControllerAddress(row.protocol, kLun), r));
        EXPECT_EQ(Bytes(inquiry, inquiry + 6), Slice(OnlyCall().input, 40, 6));
        EXPECT_EQ(row.commandStatus, r.commandStatus);
        EXPECT_EQ(0u, r.lowLevelStatus);
    }
}

// The protocol line is logged even when the target is empty. The parent line appears only if the
// parent's target differs from the device's own.
TEST_F(CommandRoutingTest, ScsiLogsTheProtocolAndAParentThatDiffers) {
    const std::uint8_t tur[6] = {};
    struct Row {
        const char* name;
        std::string protocol, target, parent;
        std::string lines;
    };
    const Row rows[] = {
        {"same address", "0", kLun, kLun, std::string("Protocol (CISS) Address: ") + kLun + "\n"},
        {"parent differs", "4", "CSMI:1:00", "CISS:00",
         "Protocol (CSMI_PQI) Address: CSMI:1:00\n"
         "Parent Protocol Address: CISS:00\n"},
        {"own address empty", "5", "", "SCSI:0:1:0",
         "Protocol (SCSI) Address: \n"
         "Parent Protocol Address: SCSI:0:1:0\n"},
        {"unknown protocol", "8", kLun, kLun,
         std::string("Protocol (HV_PQI) Address: ") + kLun + "\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        sysmodtest::LogCapture log(32);
        SCSIRequest r;
        r.cdb = tur;
        r.cdbLength = 6;
        r.direction = kDirectionNone;
        // The result is ignored, because some rows have a target that their protocol may not be
        // able to reach; only the log matters.
        SendScsi(MakeAddress({{DeviceAddress::kNodePath, "disk"},
                              {DeviceAddress::kProtocol, row.protocol},
                              {DeviceAddress::kTarget, row.target},
                              {DeviceAddress::kParentTarget, row.parent}}),
                 r);
        // Only the protocol lines (the handlers' own lines may follow).
        const std::string text = log.Text();
        // Skips anything logged before the protocol line. If that line is missing, find gives npos
        // and substr throws, which fails the test.
        const std::string head = text.substr(text.find("Protocol"));
        EXPECT_EQ(row.lines, head.substr(0, row.lines.size()));
        // Searches behind the expected lines, so the rows with an equal parent also prove that no
        // parent line follows.
        EXPECT_EQ(std::string::npos, head.find("Parent", row.lines.size()));
    }
}

// ---- CSMI, SMP, expanders -----------------------------------------------------------------------

TEST_F(CommandRoutingTest, CsmiPausesAndResumesTheAddressedDevice) {
    // The value 1 pauses and 0 resumes, sent as control codes 37 and 38. The hex digits after the
    // second colon become the eight address bytes at offset 28, high byte first.
    const std::string address = ControllerAddress("3", "CSMI:2:5000C50000ABCDEF");
    CSMIRequest pause{1};
    EXPECT_TRUE(SendCsmi(address, pause));
    CSMIRequest resume{0};
    EXPECT_TRUE(SendCsmi(address, resume));
    const auto calls = io.Calls();
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ(37u, calls[0].InputU32(16));
    EXPECT_EQ(38u, calls[1].InputU32(16));
    EXPECT_EQ((Bytes{0x50, 0x00, 0xC5, 0x00, 0x00, 0xAB, 0xCD, 0xEF}),
              Slice(calls[0].input, 28, 8));
}

TEST_F(CommandRoutingTest, CsmiAddressWithoutPrefixOrColonFailsWithoutIo) {
    // The first two targets have the right prefix but no second colon with an address behind it;
    // the others lack the prefix.
    for (const char* target : {"CSMI:2", "CSMI:", "", "CISS:0102030405060708", "SCSI:1:2:3"}) {
        SCOPED_TRACE(target);
        CSMIRequest r{1};
        EXPECT_FALSE(SendCsmi(ControllerAddress("3", target), r));
    }
    EXPECT_TRUE(io.Calls().empty());
}

// Protocols without SMP fail with lowLevelStatus cleared to 0 and nothing sent. On protocol 4 the
// request object is used both ways: its frame type and function go out, and the fields of the
// response header replace them.
TEST_F(CommandRoutingTest, SmpGoesOnlyWhereAProtocolCarriesIt) {
    for (const char* protocol : {"0", "3", "5", "9"}) {
        SCOPED_TRACE(protocol);
        SMPRequest r;
        r.lowLevelStatus = 0xDEAD;
        EXPECT_FALSE(SendSmp(ControllerAddress(protocol, kLun), r));
        EXPECT_EQ(0u, r.lowLevelStatus);
    }
    EXPECT_TRUE(io.Calls().empty());

    // CSMI_PQI: the CSMI SMP pass-through with the request's fields.
    const Bytes more = {0xAA, 0xBB};
    Bytes response(4, 0);
    SMPRequest r;
    r.phyIdentifier = 3;
    r.portIdentifier = 1;
    std::copy(kLunBytes.begin(), kLunBytes.end(), r.destinationSasAddress);
    r.frameType = 0x40;
    r.function = 0x10;
    r.additionalRequest = more.data();
    r.additionalRequestLength = 2;
    r.response = response.data();
    r.responseCapacity = 4;
    // The response frame starts at 1072 with a four-byte header, and its data follows at 1076.
    io.Push(
        Reply().Set32(1068, 8).Set(1072, {0x41, 0x10, 0x00, 0x0C}).Set(1076, {1, 2, 3, 4, 5, 6}));
    EXPECT_TRUE(SendSmp(ControllerAddress("4", kLun), r));
    const Call c = OnlyCall();
    EXPECT_EQ(23u, c.InputU32(16));
    EXPECT_EQ(3, c.InputU8(28));
    EXPECT_EQ(kLunBytes, Slice(c.input, 32, 8));
    EXPECT_EQ(0x10, c.InputU8(45));
    // The 2 additional bytes plus the header make 6; the frame itself starts at 44, so the
    // additional bytes are at 48.
    EXPECT_EQ(6u, c.InputU32(40));  // the frame's length counts its 4-byte header
    EXPECT_EQ(more, Slice(c.input, 48, 2));
    EXPECT_EQ(0x41, r.frameType);
    // This is the length byte of the response header, not the number of bytes copied: it says 0x0C
    // while only four reach the buffer, whose capacity is 4.
    EXPECT_EQ(0x0C, r.responseLength);
    EXPECT_EQ(0, r.functionResult);
    EXPECT_EQ((Bytes{1, 2, 3, 4}), response);
    EXPECT_EQ(0u, r.lowLevelStatus);
}

// Both conditions must hold: a protocol that carries SMP (1, 2, 4 or 8 in these rows) and the node
// kind EXPANDER in exactly this case.
TEST_F(CommandRoutingTest, ExpanderAddressNeedsAnSmpProtocol) {
    struct Row {
        std::string protocol, kind;
        bool expander;
    };
    const Row rows[] = {{"1", "EXPANDER", true}, {"2", "EXPANDER", true},  {"4", "EXPANDER", true},
                        {"8", "EXPANDER", true}, {"0", "EXPANDER", false}, {"3", "EXPANDER", false},
                        {"1", "SEP", false},     {"1", "expander", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.protocol + " " + row.kind);
        EXPECT_EQ(row.expander,
                  IsExpanderAddress(MakeAddress({{DeviceAddress::kProtocol, row.protocol},
                                                 {DeviceAddress::kNodeKind, row.kind}})));
    }
    // The answer comes from the address text alone, without opening the node.
    EXPECT_TRUE(io.Opens().empty());
}

}  // namespace
