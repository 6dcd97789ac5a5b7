// The simulated media store: what was written reads back, unwritten bytes read as the fill byte,
// chunks of equal bytes are kept once across stores and a write to one store never shows in
// another.

#include "sim/src/device/BlockStore.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

namespace {

constexpr std::size_t kChunk = sim::BlockStore::kChunkSize;

std::vector<std::uint8_t> ReadBack(const sim::BlockStore& store, std::uint64_t at, std::size_t n) {
    std::vector<std::uint8_t> out(n, 0xEE);
    store.Read(at, n, out.data());
    return out;
}

TEST(BlockStore, WritesReadBackAcrossChunksAndTheRestIsFill) {
    sim::BlockStore store;
    std::vector<std::uint8_t> data(3 * kChunk + 17);
    std::iota(data.begin(), data.end(), std::uint8_t{1});
    const std::uint64_t at = 5 * kChunk - 9;  // straddles four chunks
    store.Write(at, data.size(), data.data());
    EXPECT_EQ(ReadBack(store, at, data.size()), data);
    EXPECT_EQ(ReadBack(store, at - 4, 4), std::vector<std::uint8_t>(4, 0));
    EXPECT_EQ(ReadBack(store, at + data.size(), 4), std::vector<std::uint8_t>(4, 0));
    // Overwriting the middle keeps the ends.
    const std::vector<std::uint8_t> patch(10, 0x55);
    store.Write(at + 100, patch.size(), patch.data());
    std::vector<std::uint8_t> expected = data;
    std::copy(patch.begin(), patch.end(), expected.begin() + 100);
    EXPECT_EQ(ReadBack(store, at, data.size()), expected);

    // After an erase to another fill byte, unwritten bytes read as it, and a write of nothing
    // but that byte keeps no chunk.
    store.Clear(0xFF);
    EXPECT_EQ(ReadBack(store, at, 3), std::vector<std::uint8_t>(3, 0xFF));
    const std::vector<std::uint8_t> ones(2 * kChunk, 0xFF);
    store.Write(0, ones.size(), ones.data());
    EXPECT_EQ(store.FootprintBytes(), 0u);
}

TEST(BlockStore, EqualContentsAndCopiesStayApartOnWrite) {
    // The same record near the end of two drives: both hold it, a copy too; a write to one
    // changes only that one.
    std::vector<std::uint8_t> record(2 * kChunk);
    for (std::size_t i = 0; i < record.size(); ++i) record[i] = static_cast<std::uint8_t>(i * 7);
    sim::BlockStore first, second;
    first.Write(40 * kChunk, record.size(), record.data());
    second.Write(40 * kChunk, record.size(), record.data());
    sim::BlockStore copy;
    copy.CopyFrom(first);
    const std::uint8_t mark = 0xA5;
    second.Write(40 * kChunk + 3, 1, &mark);
    EXPECT_EQ(ReadBack(first, 40 * kChunk, record.size()), record);
    EXPECT_EQ(ReadBack(copy, 40 * kChunk, record.size()), record);
    EXPECT_EQ(ReadBack(second, 40 * kChunk + 3, 1), std::vector<std::uint8_t>{mark});
    copy.Write(40 * kChunk, 1, &mark);
    EXPECT_EQ(ReadBack(first, 40 * kChunk, 1), std::vector<std::uint8_t>{record[0]});
    EXPECT_EQ(first.FootprintBytes(), 2 * kChunk);
}

}  // namespace
