// KVTSAL::ReplyCache: the answers of read-only page requests (details pages, listings), kept under
// their request text with what they depend on beyond the tree (selection, language). Every kept
// reply belongs to one tree generation (Core::TreeGeneration) and one count of every controller's
// changes (CommandCache::ChangeCountEverywhere): once either moves nothing older is answered; a
// reply whose build saw one move is not kept. On a hit the caller replays what the build does
// besides answering (its log line), or in the verify mode builds it again and compares.
// Bounded: past the capacity (bytes of keys and replies) the least recently used go first; a reply
// over half the capacity is never kept; capacity 0 keeps nothing.
// Thread-safety: every member takes the cache's mutex. Find reads selection and language, which
// only the request thread changes: call it there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "COMMON/src/Synchronization.h"

namespace KVTSAL {

class ReplyCache {
public:
    static constexpr std::size_t kDefaultCapacity = 384 * 1024;

    explicit ReplyCache(std::size_t capacity = kDefaultCapacity) : capacity_(capacity) {}

    // What kept replies were built under: the tree generation and the count of changes.
    struct Counters {
        std::uint64_t generation = 0;
        std::uint64_t changes = 0;
        bool operator==(const Counters&) const = default;
    };
    // One lookup: the key, the counters it was made under, the reply kept (null on a miss).
    struct Lookup {
        std::string key;
        Counters counters;
        std::shared_ptr<const std::string> reply;
    };
    Lookup Find(const std::string& request);
    // Keeps reply under lookup's key (in place of what it held), unless a counter moved since the
    // lookup.
    void Keep(const Lookup& lookup, std::string reply);

    // Appends part to a request text, length-prefixed, so that no two lists of texts give the
    // same request.
    static void AppendPart(std::string& request, const std::string& part);

    // Drops every reply and sets the capacity.
    void SetCapacity(std::size_t capacity);
    void Clear();
    std::size_t Bytes() const;
    std::size_t Count() const;
    // Lookups answered from the cache, and the others, since the start.
    std::uint64_t Hits() const;
    std::uint64_t Misses() const;

private:
    struct Entry {
        std::string key;
        std::shared_ptr<const std::string> reply;
    };
    static std::size_t SizeOf(const Entry& entry);
    // The counters now.
    static Counters Current();
    void ClearLocked();

    mutable Common::Synchronization::LeafMutex mutex_;
    std::size_t capacity_;
    std::size_t bytes_ = 0;
    Counters counters_;
    std::uint64_t hits_ = 0;
    std::uint64_t misses_ = 0;
    // Most recently used first.
    std::list<Entry> entries_;
    std::unordered_map<std::string, std::list<Entry>::iterator> index_;
};

// The browser layer's one cache.
ReplyCache& Replies();

}  // namespace KVTSAL
