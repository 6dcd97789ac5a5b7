// The controller's maintenance commands through the real command classes: the identify blink's
// structure (16h/17h) running out on the platform clock, and the erase table (E4h/E5h).

#include <gtest/gtest.h>

#include <chrono>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMON/src/ByteOrder.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

// GoogleTest builds a fresh fixture for each test and SetUp reloads the machine, so a blink or
// erase code left by one test cannot reach the next.
class MaintenanceCommands : public simtest::SimCommandTest {
protected:
    void SetUp() override { Load("small.json"); }
};

TEST_F(MaintenanceCommands, ABlinkRunsOutOnThePlatformClock) {
    ConcreteBMICDevice bmic = Bmic("ctl1");
    SenseControllerCommand<SenseMaintenanceTrait> sense;
    ASSERT_TRUE(sense.Execute(bmic));
    // The sensed structure is edited and sent back, so fields the test leaves alone keep the
    // values the controller reported.
    Common::copy_ptr<SetMaintenanceTrait::Structure> data = sense.GetBuffer();
    std::span<std::uint8_t> bytes(data.Bytes(), data.ByteSize());
    Common::PutLe32(bytes, 0, 21);  // 2.1 seconds
    // Two 32-bit words come first, the duration at 0 and the elapsed time at 4, both in tenths of
    // a second; the blink bytes start at offset 8.
    bytes[8 + 3] = 0x01;
    SetControllerCommand<SetMaintenanceTrait> set(data);
    ASSERT_TRUE(set.Execute(bmic));

    clock_.Advance(std::chrono::milliseconds(1000));
    SenseControllerCommand<SenseMaintenanceTrait> running;
    // The same sense command has already run, so a cached reply could hide what the set and the
    // clock changed.
    running.SetBypassCache(true);
    ASSERT_TRUE(running.Execute(bmic));
    std::span<const std::uint8_t> reply(running.GetBytes(), running.GetBufferSize());
    EXPECT_EQ(21u, Common::GetLe32(reply, 0));
    EXPECT_EQ(10u, Common::GetLe32(reply, 4)) << "elapsed tenths";
    EXPECT_EQ(0x01, reply[8 + 3]);

    // In total 2200 ms have passed, 22 tenths against a duration of 21, so both the duration and
    // the blink byte must read 0.
    clock_.Advance(std::chrono::milliseconds(1200));
    SenseControllerCommand<SenseMaintenanceTrait> over;
    over.SetBypassCache(true);
    ASSERT_TRUE(over.Execute(bmic));
    std::span<const std::uint8_t> ended(over.GetBytes(), over.GetBufferSize());
    EXPECT_EQ(0u, Common::GetLe32(ended, 0));
    EXPECT_EQ(0x00, ended[8 + 3]);
}

TEST_F(MaintenanceCommands, EraseEntriesOfZeroChangeNothing) {
    // A non-zero code is planted directly in the model, so that a zero entry wrongly taken as a
    // value would show.
    OnController("ctl1", [](sim::Controller& c) { c.driveEraseCodes[1] = 0x3222; });
    ConcreteBMICDevice bmic = Bmic("ctl1");
    SenseControllerCommand<SenseDriveEraseProgressTrait> sense;
    ASSERT_TRUE(sense.Execute(bmic));
    Common::copy_ptr<EraseDriveTrait::Structure> table = sense.GetBuffer();
    std::span<std::uint8_t> bytes(table.Bytes(), table.ByteSize());
    // The first word holds the offset of the 16-bit codes, so drive n's code lies at that offset
    // plus 2n.
    const std::size_t at = Common::GetLe32(bytes, 0);
    EXPECT_EQ(0x3222, Common::GetLe16(bytes, at + 2));
    Common::PutLe16(bytes, at + 2, 0);       // drive 1: nothing asked
    Common::PutLe16(bytes, at + 4, 0x0021);  // drive 2: queue an erase
    SetControllerCommand<EraseDriveTrait> erase(table);
    ASSERT_TRUE(erase.Execute(bmic));
    OnController("ctl1", [](sim::Controller& c) {
        EXPECT_EQ(0x3222, c.driveEraseCodes[1]);
        EXPECT_EQ(0x0021, c.driveEraseCodes[2]);
    });
    // A table whose codes would lie outside what was sent is refused.
    Common::PutLe32(bytes, 0, 1020);
    // Only the offset word differs from the table accepted above.
    SetControllerCommand<EraseDriveTrait> bad(table);
    EXPECT_FALSE(bad.Execute(bmic));
}

}  // namespace
