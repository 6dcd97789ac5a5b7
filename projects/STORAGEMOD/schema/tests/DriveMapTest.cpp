// Drive maps: widths per controller, bit operations, the templates' places in their structures
// (against the catalogue), reads and write-backs in the big and the extended layouts, hostile
// offsets, and the maps of real replies from the simulated 128- and 256-drive controllers.

#include "COMMON/src/ByteOrder.h"
#include "STORAGEMOD/schema/src/array/DriveMap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "COMMANDMOD/catalogue/src/StructureCatalogue.h"
#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "SchemaTestSupport.h"

namespace {

// A BMIC transport that only knows its maxima.
class Maxima : public BMICDevice {
public:
    Maxima(std::uint16_t logical, std::uint16_t physical)
        : logical_(logical), physical_(physical) {}
    std::uint16_t GetMaxLogicalDrives() const override { return logical_; }
    std::uint16_t GetMaxPhysicalDrives() const override { return physical_; }
    bool SendBmic(BmicCommand&) override { return false; }
    std::uint32_t GetTransferSize(const std::uint8_t&) override { return 0; }
    void SetTransferSize(const std::uint8_t&, const std::uint32_t&) override {}

private:
    std::uint16_t logical_, physical_;
};

std::vector<std::uint64_t> Bits(const DriveMap& map) {
    std::vector<std::uint64_t> bits;
    for (std::uint64_t i = 0; i < map.BitCapacity(); ++i)
        if (map.IsBitSet(i)) bits.push_back(i);
    return bits;
}

TEST(DriveMap, WidthsFollowTheControllersMaxima) {
    struct Case {
        std::uint16_t maximum;
        std::uint64_t physicalBytes, logicalBytes;
    };
    const Case cases[] = {
        {0, 16, 4},    {1, 16, 4},       {32, 16, 4},         {33, 16, 5},
        {64, 16, 8},   {100, 16, 13},    {128, 16, 16},       {129, 17, 17},
        {256, 32, 32}, {1024, 128, 128}, {65535, 8192, 8192},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.maximum);
        const Maxima controller(c.maximum, c.maximum);
        const PhysicalDriveMap physical(controller);
        const LogicalDriveMap logical(controller);
        EXPECT_EQ(c.physicalBytes, physical.GetSize());
        EXPECT_EQ(c.physicalBytes * 8, physical.BitCapacity());
        EXPECT_EQ(c.logicalBytes, logical.GetSize());
        EXPECT_EQ(c.physicalBytes, PhysicalDriveMap(c.maximum).GetSize());
        EXPECT_EQ(c.logicalBytes, LogicalDriveMap(c.maximum).GetSize());
        EXPECT_EQ(0u, physical.CountSetBits());
        EXPECT_EQ(1, physical.GetWordCopy());
        EXPECT_EQ(0, physical.GetIndirectWidth());
    }
}

TEST(DriveMap, BitsStayInsideTheCapacityAndCombineOverTheSmallerMap) {
    PhysicalDriveMap map(std::uint16_t{100});  // 16 bytes: capacity 128, bits 100-127 belong to it
    for (std::uint64_t bit : {0u, 7u, 8u, 99u, 127u, 128u, 5000u}) map.SetBit(bit);
    EXPECT_EQ((std::vector<std::uint64_t>{0, 7, 8, 99, 127}), Bits(map));
    EXPECT_FALSE(map.IsBitSet(128));
    EXPECT_EQ(0x81, map.GetBytes()[0]);  // drive n at bit n mod 8 of byte n / 8
    EXPECT_EQ(0x01, map.GetBytes()[1]);
    map.ClearBit(7);
    map.ClearBit(9999);
    EXPECT_EQ(4u, map.CountSetBits());

    LogicalDriveMap logical(std::uint16_t{32});  // 4 bytes: bit 31 is the top bit of byte 3
    logical.SetBit(31);
    logical.SetBit(32);
    EXPECT_EQ(0x80, logical.GetBytes()[3]);
    EXPECT_EQ((std::vector<std::uint64_t>{31}), Bits(logical));

    const DriveMap empty;
    EXPECT_EQ(0u, empty.CountSetBits());
    EXPECT_EQ(0u, empty.BitCapacity());
    EXPECT_FALSE(empty.IsBitSet(0));

    PhysicalDriveMap wide(std::uint16_t{256});
    wide.SetBit(0);
    wide.SetBit(8);
    wide.SetBit(200);
    PhysicalDriveMap both = map;
    both.And(wide);
    EXPECT_EQ((std::vector<std::uint64_t>{0, 8}), Bits(both));
    PhysicalDriveMap rest = map;
    rest.Remove(wide);
    EXPECT_EQ((std::vector<std::uint64_t>{99, 127}), Bits(rest));
    PhysicalDriveMap any = map;
    any.Or(wide);  // over the smaller map: bit 200 has no place in 16 bytes
    EXPECT_EQ((std::vector<std::uint64_t>{0, 8, 99, 127}), Bits(any));
    wide.Or(map);
    EXPECT_EQ((std::vector<std::uint64_t>{0, 8, 99, 127, 200}), Bits(wide));

    // Copies own their bytes; equal bits need equal sizes.
    PhysicalDriveMap copy = map;
    copy.SetBit(50);
    EXPECT_FALSE(map.IsBitSet(50));
    EXPECT_FALSE(copy.SameBits(map));
    EXPECT_TRUE(PhysicalDriveMap::CopyFrom(copy).SameBits(copy));
    PhysicalDriveMap narrow(std::uint16_t{128}), wider(std::uint16_t{256});
    narrow.SetBit(3);
    wider.SetBit(3);
    EXPECT_FALSE(narrow.SameBits(wider)) << "different sizes";
}

