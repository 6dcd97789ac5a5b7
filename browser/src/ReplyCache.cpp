#include "browser/src/ReplyCache.h"

#include "LIBKVTCOMMON/src/Language.h"
#include "VELDMOD/core/src/TreeGeneration.h"
#include "browser/src/SALGlobals.h"

namespace KVTSAL {

void ReplyCache::AppendPart(std::string& request, const std::string& part) {
    request += std::to_string(part.size());
    request += ':';
    request += part;
}

ReplyCache::Lookup ReplyCache::Find(const std::string& request) {
    Lookup lookup;
    AppendPart(lookup.key, request);
    AppendPart(lookup.key, KVTCOMMON::GetLanguageState().current);
    for (const std::string& id : KVTSAL_PRIVATE::Globals().SelectedDeviceIds)
        AppendPart(lookup.key, id);
    std::lock_guard<std::mutex> lock(mutex_);
    lookup.generation = Core::TreeGeneration();
    if (lookup.generation != generation_) {
        ClearLocked();
        generation_ = lookup.generation;
    }
    const auto found = index_.find(lookup.key);
    if (found == index_.end()) {
        ++misses_;
        return lookup;
    }
    ++hits_;
    entries_.splice(entries_.begin(), entries_, found->second);
    lookup.reply = found->second->reply;
    return lookup;
}

void ReplyCache::Keep(const Lookup& lookup, std::string reply) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (lookup.generation != generation_ || Core::TreeGeneration() != lookup.generation) return;
    Entry entry{lookup.key, std::make_shared<const std::string>(std::move(reply))};
    const std::size_t size = SizeOf(entry);
    if (size > capacity_ / 2) return;
    if (const auto found = index_.find(lookup.key); found != index_.end()) {
        bytes_ -= SizeOf(*found->second);
        entries_.erase(found->second);
        index_.erase(found);
    }
    while (!entries_.empty() && bytes_ + size > capacity_) {
        bytes_ -= SizeOf(entries_.back());
        index_.erase(entries_.back().key);
        entries_.pop_back();
    }
    entries_.push_front(std::move(entry));
    index_.emplace(entries_.front().key, entries_.begin());
    bytes_ += size;
}

void ReplyCache::SetCapacity(std::size_t capacity) {
    std::lock_guard<std::mutex> lock(mutex_);
    ClearLocked();
    capacity_ = capacity;
}

void ReplyCache::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    ClearLocked();
}

std::size_t ReplyCache::Bytes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_;
}

std::size_t ReplyCache::Count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_.size();
}

std::uint64_t ReplyCache::Hits() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return hits_;
}

std::uint64_t ReplyCache::Misses() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return misses_;
}

std::size_t ReplyCache::SizeOf(const Entry& entry) {
    // The key is held twice (entry and index).
    return 2 * entry.key.size() + entry.reply->size();
}

void ReplyCache::ClearLocked() {
    entries_.clear();
    index_.clear();
    bytes_ = 0;
}

ReplyCache& Replies() {
    static auto* cache = new ReplyCache();
    return *cache;
}

}  // namespace KVTSAL
