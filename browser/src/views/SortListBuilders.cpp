/*
 * Turns lists of array or logical drive ids into filters made of values, groups and named index
 * lists. The builders walk the ids once, collect positions in maps by type, and for logical drives
 * also by parent array, and pass the maps to a helper that shapes one filter value at a time.
 * Those lists are filled in rising order and read again for later values, so sorting is done on
 * copies. The id list must keep its order while a filter is in use, because an index has meaning
 * only against it.
 */
#include "browser/src/views/SortListBuilders.h"

#include <cctype>

#include "COMMON/src/TextHelpers.h"
#include "VELDMOD/core/src/Device.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/SortRange.h"
#include "browser/src/views/PerTypeListings.h"
#include "browser/src/views/ViewKeys.h"

namespace KVTSAL {

namespace {

Core::DevicePtr FindListedDevice(const DeviceIdList& ids, std::uint64_t index) {
    // An index past the end gives an empty handle, which the callers here accept as a device
    // without attributes.
    if (index >= ids.Size()) return Core::DevicePtr();
    return KVTSAL_PRIVATE::Globals().deviceManager.FindDevice(ids[index]);
}

// The attribute's text, empty when the device or the attribute is missing.
std::string ListedText(const Core::DevicePtr& device, const char* name) {
    return device ? device->GetAttributeString(name) : std::string();
}

// Fewer than two indexes: "None" with the first (if any); else "Label" by array number.
SortList ArraySortList(const DeviceIdList& ids, const IndexList& indexes) {
    if (indexes.Size() < 2) {
        IndexList first;
        if (!indexes.Empty()) first.PushBack(indexes[0]);
        return MakeSortList("None", first);
    }
    // Sorts a copy, because the caller's list belongs to a map that is read again for other filter
    // values.
    IndexList sorted = indexes;
    SortRange(sorted, 0, sorted.Size(), ArrayNumberIndexPredicate(ids));
    return MakeSortList("Label", sorted);
}

// "STR_ALL" gets one set per type, and any other value a single set of its own indexes. With types
// A {0, 2} and B {1}, "STR_ALL" holds sets A and B, while value A holds one set "none" over {0,
// 2}. The types map is read only for "STR_ALL".
void AddArrayFilterValue(const DeviceIdList& ids, const std::string& value,
                         const IndexList& indexes, const Common::map<std::string, IndexList>& types,
                         DeviceFilter& filter) {
    Common::vector<Group> groups;
    if (value == "STR_ALL") {
        Group byType("Array Type");
        for (const auto& [type, members] : types)
            byType.GROUP_VALUES.PushBack(MakeSortListSet(type, {ArraySortList(ids, members)}));
        groups.PushBack(byType);
    } else {
        Group none("None");
        none.GROUP_VALUES.PushBack(MakeSortListSet("none", {ArraySortList(ids, indexes)}));
        groups.PushBack(none);
    }
    filter.FILTER_VALUES.PushBack(FilterValue(value, groups));
}

// Each value offers the same drives twice: as one flat list in id order, and split by array.
void AddLogicalDriveFilterValue(const DeviceIdList& ids, const std::string& value,
                                const IndexList& indexes,
                                const Common::map<std::string, IndexList>& arrays,
                                DeviceFilter& filter) {
    if (indexes.Empty()) return;
    Group none("None");
    none.GROUP_VALUES.PushBack(MakeSortListSet("none", {MakeSortList("None", indexes)}));
    Group byArray("Array");
    for (const auto& [arrayId, members] : arrays) {
        // Both lists were filled with a rising index, as the intersection needs. Array {0, 1, 4}
        // and type {1, 2, 4} share {1, 4}; an array with no drive of the type gets no set.
        IndexList shared = IntersectIndexes(members, indexes);
        if (shared.Empty()) continue;
        // Mode 1 orders the drives by data offset within their array. This has to follow the
        // intersection, since the sorted list may no longer rise by index.
        SortRange(shared, 0, shared.Size(), LogicalDriveOrder(ids, 1));
        byArray.GROUP_VALUES.PushBack(MakeSortListSet(arrayId, {MakeSortList("Location", shared)}));
    }
    filter.FILTER_VALUES.PushBack(FilterValue(value, {none, byArray}));
}

// Index of the entry of key, or map.Size() when absent.
std::size_t FindIndexMapKey(const IndexMap& map, const std::string& key) {
    for (std::size_t i = 0; i < map.Size(); ++i)
        if (map[i].first == key) return i;
    return map.Size();
}

IndexList& InsertIndexMapKey(IndexMap& map, std::size_t position, const std::string& key) {
    // A position equal to the size appends. The returned reference points into the vector, so it
    // must be used before the next insertion into the map.
    map.Std().insert(map.Std().begin() + static_cast<std::ptrdiff_t>(position),
                     Common::pair<std::string, IndexList>(key, IndexList()));
    return map[position].second;
}

// Skips leading spaces, takes one optional sign and stops at the first character that is not a
// digit: "A: -3x" gives -3.
std::int32_t TrailingNumber(const std::string& key) {
    const std::size_t colon = key.rfind(':');
    const std::string tail = colon == std::string::npos ? key : key.substr(colon + 1);
    std::size_t i = 0;
    while (i < tail.size() && std::isspace(static_cast<unsigned char>(tail[i]))) ++i;
    bool negative = false;
    if (i < tail.size() && (tail[i] == '+' || tail[i] == '-')) negative = tail[i++] == '-';
    // Accumulate in 64 bits and saturate, so a long run of digits cannot overflow.
    std::int64_t value = 0;
    for (; i < tail.size() && tail[i] >= '0' && tail[i] <= '9'; ++i) {
        value = value * 10 + (tail[i] - '0');
        // The cap is one above the largest 32-bit value so that the smallest, -2147483648,
        // survives the sign change. A positive number is brought down to 2147483647 afterwards.
        if (value > 2147483648LL) value = 2147483648LL;
    }
    if (negative) value = -value;
    if (value > 2147483647LL) value = 2147483647LL;
    return static_cast<std::int32_t>(value);
}

}  // namespace

SortList MakeSortList(const std::string& name, const IndexList& indexes) {
    SortList list;
    list.NAME = name;
    list.SORTLIST = indexes;
    return list;
}

SortListSet MakeSortListSet(const std::string& name, const Common::vector<SortList>& lists) {
    return SortListSet(name, lists);
}

// Walks both lists in step, moving past the smaller head, so it takes linear time but misses
// matches if either list is not increasing.
IndexList IntersectIndexes(const IndexList& a, const IndexList& b) {
    IndexList both;
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.Size() && j < b.Size()) {
        if (a[i] < b[j]) {
            ++i;
        } else if (b[j] < a[i]) {
            ++j;
        } else {
            both.PushBack(a[i]);
            ++i;
            ++j;
        }
    }
    return both;
}

