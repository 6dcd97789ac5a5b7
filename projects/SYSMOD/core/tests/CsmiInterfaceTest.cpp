#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "SYSMOD/core/src/routing/CommandRequests.h"
#include "SYSMOD/core/src/routing/CsmiInterface.h"
#include "SysmodTestSupport.h"
#include "platform/src/IoControlCodes.h"
#include "platform/src/WinErrors.h"

namespace {

using namespace Interface::SysMod::Command;
using sysmodtest::Bytes;
using sysmodtest::Reply;

class RetryTest : public sysmodtest::TransportTest {
protected:
    // Each send goes through the same open node.
    bool Send(std::uint32_t& error) {
        if (!opened_) OpenNodeWithProtocol("0");
        opened_ = true;
        std::uint8_t buffer[4] = {};
        std::uint32_t returned = 0;
        return Interface::SysMod::DeviceIoControlWithRetry(
            node.handle, Platform::IoControl::kScsiMiniport, buffer, 4, buffer, 4, returned, error,
            Interface::SysMod::kIoControlAttempts);
    }

private:
    bool opened_ = false;
};

// The waits a device asked for, as the slices slept add up to.
std::vector<std::uint32_t> Waits(const std::vector<std::uint32_t>& slices) {
    std::vector<std::uint32_t> waits;
    std::uint32_t sum = 0;
    std::uint32_t expected = 1000;
    for (std::uint32_t slice : slices) {
        EXPECT_LE(slice, Interface::SysMod::kBusyPauseSliceMs);
        sum += slice;
        if (sum == expected) {
            waits.push_back(sum);
            sum = 0;
            expected = std::min<std::uint32_t>(expected * 2, 10000);
        }
    }
    EXPECT_EQ(0u, sum);
    return waits;
}

TEST_F(RetryTest, BusyThreeTimesThenSuccess) {
    io.PushError(Platform::kErrorBusy, 3);
    std::uint32_t error = 99;
    EXPECT_TRUE(Send(error));
    EXPECT_EQ(0u, error);
    EXPECT_EQ((std::vector<std::uint32_t>{1000, 2000, 4000}), Waits(clock.Sleeps()));
    EXPECT_EQ(4u, io.Calls().size());
}

// A device that stays busy holds its caller for the budget at most (not 10 attempts over 65 s),
// and the I/O controls that follow on it are tried once, until one is answered.
TEST_F(RetryTest, AlwaysBusyGivesUpWithinTheBudgetAndLaterControlsTryOnce) {
    // Five answers for the first control, one for the second.
    io.PushError(Platform::kErrorBusy, 6);
    std::uint32_t error = 0;
    const std::uint64_t ranOut = Interface::SysMod::BusyRetriesRanOut();
    EXPECT_FALSE(Send(error));
    EXPECT_EQ(Platform::kErrorBusy, error);
    EXPECT_EQ((std::vector<std::uint32_t>{1000, 2000, 4000, 8000}), Waits(clock.Sleeps()));
    EXPECT_EQ(5u, io.Calls().size());
    EXPECT_EQ(ranOut + 1, Interface::SysMod::BusyRetriesRanOut());

    io.ClearCalls();
    clock.ClearSleeps();
    EXPECT_FALSE(Send(error));
    EXPECT_EQ(1u, io.Calls().size());
    EXPECT_TRUE(clock.Sleeps().empty());
    EXPECT_EQ(ranOut + 2, Interface::SysMod::BusyRetriesRanOut());

    // An answer ends the memory: the next busy answer is waited for again.
    io.ClearCalls();
    EXPECT_TRUE(Send(error));
    io.PushError(Platform::kErrorBusy, 1);
    clock.ClearSleeps();
    EXPECT_TRUE(Send(error));
    EXPECT_EQ((std::vector<std::uint32_t>{1000}), Waits(clock.Sleeps()));
}

TEST_F(RetryTest, AbandonedWaitsEndAtOnce) {
    Interface::SysMod::AbandonBusyWaits();
    io.PushError(Platform::kErrorBusy, 20);
    std::uint32_t error = 0;
    EXPECT_FALSE(Send(error));
    EXPECT_EQ(Platform::kErrorBusy, error);
    EXPECT_EQ(1u, io.Calls().size());
    EXPECT_TRUE(clock.Sleeps().empty());
}

TEST_F(RetryTest, OtherErrorsAreNotRetried) {
    io.PushError(Platform::kErrorBusy, 1);
    io.PushError(Platform::kErrorInvalidFunction, 1);
    std::uint32_t error = 0;
    EXPECT_FALSE(Send(error));
    EXPECT_EQ(Platform::kErrorInvalidFunction, error);
    EXPECT_EQ((std::vector<std::uint32_t>{1000}), Waits(clock.Sleeps()));
    io.ClearCalls();
    clock.ClearSleeps();
    io.PushError(Platform::kErrorIoDevice, 1);
    EXPECT_FALSE(Send(error));
    EXPECT_TRUE(clock.Sleeps().empty());
    EXPECT_EQ(1u, io.Calls().size());
}

class CsmiTest : public sysmodtest::TransportTest {};

TEST_F(CsmiTest, CissPacketForANoDataCommand) {
    OpenNodeWithProtocol("0");
    CsmiIoctlContext context;
    const std::uint8_t lun[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    const std::uint8_t cdb[10] = {0x27, 0, 0, 0, 0, 0, 0x99, 0, 0, 0};
    std::uint8_t sense[96];
    std::memset(sense, 0xEE, sizeof sense);
    std::uint8_t scsiStatus = 9;
    std::uint16_t commandStatus = 9;
    Bytes senseReply(40, 0x55);
    io.Push(Reply().Set8(76, 0).Set16(78, 0).Set(92, senseReply));
    std::uint32_t length = 0;
    ASSERT_TRUE(CissPassThrough(context, node, lun, kDirectionNone, cdb, 10, 30, nullptr, length,
                                sense, sizeof sense, scsiStatus, commandStatus));
    const auto call = OnlyCall();
    EXPECT_EQ(Platform::IoControl::kScsiMiniport, call.code);
    EXPECT_EQ(156u, call.input.size());  // 148 + 8 for a no-data command
    EXPECT_EQ(28u, call.InputU32(0));
    EXPECT_EQ("ZKTCISS", Text(call.input, 4, 8));
    EXPECT_EQ(180u, call.InputU32(12));
    EXPECT_EQ(2u, call.InputU32(16));
    EXPECT_EQ(128u, call.InputU32(24));
    EXPECT_EQ(Bytes(lun, lun + 8), Slice(call.input, 28, 8));
    EXPECT_EQ(180, call.InputU16(36));
    EXPECT_EQ(10, call.InputU8(38));
    EXPECT_EQ(Bytes(cdb, cdb + 10), Slice(call.input, 40, 10));
    EXPECT_EQ(4u, call.InputU32(56));
    // 40 of the 96 sense bytes come back, the rest stays.
    EXPECT_EQ(0x55, sense[39]);
    EXPECT_EQ(0xEE, sense[40]);
    EXPECT_EQ(0, scsiStatus);
    EXPECT_EQ(0, commandStatus);
}

TEST_F(CsmiTest, CissPacketLengthBecomesTheBytesMoved) {
    OpenNodeWithProtocol("0");
    CsmiIoctlContext context;
    const std::uint8_t lun[8] = {};
    const std::uint8_t cdb[10] = {0x26};
    std::uint8_t scsiStatus = 0;
    std::uint16_t commandStatus = 0;
    // residual count (offset 80) against an 8-byte buffer: what moved is the rest; a residual
    // beyond the buffer leaves nothing. The buffer gets the bytes that moved and zeros after them,
    // whatever it held before.
    const struct {
        std::uint32_t residual;
        std::uint32_t moved;
    } cases[] = {{0, 8}, {5, 3}, {8, 0}, {900, 0}};
    const Bytes answer = {1, 2, 3, 4, 5, 6, 7, 8};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.residual);
        io.Push(Reply()
                    .Set(148, Bytes(answer.begin(), answer.begin() + c.moved))
                    .Set16(78, c.residual ? 2 : 0)
                    .Set32(80, c.residual));
        std::uint8_t data[8];
        std::memset(data, 0xEE, sizeof data);
        std::uint32_t length = sizeof data;
        ASSERT_TRUE(CissPassThrough(context, node, lun, kDirectionIn, cdb, 10, 0, data, length,
                                    nullptr, 0, scsiStatus, commandStatus));
        EXPECT_EQ(c.moved, length);
        Bytes expected(answer.begin(), answer.begin() + c.moved);
        expected.resize(8, 0);
        EXPECT_EQ(expected, Bytes(data, data + 8));
    }
}

