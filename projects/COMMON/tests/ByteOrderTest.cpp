#include "COMMON/src/ByteOrder.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;
constexpr std::size_t kFar = std::numeric_limits<std::size_t>::max();

std::string Trace(unsigned width, std::endian order, std::size_t offset) {
    return std::to_string(width * 8) + (order == std::endian::little ? " LE" : " BE") + " at " +
           std::to_string(offset);
}

// The fixed-width read of that width and order.
std::uint64_t Shorthand(const Bytes& b, std::size_t at, unsigned width, std::endian order) {
    const bool le = order == std::endian::little;
    switch (width) {
        case 2:
            return le ? Common::GetLe16(b, at) : Common::GetBe16(b, at);
        case 3:
            return le ? Common::GetLe24(b, at) : Common::GetBe24(b, at);
        case 4:
            return le ? Common::GetLe32(b, at) : Common::GetBe32(b, at);
        default:
            return le ? Common::GetLe64(b, at) : Common::GetBe64(b, at);
    }
}

bool PutShorthand(Bytes& b, std::size_t at, unsigned width, std::endian order, std::uint64_t v) {
    const bool le = order == std::endian::little;
    switch (width) {
        case 2:
            return le ? Common::PutLe16(b, at, static_cast<std::uint16_t>(v))
                      : Common::PutBe16(b, at, static_cast<std::uint16_t>(v));
        case 3:
            return le ? Common::PutLe24(b, at, static_cast<std::uint32_t>(v))
                      : Common::PutBe24(b, at, static_cast<std::uint32_t>(v));
        case 4:
            return le ? Common::PutLe32(b, at, static_cast<std::uint32_t>(v))
                      : Common::PutBe32(b, at, static_cast<std::uint32_t>(v));
        default:
            return le ? Common::PutLe64(b, at, v) : Common::PutBe64(b, at, v);
    }
}

TEST(ByteOrderTest, ReadsEveryWidthAndOrderUpToTheBufferEnd) {
    const Bytes ten = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A};
    struct Row {
        unsigned width;
        std::endian order;
        std::size_t offset;
        std::optional<std::uint64_t> value;
    };
    const Row rows[] = {
        {2, std::endian::little, 0, 0x0201},
        {2, std::endian::big, 0, 0x0102},
        {2, std::endian::little, 8, 0x0A09},  // last two bytes
        {2, std::endian::big, 8, 0x090A},
        {2, std::endian::little, 9, std::nullopt},  // one byte past the end
        {3, std::endian::little, 1, 0x040302},
        {3, std::endian::big, 1, 0x020304},
        {3, std::endian::big, 7, 0x08090A},
        {3, std::endian::big, 8, std::nullopt},
        {4, std::endian::little, 0, 0x04030201},
        {4, std::endian::big, 0, 0x01020304},
        {4, std::endian::little, 6, 0x0A090807},
        {4, std::endian::big, 7, std::nullopt},
        {8, std::endian::little, 0, 0x0807060504030201},
        {8, std::endian::big, 0, 0x0102030405060708},
        {8, std::endian::big, 2, 0x030405060708090A},
        {8, std::endian::little, 3, std::nullopt},
        {4, std::endian::little, 10, std::nullopt},     // at the end
        {4, std::endian::big, kFar, std::nullopt},      // offset + width overflows
        {8, std::endian::big, kFar - 7, std::nullopt},  // likewise
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(Trace(row.width, row.order, row.offset));
        EXPECT_EQ(Common::ReadInteger(ten, row.offset, row.width, row.order), row.value);
        EXPECT_EQ(Shorthand(ten, row.offset, row.width, row.order), row.value.value_or(0));
    }
}

TEST(ByteOrderTest, WritesStoreTheLowBytesOrNothingAtAll) {
    struct Row {
        unsigned width;
        std::endian order;
        std::size_t offset;
        Bytes after;  // empty: refused, buffer unchanged
    };
    const std::uint64_t value = 0x1122334455667788;
    const Row rows[] = {
        {2, std::endian::little, 0, {0x88, 0x77, 0, 0, 0, 0, 0, 0, 0, 0}},
        {2, std::endian::big, 8, {0, 0, 0, 0, 0, 0, 0, 0, 0x77, 0x88}},
        {2, std::endian::big, 9, {}},
        {3, std::endian::little, 7, {0, 0, 0, 0, 0, 0, 0, 0x88, 0x77, 0x66}},
        {3, std::endian::big, 1, {0, 0x66, 0x77, 0x88, 0, 0, 0, 0, 0, 0}},
        {3, std::endian::little, 8, {}},
        {4, std::endian::big, 6, {0, 0, 0, 0, 0, 0, 0x55, 0x66, 0x77, 0x88}},
        {4, std::endian::little, 2, {0, 0, 0x88, 0x77, 0x66, 0x55, 0, 0, 0, 0}},
        {4, std::endian::little, 7, {}},
        {8, std::endian::little, 2, {0, 0, 0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}},
        {8, std::endian::big, 0, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88, 0, 0}},
        {8, std::endian::big, 3, {}},
        {8, std::endian::big, kFar, {}},
    };
    const Bytes zero(10, 0);
    for (const Row& row : rows) {
        SCOPED_TRACE(Trace(row.width, row.order, row.offset));
        const Bytes& expected = row.after.empty() ? zero : row.after;
        Bytes general = zero;
        EXPECT_EQ(Common::WriteInteger(general, row.offset, row.width, row.order, value),
                  !row.after.empty());
        EXPECT_EQ(general, expected);
        Bytes fixed = zero;
        EXPECT_EQ(PutShorthand(fixed, row.offset, row.width, row.order, value), !row.after.empty());
        EXPECT_EQ(fixed, expected);
        if (!row.after.empty()) {
            const std::uint64_t mask =
                row.width == 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * row.width)) - 1;
            EXPECT_EQ(Common::ReadInteger(general, row.offset, row.width, row.order), value & mask);
        }
    }
}

TEST(ByteOrderTest, EmptyBuffersAndOddWidthsHoldNoField) {
    const std::span<const std::uint8_t> none;
    EXPECT_EQ(Common::ReadInteger(none, 0, 1, std::endian::little), std::nullopt);
    EXPECT_EQ(Common::GetBe16(none, 0), 0u);
    std::array<std::uint8_t, 16> buffer{};
    for (unsigned width : {0u, 9u}) {
        SCOPED_TRACE(width);
        EXPECT_EQ(Common::ReadInteger(buffer, 0, width, std::endian::big), std::nullopt);
        EXPECT_FALSE(Common::WriteInteger(buffer, 0, width, std::endian::big, ~0ull));
    }
    EXPECT_EQ(buffer, (std::array<std::uint8_t, 16>{}));
    // One byte reads alike in both orders.
    buffer[15] = 0xAB;
    EXPECT_EQ(Common::ReadInteger(buffer, 15, 1, std::endian::big), 0xABu);
    EXPECT_EQ(Common::ReadInteger(buffer, 15, 1, std::endian::little), 0xABu);
    static_assert(Common::GetBe16(std::array<std::uint8_t, 2>{0x12, 0x34}, 0) == 0x1234);
}

}  // namespace
