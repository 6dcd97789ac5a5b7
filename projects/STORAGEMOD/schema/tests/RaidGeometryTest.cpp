// RAID arithmetic: drive-count rules and data drives of every level, group widths, data drives per
// group, the size of a new logical drive and the transformation-memory check.

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "STORAGEMOD/schema/src/array/RaidGeometry.h"
#include "STORAGEMOD/schema/tests/SchemaTestSupport.h"

namespace {

using namespace schematest;
using Schema::LogicalDrive;

// Put into the output before each call to show whether the function wrote to it. The value must
// differ from every real count in the table, 0 and 65535 included.
constexpr std::uint16_t kUntouched = 0xBEEF;

// The verdict and the data drive count are separate results. A refused drive count can still
// produce a number, as RAID 1 with 4 drives gives 2, while an unknown level or an unusable group
// count leaves the output alone. The level text must match exactly; a trailing blank makes it
// unknown.
TEST(RaidGeometry, DriveCountsOfEveryLevel) {
    struct Case {
        const char* level;
        std::uint16_t n, g;
        bool valid;
        std::uint16_t d;  // kUntouched: not written
    };
    // With n drives in g groups, RAID 50 loses one drive a group (9 in 3 groups: 9 - 3 = 6) and
    // RAID 60 two (10 in 2: 10 - 4 = 6). RAID 51 and 61 halve the drives before taking off parity:
    // 6 / 2 - 1 = 2 and 8 / 2 - 2 = 2. Below zero the 16-bit count wraps, so RAID 6 with one drive
    // gives 65535; the number has meaning only with a true verdict.
    const Case cases[] = {
        {"ATTR_VALUE_RAID_0", 1, 0, true, 1},
        {"ATTR_VALUE_RAID_0", 0, 0, false, 0},
        {"ATTR_VALUE_RAID_1", 2, 0, true, 1},
        {"ATTR_VALUE_RAID_1", 3, 0, false, 1},
        {"ATTR_VALUE_RAID_1", 4, 0, false, 2},
        {"ATTR_VALUE_RAID_1TVL", 3, 0, true, 1},
        {"ATTR_VALUE_RAID_1TVL", 6, 0, false, 2},
        {"ATTR_VALUE_RAID_10", 4, 0, true, 2},
        {"ATTR_VALUE_RAID_10", 5, 0, false, 2},
        {"ATTR_VALUE_RAID_10", 2, 0, false, 1},
        {"ATTR_VALUE_RAID_10TVL", 6, 0, true, 2},
        {"ATTR_VALUE_RAID_10TVL", 9, 0, true, 3},
        {"ATTR_VALUE_RAID_10TVL", 7, 0, false, 2},
        {"ATTR_VALUE_RAID_10TVL", 3, 0, false, 1},
        {"ATTR_VALUE_RAID_1E", 4, 0, false, kUntouched},
        {"ATTR_VALUE_RAID_4", 3, 0, true, 2},
        {"ATTR_VALUE_RAID_4", 2, 0, false, 1},
        {"ATTR_VALUE_RAID_5", 3, 0, true, 2},
        {"ATTR_VALUE_RAID_5", 2, 0, false, 1},
        {"ATTR_VALUE_RAID_50", 6, 2, true, 4},
        {"ATTR_VALUE_RAID_50", 6, 3, false, kUntouched},
        {"ATTR_VALUE_RAID_50", 6, 0, false, kUntouched},
        {"ATTR_VALUE_RAID_50", 6, 1, false, kUntouched},
        {"ATTR_VALUE_RAID_50", 9, 3, true, 6},
        {"ATTR_VALUE_RAID_50", 7, 2, false, kUntouched},
        {"ATTR_VALUE_RAID_51", 6, 0, true, 2},
        {"ATTR_VALUE_RAID_51", 7, 0, false, 2},
        {"ATTR_VALUE_RAID_51", 0, 0, false, 65535},
        {"ATTR_VALUE_RAID_6", 4, 0, true, 2},
        {"ATTR_VALUE_RAID_6", 3, 0, false, 1},
        {"ATTR_VALUE_RAID_6", 1, 0, false, 65535},
        {"ATTR_VALUE_RAID_60", 8, 2, true, 4},
        {"ATTR_VALUE_RAID_60", 10, 2, true, 6},
        {"ATTR_VALUE_RAID_60", 12, 4, false, kUntouched},
        {"ATTR_VALUE_RAID_60", 8, 0, false, kUntouched},
        {"ATTR_VALUE_RAID_61", 8, 0, true, 2},
        {"ATTR_VALUE_RAID_61", 9, 0, false, 2},
        {"ATTR_VALUE_RAID_1TRIPLE", 3, 0, false, kUntouched},
        {"ATTR_VALUE_RAID_10TRIPLE", 6, 0, false, kUntouched},
        {"", 3, 0, false, kUntouched},
        {"ATTR_VALUE_RAID_5 ", 3, 0, false, kUntouched},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.level) + " n=" + std::to_string(c.n) +
                     " g=" + std::to_string(c.g));
        std::uint16_t d = kUntouched;
        EXPECT_EQ(c.valid, ValidateRaidDriveCount(c.level, c.n, c.g, d));
        EXPECT_EQ(c.d, d);
        // The plain count function has no verdict. It returns the same number, wrapped values
        // included, and 0 where the validation writes nothing.
        EXPECT_EQ(c.d == kUntouched ? 0 : c.d, RaidDataDriveCount(c.n, c.level, c.g));
    }
}

