#include <gtest/gtest.h>

#include "SYSMOD/core/src/routing/CommandRequests.h"
#include "SYSMOD/core/src/routing/SisInterface.h"
#include "SysmodTestSupport.h"
#include "platform/src/IoControlCodes.h"
#include "platform/src/WinErrors.h"

namespace {

using namespace Interface::SysMod::Command;
using sysmodtest::Bytes;
using sysmodtest::Reply;

class SisTest : public sysmodtest::TransportTest {
protected:
    void SetUp() override { OpenNodeWithProtocol("2"); }

    bool Pass(std::uint32_t direction, std::uint32_t dataLength, std::uint32_t senseSize,
              Bytes* data = nullptr) {
        const std::uint8_t cdb[6] = {0x12, 0, 0, 0, 8, 0};
        Bytes local(dataLength, 0xAB);
        Bytes& buffer = data ? *data : local;
        Bytes sense(senseSize, 0);
        std::uint32_t moved = 0, senseMoved = 0;
        std::uint8_t scsiStatus = 0, srbStatus = 0;
        return SisScsiPassThrough(node, 1, 2, 3, 6, cdb, moved,
                                  buffer.empty() ? nullptr : buffer.data(), dataLength, direction,
                                  senseMoved, senseSize ? sense.data() : nullptr, senseSize,
                                  scsiStatus, srbStatus);
    }
};

TEST_F(SisTest, DataOffsetFlagsAndRefusals) {
    struct Row {
        const char* name;
        std::uint32_t direction, dataLength, senseSize;
        bool sent;
        std::uint32_t flags, dataOffset;
    };
    const Row rows[] = {
        {"no sense, data in", kDirectionIn, 8, 0, true, 0x60, 120},
        {"32-byte sense", kDirectionIn, 8, 32, true, 0x40, 152},
        {"18-byte sense", kDirectionIn, 8, 18, true, 0x40, 136},
        {"data out", kDirectionOut, 8, 18, true, 0x80, 136},
        {"both ways", kDirectionBoth, 8, 18, true, 0xC0, 136},
        {"no data", kDirectionNone, 0, 0, true, 0x20, 120},
        {"data out of length 0", kDirectionOut, 0, 18, false, 0, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        io.ClearCalls();
        io.Push(Reply().Set8(31, 1));
        EXPECT_EQ(row.sent, Pass(row.direction, row.dataLength, row.senseSize));
        if (!row.sent) {
            EXPECT_TRUE(io.Calls().empty());
            continue;
        }
        const auto call = OnlyCall();
        EXPECT_EQ(row.dataOffset + row.dataLength, call.input.size());
        EXPECT_EQ(row.flags, call.InputU32(40));
        EXPECT_EQ(row.senseSize, call.InputU8(39));
        if (row.direction == kDirectionOut || row.direction == kDirectionBoth) {
            EXPECT_EQ(0xAB, call.InputU8(row.dataOffset));
        }
    }
    const std::uint8_t longCdb[17] = {};
    std::uint32_t moved = 0, senseMoved = 0;
    std::uint8_t s = 0, srb = 0;
    io.ClearCalls();
    EXPECT_FALSE(SisScsiPassThrough(node, 0, 0, 0, 17, longCdb, moved, nullptr, 0, kDirectionNone,
                                    senseMoved, nullptr, 0, s, srb));
    EXPECT_TRUE(io.Calls().empty());
}

TEST_F(SisTest, DeviceSizesAreClamped) {
    const std::uint8_t cdb[6] = {0x12};
    Bytes data(8, 0), sense(18, 0);
    std::uint32_t moved = 0, senseMoved = 0;
    std::uint8_t scsiStatus = 0, srbStatus = 0;
    io.Push(Reply().Set8(31, 1).Set8(39, 250).Set32(44, 100000));
    ASSERT_TRUE(SisScsiPassThrough(node, 1, 2, 3, 6, cdb, moved, data.data(), 8, kDirectionIn,
                                   senseMoved, sense.data(), 18, scsiStatus, srbStatus));
    EXPECT_EQ(8u, moved);
    EXPECT_EQ(18u, senseMoved);

    io.PushError(Platform::kErrorIoDevice);
    EXPECT_FALSE(Pass(kDirectionIn, 8, 0));  // an I/O-control failure is false
}

TEST_F(SisTest, ResolveSisScsiAddress) {
    DeviceAddress::Fields fields;
    fields[DeviceAddress::kNodePath] = "sis-node";
    fields[DeviceAddress::kTarget] = "old";
    const std::size_t openBefore = io.OpenHandleCount();
    // Preliminary query: first exchange, second (flag bit 1 clear: no third).
    io.Push(Reply());
    io.Push(Reply());
    // Adapter information: options bit 16; supplementary information: bus 2, target 5, LUN 0.
    io.Push(Reply().Set32(28 + 112, 0x10000).Set16(28 + 10, 512));
    io.Push(Reply().Set16(28 + 10, 512).Set16(28 + 232, 2).Set16(28 + 234, 5).Set16(28 + 236, 0));
    ASSERT_TRUE(ResolveSisScsiAddress(fields));
    EXPECT_EQ("SCSI:2:5:0", fields[DeviceAddress::kTarget]);
    EXPECT_EQ("SCSI:2:5:0", fields[DeviceAddress::kParentTarget]);
    const auto calls = io.Calls();
    ASSERT_EQ(4u, calls.size());
    EXPECT_EQ(0x4203Bu, calls[0].InputU32(16));
    EXPECT_EQ(32u, calls[0].input.size());
    EXPECT_EQ(1, calls[0].InputU8(28));
    EXPECT_EQ(0x42033u, calls[1].InputU32(16));
    EXPECT_EQ(540u, calls[1].input.size());
    EXPECT_EQ(0x42260u, calls[2].InputU32(16));
    EXPECT_EQ(64u, calls[2].input.size());  // input data size 4 + 60
    EXPECT_EQ(540u, calls[2].outLen);       // reply data size 480 + 60
    EXPECT_EQ(512u, calls[2].InputU32(24));
    EXPECT_EQ(1u, calls[2].InputU32(28));
    EXPECT_EQ(703, calls[2].InputU16(32));
    EXPECT_EQ(706, calls[3].InputU16(32));
    EXPECT_EQ(openBefore, io.OpenHandleCount());  // its own node is closed again

    // Without bit 16 the fields stay.
    io.ClearCalls();
    fields[DeviceAddress::kTarget] = "old";
    io.Push(Reply());
    io.Push(Reply());
    io.Push(Reply().Set32(28 + 112, 0));
    EXPECT_FALSE(ResolveSisScsiAddress(fields));
    EXPECT_EQ("old", fields[DeviceAddress::kTarget]);
    EXPECT_EQ(3u, io.Calls().size());
}

TEST_F(SisTest, RequestBlockReplyIsBoundedByTheCallersRoom) {
    std::vector<std::uint8_t> block(512, 0);
    block[10] = 0x00;
    block[11] = 0x02;  // 512 bytes
    std::vector<std::uint8_t> reply(72, 0xEE);
    std::uint32_t returned = 0, error = 0;
    // The driver claims a 2000-byte block; the caller has room for 8 + 32.
    io.Push(Reply().Set16(28 + 10, 2000).Set8(28 + 39, 0x77).Set8(28 + 40, 0x66));
    ASSERT_TRUE(SendOstapiRequestBlock(node, block.data(), 4, reply.data(), 8, returned, error));
    EXPECT_EQ(0x77, reply[39]);
    EXPECT_EQ(0xEE, reply[40]);
}

TEST_F(SisTest, PreliminaryQueryThirdExchange) {
    io.Push(Reply());
    io.Push(Reply().Set8(284, 2));
    io.Push(Reply().Set32(288, 11).Set32(292, 22));
    std::uint32_t first = 0, second = 0;
    EXPECT_TRUE(OstapiPreliminaryQuery(node, first, second));
    EXPECT_EQ(11u, first);
    EXPECT_EQ(22u, second);
    EXPECT_EQ(2u, io.Calls()[2].InputU32(28));
    io.ClearCalls();
    io.PushError(Platform::kErrorInvalidFunction);
    EXPECT_FALSE(OstapiPreliminaryQuery(node, first, second));
    EXPECT_EQ(1u, io.Calls().size());
}

TEST_F(SisTest, ResetController) {
    DeviceAddress::Fields fields;
    fields[DeviceAddress::kNodePath] = "sis-node";
    const std::string address = DeviceAddress::Join(fields);
    io.ClearCalls();
    io.Push(Reply().Set32(20, 1));
    EXPECT_TRUE(ResetController(address, 3));
    const auto call = OnlyCall();
    EXPECT_EQ(118u, call.input.size());
    EXPECT_EQ(0x4203Fu, call.InputU32(16));
    EXPECT_EQ(2u, call.InputU32(24));
    EXPECT_EQ(3, call.InputU8(28));
    EXPECT_EQ(88, call.InputU16(30));
    EXPECT_EQ(2, call.InputU8(32));
    EXPECT_EQ(30u, call.InputU32(30 + 16));
    EXPECT_NE(0u, call.InputU32(30 + 24));  // the packet's own address

    io.Push(Reply().Set32(20, 0));
    EXPECT_FALSE(ResetController(address, 1));  // the driver did not confirm
    fields[DeviceAddress::kNodePath] = "";
    EXPECT_FALSE(ResetController(DeviceAddress::Join(fields), 1));
}

}  // namespace
