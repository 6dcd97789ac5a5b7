// A sparse byte store for the media of simulated drives and logical drives: only chunks that
// were written take memory, everything else reads as the fill byte
// (zeros until an erase overwrote the media). Offsets are in bytes; the owner
// checks them against the device's capacity before it calls.
//
// Chunks are small and immutable once stored: a write makes a new chunk, a chunk that holds only
// the fill byte is not kept, and chunks of equal bytes are shared by every store that holds them
// (the configuration records a controller writes near the end of each of its drives differ in a
// few bytes only, so a machine of a thousand drives keeps each common piece once).
//
// Thread-safety: none of its own for a store; the machine's lock guards every store. The pool of
// shared chunks has a lock of its own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

namespace sim {

class BlockStore {
public:
    static constexpr std::size_t kChunkSize = 4096;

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
    // Bytes of chunks the store holds (a shared chunk counts in every store that holds it).
    std::size_t FootprintBytes() const { return chunks_.size() * kChunkSize; }

    using Chunk = std::shared_ptr<const std::uint8_t[]>;

private:
    std::map<std::uint64_t, Chunk> chunks_;
    std::uint8_t fill_ = 0;  // what unwritten bytes read as
};

}  // namespace sim
