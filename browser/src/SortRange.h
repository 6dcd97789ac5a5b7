// KVTSAL::SortRange: orders a range [first, end) of a vector of indexes in place with a predicate,
// as the views order device lists. An exchange sort without early stop: passes of n, n - 1, ..., 2
// compare neighbours, predicate(left, right), and exchange them on false, always n * (n - 1) / 2
// calls. Stable only with a predicate true for equal elements (two false both ways are exchanged
// every time they meet). The predicate is taken by value for the call.
// SortRangeComparisons counts every call of the process (relaxed), the figure the list benchmarks
// report. Thread-safety: touches only its arguments and the counter.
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