TEST_F(CsmiTest, CissPacketRejectedByDriverReturnsNothing) {
    OpenNodeWithProtocol("0");
    CsmiIoctlContext context;
    const std::uint8_t lun[8] = {};
    const std::uint8_t cdb[10] = {0x26};
    std::uint8_t data[4] = {1, 2, 3, 4};
    std::uint8_t scsiStatus = 7;
    std::uint16_t commandStatus = 7;
    io.Push(Reply().Set32(20, 1).Set(148, {9, 9, 9, 9}).Set16(78, 4));
    std::uint32_t length = 4;
    EXPECT_FALSE(CissPassThrough(context, node, lun, kDirectionIn, cdb, 10, 0, data, length,
                                 nullptr, 0, scsiStatus, commandStatus));
    EXPECT_EQ(1, data[0]);
    EXPECT_EQ(4u, length);
    EXPECT_EQ(7, scsiStatus);
    EXPECT_EQ(7, commandStatus);
    EXPECT_EQ(0u, context.status);
}

TEST_F(CsmiTest, QueriesChooseSignatureAndLength) {
    OpenNodeWithProtocol("0");
    struct Row {
        const char* name;
        bool maker;
        bool (*query)(CsmiIoctlContext&, const Interface::SysMod::Discovery::NodeHandle&);
        std::uint32_t code, size, length;
        const char* signature;
    };
    const Row rows[] = {
        {"driver info, maker", true, CsmiGetDriverInfo, 1, 204, 172, "ZKTCSMI"},
        {"driver info, generic", false, CsmiGetDriverInfo, 1, 204, 176, "CSMIALL"},
        {"controller config", true, CsmiGetControllerConfig, 2, 208, 180, "CSMIALL"},
        {"short controller config", false, CsmiGetShortControllerConfig, 2, 196, 168, "ZKTCSMI"},
        {"controller status, maker", true, CsmiGetControllerStatus, 3, 64, 36, "ZKTCSMI"},
        {"controller status, generic", false, CsmiGetControllerStatus, 3, 64, 36, "CSMIALL"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        io.ClearCalls();
        CsmiIoctlContext context(row.maker);
        io.Push(Reply().Set32(28, 0xABCD));
        ASSERT_TRUE(row.query(context, node));
        const auto call = OnlyCall();
        EXPECT_EQ(row.size, call.input.size());
        EXPECT_EQ(row.signature, Text(call.input, 4, 8));
        EXPECT_EQ(60u, call.InputU32(12));
        EXPECT_EQ(row.code, call.InputU32(16));
        EXPECT_EQ(row.length, call.InputU32(24));
        EXPECT_EQ(0xCD, context.buffer[28]);  // the answer stays in the context
    }
}

TEST_F(CsmiTest, BackgroundActivityPauseAndResume) {
    OpenNodeWithProtocol("3");
    const std::uint8_t address[9] = {2, 0x50, 1, 2, 3, 4, 5, 6, 7};
    for (std::uint8_t pause : {1, 0}) {
        io.ClearCalls();
        CsmiIoctlContext context;
        EXPECT_TRUE(CsmiSetBackgroundActivity(context, node, address, pause));
        const auto call = OnlyCall();
        EXPECT_EQ(100u, call.input.size());
        EXPECT_EQ("CSMISAS", Text(call.input, 4, 8));
        EXPECT_EQ(pause ? 37u : 38u, call.InputU32(16));
        EXPECT_EQ(72u, call.InputU32(24));
        EXPECT_EQ(Bytes(address + 1, address + 9), Slice(call.input, 28, 8));
    }
}

TEST_F(CsmiTest, SspPassThroughClampsTheDeviceCount) {
    OpenNodeWithProtocol("3");
    CsmiIoctlContext context;
    const std::uint8_t address[9] = {1, 0x50, 0, 0, 0, 0, 0, 0, 9};
    const std::uint8_t cdb[6] = {0x12, 0, 0, 0, 4, 0};
    std::vector<std::uint8_t> data(8, 0xEE);
    std::uint32_t length = 4;  // the caller offers 4 of its 8 bytes
    std::uint8_t scsiStatus = 0;
    // The device claims 4000 bytes and a 300-byte sense response.
    io.Push(Reply()
                .Set32(364, 4000)
                .Set(368, {1, 2, 3, 4})
                .Set8(104, 2)
                .Set(106, {0x01, 0x2C})
                .Set8(101, 1));
    std::uint8_t sense[512];
    std::memset(sense, 0xEE, sizeof sense);
    ASSERT_TRUE(CsmiSspPassThrough(context, node, kDirectionIn, address, cdb, 6, data.data(),
                                   length, sense, sizeof sense, scsiStatus));
    EXPECT_EQ(4u, length);
    EXPECT_EQ((Bytes{1, 2, 3, 4, 0xEE, 0xEE, 0xEE, 0xEE}), data);
    EXPECT_EQ(0xEE, sense[256]);  // never more than the 256-byte response area
    EXPECT_EQ(372u, OnlyCall().input.size());
}

TEST_F(CsmiTest, SspPassThroughBothWaysSendsWriteFlagsAndCopiesBack) {
    OpenNodeWithProtocol("3");
    CsmiIoctlContext context;
    const std::uint8_t address[9] = {4, 0x50, 0, 0, 0, 0, 0, 0, 1};
    const std::uint8_t cdb[10] = {0x3B, 0x02};
    Bytes data = {1, 2, 3, 4};
    std::uint32_t length = 4;
    std::uint8_t scsiStatus = 0;
    io.Push(Reply().Set32(364, 4).Set(368, {9, 8, 7, 6}));
    ASSERT_TRUE(CsmiSspPassThrough(context, node, kDirectionBoth, address, cdb, 10, data.data(),
                                   length, nullptr, 0, scsiStatus));
    const auto call = OnlyCall();
    EXPECT_EQ(2u, call.InputU32(68));                           // flags: write
    EXPECT_EQ((Bytes{1, 2, 3, 4}), Slice(call.input, 368, 4));  // data sent
    EXPECT_EQ(Bytes(8, 0), Slice(call.input, 40, 8));           // protocol 3: no LUN
    EXPECT_EQ((Bytes{9, 8, 7, 6}), data);                       // and copied back
}

TEST_F(CsmiTest, SspPassThroughOnAnUnopenedNode) {
    DeviceAddress::Fields fields;  // empty path: the open fails
    Interface::SysMod::Discovery::OpenNode(node, fields, false);
    CsmiIoctlContext context;
    std::uint32_t length = 0;
    std::uint8_t scsiStatus = 0;
    EXPECT_FALSE(CsmiSspPassThrough(context, node, kDirectionNone, nullptr, nullptr, 0, nullptr,
                                    length, nullptr, 0, scsiStatus));
    EXPECT_EQ(Platform::kErrorPathNotFound, context.status);
    EXPECT_TRUE(io.Calls().empty());
}

TEST_F(CsmiTest, SmpPassThrough) {
    OpenNodeWithProtocol("4");
    CsmiIoctlContext context;
    const std::uint8_t sas[8] = {0x50, 1, 2, 3, 4, 5, 6, 7};
    std::uint8_t frameType = 0x40, function = 0x10, functionResult = 0, byte3 = 0, connection = 0;
    // DISCOVER: 12 bytes with the header; the 8 after it, phy identifier at frame byte 9.
    const std::uint8_t request[8] = {0, 0, 0, 0, 0, 5, 0, 0};
    std::uint8_t response[8] = {};
    io.Push(Reply()
                .Set8(1064, 1)
                .Set32(1068, 5000)
                .Set(1072, {0x41, 0x10, 0x00, 0x11})
                .Set(1076, {1, 2, 3, 4, 5, 6, 7, 8, 9}));
    ASSERT_TRUE(CsmiSmpPassThrough(context, node, 0, 3, 0xFF, sas, frameType, function, request, 12,
                                   functionResult, byte3, response, sizeof response, connection));
    const auto call = OnlyCall();
    EXPECT_EQ(2092u, call.input.size());
    EXPECT_EQ(23u, call.InputU32(16));
    EXPECT_EQ(2064u, call.InputU32(24));
    EXPECT_EQ(3, call.InputU8(28));
    EXPECT_EQ(0xFF, call.InputU8(29));
    EXPECT_EQ(Bytes(sas, sas + 8), Slice(call.input, 32, 8));
    EXPECT_EQ(12u, call.InputU32(40));
    EXPECT_EQ(0x40, call.InputU8(44));
    EXPECT_EQ(0x10, call.InputU8(45));
    EXPECT_EQ(5, call.InputU8(53));
    EXPECT_EQ(0, call.InputU8(56));  // nothing copied past the request's 8 bytes
    EXPECT_EQ(0x41, frameType);
    EXPECT_EQ(0x11, byte3);
    EXPECT_EQ(1, connection);
    EXPECT_EQ((Bytes{1, 2, 3, 4, 5, 6, 7, 8}), Bytes(response, response + 8));
}

TEST_F(CsmiTest, RescanBus) {
    OpenNodeWithProtocol("0");
    EXPECT_TRUE(RescanBus(node));
    EXPECT_EQ(Platform::IoControl::kScsiRescanBus, OnlyCall().code);
    EXPECT_TRUE(OnlyCall().input.empty());
}

}  // namespace
