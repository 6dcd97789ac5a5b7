#include <gtest/gtest.h>

#include "SYSMOD/core/src/routing/CommandRequests.h"
#include "SYSMOD/core/src/routing/CommandTraces.h"
#include "SYSMOD/core/src/routing/CsmiInterface.h"
#include "SYSMOD/core/src/routing/ScsiCommandHandler.h"
#include "SysmodTestSupport.h"
#include "platform/src/WinErrors.h"
#include "tests/support/Golden.h"

namespace {

using namespace Interface::SysMod::Command;
using sysmodtest::Bytes;
using sysmodtest::Reply;

class CommandTracesTest : public sysmodtest::TransportTest {
protected:
    // A BMIC request as the routing sends it: trace, CDB through the handler, status trace.
    bool SendBmic(BMICRequest& r, std::uint16_t protocol, const std::string& address) {
        TraceBmic(r);
        std::uint8_t cdb[10] = {
            r.direction == kDirectionIn ? std::uint8_t{0x26} : std::uint8_t{0x27},
            r.UnitByte(),
            static_cast<std::uint8_t>(r.parameter >> 24),
            static_cast<std::uint8_t>(r.parameter >> 16),
            static_cast<std::uint8_t>(r.parameter >> 8),
            static_cast<std::uint8_t>(r.parameter),
            r.opcode,
            static_cast<std::uint8_t>((r.blockCount ? r.blockCount : r.length) >> 8),
            static_cast<std::uint8_t>(r.blockCount ? r.blockCount : r.length),
            r.IndexByte()};
        const bool ok =
            HandleScsiRequest(r.lowLevelStatus, node, protocol, address, address,
                              "ARRAY_CONTROLLER", r.direction, cdb, 10, r.buffer, r.length,
                              r.timeout, r.sense, r.senseLength, r.scsiStatus, &r.commandStatus);
        TraceBmicStatus(ok, r);
        return ok;
    }
    // A SCSI request as the routing sends it.
    bool SendScsi(SCSIRequest& r, std::uint16_t protocol, const std::string& address) {
        TraceScsi(r);
        const bool ok =
            HandleScsiRequest(r.lowLevelStatus, node, protocol, address, address, "PHYSICAL_DRIVE",
                              r.direction, r.cdb, r.cdbLength, r.buffer, r.length, r.timeout,
                              r.sense, r.senseLength, r.scsiStatus, nullptr);
        TraceScsiStatus(ok, r);
        return ok;
    }

