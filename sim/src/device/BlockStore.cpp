#include "sim/src/device/BlockStore.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "COMMON/src/Synchronization.h"

namespace sim {

namespace {

// The chunks some store holds, by the hash of their bytes; a chunk no store holds any more is
// dropped from its bucket when the bucket is next looked at.
class ChunkPool {
public:
    BlockStore::Chunk Share(std::unique_ptr<std::uint8_t[]> bytes) {
        const std::string_view view(reinterpret_cast<const char*>(bytes.get()),
                                    BlockStore::kChunkSize);
        const std::size_t hash = std::hash<std::string_view>()(view);
        std::lock_guard<Common::Synchronization::HardwareMemoMutex> lock(mutex_);
        std::vector<std::weak_ptr<const std::uint8_t[]>>& bucket = buckets_[hash];
        BlockStore::Chunk found;
        std::erase_if(bucket, [&](const std::weak_ptr<const std::uint8_t[]>& entry) {
            BlockStore::Chunk held = entry.lock();
            if (!held) return true;
            if (!found && std::memcmp(held.get(), bytes.get(), BlockStore::kChunkSize) == 0)
                found = std::move(held);
            return false;
        });
        if (found) return found;
        BlockStore::Chunk made(std::move(bytes));
        bucket.push_back(made);
        return made;
    }

private:
    Common::Synchronization::HardwareMemoMutex mutex_;
    std::unordered_map<std::size_t, std::vector<std::weak_ptr<const std::uint8_t[]>>> buckets_;
};

ChunkPool& SharedChunks() {
    static auto* pool = new ChunkPool();
    return *pool;
}

}  // namespace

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
    // The chunks never change once stored, so the copy shares them.
    chunks_ = other.chunks_;
    fill_ = other.fill_;
}

void BlockStore::Write(std::uint64_t offset, std::size_t count, const std::uint8_t* data) {
    while (count > 0) {
        const std::uint64_t chunk = offset / kChunkSize;
        const std::size_t within = static_cast<std::size_t>(offset % kChunkSize);
        const std::size_t n = std::min(count, kChunkSize - within);
        auto bytes = std::make_unique<std::uint8_t[]>(kChunkSize);
        const auto it = chunks_.find(chunk);
        if (it == chunks_.end())
            std::memset(bytes.get(), fill_, kChunkSize);
        else
            std::memcpy(bytes.get(), it->second.get(), kChunkSize);
        std::memcpy(bytes.get() + within, data, n);
        const bool onlyFill = std::all_of(bytes.get(), bytes.get() + kChunkSize,
                                          [this](std::uint8_t b) { return b == fill_; });
        if (onlyFill) {
            if (it != chunks_.end()) chunks_.erase(it);
        } else if (it != chunks_.end()) {
            it->second = SharedChunks().Share(std::move(bytes));
        } else {
            chunks_.emplace(chunk, SharedChunks().Share(std::move(bytes)));
        }
        data += n;
        offset += n;
        count -= n;
    }
}

}  // namespace sim
