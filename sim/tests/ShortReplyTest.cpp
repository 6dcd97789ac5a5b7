// Short transfers through the real command classes: a read that moved fewer bytes than the
// structure its caller reads fails with kShortTransfer however the device completed it, and the
// request's length shows the bytes that moved.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "COMMANDMOD/core/src/bmic/BmicNamedCommands.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMANDMOD/core/src/nvme/NVMEIdentify.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

using namespace simtest;

class SimShortReplies : public SimCommandTest {
protected:
    void SetUp() override { Load("status.json"); }
};

// One BMIC read as the reads and discovery send it.
struct BmicRead {
    const char* name;
    std::uint8_t opcode;
    std::function<BmicCommand*()> make;
};

template <class Command, class... Args>
std::function<BmicCommand*()> Make(Args... args) {
    return [=] { return new Command(args...); };
}

const BmicRead kBmicReads[] = {
    {"identify controller", 0x11, Make<SenseControllerCommand<IdentifyControllerTrait>>()},
    {"feature pages", 0x61, Make<GetSenseFeaturePages>()},
    {"cache status", 0xC1, Make<SenseControllerCommand<SenseControllerCacheConfigStatusTrait>>()},
    {"identify physical drive", 0x15,
     Make<SensePhysicalDriveCommand<IdentifyPhysicalDriveTrait, 1>>(std::uint16_t{0},
                                                                    std::uint8_t{0})},
    {"identify logical drive", 0x10,
     Make<SenseLogicalDriveCommand<IdentifyLogicalDriveTrait>>(std::uint16_t{0})},
    {"logical drive status", 0x12,
     Make<SenseLogicalDriveCommand<SenseLogicalDriveStatusTrait>>(std::uint16_t{0})},
};

TEST_F(SimShortReplies, BmicStructureReadsThatMovedTooLittleFail) {
    for (const BmicRead& read : kBmicReads) {
        for (const std::uint32_t kept : {0u, 8u, 200u}) {
            SCOPED_TRACE(std::string(read.name) + ", " + std::to_string(kept) + " bytes");
            machine_->ClearFaults();
            machine_->Inject(sim::Fault::Short(kept).OnBmic(read.opcode).Always());
            ConcreteBMICDevice device = Bmic("ctl1");
            std::unique_ptr<BmicCommand> command(read.make());
            EXPECT_FALSE(command->Execute(device));
            EXPECT_EQ(kShortTransfer, command->GetLowLevelStatus());
            EXPECT_EQ(kept, command->GetRequest()->length);
        }
        // The whole structure moved: the read stands, the length is what was asked for.
        machine_->ClearFaults();
        ConcreteBMICDevice device = Bmic("ctl1");
        std::unique_ptr<BmicCommand> command(read.make());
        EXPECT_TRUE(command->Execute(device)) << read.name;
        EXPECT_EQ(0u, command->GetLowLevelStatus()) << read.name;
    }
}

TEST_F(SimShortReplies, ARepeatedExecuteAsksForTheFullLengthAgain) {
    // A command whose length is fixed at construction: the underrun still succeeds (no structure
    // is required), the length shows what moved, and the next Execute asks for all of it again.
    machine_->Inject(sim::Fault::Short(16).OnBmic(0x11));
    ConcreteBMICDevice device = Bmic("ctl1");
    struct RawRead : BmicCommand {
        std::uint8_t data[1024] = {};
        RawRead() {
            request_.opcode = 0x11;
            request_.direction = Interface::SysMod::Command::kDirectionIn;
            request_.buffer = data;
            request_.length = sizeof data;
        }
    } raw;
    raw.SetBypassCache(true);
    raw.SetDoNotCache(true);
    EXPECT_TRUE(raw.Execute(device));
    EXPECT_EQ(16u, raw.GetRequest()->length);
    EXPECT_TRUE(raw.Execute(device));
    EXPECT_EQ(1024u, raw.GetRequest()->length);
}

TEST_F(SimShortReplies, NvmeIdentifyThatMovedTooLittleFails) {
    for (const std::uint32_t kept : {0u, 100u, 4095u}) {
        SCOPED_TRACE(kept);
        machine_->ClearFaults();
        machine_->Inject(sim::Fault::Short(kept).Always().OnAdapter("nvme1"));
        ConcreteNVMEDevice nvme(AdapterAddress("nvme1"));
        NVMEIdentifyController controller;
        EXPECT_FALSE(controller.Execute(nvme));
        EXPECT_EQ(kShortTransfer, controller.GetLowLevelStatus());
        EXPECT_EQ(kept, controller.GetRequest()->length);
        NVMEIdentifyNamespace ns;
        EXPECT_FALSE(ns.Execute(nvme));
        EXPECT_EQ(kShortTransfer, ns.GetLowLevelStatus());
    }
    machine_->ClearFaults();
    ConcreteNVMEDevice nvme(AdapterAddress("nvme1"));
    NVMEIdentifyController controller;
    ASSERT_TRUE(controller.Execute(nvme));
    EXPECT_EQ(NVMEIdentify::kSize, controller.GetRequest()->length);
    EXPECT_EQ("ZKNSTATUS001", controller.GetSerialNumber());
}

}  // namespace
