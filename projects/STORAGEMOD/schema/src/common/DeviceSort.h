// Ordering lists of device handles. SortDevicesBy reorders a list in place in the exact pattern of
// a bubble sort (for k = n .. 2, compare the first k-1 neighbouring pairs in order and swap a pair
// whenever compare(a, b) is false), so equal neighbours are swapped every time they meet; callers
// (the logical-drive deletion) rely on that order. AttributeNumberCompare reads one attribute of
// each device as a signed 64-bit decimal (blanks, optional sign, digits; none is 0) and compares
// them as unsigned 64-bit values, smallest first or, descending, largest first.
// No locks of their own: the attributes are read directly, so callers hold the tree mutex.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "COMMON/inc/SharedPtr.h"

namespace Core {
class Device;
}

namespace Schema {

class AttributeNumberCompare {
public:
    // attributeName: the attribute compared (ATTR_NAME_DATA_OFFSET, ATTR_NAME_TOTAL_BLOCKS, ...).
    AttributeNumberCompare(std::string attributeName, bool descending)
        : attributeName_(std::move(attributeName)), descending_(descending) {}

    // a before b: a < b, or b < a when descending.
    bool operator()(const Common::shared_ptr<Core::Device>& a,
                    const Common::shared_ptr<Core::Device>& b) const;
    // The number compared, and the comparison of two of them.
    std::uint64_t KeyOf(const Common::shared_ptr<Core::Device>& device) const;
    bool Before(std::uint64_t left, std::uint64_t right) const {
        return descending_ ? right < left : left < right;
    }

private:
    std::string attributeName_;
    bool descending_;
};

}  // namespace Schema

// Sorts [first, last) of device handles in place with compare (see above).
template <class Iterator, class Compare>
void SortDevicesBy(Iterator first, Iterator last, Compare compare) {
    const auto count = std::distance(first, last);
    for (auto k = count; k >= 2; --k) {
        Iterator a = first;
        for (decltype(k) pair = 0; pair < k - 1; ++pair) {
            Iterator b = std::next(a);
            if (!compare(*a, *b)) std::swap(*a, *b);
            a = b;
        }
    }
}

// The same order with every device's number read once rather than at each comparison. With no
// two numbers equal the exchanges end in the one sorted order, which a sort of n log n steps
// reaches too (a configuration of hundreds of volumes sorts them at every step); only equal
// numbers need the exchange pattern itself. A list already in strict order (the tree lists the
// volumes by number) makes no exchange: it is left as it is.
template <class Iterator>
void SortDevicesBy(Iterator first, Iterator last, const Schema::AttributeNumberCompare& compare) {
    std::vector<std::uint64_t> keys;
    bool ordered = true;
    for (Iterator it = first; it != last; ++it) {
        keys.push_back(compare.KeyOf(*it));
        ordered =
            ordered && (keys.size() < 2 || compare.Before(keys[keys.size() - 2], keys.back()));
    }
    if (ordered) return;
    std::vector<std::pair<std::uint64_t, Common::shared_ptr<Core::Device>>> keyed;
    keyed.reserve(keys.size());
    std::size_t at = 0;
    for (Iterator it = first; it != last; ++it) keyed.emplace_back(keys[at++], *it);
    std::sort(keys.begin(), keys.end());
    if (std::adjacent_find(keys.begin(), keys.end()) == keys.end()) {
        std::sort(keyed.begin(), keyed.end(), [&compare](const auto& a, const auto& b) {
            return compare.Before(a.first, b.first);
        });
    } else {
        for (std::size_t k = keyed.size(); k >= 2; --k)
            for (std::size_t pair = 0; pair + 1 < k; ++pair)
                if (!compare.Before(keyed[pair].first, keyed[pair + 1].first))
                    std::swap(keyed[pair], keyed[pair + 1]);
    }
    for (auto& entry : keyed) *first++ = std::move(entry.second);
}