// Copies share their bytes until one writes, and empty maps share one block of zeros: whatever a
// map is told to do, the other holders see none of it.
TEST(DriveMap, CopiesShareTheirBytesUntilOneOfThemWrites) {
    const PhysicalDriveMap empty(std::uint16_t{4096}), alsoEmpty(std::uint16_t{4096});
    EXPECT_EQ(empty.GetBytes(), alsoEmpty.GetBytes()) << "one block of zeros";

    PhysicalDriveMap map(std::uint16_t{4096});
    map.SetBit(3);
    map.SetBit(4000);
    EXPECT_NE(empty.GetBytes(), map.GetBytes());
    EXPECT_EQ(0u, empty.CountSetBits());
    PhysicalDriveMap copy = map;
    EXPECT_EQ(map.GetBytes(), copy.GetBytes());
    // What changes nothing leaves the bytes shared; a change gives the copy its own.
    copy.Or(empty);
    copy.SetBit(3);
    copy.ClearBit(9);
    copy.And(map);
    EXPECT_EQ(map.GetBytes(), copy.GetBytes());
    copy.SetBit(5);
    EXPECT_NE(map.GetBytes(), copy.GetBytes());
    EXPECT_EQ((std::vector<std::uint64_t>{3, 4000}), Bits(map));
    EXPECT_EQ((std::vector<std::uint64_t>{3, 5, 4000}), Bits(copy));
    PhysicalDriveMap removed = map;
    removed.Remove(copy);
    EXPECT_EQ(0u, removed.CountSetBits());
    EXPECT_EQ((std::vector<std::uint64_t>{3, 4000}), Bits(map));
    PhysicalDriveMap cleared = map;
    cleared.ClearBit(4000);
    EXPECT_EQ((std::vector<std::uint64_t>{3}), Bits(cleared));
    EXPECT_EQ((std::vector<std::uint64_t>{3, 4000}), Bits(map));

    // Assignment and Reset share too; a reset copy leaves the original's bits.
    PhysicalDriveMap assigned(std::uint16_t{4096});
    assigned = map;
    EXPECT_EQ(map.GetBytes(), assigned.GetBytes());
    assigned.Reset();
    EXPECT_EQ(empty.GetBytes(), assigned.GetBytes());
    EXPECT_EQ(2u, map.CountSetBits());

    // A per-drive array written through one copy leaves the other as it was.
    Common::copy_ptr<_LOGICAL_DRIVE_STATUS> status;
    Common::PutLe16({status.Bytes(), status.ByteSize()}, 1012, 1100);
    const Maxima wide(32, 256);
    LogicalDriveStatusSpareToReplaceArray entries(wide, status);
    LogicalDriveStatusSpareToReplaceArray written = entries;
    written.SetEntry(7, 0x55);
    EXPECT_EQ(0x55u, written.Entry(7).value_or(0));
    EXPECT_EQ(0u, entries.Entry(7).value_or(1));
}

