#include "STORAGEMOD/schema/src/array/DriveHolders.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <vector>

namespace {

PhysicalDriveMap DrivesMap(std::uint16_t maxDrives, std::initializer_list<std::uint64_t> bits) {
    PhysicalDriveMap map(maxDrives);
    for (const std::uint64_t bit : bits) map.SetBit(bit);
    return map;
}

using Holders = std::vector<std::size_t>;

TEST(DriveHolders, SharingNamesEachHolderOfASetBitOnceLowestFirst) {
    Schema::DriveHolders index;
    // Told out of order and twice over: each holder stands once per drive, in rising order.
    index.Hold(3, DrivesMap(256, {5, 200}));
    index.Hold(1, DrivesMap(256, {5}));
    index.Hold(2, DrivesMap(256, {7, 200}));
    index.Hold(1, DrivesMap(256, {5, 9}));
    EXPECT_EQ((Holders{1, 3}), index.Sharing(DrivesMap(256, {5})));
    EXPECT_EQ((Holders{1, 2, 3}), index.Sharing(DrivesMap(256, {5, 7, 200})));
    EXPECT_EQ((Holders{1}), index.Sharing(DrivesMap(256, {9})));
    EXPECT_EQ(Holders{}, index.Sharing(DrivesMap(256, {0, 8, 255})));
    // A map narrower than the drives held, or wider: only its own set bits count.
    EXPECT_EQ((Holders{1, 3}), index.Sharing(DrivesMap(100, {5})));
    EXPECT_EQ(Holders{}, index.Sharing(DrivesMap(4096, {3000})));

    // Rehold forgets the holder's old drives; a holder never told is released without harm.
    index.Rehold(3, DrivesMap(256, {9}));
    EXPECT_EQ((Holders{1}), index.Sharing(DrivesMap(256, {5})));
    EXPECT_EQ((Holders{2}), index.Sharing(DrivesMap(256, {200})));
    EXPECT_EQ((Holders{1, 3}), index.Sharing(DrivesMap(256, {9})));
    index.Rehold(40, DrivesMap(256, {}));
    EXPECT_EQ((Holders{1, 3}), index.Sharing(DrivesMap(256, {9})));

    index.Clear();
    EXPECT_EQ(Holders{}, index.Sharing(DrivesMap(256, {5, 7, 9, 200})));
    index.Hold(0, DrivesMap(256, {7}));
    EXPECT_EQ((Holders{0}), index.Sharing(DrivesMap(256, {7})));
}

TEST(DriveHolders, ReleasingTheLowestHolderOfADriveKeepsTheOthersInOrder) {
    Schema::DriveHolders index;
    index.Hold(2, DrivesMap(256, {5}));
    index.Hold(4, DrivesMap(256, {5, 6, 7}));
    index.Hold(3, DrivesMap(256, {5, 7}));
    EXPECT_EQ((Holders{2, 3, 4}), index.Sharing(DrivesMap(256, {5})));

    // The lowest leaves: the next takes its place; one below every other comes in first.
    index.Rehold(2, DrivesMap(256, {}));
    EXPECT_EQ((Holders{3, 4}), index.Sharing(DrivesMap(256, {5})));
    index.Hold(1, DrivesMap(256, {5}));
    EXPECT_EQ((Holders{1, 3, 4}), index.Sharing(DrivesMap(256, {5})));

    // A holder of several drives leaves each of them, and may come back to any.
    index.Rehold(4, DrivesMap(256, {6}));
    EXPECT_EQ((Holders{1, 3}), index.Sharing(DrivesMap(256, {5, 7})));
    EXPECT_EQ((Holders{4}), index.Sharing(DrivesMap(256, {6})));
    index.Rehold(3, DrivesMap(256, {}));
    index.Rehold(1, DrivesMap(256, {}));
    EXPECT_EQ(Holders{}, index.Sharing(DrivesMap(256, {5, 7})));
    index.Hold(3, DrivesMap(256, {7}));
    EXPECT_EQ((Holders{3, 4}), index.Sharing(DrivesMap(256, {6, 7})));
}

}  // namespace
