// Drive maps: widths per controller, bits, and the way a map is read from and written into a
// LOGICAL_DRIVE_CONFIG (big map up to 128 drives, extended map through its offset word above).

#include <gtest/gtest.h>

#include <cstring>

#include "STORAGEMOD/schema/src/LogicalDriveConfig.h"

namespace {

using ConfigBuffer = Common::copy_ptr<_LOGICAL_DRIVE_CONFIG>;

TEST(DriveMaps, WidthsFollowTheControllerLimits) {
    struct Case {
        std::uint16_t maximum;
        std::uint64_t physicalBytes, logicalBytes;
    };
    const Case cases[] = {{0, 16, 4}, {32, 16, 4}, {33, 16, 5}, {100, 16, 13}, {128, 16, 16}, {129, 17, 17}, {1024, 128, 128}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maximum);
        EXPECT_EQ(c.physicalBytes, PhysicalDriveMap(c.maximum).GetSize());
        EXPECT_EQ(c.physicalBytes * 8, PhysicalDriveMap(c.maximum).BitCapacity());
        EXPECT_EQ(c.logicalBytes, LogicalDriveMap(c.maximum).GetSize());
    }
}

TEST(DriveMaps, BitsBeyondTheCapacityAreIgnored) {
    LogicalDriveMap map(32);
    map.SetBit(31);
    map.SetBit(32);
    EXPECT_EQ(0x80, map.Bytes()[3]);
    EXPECT_EQ(1u, map.CountSetBits());
    EXPECT_FALSE(map.IsBitSet(32));
    map.ClearBit(31);
    EXPECT_EQ(0u, map.CountSetBits());
    EXPECT_EQ(0u, DriveMap().CountSetBits());
    EXPECT_FALSE(DriveMap().IsBitSet(0));
}

TEST(DriveMaps, SameBitsAndOverlap) {
    PhysicalDriveMap a(128), b(128), c(256);
    a.SetBit(3);
    b.SetBit(3);
    EXPECT_TRUE(a.SameBits(b));
    b.SetBit(100);
    EXPECT_FALSE(a.SameBits(b));
    EXPECT_TRUE(a.Overlaps(b));
    c.SetBit(3);
    EXPECT_FALSE(a.SameBits(c)) << "different sizes";
    EXPECT_TRUE(a.Overlaps(c)) << "over the smaller size";
}

TEST(DriveMaps, ConfigMapsUseTheBigMapUpTo128DrivesAndTheExtendedMapAbove) {
    ConfigBuffer config(std::uint64_t{1024 + 64});
    std::uint8_t* b = config.Bytes();
    b[98] = 0x05;        // big data map: drives 0 and 2
    b[114 + 15] = 0x80;  // big spare map: drive 127
    b[250] = 0x00;       // extended data map at 1024
    b[251] = 0x04;
    b[1024] = 0x01;      // drive 0
    b[1024 + 16] = 0x02; // drive 129
    const LogicalDriveConfigDriveMap direct(128, config);
    EXPECT_EQ(2u, direct.CountSetBits());
    EXPECT_TRUE(direct.IsBitSet(2));
    EXPECT_TRUE(LogicalDriveConfigSpareMap(128, config).IsBitSet(127));
    const LogicalDriveConfigDriveMap extended(256, config);
    EXPECT_EQ(32u, extended.GetSize());
    EXPECT_TRUE(extended.IsBitSet(0));
    EXPECT_TRUE(extended.IsBitSet(129));
    EXPECT_FALSE(extended.IsBitSet(2));
}

TEST(DriveMaps, AnExtendedMapOutsideTheReplyReadsEmpty) {
    ConfigBuffer config;  // 1024 bytes
    std::memset(config.Bytes() + 900, 0xFF, 124);
    const std::uint16_t offsets[] = {1024, 1000, 0xFFFF};
    for (const std::uint16_t offset : offsets) {
        SCOPED_TRACE(offset);
        config.Bytes()[250] = static_cast<std::uint8_t>(offset);
        config.Bytes()[251] = static_cast<std::uint8_t>(offset >> 8);
        LogicalDriveConfigDriveMap map(1024);  // 128 bytes
        EXPECT_FALSE(map.ReadFromStructure(config.Bytes(), config.ByteSize()));
        EXPECT_EQ(0u, map.CountSetBits());
    }
}

TEST(DriveMaps, WritingABigMapClearsOnlyTheLegacyWord) {
    ConfigBuffer config;
    std::memset(config.Bytes(), 0xAB, config.ByteSize());
    LogicalDriveConfigDriveMap map(128);
    map.SetBit(1);
    ASSERT_TRUE(map.WriteToStructure(config));
    const std::uint8_t* b = config.Bytes();
    EXPECT_EQ(0u, b[46] | b[47] | b[48] | b[49]) << "legacy word cleared";
    EXPECT_EQ(0x02, b[98]);
    for (int i = 99; i < 114; ++i) EXPECT_EQ(0, b[i]) << i;
    // Everything else, the offset words and length fields from 250 on included, is as it was.
    for (int i = 250; i < 270; ++i) EXPECT_EQ(0xAB, b[i]) << i;
    EXPECT_EQ(0xAB, b[114]);
    EXPECT_EQ(0xAB, b[45]);
}

TEST(DriveMaps, WritingAnExtendedMapClearsBothLegacyMapsAndRefusesABadPlace) {
    ConfigBuffer config(std::uint64_t{1024 + 32});
    std::memset(config.Bytes(), 0xAB, 1024);
    config.Bytes()[250] = 0x00;
    config.Bytes()[251] = 0x04;  // 1024
    LogicalDriveConfigDriveMap map(256);
    map.SetBit(200);
    ASSERT_TRUE(map.WriteToStructure(config));
    const std::uint8_t* b = config.Bytes();
    EXPECT_EQ(0u, b[46] | b[47] | b[48] | b[49]);
    for (int i = 98; i < 114; ++i) EXPECT_EQ(0, b[i]) << i;
    EXPECT_EQ(0x01, b[1024 + 25]);
    // An offset word of 0, one pointing at itself or past the end: nothing is written.
    for (const std::uint16_t offset : {std::uint16_t{0}, std::uint16_t{240}, std::uint16_t{1030}}) {
        SCOPED_TRACE(offset);
        ConfigBuffer other(std::uint64_t{1024 + 32});
        std::memset(other.Bytes(), 0xAB, other.ByteSize());
        other.Bytes()[250] = static_cast<std::uint8_t>(offset);
        other.Bytes()[251] = static_cast<std::uint8_t>(offset >> 8);
        ConfigBuffer before(other);
        EXPECT_FALSE(map.WriteToStructure(other));
        EXPECT_EQ(0, std::memcmp(before.Bytes(), other.Bytes(), other.ByteSize()));
    }
}

TEST(DriveMaps, CopyForControllerKeepsTheBitsInTheNewLayout) {
    PhysicalDriveMap plain(256);
    plain.SetBit(5);
    plain.SetBit(200);
    LogicalDriveConfigDriveMap map(256);
    map.CopyForController(128, plain);
    EXPECT_EQ(16u, map.GetSize());
    EXPECT_EQ(98u, map.GetLocation());
    EXPECT_TRUE(map.IsBitSet(5));
    EXPECT_EQ(1u, map.CountSetBits()) << "drive 200 does not fit 128 drives";
    const PhysicalDriveMap copy = PhysicalDriveMap::CopyFrom(map);
    EXPECT_TRUE(copy.SameBits(map));
    EXPECT_EQ(98u, copy.GetLocation());
}

}  // namespace
