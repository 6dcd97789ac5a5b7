#include "browser/src/ReplyCache.h"

#include "COMMANDMOD/core/src/cache/CommandCache.h"
#include "COMMON/src/Synchronization.h"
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
    lookup.counters = Current();
    std::lock_guard<Common::Synchronization::LeafMutex> lock(mutex_);
    // Taken before the lock: a lookup that another overtook with a later number (neither goes
    // back) finds nothing and keeps nothing (Keep), and leaves the later one's replies.
    const bool older = lookup.counters.generation < counters_.generation ||
                       lookup.counters.changes < counters_.changes;
    if (lookup.counters != counters_ && !older) {
        ClearLocked();
        counters_ = lookup.counters;
    }
    const auto found = lookup.counters == counters_ ? index_.find(lookup.key) : index_.end();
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
    const Counters now = Current();
    std::lock_guard<Common::Synchronization::LeafMutex> lock(mutex_);
    if (lookup.counters != counters_ || now != lookup.counters) return;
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
    std::lock_guard<Common::Synchronization::LeafMutex> lock(mutex_);
    ClearLocked();
    capacity_ = capacity;
}

void ReplyCache::Clear() {
    std::lock_guard<Common::Synchronization::LeafMutex> lock(mutex_);
    ClearLocked();
}

std::size_t ReplyCache::Bytes() const {
    std::lock_guard<Common::Synchronization::LeafMutex> lock(mutex_);
    return bytes_;
}

std::size_t ReplyCache::Count() const {
    std::lock_guard<Common::Synchronization::LeafMutex> lock(mutex_);
    return entries_.size();
}

std::uint64_t ReplyCache::Hits() const {
    std::lock_guard<Common::Synchronization::LeafMutex> lock(mutex_);
    return hits_;
}

std::uint64_t ReplyCache::Misses() const {
    std::lock_guard<Common::Synchronization::LeafMutex> lock(mutex_);
    return misses_;
}

std::size_t ReplyCache::SizeOf(const Entry& entry) {
    // The key is held twice (entry and index).
    return 2 * entry.key.size() + entry.reply->size();
}

ReplyCache::Counters ReplyCache::Current() {
    // The changes first: a write that moves a counter also notes a tree change, after it. One
    // number for every controller's counter (a change to any moves it: a controller outside the
    // browser tree, or a bus rescan, only drops more than it must), so that a request reads two
    // numbers and walks no tree.
    Counters counters;
    counters.changes = CommandCache::ChangeCountEverywhere();
    counters.generation = Core::TreeGeneration();
    return counters;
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
