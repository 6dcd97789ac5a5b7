#include "STORAGEMOD/schema/src/array/DriveHolders.h"

#include <algorithm>

namespace Schema {

void DriveHolders::Hold(std::size_t holder, const DriveMap& map) {
    std::vector<std::uint64_t>& held = drives_[holder];
    const std::uint64_t end = map.BitCapacity();
    for (std::uint64_t drive = map.NextSetBit(0); drive < end; drive = map.NextSetBit(drive + 1)) {
        std::vector<std::size_t>& holders = holders_[drive];
        const auto place = std::lower_bound(holders.begin(), holders.end(), holder);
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
    const auto found = drives_.find(holder);
    if (found == drives_.end()) return;
    for (const std::uint64_t drive : found->second) {
        const auto entry = holders_.find(drive);
        if (entry == holders_.end()) continue;
        std::vector<std::size_t>& holders = entry->second;
        const auto place = std::lower_bound(holders.begin(), holders.end(), holder);
        if (place != holders.end() && *place == holder) holders.erase(place);
        if (holders.empty()) holders_.erase(entry);
    }
    drives_.erase(found);
}

std::vector<std::size_t> DriveHolders::Sharing(const DriveMap& map) const {
    std::vector<std::size_t> found;
    const std::uint64_t end = map.BitCapacity();
    for (std::uint64_t drive = map.NextSetBit(0); drive < end; drive = map.NextSetBit(drive + 1)) {
        const auto entry = holders_.find(drive);
        if (entry != holders_.end())
            found.insert(found.end(), entry->second.begin(), entry->second.end());
    }
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    return found;
}

void DriveHolders::Clear() {
    holders_.clear();
    drives_.clear();
}

}  // namespace Schema
