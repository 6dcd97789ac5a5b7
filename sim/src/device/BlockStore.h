// A sparse byte store for the media of simulated drives and logical drives: only chunks that
// were written take memory, everything else reads as the fill byte
// (zeros until an erase overwrote the media). Offsets are in bytes; the owner
// checks them against the device's capacity before it calls.
//
// Thread-safety: none of its own; the machine's lock guards every store.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

namespace sim {

class BlockStore {
public:
    // Copies `count` bytes at `offset` into `out` (zeros where nothing was written).
    void Read(std::uint64_t offset, std::size_t count, std::uint8_t* out) const;
    // Stores `count` bytes at `offset`.
    void Write(std::uint64_t offset, std::size_t count, const std::uint8_t* data);
    // Forgets everything: the media reads as `fill` bytes (zeros by default) until written.
    void Clear(std::uint8_t fill = 0) {
        chunks_.clear();
        fill_ = fill;
    }
    // Becomes a copy of other (its written chunks and fill byte).
    void CopyFrom(const BlockStore& other);
    // Bytes of memory the written chunks take.
    std::size_t FootprintBytes() const { return chunks_.size() * kChunkSize; }

private:
    static constexpr std::size_t kChunkSize = 64 * 1024;
    std::map<std::uint64_t, std::unique_ptr<std::uint8_t[]>> chunks_;
    std::uint8_t fill_ = 0;  // what unwritten bytes read as
};

}  // namespace sim
