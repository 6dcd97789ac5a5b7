// The logical-drive state that array and group discovery read: unit statuses of rapid parity
// initialisation, a transformation under way with its original drives, the paired-drive table,
// the status maps beyond 128 drives, and what 51h and the placement helper accept. Reply fields
// are checked at literal offsets of the firmware structures.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMON/src/ByteOrder.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

using namespace simtest;

// Eight drives; a RAID 10 queued for rapid parity initialisation with its own pair table, and a
// RAID 5 being transformed from four drives, one of them failed.
constexpr char kMachine[] = R"({"controllers": [{"id": "ctl", "slot": 1, "model": "ZK RA-840",
  "serial": "ZKT0LDSTATE", "pci": {"vendor": "0xC1A0", "device": "0x0301"}%s,
  "drives": [{"at": "1I:1:1", "gb": 300}, {"at": "1I:1:2", "gb": 300}, {"at": "1I:1:3", "gb": 300},
             {"at": "1I:1:4", "gb": 300}, {"at": "1I:1:5", "gb": 300},
             {"at": "1I:1:6", "gb": 300, "failed": true}, {"at": "1I:1:7", "gb": 300},
             {"at": "1I:1:8", "gb": 300}],
  "logicalDrives": [
    {"raid": "10", "drives": ["1I:1:1", "1I:1:2", "1I:1:3", "1I:1:4"], "gb": 10,
     "pairedDrives": [1, 0, 3, 2], "status": "rpi-queued"},
    {"raid": "5", "drives": ["1I:1:5", "1I:1:6", "1I:1:7"], "gb": 10, "status": "rpi-in-progress",
     "originalDrives": ["1I:1:5", "1I:1:6", "1I:1:7", "1I:1:8"]}]}]})";

std::string Machine(const std::string& more = "") {
    std::string text = kMachine;
    text.replace(text.find("%s"), 2, more);
    return text;
}

template <class Command>
Bytes Read(Command& command, BMICDevice& device) {
    const bool ok = command.Execute(device);
    EXPECT_TRUE(ok) << "command status " << command.GetCommandStatus();
    return ok ? Bytes(command.GetBytes(), command.GetBytes() + command.GetBufferSize()) : Bytes();
}

template <class Trait>
Bytes ReadLogical(BMICDevice& device, std::uint16_t number) {
    SenseLogicalDriveCommand<Trait> command(number);
    return Read(command, device);
}

class SimLogicalDriveState : public SimCommandTest {};

TEST_F(SimLogicalDriveState, ConfigurationKeysReachTheStatusConfigurationAndPairReplies) {
    LoadConfig(Machine());
    ConcreteBMICDevice ctl = Bmic("ctl");

    // 12h: the rapid parity initialisation states; the failed data drive in the failure maps.
    const Bytes queued = ReadLogical<SenseLogicalDriveStatusTrait>(ctl, 0);
    const Bytes running = ReadLogical<SenseLogicalDriveStatusTrait>(ctl, 1);
    EXPECT_EQ(19, queued.at(0));
    EXPECT_EQ(18, running.at(0));
    EXPECT_EQ(0u, Common::GetLe32(queued, 1));
    EXPECT_EQ(1u << 5, Common::GetLe32(running, 1));  // dwDriveFailureMap
    EXPECT_EQ(1 << 5, running.at(539));               // pbBigDriveFailureMap

    // 50h: bConfigurationFlags bit 1 only on the drive being transformed; 55h gives its original
    // drives, and for the other drive the current configuration.
    const Bytes config0 = ReadLogical<SenseLogicalDriveConfigurationTrait>(ctl, 0);
    const Bytes config1 = ReadLogical<SenseLogicalDriveConfigurationTrait>(ctl, 1);
    EXPECT_EQ(0, config0.at(57) & 0x02);
    EXPECT_EQ(0x02, config1.at(57) & 0x02);
    EXPECT_EQ(0x70, config1.at(98));  // pbBigDriveAssignmentMap: drives 4-6
    const Bytes original1 = ReadLogical<SenseOriginalLogicalDriveConfigurationTrait>(ctl, 1);
    EXPECT_EQ(0xF0, original1.at(98));  // drives 4-7
    EXPECT_EQ(0xF0u, Common::GetLe32(original1, 46));
    EXPECT_EQ(config0, ReadLogical<SenseOriginalLogicalDriveConfigurationTrait>(ctl, 0));

    // 5Dh: the configured table instead of the computed first-half/second-half pairs.
    const Bytes pairs = ReadLogical<MirrorDrivePairInfoTrait>(ctl, 0);
    ASSERT_GE(pairs.size(), 520u);
    EXPECT_EQ((std::vector<int>{1, 0, 3, 2}),
              (std::vector<int>{Common::GetLe16(pairs, 0), Common::GetLe16(pairs, 2),
                                Common::GetLe16(pairs, 4), Common::GetLe16(pairs, 6)}));
}

