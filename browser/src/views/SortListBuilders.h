// The sort-list builders of the device lists and drive selectors: filters whose values hold groups
// of named sort lists of indexes into an id list (index i is ids[i]'s position). Orders go through
// SortRange only; none is a strict weak order, so maps keyed by a device order are
// insertion-ordered vectors (IndexMap: by enclosure label, by the number after the last ":", by
// first appearance).
// An empty id list leaves a filter as it is, except the interface and drive-type filters, which
// always get their NAME; a single type gives one value per type instead of "STR_ALL".
// BuildCreateArrayDriveFilter indexes drives by their position in the control's value list and
// leaves out a drive the list lacks, so no sort list points at another drive. A spare is in the set
// of every array it serves. One request at a time, as the device manager.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "COMMON/inc/Containers.h"
#include "COMMON/inc/SharedPtr.h"
#include "VELDMOD/core/src/Capability.h"
#include "browser/src/ValueTypes.h"
#include "browser/src/views/DeviceOrdering.h"

namespace KVTSAL {

using IndexList = Common::vector<std::uint64_t>;
using SortListSet = Common::pair<std::string, Common::vector<SortList>>;
using FilterValue = Common::pair<std::string, Common::vector<Group>>;
// Index lists by key, in the order the key's Entry function keeps.
using IndexMap = Common::vector<Common::pair<std::string, IndexList>>;

SortList MakeSortList(const std::string& name, const IndexList& indexes);
SortListSet MakeSortListSet(const std::string& name, const Common::vector<SortList>& lists);
// The indexes in both increasing lists, in increasing order.
IndexList IntersectIndexes(const IndexList& a, const IndexList& b);

// The first device of the device's association name; empty when it has none.
Common::shared_ptr<Core::Device> FirstAssociatedDevice(
    const Common::shared_ptr<Core::Device>& device, const char* name);

IndexList& HolderMapEntry(IndexMap& map, const std::string& holderId);
IndexList& TrailingNumberMapEntry(IndexMap& map, const std::string& key);
IndexList& AppendedMapEntry(IndexMap& map, const std::string& key);

// The signed number after the last ":" of a key (the whole key without one; no digits give 0):
// true when a's is less than b's.
bool CompareTrailingNumber(std::string a, std::string b);

// Logical drives by ATTR_NAME_DRIVE_NUMBER (mode 0) or ATTR_NAME_DATA_OFFSET (mode 1) as numbers;
// true when either lacks it, or for any other mode.
bool CompareLogicalDrives(Common::shared_ptr<Core::Device> a, Common::shared_ptr<Core::Device> b,
                          std::int32_t mode);
struct LogicalDriveOrder {
    LogicalDriveOrder(DeviceIdList list, std::int32_t orderMode)
        : ids(std::move(list)), mode(orderMode) {}
    bool Compare(std::uint64_t a, std::uint64_t b) const;
    bool operator()(std::uint64_t a, std::uint64_t b) const { return Compare(a, b); }
    DeviceIdList ids;
    std::int32_t mode;
};

void BuildArrayTypeFilter(const DeviceIdList& ids, DeviceFilter& filter);
void BuildLogicalDriveTypeFilter(const DeviceIdList& ids, DeviceFilter& filter);
void BuildDriveInterfaceFilter(const DeviceIdList& ids, DeviceFilter& filter);
void BuildDriveTypeFilter(const DeviceIdList& ids, DeviceFilter& filter);
void BuildCreateArrayDriveFilter(const DeviceIdList& ids,
                                 Common::shared_ptr<Core::Capability> capability,
                                 DeviceFilter& filter);
void BuildConfiguredDriveSortLists(const DeviceIdList& ids, DeviceFilter& filter);

}  // namespace KVTSAL