Core::DevicePtr FirstAssociatedDevice(const Core::DevicePtr& device, const char* name) {
    if (!device || !device->HasAssociation(name)) return Core::DevicePtr();
    const Common::shared_ptr<Core::DeviceAssociation> association = device->GetAssociation(name);
    // A null association and one without devices are both handled here, so the iterator is
    // dereferenced only when there is a first device.
    if (!association || association->DevicesBegin() == association->DevicesEnd())
        return Core::DevicePtr();
    return *association->DevicesBegin();
}

IndexList& HolderMapEntry(IndexMap& map, const std::string& holderId) {
    const std::size_t found = FindIndexMapKey(map, holderId);
    if (found < map.Size()) return map[found].second;
    std::size_t position = 0;
    // Scans to the end and inserts after the last entry that compares before holderId; stopping at
    // the first failed comparison could give another place, as the label order is not strict.
    for (std::size_t i = 0; i < map.Size(); ++i)
        if (CompareEnclosureLabels(map[i].first, holderId)) position = i + 1;
    return InsertIndexMapKey(map, position, holderId);
}

IndexList& TrailingNumberMapEntry(IndexMap& map, const std::string& key) {
    const std::size_t found = FindIndexMapKey(map, key);
    if (found < map.Size()) return map[found].second;
    // Stops at the first key whose number is not smaller, so a new key goes in front of those with
    // an equal number: "B:3" added to "A:1", "A:3" lands between them.
    std::size_t position = 0;
    while (position < map.Size() && CompareTrailingNumber(map[position].first, key)) ++position;
    return InsertIndexMapKey(map, position, key);
}

