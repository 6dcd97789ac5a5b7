// What the firmware takes to bring logical drives back and renumber them: Bypass Volume State (52h)
// and Accept Media Exchange (E0h) only for a volume held in their state, Reorder Logical Drives
// (56h) only as a permutation, and 51h never a spare that is a data drive. Reply fields are
// checked at literal offsets of the firmware structures.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMON/src/ByteOrder.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

using namespace simtest;

// Four drives: a RAID 1 on the first two, a RAID 0 on the third, the fourth free; 8 logical
// drives at most (the short reorder form).
constexpr char kRepairMachine[] = R"({"controllers": [{"id": "ctl", "slot": 1, "model": "ZK RA-840",
  "serial": "ZKT0REPAIR", "pci": {"vendor": "0xC1A0", "device": "0x0301"},
  "maxLogicalDrives": 8,
  "drives": [{"at": "1I:1:1", "gb": 300}, {"at": "1I:1:2", "gb": 300}, {"at": "1I:1:3", "gb": 300},
             {"at": "1I:1:4", "gb": 300}],
  "logicalDrives": [
    {"raid": "1", "drives": ["1I:1:1", "1I:1:2"], "gb": 10, "name": "mirror"},
    {"raid": "0", "drives": ["1I:1:3"], "gb": 10, "name": "single"}]}]})";

Bytes StatusOf(BMICDevice& ctl, std::uint16_t number) {
    SenseLogicalDriveCommand<SenseLogicalDriveStatusTrait> sense(number);
    EXPECT_TRUE(sense.Execute(ctl));
    return Bytes(sense.GetBytes(), sense.GetBytes() + sense.GetBufferSize());
}

class SimLogicalDriveRepairs : public SimCommandTest {
protected:
    void SetUp() override { LoadConfig(kRepairMachine); }
    template <class F>
    void OnLogical(std::uint16_t number, F f) {
        OnController("ctl", [&](sim::Controller& c) { f(c.logicalDrives.at(number)); });
    }
    bool Reorder(const std::vector<std::uint8_t>& entries) {
        Common::copy_ptr<_REORDER_LOGICAL_DRIVES> data(std::uint64_t{512});
        std::fill_n(data.Bytes(), 512, std::uint8_t{0});
        std::copy(entries.begin(), entries.end(), data.Bytes());
        SetControllerCommand<ReorderLogicalDriveTrait> reorder(data);
        ConcreteBMICDevice ctl = Bmic("ctl");
        return reorder.Execute(ctl);
    }
};

TEST_F(SimLogicalDriveRepairs, ReenablingCommandsNeedTheirFlag) {
    ConcreteBMICDevice ctl = Bmic("ctl");
    NoTransferLogicalDriveCommand<BypassVolumeStateTrait> bypass(1);
    NoTransferLogicalDriveCommand<AcceptMediaExchangeTrait> accept(1);
    EXPECT_FALSE(bypass.Execute(ctl));
    EXPECT_FALSE(accept.Execute(ctl));

    OnLogical(1, [](sim::LogicalDrive& ld) {
        ld.unitStatus = 1;
        ld.expandFailure = 0x80;
        ld.mediaExchanged = 1;
    });
    Bytes status = StatusOf(ctl, 1);
    EXPECT_EQ(1, status.at(535));     // bMediaExchanged
    EXPECT_EQ(0x80, status.at(537));  // bExpandFailure
    EXPECT_TRUE(bypass.Execute(ctl));
    status = StatusOf(ctl, 1);
    EXPECT_EQ(0, status.at(0));
    EXPECT_EQ(0, status.at(537));

    // An accepted exchange rebuilds on the clock, then the volume is OK.
    EXPECT_TRUE(accept.Execute(ctl));
    status = StatusOf(ctl, 1);
    EXPECT_EQ(5, status.at(0));
    EXPECT_EQ(0, status.at(535));
    clock_.Advance(std::chrono::seconds(600));
    EXPECT_EQ(0, StatusOf(ctl, 1).at(0));
    EXPECT_FALSE(accept.Execute(ctl));
}

TEST_F(SimLogicalDriveRepairs, ReorderTakesOnlyAPermutationAndMovesEverythingWithTheNumber) {
    const struct {
        const char* what;
        std::vector<std::uint8_t> entries;
    } refused[] = {
        {"a number twice", {0, 0, 2, 3, 4, 5, 6, 7}},
        {"a number beyond the maximum", {8, 1, 2, 3, 4, 5, 6, 0}},
        {"entries beyond the maximum left as they are", {1, 0}},
    };
    for (const auto& row : refused) {
        SCOPED_TRACE(row.what);
        EXPECT_FALSE(Reorder(row.entries));
    }
    machine_->Inspect([](const sim::Hardware& hw) {
        EXPECT_EQ("mirror", hw.controllers[0]->logicalDrives.at(0).label);
    });

    EXPECT_TRUE(Reorder({5, 1, 2, 3, 4, 0, 6, 7}));
    machine_->Inspect([](const sim::Hardware& hw) {
        const auto& drives = hw.controllers[0]->logicalDrives;
        ASSERT_EQ(2u, drives.size());
        EXPECT_EQ("mirror", drives.at(5).label);
        EXPECT_EQ(5u, drives.at(5).number);
        EXPECT_EQ((std::vector<std::uint16_t>{0, 1}), drives.at(5).geometry.dataDrives);
        EXPECT_EQ("single", drives.at(1).label);
    });
}

TEST_F(SimLogicalDriveRepairs, SetConfigurationRefusesAnotherVolumesDataDriveAsSpare) {
    ConcreteBMICDevice ctl = Bmic("ctl");
    SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> sense(0);
    ASSERT_TRUE(sense.Execute(ctl));
    Common::copy_ptr<_LOGICAL_DRIVE_CONFIG> config = sense.GetBuffer();
    // pbBigSpareAssignmentMap at 114: drive 2 is the RAID 0's data drive, drive 3 is free.
    config.Bytes()[114] = 0x04;
    SetLogicalDriveCommand<SetLogicalDriveConfigurationTrait> taken(config, 0);
    EXPECT_FALSE(taken.Execute(ctl));
    config.Bytes()[114] = 0x08;
    SetLogicalDriveCommand<SetLogicalDriveConfigurationTrait> free(config, 0);
    EXPECT_TRUE(free.Execute(ctl));
    machine_->Inspect([](const sim::Hardware& hw) {
        EXPECT_EQ((std::vector<std::uint16_t>{3}),
                  hw.controllers[0]->logicalDrives.at(0).geometry.spareDrives);
    });
}

}  // namespace