// The byte-wise comparisons answer what the bit-by-bit comparison and a combined copy answer, over
// random maps of the widths of the controllers, sparse or dense, of equal and unequal sizes (where
// the bytes past the smaller map keep the first map's bits).
TEST(DriveMap, ByteWiseComparisonsAnswerAsTheBitWalkAndTheCombinedCopy) {
    std::mt19937 random(51);
    const std::uint16_t widths[] = {100, 128, 256, 1024, 4096};
    for (int round = 0; round < 400; ++round) {
        const std::uint16_t wa = widths[random() % 5];
        const std::uint16_t wb = round % 3 == 0 ? wa : widths[random() % 5];
        PhysicalDriveMap a(wa), b(wb);
        const unsigned density = 1u + random() % 64;
        for (std::uint64_t bit = 0; bit < a.BitCapacity(); ++bit)
            if (random() % 256 < density) a.SetBit(bit);
        if (round % 4 == 0) {
            b = PhysicalDriveMap::CopyFrom(a);
            if (round % 8 == 0) b.SetBit(random() % b.BitCapacity());
        } else {
            for (std::uint64_t bit = 0; bit < b.BitCapacity(); ++bit)
                if (random() % 256 < density / 4) b.SetBit(bit);
        }
        SCOPED_TRACE("round " + std::to_string(round));
        bool same = a.BitCapacity() == b.BitCapacity();
        for (std::uint64_t bit = 0; same && bit < a.BitCapacity(); ++bit)
            same = a.IsBitSet(bit) == b.IsBitSet(bit);
        EXPECT_EQ(same, a.SameBits(b));
        DriveMap both = a;
        both.And(b);
        EXPECT_EQ(!both.IsEmpty(), a.KeepsBitsAnd(b));
        // Stepping from set bit to set bit visits what the bit walk visits, from any start.
        std::vector<std::uint64_t> walked, stepped;
        for (std::uint64_t bit = 0; bit < b.BitCapacity(); ++bit)
            if (b.IsBitSet(bit)) walked.push_back(bit);
        for (std::uint64_t bit = b.NextSetBit(0); bit < b.BitCapacity();
             bit = b.NextSetBit(bit + 1))
            stepped.push_back(bit);
        EXPECT_EQ(walked, stepped);
        const std::uint64_t from = random() % (b.BitCapacity() + 9);
        const auto next = std::lower_bound(walked.begin(), walked.end(), from);
        EXPECT_EQ(next == walked.end() ? b.BitCapacity() : *next, b.NextSetBit(from));
    }
    EXPECT_EQ(0u, DriveMap().NextSetBit(0)) << "an empty map answers its capacity, 0";
    const DriveMap empty;
    PhysicalDriveMap one(std::uint16_t{128});
    one.SetBit(5);
    EXPECT_FALSE(empty.KeepsBitsAnd(one));
    EXPECT_TRUE(one.KeepsBitsAnd(empty)) << "nothing anded: the copy keeps its bits";
    EXPECT_TRUE(empty.SameBits(DriveMap()));
}

// A named instance's fields are in the catalogue, with the sizes the firmware gives them: a big map
// of 16 bytes, a 2-byte offset field, a 4-byte legacy map where the structure has one.
template <class Map>
void ExpectCatalogueFields(const char* name) {
    SCOPED_TRACE(name);
    EXPECT_EQ(16u, Map::BigMap().size);
    EXPECT_EQ(2u, Map::ExtendedOffset().size);
    EXPECT_EQ(Map::kHasLegacy ? 4u : 0u, Map::LegacyMap().size);
}

TEST(DriveMap, TemplateInstancesNameCatalogueFields) {
    ExpectCatalogueFields<LogicalDriveConfigDataDriveMap>("config data");
    ExpectCatalogueFields<LogicalDriveConfigSpareDriveMap>("config spares");
    ExpectCatalogueFields<LogicalDriveStatusFailedDriveMap>("status failed");
    ExpectCatalogueFields<LogicalDriveStatusActiveSpareMap>("status active spares");
    ExpectCatalogueFields<LogicalDriveStatusReplacementDriveMap>("status replacement");
    ExpectCatalogueFields<LogicalDriveStatusReplacedMarkedOKMap>("status replaced marked OK");
    ExpectCatalogueFields<LogicalDriveStatusRedundantPathFailureMap>("status redundant path");
    ExpectCatalogueFields<IdentifyControllerDrivePresentMap>("identify present");
    ExpectCatalogueFields<IdentifyControllerExternalDriveMap>("identify external");
    ExpectCatalogueFields<IdentifyControllerNonDiskMap>("identify non-disk");
    ExpectCatalogueFields<SenseBusInstalledDriveMap>("bus installed");
    ExpectCatalogueFields<SenseBusBusMap>("bus map");
    EXPECT_EQ(2u, IdentifyControllerZonedInDriveMap::ExtendedOffset().size);
}

