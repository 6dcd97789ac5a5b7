#include "COMMANDMOD/core/src/cache/PackedBytes.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <vector>

namespace CommandCache {

namespace {

// The packing: a bit per block of kAnswerBlock bytes (the last one may be shorter), set for a
// block that holds a byte other than 0, then those blocks in order. The map costs one byte per
// 128 bytes of answer; a block is that short because an identify page's fields lie a few bytes
// here and there, and each kept block keeps the zeros around them.
constexpr std::size_t kAnswerBlock = 16;

}  // namespace

// Whether the bytes [first, last) are all 0. Most bytes of a kept answer lie in long zero runs,
// compared a page at a time against zeros (memcmp's wide compares); a shorter rest at once.
bool AllZero(const std::uint8_t* first, const std::uint8_t* last) {
    static constexpr std::uint8_t kZeros[4096] = {};
    std::size_t left = static_cast<std::size_t>(last - first);
    for (; left > sizeof kZeros; left -= sizeof kZeros, first += sizeof kZeros)
        if (std::memcmp(first, kZeros, sizeof kZeros) != 0) return false;
    return std::memcmp(first, kZeros, left) == 0;
}

namespace {

// Whether the kAnswerBlock bytes at bytes are all 0: two words or'ed, no loop (every block of
// every answer kept is tested).
bool BlockAllZero(const std::uint8_t* bytes) {
    static_assert(kAnswerBlock == 16);
    std::uint64_t words[2];
    std::memcpy(words, bytes, sizeof words);
    return (words[0] | words[1]) == 0;
}

// The first block from `from` on (at most end) whose bit in the map is not `kept`: a run's end,
// found 64 blocks at a time. The map's first `readable` bytes may be read, at least its bytes up
// to block end: bits read past end (the bytes after the map) only ever give end.
std::size_t RunEnd(const std::uint8_t* map, std::size_t readable, std::size_t from, std::size_t end,
                   bool kept) {
    const std::uint64_t flip = kept ? ~std::uint64_t{0} : 0;
    while (from < end) {
        const std::size_t at = from / 8;
        std::uint64_t word = 0;
        if (readable - at >= sizeof word && std::endian::native == std::endian::little) {
            std::memcpy(&word, map + at, sizeof word);
        } else {
            for (std::size_t i = 0; i < std::min(sizeof word, readable - at); ++i)
                word |= std::uint64_t{map[at + i]} << (8 * i);
        }
        // Set bits mark the blocks that end the run (past the bytes read too).
        const std::uint64_t differs = (word ^ flip) >> (from % 8);
        if (differs != 0)
            return std::min(end, from + static_cast<std::size_t>(std::countr_zero(differs)));
        from = (at + sizeof word) * 8;
    }
    return end;
}

}  // namespace

// The map is made first and the kept bytes counted with it, so the text is allocated once at its
// final size: appending block by block grew it through every power of two up to a few KiB and
// trimmed it after, per answer kept. Each run of kept blocks is then appended at once.
PackedBytes::PackedBytes(const std::uint8_t* bytes, std::size_t length)
    : length_(static_cast<std::uint32_t>(length)) {
    if (length == 0) return;
    const std::size_t blocks = (length + kAnswerBlock - 1) / kAnswerBlock;
    const std::size_t fullBlocks = length / kAnswerBlock;
    const std::size_t mapBytes = (blocks + 7) / 8;
    // An answer of up to 64 KiB has at most 512 map bytes.
    std::array<std::uint8_t, 512> map{};
    std::vector<std::uint8_t> largeMap;
    std::uint8_t* bits = map.data();
    if (mapBytes > map.size()) {
        largeMap.assign(mapBytes, 0);
        bits = largeMap.data();
    }
    std::size_t keptBytes = 0;
    // Eight full blocks (one map byte) at a time: most such groups of a kept answer are all
    // zero, which one wide comparison finds; only the others are tested block by block.
    constexpr std::size_t kGroup = 8 * kAnswerBlock;
    const std::size_t fullGroups = fullBlocks / 8;
    for (std::size_t group = 0; group < fullGroups; ++group) {
        const std::uint8_t* at = bytes + group * kGroup;
        if (AllZero(at, at + kGroup)) continue;
        unsigned set = 0;
        for (unsigned block = 0; block < 8; ++block) {
            if (BlockAllZero(at + block * kAnswerBlock)) continue;
            set |= 1u << block;
            keptBytes += kAnswerBlock;
        }
        bits[group] = static_cast<std::uint8_t>(set);
    }
    for (std::size_t block = fullGroups * 8; block < blocks; ++block) {
        const std::size_t at = block * kAnswerBlock;
        if (block < fullBlocks ? BlockAllZero(bytes + at) : AllZero(bytes + at, bytes + length))
            continue;
        bits[block / 8] = static_cast<std::uint8_t>(bits[block / 8] | (1 << (block % 8)));
        keptBytes += std::min(length, at + kAnswerBlock) - at;
    }
    // Allocated once at its final size, left unwritten: every byte is copied in below.
    std::shared_ptr<char[]> packed = std::make_shared_for_overwrite<char[]>(mapBytes + keptBytes);
    std::memcpy(packed.get(), bits, mapBytes);
    std::size_t filled = mapBytes;
    // The small map's bytes after the answer's are zero.
    const std::size_t readable = bits == map.data() ? map.size() : mapBytes;
    for (std::size_t block = RunEnd(bits, readable, 0, blocks, false); block < blocks;) {
        const std::size_t end = RunEnd(bits, readable, block, blocks, true);
        const std::size_t at = block * kAnswerBlock;
        const std::size_t run = std::min(length, end * kAnswerBlock) - at;
        std::memcpy(packed.get() + filled, bytes + at, run);
        filled += run;
        block = RunEnd(bits, readable, end, blocks, false);
    }
    size_ = static_cast<std::uint32_t>(filled);
    data_ = std::move(packed);
}

bool PackedBytes::operator==(const PackedBytes& other) const {
    return length_ == other.length_ && size_ == other.size_ &&
           (size_ == 0 || data_ == other.data_ ||
            std::memcmp(data_.get(), other.data_.get(), size_) == 0);
}

// Walks the first length bytes (at most Length()) run by run: each run of
// kept blocks or of zero blocks is visited once, as visit(kept, at, wanted, stored) with the run's
// offset, its bytes within length and, for a kept run, its stored bytes. Kept blocks lie one
// after the other in the packed data. False as soon as a visit answers false.
template <class Visit>
bool PackedBytes::WalkRuns(std::size_t length, Visit visit) const {
    const std::size_t blocks = (length_ + kAnswerBlock - 1) / kAnswerBlock;
    const auto* map = reinterpret_cast<const std::uint8_t*>(data_.get());
    const char* stored = data_.get() + (blocks + 7) / 8;
    const std::size_t wantedBlocks = (length + kAnswerBlock - 1) / kAnswerBlock;
    for (std::size_t block = 0; block < wantedBlocks;) {
        const bool copy = (map[block / 8] & (1 << (block % 8))) != 0;
        const std::size_t end = RunEnd(map, size_, block + 1, wantedBlocks, copy);
        const std::size_t at = block * kAnswerBlock;
        const std::size_t wanted = std::min(length, end * kAnswerBlock) - at;
        if (!visit(copy, at, wanted, stored)) return false;
        if (copy) stored += std::min<std::size_t>(length_, end * kAnswerBlock) - at;
        block = end;
    }
    return true;
}

// Writes the first length bytes of the answer (at most its whole length) to out: each run of
// kept blocks is one copy, each run of zero blocks one fill, none when out holds only zeros
// already.
void PackedBytes::Unpack(std::uint8_t* out, std::size_t length, bool zeroed) const {
    WalkRuns(length, [&](bool kept, std::size_t at, std::size_t wanted, const char* stored) {
        if (kept)
            std::memcpy(out + at, stored, wanted);
        else if (!zeroed)
            std::memset(out + at, 0, wanted);
        return true;
    });
}

// Whether the first length bytes of the answer (at most its whole length) are bytes, walked as
// UnpackAnswerData writes them: one comparison per run (a logical-drive sweep compares every
// drive's answers at every reread).
bool PackedBytes::Same(const std::uint8_t* bytes, std::size_t length) const {
    return WalkRuns(length, [&](bool kept, std::size_t at, std::size_t wanted, const char* stored) {
        return kept ? std::memcmp(stored, bytes + at, wanted) == 0
                    : AllZero(bytes + at, bytes + at + wanted);
    });
}

// A secret's packed bytes are never copied (neither the cache nor a journal keeps one), so the
// bytes are overwritten; a copy's holder would still read them, so they are then only let go.
void PackedBytes::Wipe() {
    if (data_ && data_.use_count() == 1) {
        volatile char* bytes = const_cast<char*>(data_.get());
        for (std::size_t i = 0; i < size_; ++i) bytes[i] = 0;
    }
    data_.reset();
    size_ = 0;
    length_ = 0;
}

}  // namespace CommandCache