IndexList& AppendedMapEntry(IndexMap& map, const std::string& key) {
    const std::size_t found = FindIndexMapKey(map, key);
    if (found < map.Size()) return map[found].second;
    return InsertIndexMapKey(map, map.Size(), key);
}

bool CompareTrailingNumber(std::string a, std::string b) {
    return TrailingNumber(a) < TrailingNumber(b);
}

bool CompareLogicalDrives(Core::DevicePtr a, Core::DevicePtr b, std::int32_t mode) {
    const char* name = nullptr;
    if (mode == 0) name = ATTR_NAME_DRIVE_NUMBER;
    if (mode == 1) name = ATTR_NAME_DATA_OFFSET;
    // An unknown mode leaves name null and ends here too. The answer is true for both argument
    // orders, so this comparison does not suit std::sort.
    if (!name || !a || !b || !a->HasAttribute(name) || !b->HasAttribute(name)) return true;
    // Compared as numbers, 9 comes before 10; as text it would not.
    return Common::ParseUInt64Value(a->GetAttributeString(name)) <
           Common::ParseUInt64Value(b->GetAttributeString(name));
}

// An id that no longer resolves gives an empty handle, for which the comparison answers true.
bool LogicalDriveOrder::Compare(std::uint64_t a, std::uint64_t b) const {
    return CompareLogicalDrives(FindListedDevice(ids, a), FindListedDevice(ids, b), mode);
}

void BuildArrayTypeFilter(const DeviceIdList& ids, DeviceFilter& filter) {
    if (ids.Empty()) return;
    Common::map<std::string, IndexList> types;
    IndexList all;
    for (std::uint64_t i = 0; i < ids.Size(); ++i) {
        // A device that is missing or has no type is filed under the empty text, so each index
        // lands in exactly one type.
        types[ListedText(FindListedDevice(ids, i), ATTR_NAME_ARRAY_TYPE)].PushBack(i);
        all.PushBack(i);
    }
    filter.NAME = "ATTR_NAME_ARRAY_TYPE";
    // With a single type, "STR_ALL" would only repeat it. Two types give three values, "STR_ALL"
    // first.
    if (types.Size() != 1) AddArrayFilterValue(ids, "STR_ALL", all, types, filter);
    for (const auto& [type, members] : types)
        AddArrayFilterValue(ids, type, members, types, filter);
}

void GetArraySortLists(DeviceFilter& filter) {
    DeviceIdList ids;
    EnumerateArrayIds(ids);
    BuildArrayTypeFilter(ids, filter);
}

void BuildLogicalDriveTypeFilter(const DeviceIdList& ids, DeviceFilter& filter) {
    if (ids.Empty()) return;
    filter.NAME = "Drive Type";
    Common::map<std::string, IndexList> types;
    Common::map<std::string, IndexList> arrays;
    IndexList all;
    for (std::uint64_t i = 0; i < ids.Size(); ++i) {
        const Core::DevicePtr drive = FindListedDevice(ids, i);
        all.PushBack(i);
        types[ListedText(drive, ATTR_NAME_LOGICAL_DRIVE_TYPE)].PushBack(i);
        // Keyed by the parent's unique id; drives without a parent share the empty key. The map
        // covers all drives, and each filter value cuts it down to its own type.
        arrays[ListedText(drive ? drive->GetParent() : Core::DevicePtr(), ATTR_NAME_UNIQUE_ID)]
            .PushBack(i);
    }
    if (types.Size() != 1) AddLogicalDriveFilterValue(ids, "STR_ALL", all, arrays, filter);
    for (const auto& [type, members] : types)
        AddLogicalDriveFilterValue(ids, type, members, arrays, filter);
}

void GetLogicalDriveSortLists(DeviceFilter& filter) {
    DeviceIdList ids;
    EnumerateLogicalDriveIds(ids);
    BuildLogicalDriveTypeFilter(ids, filter);
}

}  // namespace KVTSAL
