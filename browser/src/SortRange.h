// KVTSAL::SortRange: orders a range of a vector of indexes in place with a predicate object, as
// the browser views order device lists (vectors of positions compared through the devices behind
// them).
//
// An exchange sort without early stop: for pass lengths n, n - 1, ..., 2 it compares neighbours
// from the range's start, predicate(left, right), and exchanges them when the answer is false; n
// elements always cost n * (n - 1) / 2 calls. Stable only with a predicate that answers true for
// elements it considers equal (two elements that are false both ways are exchanged every time
// they meet). first and end are indexes into values; end is one past the last element. The
// predicate is taken by value and lives for the call.
//
// SortRangeComparisons counts the predicate calls of every SortRange of the process (relaxed),
// the figure the list benchmarks report.
//
// Thread-safety: touches only its arguments and the counter.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>

#include "COMMON/inc/Containers.h"

namespace KVTSAL {

inline std::atomic<std::uint64_t>& SortRangeComparisons() {
    static std::atomic<std::uint64_t> count{0};
    return count;
}

template <class Predicate>
void SortRange(Common::vector<std::uint64_t>& values, std::uint64_t first, std::uint64_t end,
               Predicate predicate) {
    if (end > values.Size()) end = values.Size();
    if (end <= first + 1) return;
    const std::uint64_t n = end - first;
    SortRangeComparisons().fetch_add(n * (n - 1) / 2, std::memory_order_relaxed);
    for (std::uint64_t length = n; length >= 2; --length) {
        for (std::uint64_t i = first; i + 1 < first + length; ++i) {
            if (!predicate(values[i], values[i + 1])) std::swap(values[i], values[i + 1]);
        }
    }
}

}  // namespace KVTSAL