TEST(RaidGeometry, GroupWidthsAndDataDrivesPerGroup) {
    struct Case {
        const char* level;
        std::uint16_t n, g;
        std::uint64_t width;
        // Signed, because RAID 5 with no drives gives 0 - 1 = -1 here instead of wrapping.
        std::int64_t perGroup;
    };
    // The width is n / g, or n without groups where the level allows that. RAID 50 with 9 drives
    // in 3 groups has width 3 and 3 - 1 = 2 data drives a group. For RAID 5 the group count
    // changes the width (8 / 2 = 4) but not the data drives (8 - 1 = 7). RAID 50 and 60 without
    // groups give 0 for both, so a caller must not divide by the result unchecked.
    const Case cases[] = {
        {"ATTR_VALUE_RAID_0", 5, 0, 5, 5},    {"ATTR_VALUE_RAID_0", 0, 3, 0, 0},
        {"ATTR_VALUE_RAID_1", 2, 0, 1, 1},    {"ATTR_VALUE_RAID_10", 7, 0, 3, 3},
        {"ATTR_VALUE_RAID_1TVL", 3, 0, 1, 1}, {"ATTR_VALUE_RAID_10TVL", 9, 0, 3, 3},
        {"ATTR_VALUE_RAID_5", 8, 0, 8, 7},    {"ATTR_VALUE_RAID_5", 8, 2, 4, 7},
        {"ATTR_VALUE_RAID_5", 0, 0, 0, -1},   {"ATTR_VALUE_RAID_6", 6, 0, 6, 4},
        {"ATTR_VALUE_RAID_50", 9, 0, 0, 0},   {"ATTR_VALUE_RAID_50", 9, 3, 3, 2},
        {"ATTR_VALUE_RAID_50", 2, 3, 0, 0},   {"ATTR_VALUE_RAID_60", 12, 2, 6, 4},
        {"ATTR_VALUE_RAID_60", 12, 0, 0, 0},  {"ATTR_VALUE_RAID_4", 4, 0, 4, 0},
        {"ATTR_VALUE_RAID_51", 6, 2, 3, 0},   {"ATTR_VALUE_RAID_1E", 5, 0, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.level) + " n=" + std::to_string(c.n) +
                     " g=" + std::to_string(c.g));
        EXPECT_EQ(c.width, RaidGroupWidth(c.n, c.level, c.g));
        EXPECT_EQ(c.perGroup, RaidDataDrivesPerGroup(c.n, c.level, c.g));
    }
}

