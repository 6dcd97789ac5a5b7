#include "STORAGEMOD/schema/src/array/DriveHolders.h"

#include <algorithm>

namespace Schema {

template <class Number>
bool DriveHolders::Few<Number>::Insert(Number number) {
    if (first == kNone) {
        first = number;
        return true;
    }
    if (number == first) return false;
    if (number < first) {
        more.insert(more.begin(), first);
        first = number;
        return true;
    }
    // Numbers mostly come in rising order: the new one goes last.
    const auto place = more.empty() || more.back() < number
                           ? more.end()
                           : std::lower_bound(more.begin(), more.end(), number);
    if (place != more.end() && *place == number) return false;
    more.insert(place, number);
    return true;
}

template <class Number>
void DriveHolders::Few<Number>::Erase(Number number) {
    if (first == kNone) return;
    if (number == first) {
        if (more.empty()) {
            first = kNone;
        } else {
            first = more.front();
            more.erase(more.begin());
        }
        return;
    }
    const auto place = std::lower_bound(more.begin(), more.end(), number);
    if (place != more.end() && *place == number) more.erase(place);
}

void DriveHolders::Hold(std::size_t holder, const DriveMap& map) {
    if (drives_.size() <= holder) drives_.resize(holder + 1);
    Few<std::uint64_t>& held = drives_[holder];
    const std::uint64_t end = map.BitCapacity();
    for (std::uint64_t drive = map.NextSetBit(0); drive < end; drive = map.NextSetBit(drive + 1)) {
        if (holders_.size() <= drive) holders_.resize(drive + 1);
        if (holders_[drive].Insert(holder)) held.Insert(drive);
    }
}

void DriveHolders::Rehold(std::size_t holder, const DriveMap& map) {
    Release(holder);
    Hold(holder, map);
}

void DriveHolders::Release(std::size_t holder) {
    if (holder >= drives_.size()) return;
    drives_[holder].ForEach([&](std::uint64_t drive) {
        if (drive < holders_.size()) holders_[drive].Erase(holder);
    });
    drives_[holder] = {};
}

std::vector<std::size_t> DriveHolders::Sharing(const DriveMap& map) const {
    std::vector<std::size_t> found;
    const std::uint64_t end = std::min<std::uint64_t>(map.BitCapacity(), holders_.size());
    std::size_t lists = 0;
    for (std::uint64_t drive = map.NextSetBit(0); drive < end; drive = map.NextSetBit(drive + 1)) {
        const Few<std::size_t>& holders = holders_[drive];
        if (holders.first == holders.kNone) continue;
        holders.ForEach([&](std::size_t holder) { found.push_back(holder); });
        ++lists;
    }
    // One drive's holders are in order already, each once.
    if (lists > 1) {
        std::sort(found.begin(), found.end());
        found.erase(std::unique(found.begin(), found.end()), found.end());
    }
    return found;
}

void DriveHolders::Clear() {
    holders_.clear();
    drives_.clear();
}

}  // namespace Schema
