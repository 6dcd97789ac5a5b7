// Common::HashedPointers<T>: pointers to objects found by a 32-bit hash of their contents that the
// caller makes (the table reads no object), each with a 32-bit tag of the caller's (its size), for
// the process-wide tables of shared immutable contents, which hold an entry per device of a tree:
// 16 bytes an entry in one flat array (linear probing, at most seven eighths full, halved when an
// eighth), where a table of nodes took some fifty; LockedHashedPointers, one in parts with a lock
// each.
// The objects are shared, each with an atomic count of its holders: the holder whose release ends
// the count takes the object out under the table's lock before it frees it, and a search under the
// lock takes a share of what it finds through TakeShareOfLive alone, so what it takes is alive.
// Thread-safety: none; the owner locks.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "COMMON/src/Synchronization.h"

namespace Common {

// One more share of an object whose holders' count is the bits of holders outside flags (the
// others are flags kept as they are), unless that count is 0 (false).
template <class Count>
bool TakeShareOfLive(std::atomic<Count>& holders, Count flags = 0) {
    Count now = holders.load(std::memory_order_relaxed);
    while ((now & ~flags) != 0)
        if (holders.compare_exchange_weak(now, now + 1, std::memory_order_acq_rel)) return true;
    return false;
}

template <class T>
class HashedPointers {
public:
    // Calls take(object, tag) for each object entered with hash until one answers true; answers
    // that one, else null.
    template <class Take>
    T* Find(std::uint32_t hash, Take take) const {
        if (slots_.empty()) return nullptr;
        for (std::size_t at = hash & Mask(); slots_[at].object != nullptr; at = (at + 1) & Mask())
            if (slots_[at].hash == hash && take(slots_[at].object, slots_[at].tag))
                return slots_[at].object;
        return nullptr;
    }
    void Add(T* object, std::uint32_t hash, std::uint32_t tag = 0) {
        if ((count_ + 1) * 8 > slots_.size() * 7) Resize(slots_.empty() ? 16 : slots_.size() * 2);
        Place(Slot{object, hash, tag});
        ++count_;
    }
    // Takes object, entered with hash, out; nothing when it is not in.
    void Remove(const T* object, std::uint32_t hash) {
        if (slots_.empty()) return;
        std::size_t at = hash & Mask();
        while (slots_[at].object != object || slots_[at].hash != hash) {
            if (slots_[at].object == nullptr) return;
            at = (at + 1) & Mask();
        }
        // Backward shift: each later entry of the run that may stand in the freed slot moves up.
        for (std::size_t next = (at + 1) & Mask(); slots_[next].object != nullptr;
             next = (next + 1) & Mask()) {
            const std::size_t home = slots_[next].hash & Mask();
            if (((next - home) & Mask()) >= ((next - at) & Mask())) {
                slots_[at] = slots_[next];
                at = next;
            }
        }
        slots_[at] = Slot{};
        --count_;
        if (slots_.size() > 16 && count_ * 8 < slots_.size()) Resize(slots_.size() / 2);
    }
    std::size_t Size() const { return count_; }

private:
    struct Slot {
        T* object = nullptr;  // null: a free slot
        std::uint32_t hash = 0;
        std::uint32_t tag = 0;
    };
    std::size_t Mask() const { return slots_.size() - 1; }
    void Place(const Slot& slot) {
        std::size_t at = slot.hash & Mask();
        while (slots_[at].object != nullptr) at = (at + 1) & Mask();
        slots_[at] = slot;
    }
    void Resize(std::size_t size) {
        std::vector<Slot> old(size);
        old.swap(slots_);
        for (const Slot& slot : old)
            if (slot.object != nullptr) Place(slot);
    }

    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};

// HashedPointers in parts by the hash's top bits, each behind a lock of its own: the threads that
// read controllers side by side mostly take different ones.
template <class T>
class LockedHashedPointers {
public:
    struct Part {
        Common::Synchronization::LeafMutex mutex;
        HashedPointers<T> table;
    };
    Part& PartOf(std::uint32_t hash) { return parts_[hash >> (32 - kPartBits)]; }

private:
    static constexpr unsigned kPartBits = 4;
    std::array<Part, std::size_t{1} << kPartBits> parts_;
};

}  // namespace Common
