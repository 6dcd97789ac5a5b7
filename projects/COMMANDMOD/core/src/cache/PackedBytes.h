// CommandCache::PackedBytes: a read's answer bytes as the command cache and the send journals
// keep them. Read answers are mostly zero blocks (an identify page holds a few fields spread over
// 3 KB, a log page is padded to the allocation length): kept are the blocks that are not all
// zero, behind a map of which blocks those are, so an answer of kilobytes mostly takes tens of
// bytes. The packed form is the same for the same bytes: two are equal exactly when the bytes are.
// Copies share the packed bytes, which never change: the cache and a reread's journal entries
// asking one read again and again hold one copy of its answer.
//
// Thread-safety: a value type; const members may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace CommandCache {

// Whether the bytes [first, last) are all 0.
bool AllZero(const std::uint8_t* first, const std::uint8_t* last);

class PackedBytes {
public:
    PackedBytes() = default;
    // The length bytes at bytes, packed.
    PackedBytes(const std::uint8_t* bytes, std::size_t length);

    // The length unpacked.
    std::size_t Length() const { return length_; }
    // Whether the first length bytes (at most Length()) are bytes: one comparison per run.
    bool Same(const std::uint8_t* bytes, std::size_t length) const;
    // Writes the first length bytes (at most Length()) to out: a copy per run of kept blocks, a
    // fill per run of zero blocks (none when out holds zeros already: zeroed).
    void Unpack(std::uint8_t* out, std::size_t length, bool zeroed) const;
    bool operator==(const PackedBytes& other) const;
    // Overwrites the packed bytes, unless a copy still holds them, and lets them go (a secret's).
    void Wipe();

private:
    // Visits the first length bytes run by run: visit(kept, at, wanted, stored) with the run's
    // offset, its bytes within length and, for a kept run, its stored bytes; false as soon as a
    // visit answers false.
    template <class Visit>
    bool WalkRuns(std::size_t length, Visit visit) const;

    // The map, then the kept blocks; size_ bytes, null when none.
    std::shared_ptr<const char[]> data_;
    std::uint32_t size_ = 0;
    std::uint32_t length_ = 0;
};

}  // namespace CommandCache