TEST(RaidGeometry, SizeOfANewLogicalDrive) {
    struct Case {
        const char* name;
        std::uint64_t available;
        std::uint16_t drives, stripe, data;
        std::uint8_t sectors;
        bool large;
        std::uint64_t size;
    };
    const std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    // A cylinder is 255 heads times the sectors per track, 16065 blocks at 63 sectors; the first
    // size is 124 x 16065 = 1992060. Alignment ends at 65535 cylinders, 1052819775 blocks, and one
    // block less rounds down to 65534 cylinders. Without large volumes the size stops at the
    // largest 32-bit number, which is not aligned. A zero divisor gives size 0, and a product too
    // big for 64 bits stays at the maximum instead of wrapping to a small size.
    const Case cases[] = {
        {"aligned to 124 cylinders", 3000000, 3, 128, 2, 63, false, 1992060},
        {"32 sectors", 3000000, 3, 128, 2, 32, false, 1999936 / 8160 * 8160},
        {"other sectors per track: no alignment", 3000000, 3, 128, 2, 17, false, 1999936},
        {"at the 63-sector limit: not aligned", 1052819775ull * 3, 3, 1, 1, 63, true,
         1052819775ull},
        {"just below it: aligned", 1052819774ull * 3, 3, 1, 1, 63, true,
         1052819774ull / 16065 * 16065},
        {"capped without large volumes", 100000000000ull, 2, 128, 2, 63, false, 0xFFFFFFFFull},
        {"not capped with them", 100000000000ull, 2, 128, 2, 63, true, 100000000000ull},
        {"no drives", 1000, 0, 128, 2, 63, false, 0},
        {"no stripe", 1000, 2, 0, 2, 63, false, 0},
        {"no sectors", 1000, 2, 128, 2, 0, false, 0},
        {"a product beyond 64 bits stays at the largest size", kMax, 1, 1, 65535, 63, true, kMax},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.size, LogicalDrive::ComputeSizeBlocks(c.available, c.drives, c.stripe, c.data,
                                                          c.sectors, c.large));
    }
}

// A logical drive of a RAID 5 array of four drives, under a controller with transformation memory.
class LayoutOfADrive : public ::testing::Test {
protected:
    // The chain of root, controller, array and drive has to be complete, since the methods under
    // test look upward: the drive count comes from the array's data drives and the memory limit
    // from the controller.
    void SetUp() override {
        root_ = Schema::ModRoot::Create();
        controller_ = Common::shared_ptr<Schema::ArrayController>(
            new Schema::ArrayController("", 32, 128, "1"));
        root_->ReceiveDevice(controller_);
        array_ = MakeArray(0, {0}, {0, 1, 2, 3});
        controller_->ReceiveDevice(array_);
        drive_ = Common::shared_ptr<LogicalDrive>(new LogicalDrive(0, ""));
        drive_->SetAttribute(ATTR_NAME_RAID, Core::AttributeValue(ATTR_VALUE_RAID_5));
        array_->ReceiveDevice(drive_);
    }
    Core::DevicePtr root_;
    Common::shared_ptr<Schema::ArrayController> controller_;
    Common::shared_ptr<Schema::Array> array_;
    Common::shared_ptr<LogicalDrive> drive_;
};

TEST_F(LayoutOfADrive, MissingInputsComeFromTheDriveAndItsArray) {
    // These are the values for "not given": 0 drives, an empty level and a group count of 0xFFFF.
    // A group count of 0 is a real value, which is why it cannot serve as the mark.
    std::uint16_t n = 0, g = 0xFFFF;
    std::string level;
    drive_->NormalizeRaidArguments(n, level, g);
    EXPECT_EQ(4, n);
    EXPECT_EQ(ATTR_VALUE_RAID_5, level);
    EXPECT_EQ(0, g);
    drive_->SetAttribute(ATTR_NAME_PARITY_GROUP_COUNT, Core::AttributeValue("2"));
    n = 6, g = 0xFFFF, level = ATTR_VALUE_RAID_50;
    drive_->NormalizeRaidArguments(n, level, g);
    EXPECT_EQ(6, n) << "given values are kept";
    EXPECT_EQ(ATTR_VALUE_RAID_50, level);
    EXPECT_EQ(2, g);
    // The level and drive count come from the tree, RAID 5 with four drives, so 4 - 1 = 3. The
    // group count of 2 set above plays no part in this number.
    EXPECT_EQ(3, drive_->RaidDataDriveCountForConfig());
    EXPECT_EQ(2u, drive_->RaidGroupWidthForConfig())
        << "RAID 5 of 4 drives with a group count of 2: n / g";
    EXPECT_EQ(3, drive_->RaidDataDrivesPerGroupForConfig());
    // The given arguments replace those of the drive: RAID 6 with 8 drives leaves 8 - 2 = 6.
    EXPECT_EQ(6, drive_->RaidDataDriveCountForConfig(8, ATTR_VALUE_RAID_6, 0xFFFF));
    // Without an array above, the drive count stays 0.
    LogicalDrive alone(1, "");
    n = 0;
    level.clear();
    g = 0xFFFF;
    alone.NormalizeRaidArguments(n, level, g);
    EXPECT_EQ(0, n);
    EXPECT_TRUE(level.empty());
}

