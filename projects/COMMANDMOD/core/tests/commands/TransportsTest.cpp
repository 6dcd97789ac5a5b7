#include "COMMANDMOD/core/src/transport/ConcreteTransports.h"

#include <gtest/gtest.h>

#include <regex>
#include <thread>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/scsi/ScsiCommand.h"
#include "CommandTestSupport.h"
#include "platform/src/ScriptedDeviceIo.h"

namespace {

using cmdtest::Answer;
using cmdtest::Bytes;

struct TransportIdentifyTrait : BmicTrait<0x11, 512> {};
struct SetParametersTrait : BmicTrait<0x63, 512> {};

class TransportsTest : public cmdtest::CommandTest {
protected:
    ~TransportsTest() override { SetCommandTimingEnabled(false); }
    const std::string path = cmdtest::Address("ctl");
};

TEST_F(TransportsTest, TransferSizesPerOpcode) {
    ConcreteBMICDevice device(path, 32, 128);
    const std::uint8_t opcode = 0x11;
    EXPECT_EQ(0u, device.GetTransferSize(opcode));
    device.SetTransferSize(opcode, 1024);
    device.SetTransferSize(opcode, 2048);
    EXPECT_EQ(2048u, device.GetTransferSize(opcode));
    const ConcreteBMICDevice copy(device);
    device.SetTransferSize(opcode, 64);
    ConcreteBMICDevice assigned(path, 1, 1);
    assigned = copy;
    EXPECT_EQ(2048u, assigned.GetTransferSize(opcode));
    EXPECT_EQ(32, assigned.GetMaxLogicalDrives());
    EXPECT_EQ(128, assigned.GetMaxPhysicalDrives());

    // Reached from several threads at once.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&device, t] {
            for (int i = 0; i < 500; ++i) {
                const std::uint8_t op = static_cast<std::uint8_t>(i % 50);
                device.SetTransferSize(op, static_cast<std::uint32_t>(t * 1000 + i));
                device.GetTransferSize(op);
            }
        });
    for (auto& thread : threads) thread.join();
}

TEST_F(TransportsTest, SendResultsAndPassThroughs) {
    ConcreteSCSIDevice scsi(path);
    ConcreteBMICDevice bmic(path, 32, 128);
    // Delivered with CHECK CONDITION: the transport answers false.
    Answer check = Answer::Check(5, 0x24);
    sys.Push(check);
    SenseControllerCommand<TransportIdentifyTrait> identify;
    identify.SetRetryCount(0);
    EXPECT_FALSE(bmic.SendBmic(identify));

    EXPECT_FALSE(scsi.Reserved1());
    EXPECT_TRUE(scsi.RescanBus());
    EXPECT_TRUE(scsi.IsExpanderAddress());
    EXPECT_TRUE(scsi.MiniportControl(3));
    EXPECT_EQ(1, sys.rescans);
    EXPECT_EQ((std::vector<std::uint8_t>{3}), sys.miniportCodes);
}

TEST_F(TransportsTest, TimingLines) {
    sysmodtest::LogCapture log(Common::DebugLog::CategoryGeneral |
                               Common::DebugLog::CategoryCommandTiming);
    ConcreteBMICDevice bmic(path, 32, 128);
    SenseControllerCommand<TransportIdentifyTrait> identify;
    ASSERT_TRUE(identify.Execute(bmic));
    EXPECT_EQ("", log.Text());

    SetCommandTimingEnabled(true);
    ASSERT_TRUE(identify.Execute(bmic));
    EXPECT_TRUE(std::regex_match(log.Text(),
                                 std::regex("BMIC Opcode 0x11 took [0-9]+\\.[0-9]{6} seconds\n")))
        << log.Text();

    sysmodtest::LogCapture generalOnly(Common::DebugLog::CategoryGeneral);
    ASSERT_TRUE(identify.Execute(bmic));
    EXPECT_EQ("", generalOnly.Text());  // the BMIC line is category 16 only
}

// End to end through the operating-system interface: the CDB that reaches the controller.
TEST(TransportsEndToEndTest, BmicCdbsReachTheController) {
    Platform::ScriptedDeviceIo io;
    Platform::FakeClock clock;
    Platform::ScopedServices scope({.deviceIo = &io, .clock = &clock});
    CommandCache::SetEnabled(false);
    const std::string address =
        sysmodtest::MakeAddress({{DeviceAddress::kControllerPath, "ctl"},
                                 {DeviceAddress::kNodePath, "ctl"},
                                 {DeviceAddress::kProtocol, "0"},
                                 {DeviceAddress::kTarget, "CISS:0102030405060708"},
                                 {DeviceAddress::kNodeKind, "ARRAY_CONTROLLER"}});
    ConcreteBMICDevice controller(address, 32, 128);

    SenseControllerCommand<TransportIdentifyTrait> sense(0x01020304, 0x0A);
    ASSERT_TRUE(sense.Execute(controller));
    Common::copy_ptr<SetParametersTrait::Structure> data;
    SetControllerCommand<SetParametersTrait> set(data, 0x00000018, 0x01);
    ASSERT_TRUE(set.Execute(controller));

    const auto calls = io.Calls();
    ASSERT_EQ(2u, calls.size());
    auto cdb = [](const Platform::ScriptedDeviceIo::Call& c) {
        return Bytes(c.input.begin() + 40, c.input.begin() + 50);
    };
    EXPECT_EQ(10, calls[0].InputU8(38));
    EXPECT_EQ((Bytes{0x26, 0x00, 0x01, 0x02, 0x03, 0x04, 0x11, 0x02, 0x00, 0x0A}), cdb(calls[0]));
    EXPECT_EQ((Bytes{0x27, 0x00, 0x00, 0x00, 0x00, 0x18, 0x63, 0x02, 0x00, 0x01}), cdb(calls[1]));
}

}  // namespace
