#include "VELDMOD/core/src/RefusalRecords.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <mutex>
#include <string>
#include <unordered_map>

#include "COMMON/src/Synchronization.h"

namespace Core {

namespace {

// Below this many entries the table is never swept.
constexpr std::size_t kRefusalSweepFloor = 64;

std::size_t RefusalRecordHash(const AttributeSource& record) {
    std::size_t hash = record.AttributeCount();
    const std::hash<std::string> text;
    for (auto it = record.AttributesBegin(); it != record.AttributesEnd(); ++it) {
        // Equal values have equal texts; values of different types that print alike only meet in
        // one bucket, the comparison tells them apart.
        hash = hash * 31 + text(it->first);
        // A held text is hashed in place, without the copy ToString makes.
        const std::string* held = it->second.Get<std::string>();
        hash = hash * 31 + (held ? text(*held) : text(it->second.ToString()));
    }
    return hash;
}

bool SameRefusalRecord(const AttributeSource& a, const AttributeSource& b) {
    if (a.AttributeCount() != b.AttributeCount()) return false;
    for (auto x = a.AttributesBegin(), y = b.AttributesBegin(); x != a.AttributesEnd(); ++x, ++y)
        if (x->first != y->first || !x->second.Equals(y->second)) return false;
    return true;
}

class RefusalRecordTable {
public:
    RefusalRecord Share(const AttributeSource& record, std::size_t hash) {
        std::lock_guard<Common::Synchronization::LeafMutex> lock(mutex_);
        const auto [first, last] = entries_.equal_range(hash);
        for (auto it = first; it != last; ++it)
            if (RefusalRecord live = it->second.Lock(); live && SameRefusalRecord(*live, record))
                return live;
        if (entries_.size() >= sweepAt_) Sweep();
        RefusalRecord shared(new AttributeSource(record));
        entries_.emplace(hash, Common::weak_ptr<const AttributeSource>(shared));
        return shared;
    }

    std::size_t Size() {
        std::lock_guard<Common::Synchronization::LeafMutex> lock(mutex_);
        return entries_.size();
    }

private:
    // Drops the entries of freed records; the next sweep waits until the table has doubled, so
    // each insertion pays a constant share.
    void Sweep() {
        for (auto it = entries_.begin(); it != entries_.end();)
            it = it->second.Expired() ? entries_.erase(it) : std::next(it);
        sweepAt_ = std::max(kRefusalSweepFloor, 2 * entries_.size());
    }

    Common::Synchronization::LeafMutex mutex_;
    std::unordered_multimap<std::size_t, Common::weak_ptr<const AttributeSource>> entries_;
    std::size_t sweepAt_ = kRefusalSweepFloor;
};

// Tables by hash: passes side by side share records without queuing on one lock.
constexpr std::size_t kRefusalShards = 16;

RefusalRecordTable& RefusalRecords(std::size_t hash) {
    // Never destroyed: devices released during static destruction still look records up.
    static RefusalRecordTable* tables = new RefusalRecordTable[kRefusalShards];
    return tables[hash % kRefusalShards];
}

}  // namespace

RefusalRecord ShareRefusalRecord(const AttributeSource& record) {
    // A pass refuses an operation of one device after another for the same reasons: the record
    // this thread shared last is compared first, without hashing the texts or taking a lock. It
    // is only observed, so it is freed as any other when no device holds it.
    thread_local Common::weak_ptr<const AttributeSource> last;
    if (RefusalRecord recent = last.Lock(); recent && SameRefusalRecord(*recent, record))
        return recent;
    const std::size_t hash = RefusalRecordHash(record);
    RefusalRecord shared = RefusalRecords(hash).Share(record, hash);
    last = Common::weak_ptr<const AttributeSource>(shared);
    return shared;
}

std::size_t RefusalRecordTableSize() {
    std::size_t size = 0;
    for (std::size_t shard = 0; shard < kRefusalShards; ++shard)
        size += RefusalRecords(shard).Size();
    return size;
}

}  // namespace Core