TEST_F(LayoutOfADrive, TransformationsFitTheControllersMemory) {
    struct Case {
        const char* name;
        const char* stripe;  // the drive's present ATTR_NAME_STRIPE_SIZE_KB
        std::uint16_t n;
        const char* level;
        std::uint64_t newStripe;
        std::uint32_t cache;
        bool fits;
    };
    // With a changed stripe, the memory needed is the least common multiple of the old and new
    // full stripes, each being data drives times stripe size. With a new stripe of 0, or one equal
    // to the present, it is just the new full stripe: 4 x 128 = 512. The huge sizes guard against
    // wrapping: 4 x 0x4000000000000000 is 2 to the 64th, which would become 0 and seem to fit.
    const Case cases[] = {
        // Unchanged stripe: new data drives x present stripe; equality fits.
        {"unchanged, equal", "128", 5, ATTR_VALUE_RAID_5, 0, 512, true},
        {"unchanged, one short", "128", 5, ATTR_VALUE_RAID_5, 128, 511, false},
        // 3 data drives at 128 KiB (384) to 2 at 64 (128): lcm 384.
        {"RAID 5 of 3 at 64 from 4 at 128", "128", 3, ATTR_VALUE_RAID_5, 64, 384, true},
        {"the same, one short", "128", 3, ATTR_VALUE_RAID_5, 64, 383, false},
        // 2 data drives at 128 (256) to 3 at 64 (192): lcm 768.
        {"lcm of 256 and 192", "128", 4, ATTR_VALUE_RAID_5, 64, 768, true},
        {"lcm one short", "128", 4, ATTR_VALUE_RAID_5, 64, 767, false},
        {"an invalid new layout counts as 1", "128", 2, "ATTR_VALUE_RAID_1E", 64, 384, true},
        {"a huge stripe never fits", "18446744073709551615", 5, ATTR_VALUE_RAID_5, 0, 0xFFFFFFFF,
         false},
        {"a huge new stripe never fits", "128", 5, ATTR_VALUE_RAID_5, 0x4000000000000000ull,
         0xFFFFFFFF, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drive_->SetAttribute(ATTR_NAME_STRIPE_SIZE_KB, Core::AttributeValue(c.stripe));
        // The layout is chosen by the text of the row's name, so renaming either of these two rows
        // in the table alone would run it with four drives and change the expected multiple.
        if (std::string(c.name) == "lcm of 256 and 192" || std::string(c.name) == "lcm one short") {
            // The present layout: RAID 5 of three drives (2 data drives).
            array_->GetDataDriveMap().ClearBit(3);
        } else {
            // Puts the fourth drive back after a row that removed it; the array is shared by all
            // rows.
            array_->GetDataDriveMap().SetBit(3);
        }
        controller_->SetTransformationCacheSize(c.cache);
        EXPECT_EQ(c.fits, drive_->FitsTransformationCache(c.n, c.level, 0xFFFF, c.newStripe));
    }
    // No array controller above: nothing to fit into.
    LogicalDrive alone(1, "");
    // The stripe size is present, so the refusal below does not come from a missing one.
    alone.SetAttribute(ATTR_NAME_STRIPE_SIZE_KB, Core::AttributeValue("128"));
    EXPECT_FALSE(alone.FitsTransformationCache(3, ATTR_VALUE_RAID_5, 0, 0));
}

}  // namespace
