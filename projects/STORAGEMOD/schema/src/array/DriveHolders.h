// DriveHolders: which holders (arrays, or records being gathered into arrays) hold which drives, so
// "the first holder sharing a drive with this map" costs the map's drives, not a walk over every
// holder. A holder is a number its owner gives in standing order (lowest first); the owner keeps
// what each stands for and tells the index when a holder's drives change. Sharing answers every
// holder holding a set bit of the map, lowest first, each once: a superset of the sharing holders
// (their bits as last told), so the caller still applies its own test to each in order. A value;
// one owner at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "STORAGEMOD/schema/src/array/DriveMap.h"

namespace Schema {

class DriveHolders {
public:
    // Holder also holds the drives of map.
    void Hold(std::size_t holder, const DriveMap& map);
    // Holder holds the drives of map and no others.
    void Rehold(std::size_t holder, const DriveMap& map);
    // The holders of a set bit of map, lowest first, each once.
    std::vector<std::size_t> Sharing(const DriveMap& map) const;
    void Clear();

private:
    void Release(std::size_t holder);

    // Numbers in rising order, the lowest held in place: a drive mostly has one holder and a
    // holder (an array of a large configuration) often one drive, so most take no allocation.
    template <class Number>
    struct Few {
        static constexpr Number kNone = static_cast<Number>(-1);
        Number first = kNone;
        std::vector<Number> more;

        // False when number was there already.
        bool Insert(Number number);
        void Erase(Number number);
        template <class Each>
        void ForEach(Each each) const {
            if (first == kNone) return;
            each(first);
            for (const Number n : more) each(n);
        }
    };

    // Indexed by drive number, its holders; by holder number, its drives (both numbers are dense:
    // drives below a map's capacity, holders counted by their owner).
    std::vector<Few<std::size_t>> holders_;
    std::vector<Few<std::uint64_t>> drives_;
};

}  // namespace Schema
