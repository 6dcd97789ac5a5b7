#include "STORAGEMOD/schema/src/array/DriveHolders.h"

#include <algorithm>

namespace Schema {

void DriveHolders::Hold(std::size_t holder, const DriveMap& map) {
    if (drives_.size() <= holder) drives_.resize(holder + 1);
    std::vector<std::uint64_t>& held = drives_[holder];
    const std::uint64_t end = map.BitCapacity();
    for (std::uint64_t drive = map.NextSetBit(0); drive < end; drive = map.NextSetBit(drive + 1)) {
        if (holders_.size() <= drive) holders_.resize(drive + 1);
        std::vector<std::size_t>& holders = holders_[drive];
        // Holders mostly come in rising order: the new one goes last.
        const auto place = holders.empty() || holders.back() < holder
                               ? holders.end()
                               : std::lower_bound(holders.begin(), holders.end(), holder);
        if (place != holders.end() && *place == holder) continue;
        holders.insert(place, holder);
        held.push_back(drive);
    }
}

void DriveHolders::Rehold(std::size_t holder, const DriveMap& map) {
    Release(holder);
    Hold(holder, map);
}

void DriveHolders::Release(std::size_t holder) {
    if (holder >= drives_.size()) return;
    for (const std::uint64_t drive : drives_[holder]) {
        if (drive >= holders_.size()) continue;
        std::vector<std::size_t>& holders = holders_[drive];
        const auto place = std::lower_bound(holders.begin(), holders.end(), holder);
        if (place != holders.end() && *place == holder) holders.erase(place);
    }
    drives_[holder].clear();
}

std::vector<std::size_t> DriveHolders::Sharing(const DriveMap& map) const {
    std::vector<std::size_t> found;
    const std::uint64_t end = std::min<std::uint64_t>(map.BitCapacity(), holders_.size());
    for (std::uint64_t drive = map.NextSetBit(0); drive < end; drive = map.NextSetBit(drive + 1))
        found.insert(found.end(), holders_[drive].begin(), holders_[drive].end());
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

void DriveHolders::Clear() {
    holders_.clear();
    drives_.clear();
}

}  // namespace Schema