// Expansions set up by the configuration: still without a rate, jobs on the clock with one (the
// second waits for the first).
TEST_F(SimLogicalDriveState, ConfiguredExpansionsRunOnTheClockOnlyWithARate) {
    constexpr char kExpanding[] = R"({"controllers": [{"id": "ctl", "slot": 1,
      "model": "ZK RA-840", "serial": "ZKT0EXPAND", "pci": {"vendor": "0xC1A0", "device": "0x0301"}%s,
      "drives": [{"at": "1I:1:1", "gb": 300}, {"at": "1I:1:2", "gb": 300}],
      "logicalDrives": [
        {"raid": "1", "drives": ["1I:1:1", "1I:1:2"], "gb": 10, "status": "expanding", "blocksLeft": 5000},
        {"raid": "1", "drives": ["1I:1:1", "1I:1:2"], "gb": 10, "status": "expanding", "blocksLeft": 800}]}]})";
    struct Case {
        const char* rate;
        // Status and blocks left of both logical drives: at the first look, 2 s and 6 s later.
        int status[3][2];
        std::uint32_t left[3][2];
    };
    const Case cases[] = {
        {"", {{10, 10}, {10, 10}, {10, 10}}, {{5000, 800}, {5000, 800}, {5000, 800}}},
        {R"(, "transformBlocksPerSecond": 1000)",
         {{10, 12}, {10, 12}, {0, 0}},
         {{5000, 800}, {3000, 800}, {0, 0}}},
    };
    for (const Case& c : cases) {
        std::string text = kExpanding;
        text.replace(text.find("%s"), 2, c.rate);
        LoadConfig(text);
        ConcreteBMICDevice ctl = Bmic("ctl");
        for (int step = 0; step < 3; ++step) {
            if (step == 1) clock_.Advance(std::chrono::seconds(2));
            if (step == 2) clock_.Advance(std::chrono::seconds(4));
            for (std::uint16_t ld = 0; ld < 2; ++ld) {
                const Bytes status = ReadLogical<SenseLogicalDriveStatusTrait>(ctl, ld);
                ASSERT_FALSE(status.empty());
                EXPECT_EQ(c.status[step][ld], status.at(0))
                    << c.rate << " step " << step << " ld " << ld;
                EXPECT_EQ(c.left[step][ld], Common::GetLe32(status, 421))  // dwBlocksLeftToRecover
                    << c.rate << " step " << step << " ld " << ld;
            }
        }
    }
}

