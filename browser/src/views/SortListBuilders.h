// The sort-list builders of the device lists and drive selectors: filters whose values hold
// groups of named sort lists of indexes into an id list (index i is the position of ids[i]).
//
// Orders are applied with SortRange only (the exchange sort whose passes decide the order of
// ties); none of them is a strict weak order, so none keys an ordered map. The maps whose key
// order comes from a device order are insertion-ordered vectors (IndexMap):
// - HolderMapEntry: holders by enclosure label, equal labels in order of first appearance;
// - TrailingNumberMapEntry: array ids by the number after their last ":", a new key before the
//   first key whose number is not less than its own;
// - AppendedMapEntry: keys in order of first appearance (the port map).
//
// Builders (an empty id list leaves the filter as it is unless stated):
// - BuildArrayTypeFilter: NAME "ATTR_NAME_ARRAY_TYPE"; "STR_ALL" (group "Array Type", one set per
//   type) unless there is exactly one type, then one value per type (group "None", set "none");
//   a list of one index is "None", of more "Label" by array number as text.
// - BuildLogicalDriveTypeFilter: NAME "Drive Type"; values as above by
// ATTR_NAME_LOGICAL_DRIVE_TYPE,
//   each with group "None" (list order) and group "Array" (a "Location" list per array by data
//   offset as a number).
// - BuildDriveInterfaceFilter / BuildDriveTypeFilter: NAME "ATTR_NAME_INTERFACE" /
//   "ATTR_NAME_DRIVE_TYPE" even for an empty list; values by that attribute, each with "STR_NONE"
//   (one index: "STR_NONE", else "STR_SIZE" and "STR_LOCATION"), under "STR_ALL" a group per key,
//   and "STR_ENCLOSURE" (a "Bay" list per holder holding drives of the value; left out when none
//   does).
// - BuildCreateArrayDriveFilter: the interface filter's shape over the drives a create-array
//   capability offers, grouped by the ATTR_NAME_ARRAY_DRIVE text of the first capability node.
//   Every index is the drive's position in the control's value list (ids): a drive the capability
//   offers that the list does not hold is left out, so no sort list points at another drive.
// - BuildConfiguredDriveSortLists: NAME "STR_SHOW"; values "STR_ALL", "STR_LOGICAL_VIEW",
//   "STR_PHYSICAL_VIEW" (those with entries), each group "STR_ARRAY" with a set per array (by
//   trailing number) in the configured order; a spare is in the set of every array it serves.
//
// Thread-safety: as the device manager (one request at a time).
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