TEST(DriveMap, ReadsTheBigOrTheExtendedMapAndBoundsEveryPlaceByTheReply) {
    const Maxima small(32, 128), large(64, 256);
    Common::copy_ptr<_IDENTIFY_CONTROLLER> reply;
    std::uint8_t* bytes = reply.Bytes();
    bytes[18] = 0x01;       // legacy map: never read
    bytes[54] = 0x06;       // big map: drives 1 and 2
    bytes[54 + 15] = 0x80;  // drive 127
    Common::PutLe16({bytes, reply.ByteSize()}, 162,
                    1000);  // extended map at 1000 ... beyond the 1024 bytes when 32 long
    const IdentifyControllerDrivePresentMap big(small, reply);
    EXPECT_EQ((std::vector<std::uint64_t>{1, 2, 127}), Bits(big));
    EXPECT_EQ(54u, big.GetLocation());
    EXPECT_EQ(0, big.GetIndirectWidth());

    const IdentifyControllerDrivePresentMap outside(large, reply);
    EXPECT_EQ(32u, outside.GetSize());
    EXPECT_EQ(0u, outside.CountSetBits()) << "an extended map past the reply is not read";

    Common::copy_ptr<_IDENTIFY_CONTROLLER> grown(std::uint64_t{1100});
    std::memcpy(grown.Bytes(), bytes, 1024);
    grown.Bytes()[1000 + 25] = 0x01;  // drive 200
    const IdentifyControllerDrivePresentMap extended(large, grown);
    EXPECT_EQ((std::vector<std::uint64_t>{200}), Bits(extended));
    EXPECT_EQ(162u, extended.GetLocation());
    EXPECT_EQ(2, extended.GetIndirectWidth());

    struct Hostile {
        const char* name;
        std::uint16_t offset;
        std::uint64_t replyBytes;
    };
    const Hostile cases[] = {
        {"no offset set", 0, 1100},
        {"offset at the end", 1100, 1100},
        {"map one byte too long", 1100 - 31, 1100},
        {"offset far beyond the reply", 0xFFFF, 1100},
        {"offset field itself cut off", 1000, 163},
        {"map over its own offset field", 150, 1100},
    };
    for (const Hostile& h : cases) {
        SCOPED_TRACE(h.name);
        Common::copy_ptr<_IDENTIFY_CONTROLLER> r(h.replyBytes);
        std::memset(r.Bytes() + std::min<std::uint64_t>(h.offset, h.replyBytes), 0xFF,
                    h.replyBytes - std::min<std::uint64_t>(h.offset, h.replyBytes));
        if (h.replyBytes >= 164) Common::PutLe16({r.Bytes(), r.ByteSize()}, 162, h.offset);
        IdentifyControllerDrivePresentMap map(large);
        EXPECT_FALSE(map.ReadFromStructure(r));
        EXPECT_EQ(0u, map.CountSetBits());
    }
    Common::copy_ptr<_IDENTIFY_CONTROLLER> exact(std::uint64_t{1100});
    Common::PutLe16({exact.Bytes(), exact.ByteSize()}, 162, 1100 - 32);
    exact.Bytes()[1099] = 0x80;
    IdentifyControllerDrivePresentMap last(large);
    EXPECT_TRUE(last.ReadFromStructure(exact));
    EXPECT_EQ((std::vector<std::uint64_t>{255}), Bits(last));

    // The logical-drive configuration's maps: data and spares in the big maps at 98 and 114, the
    // extended data map through the word at 250.
    Common::copy_ptr<_LOGICAL_DRIVE_CONFIG> config(std::uint64_t{1024 + 64});
    std::uint8_t* c = config.Bytes();
    c[98] = 0x05;
    c[114 + 15] = 0x80;
    Common::PutLe16({c, config.ByteSize()}, 250, 1024);
    c[1024] = 0x01;
    c[1024 + 16] = 0x02;
    EXPECT_EQ((std::vector<std::uint64_t>{0, 2}),
              Bits(LogicalDriveConfigDataDriveMap(small, config)));
    EXPECT_EQ((std::vector<std::uint64_t>{127}),
              Bits(LogicalDriveConfigSpareDriveMap(small, config)));
    EXPECT_EQ((std::vector<std::uint64_t>{0, 129}),
              Bits(LogicalDriveConfigDataDriveMap(large, config)));

    // Only controllers above 128 drives have a zoned-in map.
    EXPECT_EQ(0u, IdentifyControllerZonedInDriveMap(small, reply).BitCapacity());
    EXPECT_EQ(256u, IdentifyControllerZonedInDriveMap(large, reply).BitCapacity());
}

