// The filters of the assigned, configured and physical-device views below one controller.

#include "VELDMOD/core/src/Device.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/SortRange.h"
#include "browser/src/views/DeviceOrdering.h"
#include "browser/src/views/PerTypeListings.h"
#include "browser/src/views/SortListBuilders.h"
#include "browser/src/views/ViewKeys.h"

namespace KVTSAL {

namespace {

// Does no range test, unlike FindFilterDrive, so index must be below ids.Size(). The result can be
// null for an id naming no device.
Core::DevicePtr FindViewDevice(const DeviceIdList& ids, std::uint64_t index) {
    return KVTSAL_PRIVATE::Globals().deviceManager.FindDevice(ids[index]);
}

// Reading a null device as empty text lets callers chain lookups; a device without an array then
// lands under the empty key.
std::string ViewText(const Core::DevicePtr& device, const char* name) {
    return device ? device->GetAttributeString(name) : std::string();
}

// A spare listed twice by one association would add its index twice.
void AppendIndexOnce(IndexList& indexes, std::uint64_t index) {
    // Looking at the last entry is enough because callers add indexes in increasing order: adding
    // 5 to 3, 5 changes nothing. An index added out of order could slip in twice.
    if (indexes.Empty() || indexes[indexes.Size() - 1] != index) indexes.PushBack(index);
}

// One set per key of map (also for an empty intersection when keepEmpty): the key's indexes
// that lie in view, in the configured-device order.
Group ViewGroup(const char* name, const DeviceIdList& ids, const IndexMap& map,
                const IndexList& view, bool keepEmpty) {
    Group group(name);
    for (const auto& [key, members] : map) {
        // Both lists must be increasing: members 1, 4, 6 in a view of 0, 4, 6 give 4, 6. The
        // result is a list of its own, so the sort below leaves the map's lists in order for the
        // next view.
        IndexList shared = IntersectIndexes(members, view);
        if (shared.Empty() && !keepEmpty) continue;
        SortRange(shared, 0, shared.Size(), LogicalDriveFirstIndexPredicate(ids));
        group.GROUP_VALUES.PushBack(MakeSortListSet(key, {MakeSortList("None", shared)}));
    }
    return group;
}

}  // namespace

// Groups the assigned drives by the array they belong to, under the single value "STR_ALL".
void BuildAssignedDriveSortLists(DeviceFilter& filter) {
    DeviceIdList ids;
    EnumerateAssignedDriveIds(ids);
    Common::map<std::string, IndexList> arrays;
    IndexList all;
    for (std::uint64_t i = 0; i < ids.Size(); ++i) {
        const Core::DevicePtr drive = FindViewDevice(ids, i);
        // Every type other than data is taken as a spare, whose array hangs on a different
        // association.
        const char* association =
            ViewText(drive, ATTR_NAME_DRIVE_TYPE) == ATTR_VALUE_DRIVE_TYPE_DATA
                ? ASSOCIATION_DATA_DRIVE
                : ASSOCIATION_SPARE_DRIVE;
        // Only the first associated array counts, so a spare serving several arrays is listed
        // under one of them, unlike in BuildConfiguredDriveSortLists.
        arrays[ViewText(FirstAssociatedDevice(drive, association), ATTR_NAME_UNIQUE_ID)].PushBack(
            i);
        all.PushBack(i);
    }
    // Set before the return below, so a filter without drives still has its name.
    filter.NAME = "Array Type";
    if (all.Empty()) return;
    Group none("None");
    none.GROUP_VALUES.PushBack(MakeSortListSet("none", {MakeSortList("None", all)}));
    Common::vector<Group> groups = {none};
    // With a single array the grouping would only repeat the "None" group.
    if (arrays.Size() != 1) {
        Group byArray("Array");
        for (const auto& [arrayId, members] : arrays)
            byArray.GROUP_VALUES.PushBack(
                MakeSortListSet(arrayId, {MakeSortList("None", members)}));
        groups.PushBack(byArray);
    }
    filter.FILTER_VALUES.PushBack(FilterValue("STR_ALL", groups));
}

void GetConfiguredDriveSortLists(DeviceFilter& filter) {
    DeviceIdList ids;
    EnumerateConfiguredDriveIds(ids);
    BuildConfiguredDriveSortLists(ids, filter);
}

// Collects each index by view and by array, then crosses the two. With logical drive 0 and data
// drive 1 in array A, and spare 2 serving A and B, the arrays hold A: 0, 1, 2 and B: 2, while the
// logical view holds 0 and the physical view 1, 2.
void BuildConfiguredDriveSortLists(const DeviceIdList& ids, DeviceFilter& filter) {
    Common::map<std::string, IndexList> views;
    views["STR_ALL"];
    IndexMap arrays;
    for (std::uint64_t i = 0; i < ids.Size(); ++i) {
        const Core::DevicePtr device = FindViewDevice(ids, i);
        const std::string type = ViewText(device, ATTR_NAME_TYPE);
        // A device that is neither a logical nor a physical drive keeps its type text as its view.
        std::string view = type;
        if (type == ATTR_VALUE_TYPE_LOGICAL_DRIVE) {
            view = "STR_LOGICAL_VIEW";
            // A logical drive's array is its parent. The device cannot be null here, since a null
            // one reads as an empty type.
            AppendIndexOnce(
                TrailingNumberMapEntry(arrays, ViewText(device->GetParent(), ATTR_NAME_UNIQUE_ID)),
                i);
        } else if (type == ATTR_VALUE_TYPE_PHYSICAL_DRIVE &&
                   ViewText(device, ATTR_NAME_DRIVE_TYPE) == ATTR_VALUE_DRIVE_TYPE_DATA) {
            view = "STR_PHYSICAL_VIEW";
            Core::DevicePtr array = FirstAssociatedDevice(device, ASSOCIATION_DATA_DRIVE);
            // The transient association is a fallback, asked only when the drive has no array
            // through the regular one.
            if (!array) array = FirstAssociatedDevice(device, ASSOCIATION_TRANSIENT_DATA_DRIVE);
            AppendIndexOnce(TrailingNumberMapEntry(arrays, ViewText(array, ATTR_NAME_UNIQUE_ID)),
                            i);
        } else if (type == ATTR_VALUE_TYPE_PHYSICAL_DRIVE) {
            // A spare: in the set of every array it serves.
            view = "STR_PHYSICAL_VIEW";
            // A spare without this association enters no array's set, but still counts in its
            // views.
            if (device->HasAssociation(ASSOCIATION_SPARE_DRIVE)) {
                const Common::shared_ptr<Core::DeviceAssociation> served =
                    device->GetAssociation(ASSOCIATION_SPARE_DRIVE);
                if (served)
                    for (auto it = served->DevicesBegin(); it != served->DevicesEnd(); ++it)
                        AppendIndexOnce(
                            TrailingNumberMapEntry(arrays, ViewText(*it, ATTR_NAME_UNIQUE_ID)), i);
            }
        } else {
            // Other devices, and ids naming no device, share the entry with the empty key.
            AppendIndexOnce(TrailingNumberMapEntry(arrays, std::string()), i);
        }
        views["STR_ALL"].PushBack(i);
        AppendIndexOnce(views[view], i);
    }
    filter.NAME = "STR_SHOW";
    for (const auto& [view, members] : views) {
        if (members.Empty()) continue;
        // Arrays without a device in this view are dropped: in the example above, B is missing
        // from the logical view because only the spare serves it.
        filter.FILTER_VALUES.PushBack(
            FilterValue(view, {ViewGroup("STR_ARRAY", ids, arrays, members, false)}));
    }
}

void BuildPhysicalDeviceSortLists(DeviceFilter& filter) {
    // Lives to the end of the function and so spans every GetDrivePortId call in the loop below.
    const DrivePortIdScope portLookups;
    DeviceIdList drives;
    EnumeratePhysicalDriveIds(drives);
    DeviceIdList enclosures;
    EnumerateStorageEnclosureIds(enclosures);
    DeviceIdList ports;
    EnumeratePortIds(ports);

    Common::map<std::string, IndexList> views;
    views["STR_ALL"];
    IndexMap holders;
    // Entering all enclosures, and below them all ports, before the drives keeps those without a
    // drive in the maps.
    for (const std::string& enclosure : enclosures) HolderMapEntry(holders, enclosure);
    IndexMap portMap;
    for (const std::string& port : ports) AppendedMapEntry(portMap, port);

    for (std::uint64_t i = 0; i < drives.Size(); ++i) {
        const Core::DevicePtr drive = FindViewDevice(drives, i);
        views["STR_ALL"].PushBack(i);
        views[ViewText(drive, ATTR_NAME_INTERFACE)].PushBack(i);
        // A holder or port that was not enumerated gets its entry when its first drive is met.
        HolderMapEntry(holders, GetDriveParentId(drive)).PushBack(i);
        AppendedMapEntry(portMap, GetDrivePortId(drive)).PushBack(i);
    }
    filter.NAME = "STR_SHOW";
    for (const auto& [view, members] : views) {
        if (members.Empty()) continue;
        // Passing true keeps empty sets, so each view shows every enclosure and port, even those
        // without a drive of that interface.
        filter.FILTER_VALUES.PushBack(
            FilterValue(view, {ViewGroup("STR_ENCLOSURE", drives, holders, members, true),
                               ViewGroup("STR_PORT", drives, portMap, members, true)}));
    }
}

}  // namespace KVTSAL
