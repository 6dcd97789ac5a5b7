// The drive filters of the unassigned-drive list and the drive selectors.

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "VELDMOD/core/src/Device.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/SortRange.h"
#include "browser/src/views/SortListBuilders.h"
#include "browser/src/views/ViewKeys.h"

namespace KVTSAL {

namespace {

using DriveKeyMap = Common::map<std::string, IndexList>;

// Gives null for an index past the end. Callers test the result, since an id in range may still
// name no device.
Core::DevicePtr FindFilterDrive(const DeviceIdList& ids, std::uint64_t index) {
    if (index >= ids.Size()) return Core::DevicePtr();
    return KVTSAL_PRIVATE::Globals().deviceManager.FindDevice(ids[index]);
}

// "STR_SIZE" and "STR_LOCATION" orders of indexes.
Common::vector<SortList> SizeAndLocationLists(const DeviceIdList& ids, const IndexList& indexes) {
    // Each order sorts its own copy, so the caller's list stays increasing for the intersections
    // made later.
    IndexList bySize = indexes;
    SortRange(bySize, 0, bySize.Size(), DriveSizeIndexPredicate{ids});
    IndexList byLocation = indexes;
    SortRange(byLocation, 0, byLocation.Size(), LocationIndexPredicate(ids));
    return {MakeSortList("STR_SIZE", bySize), MakeSortList("STR_LOCATION", byLocation)};
}

IndexList FirstIndexOf(const IndexList& indexes) {
    IndexList first;
    if (!indexes.Empty()) first.PushBack(indexes[0]);
    return first;
}

// Adds one filter value with up to three groups: the whole list, one set per key, and one set per
// holder. The holder map covers the drives of every key, so it is cut down to this value's indexes
// here.
void AddDriveFilterValue(const DeviceIdList& ids, const std::string& value,
                         const std::string& groupName, const IndexList& indexes, bool oneKey,
                         const DriveKeyMap& keys, const IndexMap& holders, DeviceFilter& filter) {
    // A key without members, which BuildCreateArrayDriveFilter can leave in the map, gets no
    // filter value.
    if (indexes.Empty()) return;
    Common::vector<Group> groups;

    Group none("STR_NONE");
    // A single drive has no order to choose, so one "STR_NONE" list stands in for the size and
    // location lists.
    if (indexes.Size() < 2)
        none.GROUP_VALUES.PushBack(
            MakeSortListSet("none", {MakeSortList("STR_NONE", FirstIndexOf(indexes))}));
    else
        none.GROUP_VALUES.PushBack(MakeSortListSet("none", SizeAndLocationLists(ids, indexes)));
    groups.PushBack(none);

    // Splitting by key only tells something under "STR_ALL" with several keys; below one key's own
    // value it would give that key's list again.
    if (!oneKey && value == "STR_ALL") {
        Group byKey(groupName);
        for (const auto& [key, members] : keys)
            byKey.GROUP_VALUES.PushBack(MakeSortListSet(key, SizeAndLocationLists(ids, members)));
        groups.PushBack(byKey);
    }

    Group byHolder("STR_ENCLOSURE");
    for (const auto& [holder, members] : holders) {
        // Both lists must be increasing. A holder with 0, 2, 5 under a key with 2, 3, 5 gives 2,
        // 5; a holder sharing no drive with this value is left out.
        IndexList shared = IntersectIndexes(members, indexes);
        if (shared.Empty()) continue;
        if (shared.Size() < 2) {
            byHolder.GROUP_VALUES.PushBack(
                MakeSortListSet(holder, {MakeSortList("STR_NONE", FirstIndexOf(shared))}));
        } else {
            SortRange(shared, 0, shared.Size(), DriveBayIndexPredicate{ids});
            byHolder.GROUP_VALUES.PushBack(MakeSortListSet(holder, {MakeSortList("Bay", shared)}));
        }
    }
    if (!byHolder.GROUP_VALUES.Empty()) groups.PushBack(byHolder);
    filter.FILTER_VALUES.PushBack(FilterValue(value, groups));
}

void FinishDriveFilter(const DeviceIdList& ids, const std::string& name, const DriveKeyMap& keys,
                       const IndexMap& holders, const IndexList& all, DeviceFilter& filter) {
    filter.NAME = name;
    // One key gives just that key's value, as "STR_ALL" would list the same drives. Keys A and B
    // give "STR_ALL", A and B. Without drives the "STR_ALL" call adds nothing, and the filter
    // keeps only its name.
    const bool oneKey = keys.Size() == 1;
    if (!oneKey) AddDriveFilterValue(ids, "STR_ALL", name, all, oneKey, keys, holders, filter);
    for (const auto& [key, members] : keys)
        AddDriveFilterValue(ids, key, name, members, oneKey, keys, holders, filter);
}

// One pass fills all three structures with i counting up, so their lists are increasing and need
// no sort before FinishDriveFilter.
void BuildDriveAttributeFilter(const DeviceIdList& ids, const char* attribute,
                               DeviceFilter& filter) {
    DriveKeyMap keys;
    IndexMap holders;
    IndexList all;
    for (std::uint64_t i = 0; i < ids.Size(); ++i) {
        const Core::DevicePtr drive = FindFilterDrive(ids, i);
        all.PushBack(i);
        // An id naming no device is kept under the empty key, so positions still match the
        // control's values.
        keys[drive ? drive->GetAttributeString(attribute) : std::string()].PushBack(i);
        // An id naming no device has no holder.
        if (drive) HolderMapEntry(holders, GetDriveParentId(drive)).PushBack(i);
    }
    FinishDriveFilter(ids, attribute, keys, holders, all, filter);
}

void SortIndexesAscending(IndexList& indexes) {
    std::sort(indexes.Std().begin(), indexes.Std().end());
}

}  // namespace

void BuildDriveInterfaceFilter(const DeviceIdList& ids, DeviceFilter& filter) {
    BuildDriveAttributeFilter(ids, ATTR_NAME_INTERFACE, filter);
}

void BuildDriveTypeFilter(const DeviceIdList& ids, DeviceFilter& filter) {
    BuildDriveAttributeFilter(ids, ATTR_NAME_DRIVE_TYPE, filter);
}

// Walks the capability from groups to parameters to offers and matches the attribute texts of each
// offer against the ids. Drives come in the capability's order, not in index order, hence the
// sorts at the end.
void BuildCreateArrayDriveFilter(const DeviceIdList& ids,
                                 Common::shared_ptr<Core::Capability> capability,
                                 DeviceFilter& filter) {
    // A drive's index is its position in the control's values; a drive the values do not hold
    // takes no index, so no sort list can point at another drive.
    std::unordered_map<std::string, std::uint64_t> positions;
    // emplace keeps the first position, so an id given twice is listed at its earlier index only.
    for (std::uint64_t i = 0; i < ids.Size(); ++i) positions.emplace(ids[i], i);

    DriveKeyMap keys;
    IndexMap holders;
    IndexList all;
    std::vector<bool> listed(ids.Size(), false);
    // An empty capability makes the loops run zero times, so the filter still gets its name. The
    // pointer is a by-value parameter, so the caller's own is not reset.
    if (!capability) capability.Reset(new Core::Capability);
    for (auto group = capability->ChildrenBegin(); group != capability->ChildrenEnd(); ++group) {
        if (!*group) continue;
        std::string key;
        if ((*group)->HasAttribute(ATTR_NAME_ARRAY_DRIVE)) {
            key = (*group)->GetAttributeString(ATTR_NAME_ARRAY_DRIVE);
            // Enters the key even if none of its drives is found, so it counts in the one-key
            // test: A with drives and B without give the values "STR_ALL" and A.
            keys[key];
        }
        for (auto parameter = (*group)->ChildrenBegin(); parameter != (*group)->ChildrenEnd();
             ++parameter) {
            if (!*parameter) continue;
            for (auto offer = (*parameter)->ChildrenBegin(); offer != (*parameter)->ChildrenEnd();
                 ++offer) {
                if (!*offer) continue;
                for (auto attribute = (*offer)->AttributesBegin();
                     attribute != (*offer)->AttributesEnd(); ++attribute) {
                    // The attribute's name plays no part: a text equal to an id is a drive, and
                    // other texts are skipped.
                    const auto position = positions.find(attribute->second.ToString());
                    if (position == positions.end()) continue;
                    const std::uint64_t index = position->second;
                    IndexList& members = keys[key];
                    // Several parameters or offers of a group may name the same drive; its key
                    // takes it once.
                    if (std::find(members.begin(), members.end(), index) == members.end())
                        members.PushBack(index);
                    // A drive may belong to several keys, but the overall list and its holder take
                    // it once. This test must stay below the key's own insertion, or a second key
                    // would lose the drive.
                    if (listed[index]) continue;
                    listed[index] = true;
                    all.PushBack(index);
                    if (const Core::DevicePtr drive = FindFilterDrive(ids, index))
                        HolderMapEntry(holders, GetDriveParentId(drive)).PushBack(index);
                }
            }
        }
    }
    // The intersections of the groups need increasing lists.
    SortIndexesAscending(all);
    for (auto& entry : keys) SortIndexesAscending(entry.second);
    for (auto& entry : holders) SortIndexesAscending(entry.second);
    FinishDriveFilter(ids, ATTR_NAME_INTERFACE, keys, holders, all, filter);
}

}  // namespace KVTSAL