// The offsets of the bytes that differ between two structures of the same size.
std::vector<std::uint64_t> Changed(const std::uint8_t* before, const std::uint8_t* after,
                                   std::uint64_t size) {
    std::vector<std::uint64_t> changed;
    for (std::uint64_t i = 0; i < size; ++i)
        if (before[i] != after[i]) changed.push_back(i);
    return changed;
}

// The offsets [from, to) of each range, in order.
std::vector<std::uint64_t> Ranges(
    std::initializer_list<std::pair<std::uint64_t, std::uint64_t>> ranges) {
    std::vector<std::uint64_t> offsets;
    for (const auto& [from, to] : ranges)
        for (std::uint64_t i = from; i < to; ++i) offsets.push_back(i);
    return offsets;
}

TEST(DriveMap, WriteBackClearsTheOtherCopiesOfTheFieldOnly) {
    const Maxima small(32, 128), large(64, 256);
    // Big layout: the legacy word and the offset field are cleared and the map written at 98; the
    // neighbouring offset fields and the structure's lengths from 252 on stay.
    Common::copy_ptr<_LOGICAL_DRIVE_CONFIG> config;
    std::memset(config.Bytes(), 0xAB, config.ByteSize());
    const Common::copy_ptr<_LOGICAL_DRIVE_CONFIG> before = config;
    LogicalDriveConfigDataDriveMap data(small);
    data.SetBit(3);
    data.SetBit(100);
    ASSERT_TRUE(data.WriteToStructure(config));
    const std::uint8_t* bytes = config.Bytes();
    EXPECT_EQ(Ranges({{46, 50}, {98, 114}, {250, 252}}),
              Changed(before.Bytes(), bytes, config.ByteSize()));
    EXPECT_EQ(0u, bytes[46] | bytes[47] | bytes[48] | bytes[49]);
    EXPECT_EQ(0u, bytes[250] | bytes[251]);
    EXPECT_EQ(0x08, bytes[98]);
    EXPECT_EQ(0x10, bytes[98 + 12]);
    EXPECT_EQ((std::vector<std::uint64_t>{3, 100}),
              Bits(LogicalDriveConfigDataDriveMap(small, config)));

    // Extended layout: the legacy and the big map are cleared, the map goes where the offset says.
    Common::copy_ptr<_LOGICAL_DRIVE_CONFIG> wide(std::uint64_t{1024 + 32});
    std::memset(wide.Bytes(), 0xAB, wide.ByteSize());
    Common::PutLe16({wide.Bytes(), wide.ByteSize()}, 250, 1024);
    const Common::copy_ptr<_LOGICAL_DRIVE_CONFIG> wideBefore = wide;
    LogicalDriveConfigDataDriveMap data2(large);
    data2.SetBit(200);
    ASSERT_TRUE(data2.WriteToStructure(wide));
    bytes = wide.Bytes();
    EXPECT_EQ(Ranges({{46, 50}, {98, 114}, {1024, 1056}}),
              Changed(wideBefore.Bytes(), bytes, wide.ByteSize()));
    for (int i = 0; i < 4; ++i) EXPECT_EQ(0, bytes[46 + i]);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(0, bytes[98 + i]);
    EXPECT_EQ(0x01, bytes[1024 + 25]);
    EXPECT_EQ(1024, Common::GetLe16({bytes, wide.ByteSize()}, 250));

    // An extended map with no offset, over its own offset field or not inside the structure is
    // refused, and the structure keeps every byte.
    struct Refused {
        const char* name;
        std::uint16_t offset;
        std::uint64_t structureBytes;
    };
    const Refused refused[] = {
        {"no offset set", 0, 1056},      {"over its own offset field", 240, 1056},
        {"past the end", 1030, 1056},    {"one byte too long", 1020, 1051},
        {"short structure", 1020, 1024},
    };
    for (const Refused& r : refused) {
        SCOPED_TRACE(r.name);
        Common::copy_ptr<_LOGICAL_DRIVE_CONFIG> other(r.structureBytes);
        std::memset(other.Bytes(), 0xAB, other.ByteSize());
        Common::PutLe16({other.Bytes(), other.ByteSize()}, 250, r.offset);
        const Common::copy_ptr<_LOGICAL_DRIVE_CONFIG> otherBefore = other;
        EXPECT_FALSE(data2.WriteToStructure(other));
        EXPECT_EQ(0, std::memcmp(otherBefore.Bytes(), other.Bytes(), other.ByteSize()));
    }

    // WriteToBuffer copies the bytes, never past the caller's buffer.
    std::uint8_t out[8] = {};
    data2.WriteToBuffer(out, sizeof out);
    EXPECT_EQ(0, out[0]);
    std::uint8_t tail[32] = {};
    data2.WriteToBuffer(tail, sizeof tail);
    EXPECT_EQ(0x01, tail[25]);
}

