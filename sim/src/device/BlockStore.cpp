#include "sim/src/device/BlockStore.h"

#include <algorithm>
#include <cstring>

namespace sim {

void BlockStore::Read(std::uint64_t offset, std::size_t count, std::uint8_t* out) const {
    while (count > 0) {
        const std::uint64_t chunk = offset / kChunkSize;
        const std::size_t within = static_cast<std::size_t>(offset % kChunkSize);
        const std::size_t n = std::min(count, kChunkSize - within);
        const auto it = chunks_.find(chunk);
        if (it == chunks_.end()) {
            std::memset(out, fill_, n);
        } else {
            std::memcpy(out, it->second.get() + within, n);
        }
        out += n;
        offset += n;
        count -= n;
    }
}

void BlockStore::CopyFrom(const BlockStore& other) {
    if (&other == this) return;
    chunks_.clear();
    fill_ = other.fill_;
    for (const auto& [index, chunk] : other.chunks_) {
        auto copy = std::make_unique<std::uint8_t[]>(kChunkSize);
        std::memcpy(copy.get(), chunk.get(), kChunkSize);
        chunks_[index] = std::move(copy);
    }
}

void BlockStore::Write(std::uint64_t offset, std::size_t count, const std::uint8_t* data) {
    while (count > 0) {
        const std::uint64_t chunk = offset / kChunkSize;
        const std::size_t within = static_cast<std::size_t>(offset % kChunkSize);
        const std::size_t n = std::min(count, kChunkSize - within);
        auto& slot = chunks_[chunk];
        if (!slot) {
            slot = std::make_unique<std::uint8_t[]>(kChunkSize);
            std::memset(slot.get(), fill_, kChunkSize);
        }
        std::memcpy(slot.get() + within, data, n);
        data += n;
        offset += n;
        count -= n;
    }
}

}  // namespace sim
