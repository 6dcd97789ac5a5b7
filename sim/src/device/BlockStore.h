// A sparse byte store for the media of simulated drives: only written chunks take memory, the rest
// reads as the fill byte (zeros until an erase). Offsets are in bytes; the owner checks them
// against the capacity. Chunks are small and immutable: a write makes a new one, a chunk of only
// the fill byte is not kept, and equal chunks are shared by every store (a thousand drives keep
// each common configuration record once).
// Thread-safety: the machine's lock guards every store; the shared chunk pool has a lock of its
// own.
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