TEST(DriveMap, CopyForAnotherControllerKeepsTheBitsThatFit) {
    const Maxima small(32, 128), large(64, 256);
    PhysicalDriveMap wide(large);
    wide.SetBit(5);
    wide.SetBit(130);
    LogicalDriveConfigDataDriveMap narrow(small);
    narrow.CopyForController(small, wide);
    EXPECT_EQ(16u, narrow.GetSize());
    EXPECT_EQ(98u, narrow.GetLocation());
    EXPECT_EQ((std::vector<std::uint64_t>{5}), Bits(narrow));
    LogicalDriveConfigDataDriveMap back(large);
    back.CopyForController(large, narrow);
    EXPECT_EQ(32u, back.GetSize());
    EXPECT_EQ(2, back.GetIndirectWidth());
    EXPECT_EQ((std::vector<std::uint64_t>{5}), Bits(back));
    // A plain copy keeps the bits and the place.
    const PhysicalDriveMap plain = PhysicalDriveMap::CopyFrom(narrow);
    EXPECT_TRUE(plain.SameBits(narrow));
    EXPECT_EQ(98u, plain.GetLocation());
}

TEST(DriveMap, CacheDisabledMapTakesItsLayoutFromTheStructure) {
    struct Case {
        const char* name;
        std::uint32_t fixedLength;
        std::uint16_t maximum;
        std::uint16_t offset;
        std::uint64_t replyBytes;
        bool read;
        std::vector<std::uint64_t> bits;
    };
    const Case cases[] = {
        {"legacy word", 9, 0, 0, 512, true, {1, 31}},
        {"extended, 64 drives", 32, 64, 100, 512, true, {40, 63}},
        {"extended, maximum beyond the reply", 32, 8000, 100, 512, false, {}},
        {"extended, no offset", 32, 64, 0, 512, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Common::copy_ptr<_CACHE_CONFIG_STATUS> status(c.replyBytes);
        std::uint8_t* b = status.Bytes();
        std::memcpy(b + 24, &c.fixedLength, 4);
        Common::PutLe16({b, status.ByteSize()}, 20, c.maximum);
        Common::PutLe16({b, status.ByteSize()}, 9, c.offset);
        b[0] = 0x02;
        b[3] = 0x80;
        if (c.offset != 0) {
            b[c.offset + 5] = 0x01;
            b[c.offset + 7] = 0x80;
        }
        CacheConfigStatusCacheDisabledMap map(status);
        if (c.fixedLength <= 9) {
            EXPECT_EQ(4u, map.GetSize());
            EXPECT_EQ(1, map.GetWordCopy());
        }
        EXPECT_EQ(c.bits, Bits(map));
        EXPECT_EQ(c.read, map.ReadFromStructure(status));
    }
}

// value little-endian in width bytes at at (synthetic replies; the test keeps to their size).
void Put(std::uint8_t* at, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
void PutLe16(std::uint8_t* at, std::uint16_t value) {
    Put(at, value, 2);
}
void PutLe32(std::uint8_t* at, std::uint32_t value) {
    Put(at, value, 4);
}

template <class Array>
std::vector<std::optional<std::uint64_t>> Entries(const Array& array, std::uint64_t count) {
    std::vector<std::optional<std::uint64_t>> entries;
    for (std::uint64_t n = 0; n < count; ++n) entries.push_back(array.Entry(n));
    return entries;
}

// A surface status whose fixed length selects the place: up to the offset field's own offset the
// 128 bytes at 270, beyond it the array the offset names, sized by the structure's count.
TEST(DriveArray, SurfaceStatusArraysFollowTheStatedFixedLength) {
    struct Case {
        const char* name;
        std::uint32_t fixedLength;
        std::uint32_t offset;  // at 1398
        std::uint16_t count;   // at 1426
        std::uint64_t capacity;
        std::vector<std::optional<std::uint64_t>> first3;
    };
    const std::optional<std::uint64_t> none;
    const Case cases[] = {
        {"fixed length 1398: fixed place", 1398, 2000, 64, 32, {11, 12, 13}},
        {"fixed length 1399: extended place", 1399, 2000, 64, 64, {21, 22, 23}},
        {"extended, no offset set", 1466, 0, 64, 64, {none, none, none}},
        {"extended, array beyond the reply", 1466, 7000, 64, 64, {none, none, none}},
        {"extended, count beyond the reply", 1466, 2000, 60000, 60000, {none, none, none}},
    };
    const Maxima controller(64, 128);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Common::copy_ptr<_SURFACE_STATUS> status;
        std::uint8_t* b = status.Bytes();
        PutLe32(b + 1430, c.fixedLength);
        PutLe32(b + 1398, c.offset);
        PutLe16(b + 1426, c.count);
        for (std::uint32_t n = 0; n < 3; ++n) {
            PutLe32(b + 270 + 4 * n, 11 + n);
            PutLe32(b + 2000 + 4 * n, 21 + n);
        }
        const SurfaceAnalysisPassTimeArray passTimes(controller, status);
        EXPECT_EQ(c.capacity, passTimes.Capacity());
        EXPECT_EQ(c.first3, Entries(passTimes, 3));
        EXPECT_FALSE(passTimes.Entry(c.capacity)) << "the first drive beyond the capacity";
    }
}

// Spare-to-replace entries: 128 byte entries at 843 up to 128 drives, 16-bit entries at the
// offset read from 1012 beyond; the rebuild percentages exist only in extended form.
TEST(DriveArray, LogicalDriveStatusArraysFollowThePhysicalMaximum) {
    Common::copy_ptr<_LOGICAL_DRIVE_STATUS> status;
    std::uint8_t* b = status.Bytes();
    b[843] = 5;
    b[843 + 127] = 7;
    PutLe16(b + 1012, 1100);
    PutLe16(b + 1100, 0x0102);
    PutLe16(b + 1100 + 2 * 128, 0x0304);
    PutLe16(b + 1016, 1400);
    b[1400 + 128] = 42;

    const Maxima small(32, 128);
    const LogicalDriveStatusSpareToReplaceArray fixed(small, status);
    EXPECT_EQ(128u, fixed.Capacity());
    EXPECT_EQ(1u, fixed.EntryWidth());
    EXPECT_EQ(843u, fixed.GetLocation());
    EXPECT_EQ(5u, fixed.Entry(0));
    EXPECT_EQ(7u, fixed.Entry(127));
    EXPECT_FALSE(fixed.Entry(128));
    const LogicalDriveStatusRebuildPercentArray noPercentages(small, status);
    EXPECT_EQ(0u, noPercentages.Capacity());
    EXPECT_FALSE(noPercentages.Entry(0));

    const Maxima wide(32, 129);
    const LogicalDriveStatusSpareToReplaceArray extended(wide, status);
    EXPECT_EQ(129u, extended.Capacity());
    EXPECT_EQ(258u, extended.GetSize());
    EXPECT_EQ(2u, extended.EntryWidth());
    EXPECT_EQ(0x0102u, extended.Entry(0));
    EXPECT_EQ(0x0304u, extended.Entry(128));
    EXPECT_FALSE(extended.Entry(129));
    const LogicalDriveStatusRebuildPercentArray percentages(wide, status);
    EXPECT_EQ(129u, percentages.Capacity());
    EXPECT_EQ(42u, percentages.Entry(128));
}

TEST(DriveArray, EraseStateAndParityArraysExistOnlyInExtendedForm) {
    Common::copy_ptr<_ERASE_STATE> erase;
    std::uint8_t* b = erase.Bytes();
    PutLe32(b + 4, 600);
    PutLe16(b + 10, 64);
    PutLe16(b + 600 + 2 * 3, 0x1A22);
    const Maxima controller(64, 128);
    EXPECT_EQ(0u, LogicalDriveEraseStateArray(controller, erase).Capacity()) << "fixed length 0";
    PutLe32(b + 16, 22);
    const LogicalDriveEraseStateArray states(controller, erase);
    EXPECT_EQ(64u, states.Capacity());
    EXPECT_EQ(0x1A22u, states.Entry(3));

    // The parity-initialisation bytes are sized by the controller, whatever the structure says.
    Common::copy_ptr<_SURFACE_STATUS> surface;
    PutLe32(surface.Bytes() + 1442, 3000);
    surface.Bytes()[3000 + 40] = 55;
    const SurfaceParityInitializationArray parity(controller, surface);
    EXPECT_EQ(64u, parity.Capacity());
    EXPECT_EQ(55u, parity.Entry(40));
    EXPECT_FALSE(SurfaceAnalysisStatusFlagsArray(controller, surface).Entry(0))
        << "no extended flags: the legacy bytes are not read";
}

// Entries written back go to the place in use; the fixed copy is zeroed under an extended one.
TEST(DriveArray, WriteBackZeroesTheUnusedPlaces) {
    Common::copy_ptr<_LOGICAL_DRIVE_STATUS> status;
    std::uint8_t* b = status.Bytes();
    b[499] = 9;
    b[843] = 9;
    PutLe16(b + 1012, 1100);
    const Maxima wide(32, 256);
    LogicalDriveStatusSpareToReplaceArray extended(wide, status);
    extended.SetEntry(200, 0x1234);
    extended.SetEntry(256, 1);  // beyond the capacity: ignored
    ASSERT_TRUE(extended.WriteToStructure(status));
    EXPECT_EQ(0, b[499]);
    EXPECT_EQ(0, b[843]);
    EXPECT_EQ(0x34, b[1100 + 400]);
    EXPECT_EQ(0x12, b[1100 + 401]);
    EXPECT_EQ(1100u, std::uint32_t{b[1012]} | std::uint32_t{b[1013]} << 8);
}

// The maps of real replies, at both widths: Identify Controller's drives present, the logical
// drive's data and spare drives, and the drives installed in a box.
class DriveMapSim : public schematest::SchemaSimTest {};

TEST_F(DriveMapSim, MapsOfTheControllersRepliesAtBothWidths) {
    struct Case {
        const char* controller;
        std::uint16_t maxLogical, maxPhysical;
        std::vector<std::string> data, spares;
        std::uint8_t indirect;
    };
    const Case cases[] = {
        {"ctl1", 32, 128, {"1I:1:1", "1I:1:7"}, {"1I:1:8"}, 0},
        {"ctl2", 64, 256, {"CN0:1:1", "CN0:1:2"}, {}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.controller);
        ConcreteBMICDevice bmic = Bmic(c.controller, c.maxLogical, c.maxPhysical);
        std::vector<std::uint64_t> present;
        machine_->Inspect([&](const sim::Hardware& hw) {
            for (const auto& ctl : hw.controllers)
                if (ctl->id == c.controller)
                    for (const auto& d : ctl->drives) present.push_back(d->index);
        });
        std::sort(present.begin(), present.end());

        SenseControllerCommand<IdentifyControllerTrait> identify;
        ASSERT_TRUE(identify.Execute(bmic)) << simtest::LogText(*machine_);
        const IdentifyControllerDrivePresentMap presentMap(bmic, identify.GetBuffer());
        EXPECT_EQ(present, Bits(presentMap));
        EXPECT_EQ(c.indirect, presentMap.GetIndirectWidth());
        EXPECT_EQ(PhysicalDriveMap(bmic).GetSize(), presentMap.GetSize());

        SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> config(0);
        ASSERT_TRUE(config.Execute(bmic));
        std::vector<std::uint64_t> data, spares;
        for (const auto& at : c.data) data.push_back(IndexOf(c.controller, at));
        for (const auto& at : c.spares) spares.push_back(IndexOf(c.controller, at));
        std::sort(data.begin(), data.end());
        EXPECT_EQ(data, Bits(LogicalDriveConfigDataDriveMap(bmic, config.GetBuffer())));
        EXPECT_EQ(spares, Bits(LogicalDriveConfigSpareDriveMap(bmic, config.GetBuffer())));

        // Box index 0 is the first enclosure: every drive sits in it.
        SenseControllerCommand<SenseBusParametersTrait> bus(0);
        ASSERT_TRUE(bus.Execute(bmic));
        EXPECT_EQ(present, Bits(SenseBusInstalledDriveMap(bmic, bus.GetBuffer())));
    }
}

}  // namespace