TEST_F(SimLogicalDriveState, StatusMapsLieBehindTheFixedPartBeyond128Drives) {
    LoadConfig(Machine(R"(, "maxLogicalDrives": 64, "maxPhysicalDrives": 256)"));
    ConcreteBMICDevice ctl = Bmic("ctl", 64, 256);
    const Bytes status = ReadLogical<SenseLogicalDriveStatusTrait>(ctl, 1);
    // The five maps, then the spare-to-replace words, the rebuild percentages and the remap
    // counts.
    ASSERT_EQ(3584u + 5 * 32 + 5 * 256, status.size());
    EXPECT_EQ(3584 + 5 * 32 + 3 * 256, Common::GetLe16(status, 1014));
    EXPECT_EQ(status.size(), Common::GetLe32(status, 1020));  // dwTotalStructureLength
    EXPECT_EQ(3584 + 5 * 32, Common::GetLe16(status, 1012));
    EXPECT_EQ(3584 + 5 * 32 + 2 * 256, Common::GetLe16(status, 1016));
    EXPECT_EQ(3584u, Common::GetLe32(status, 1044));  // dwFixedStructureLength
    // Failure, replacement, active spare, replaced-marked-OK and redundant-path maps, in order.
    const std::size_t offsets[] = {1004, 1006, 1008, 1010, 1024};
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(3584 + 32 * i, Common::GetLe16(status, offsets[i])) << i;
    EXPECT_EQ(1 << 5, status.at(3584));  // drive 5 failed
    EXPECT_EQ(0, status.at(539)) << "the 16-byte map is left to the extended one";
}

TEST_F(SimLogicalDriveState, SetConfigurationRefusesMoreParityGroupsThanDrives) {
    LoadConfig(Machine());
    ConcreteBMICDevice ctl = Bmic("ctl");
    const auto mark = machine_->Log().Mark();
    // Logical drive 1's configuration as logical drive 2, with nine parity groups on three drives.
    const Bytes config = ReadLogical<SenseLogicalDriveConfigurationTrait>(ctl, 1);
    Common::copy_ptr<_LOGICAL_DRIVE_CONFIG> data(std::uint64_t{config.size()});
    std::copy(config.begin(), config.end(), data.Bytes());
    data.Bytes()[29] = 9;  // bNumberOfParityGroups
    SetLogicalDriveCommand<SetLogicalDriveConfigurationTrait> set(data, 2);
    EXPECT_FALSE(set.Execute(ctl));
    machine_->Inspect(
        [](const sim::Hardware& hw) { EXPECT_EQ(0u, hw.controllers[0]->logicalDrives.count(2)); });
    ASSERT_EQ(1u, machine_->Log().BmicSince(0x51, mark).size());

    // A drive placed with such a count answers its pair table without dividing by zero.
    OnController("ctl", [](sim::Controller& c) {
        std::string why;
        ASSERT_NE(nullptr, sim::PlaceLogicalDrive(c, 3, "0", {6, 7}, why, 3)) << why;
    });
    const Bytes pairs = ReadLogical<MirrorDrivePairInfoTrait>(ctl, 3);
    EXPECT_EQ(0, Common::GetLe16(pairs, 12));
    EXPECT_EQ(0, Common::GetLe16(pairs, 14));
}

TEST_F(SimLogicalDriveState, PlacedLogicalDrivesMayShareSomeDrivesAsNoConfigurationCan) {
    LoadConfig(Machine());
    OnController("ctl", [](sim::Controller& c) {
        std::string why;
        sim::LogicalDrive* ld = sim::PlaceLogicalDrive(c, 4, "1", {3, 4}, why);
        ASSERT_NE(nullptr, ld) << why;
        EXPECT_EQ((std::vector<std::uint16_t>{3, 4}), ld->geometry.dataDrives);
        EXPECT_EQ(nullptr, sim::PlaceLogicalDrive(c, 5, "1", {3}, why));
        EXPECT_NE(std::string::npos, why.find("needs exactly 2 drives")) << why;
    });
    ConcreteBMICDevice ctl = Bmic("ctl");
    EXPECT_EQ(0x18, ReadLogical<SenseLogicalDriveConfigurationTrait>(ctl, 4).at(98));
    SenseControllerCommand<IdentifyControllerTrait> identify;
    EXPECT_EQ(3, Read(identify, ctl).at(0)) << "bConfiguredLogicalDrives";
}

}  // namespace