    void RunSequence() {
        std::vector<std::uint8_t> data(1024), sense(32);
        OpenNodeWithProtocol("0");
        BMICRequest identify;
        identify.opcode = 0x11;
        identify.buffer = data.data();
        identify.length = 1024;
        identify.sense = sense.data();
        identify.senseLength = 32;
        SendBmic(identify, 0, "CISS:0000000000000000");

        BMICRequest blocks = identify;
        blocks.direction = kDirectionOut;
        blocks.opcode = 0x30;
        blocks.parameter = 0x01020304;
        blocks.length = 512;
        blocks.blockCount = 7;
        io.PushError(Platform::kErrorIoDevice);
        SendBmic(blocks, 0, "BMIC:2");

        BMICRequest noData = identify;
        noData.direction = kDirectionNone;
        noData.opcode = 0xD1;
        noData.buffer = nullptr;
        noData.length = 0;
        SendBmic(noData, 0, "CISS:0000000000000000");

        BMICRequest odd = identify;
        odd.direction = 3;
        odd.opcode = 0xAB;
        odd.length = 16;
        SendBmic(odd, 0, "CISS:0000000000000000");

        OpenNodeWithProtocol("3");
        const std::uint8_t inquiry[6] = {0x12, 0, 0, 0, 0x60, 0};
        SCSIRequest scsi;
        scsi.cdb = inquiry;
        scsi.cdbLength = 6;
        scsi.buffer = data.data();
        scsi.length = 96;
        scsi.sense = sense.data();
        scsi.senseLength = 32;
        io.Push(Reply().Set8(101, 1).Set8(105, 0).Set32(364, 36));
        SendScsi(scsi, 3, "CSMI:2:5000C50000ABCDEF");

        SCSIRequest empty = scsi;
        empty.cdb = nullptr;
        empty.cdbLength = 0;
        empty.length = 0;
        io.Push(Reply().Set32(20, 5));
        SendScsi(empty, 3, "CSMI:2:5000C50000ABCDEF");
        SendScsi(scsi, 3, "CSMI::5000C50000ABCDEF");

        DeviceAddress::Fields unopened;  // the open fails; the CSMI status line still follows
        Interface::SysMod::Discovery::CloseNode(node);
        Interface::SysMod::Discovery::OpenNode(node, unopened, false);
        scsi.length = 96;
        SendScsi(scsi, 3, "CSMI:2:5000C50000ABCDEF");
    }
};

TEST_F(CommandTracesTest, SequenceWritesTheTraceLines) {
    sysmodtest::LogCapture log(16 | 32 | 64);
    RunSequence();
    kvt::test::ExpectGolden("command_traces.txt", log.Text());
}

TEST_F(CommandTracesTest, NothingWhilePausedAndTracedAgainAfterResume) {
    sysmodtest::LogCapture log(16 | 32 | 64);
    Common::DebugLog::Pause();
    RunSequence();
    EXPECT_EQ("", log.Text());
    Common::DebugLog::Resume();
    BMICRequest r;
    r.opcode = 0x11;
    TraceBmic(r);
    EXPECT_EQ("BMIC(11,00000000) Dir:In,DBS:0\n", log.Text());
}

TEST_F(CommandTracesTest, ListenerOfOtherCategoriesGetsNoTraces) {
    sysmodtest::LogCapture log(1 | 8192);
    BMICRequest r;
    TraceBmic(r);
    TraceBmicStatus(true, r);
    TraceCiss(0, nullptr, 0, 0, 0);
    TraceCsmiPassThroughStatus(false, nullptr, 0, 0, 0, 0);
    EXPECT_EQ("", log.Text());
}

class PacketDumpTest : public sysmodtest::TransportTest {
protected:
    std::string WrappedDump(const Bytes& cdb, std::uint32_t direction, bool secret = false) {
        sysmodtest::LogCapture log(8192);
        OpenNodeWithProtocol("2");
        Bytes data = {0xC0, 0xFF, 0xEE, 0x11, 0x22, 0x33, 0x44, 0x55};
        Bytes sense(32, 0);
        std::uint32_t length = 8, senseLength = 32, lowLevel = 0;
        std::uint8_t scsiStatus = 0;
        io.Push(Reply()
                    .Set8(31, 1)
                    .Set8(253, 1)
                    .Set8(256, 2)
                    .Set8(257, 2)
                    .Set(258, {0, 4})
                    .Set(260, {0x70, 0, 5, 0})
                    .Set(520, {0xAA, 0xBB}));
        HandleScsiRequest(lowLevel, node, 2, "CISS:0000000100000000", "SCSI:2:5:0",
                          "PHYSICAL_DRIVE", direction, cdb.data(),
                          static_cast<std::uint8_t>(cdb.size()), data.data(), length, 0,
                          sense.data(), senseLength, scsiStatus, nullptr, secret);
        return log.Text();
    }
};

TEST_F(PacketDumpTest, WrappedSisCommand) {
    kvt::test::ExpectGolden("sis_wrapped_dump.txt",
                            WrappedDump({0x3B, 0x02, 0, 0, 0, 0, 0, 0, 0x08, 0}, kDirectionBoth));
}

TEST_F(PacketDumpTest, SecurityPayloadsAreNeverDumped) {
    // The SCSI security commands by their CDB; controller commands by the flag their request
    // carries from the command's trait.
    const struct {
        Bytes cdb;
        bool secret;
    } commands[] = {
        {{0xB5, 0xEF, 0, 0, 0, 0, 0, 0, 0, 8, 0, 0}, false},  // security protocol out
        {{0x27, 0, 0, 0, 0, 0x0C, 0x1E, 0, 8, 0}, true},      // BMIC encryption password
        {{0x27, 0, 0, 0, 0, 0x02, 0xE8, 0, 8, 0}, true},      // managed SED password
        {{0x27, 0, 0, 0, 0, 0, 0x63, 0, 8, 0}, true},         // controller parameters
        {{0x85, 0x0B, 0x06, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0x40, 0x5E, 0},
         false},  // ATA trusted send
    };
    for (const auto& [cdb, secret] : commands) {
        SCOPED_TRACE(static_cast<int>(cdb[6]));
        io.ClearCalls();
        const std::string dump = WrappedDump(cdb, kDirectionOut, secret);
        EXPECT_NE(std::string::npos, dump.find("   Data Buffer: (withheld: security command)"));
        EXPECT_EQ(std::string::npos, dump.find("C0 FF EE"));
        EXPECT_EQ(std::string::npos, dump.find("AA BB"));
    }
}

TEST_F(PacketDumpTest, SmpPayloadOnAHypervisorProtocolIsDumpedAndFails) {
    sysmodtest::LogCapture log(8192);
    OpenNodeWithProtocol("8");
    std::uint32_t lowLevel = 0;
    std::uint8_t frameType = 0x40, function = 0x00, result = 0, byte3 = 0;
    const std::uint8_t sas[8] = {0x50, 0, 0, 0, 0, 0, 0, 1};
    std::uint8_t response[64] = {};
    EXPECT_FALSE(HandleSmpRequest(lowLevel, node, 8, "CISS:0000000000000000", "", "EXPANDER", 0,
                                  0xFF, sas, frameType, function, 0, 0, nullptr, 0, result, byte3,
                                  response, sizeof response));
    const std::string text = log.Text();
    EXPECT_EQ(0u, text.find("CSMI Payload. Total Length: 2092\n"));
    EXPECT_NE(std::string::npos, text.find(" 820  "));  // the last row of the 2092-byte dump
    EXPECT_TRUE(io.Calls().empty());
}

}  // namespace
