#include "browser/src/operations/DriveFilterGroups.h"

#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "browser/src/BrowserKeys.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/SortRange.h"
#include "browser/src/views/DeviceOrdering.h"
#include "browser/src/views/SortListBuilders.h"

namespace KVTSAL {

void BuildDriveFilterGroups(Common::vector<std::string> values,
                            Common::shared_ptr<Core::Capability> capability, DeviceFilter& filter) {
    DriveGroups groups;
    EnclosureGroups enclosures;
    std::uint64_t index = 0;
    if (capability) {
        for (auto level1 = capability->ChildrenBegin(); level1 != capability->ChildrenEnd();
             ++level1) {
            std::string key;
            if ((*level1)->HasAttribute(ATTR_NAME_ARRAY_DRIVE)) {
                key = (*level1)->GetAttributeString(ATTR_NAME_ARRAY_DRIVE);
                groups.Insert(key, DriveIndexList());
            }
            for (auto level2 = (*level1)->ChildrenBegin(); level2 != (*level1)->ChildrenEnd();
                 ++level2) {
                for (auto level3 = (*level2)->ChildrenBegin(); level3 != (*level2)->ChildrenEnd();
                     ++level3) {
                    for (auto attribute = (*level3)->AttributesBegin();
                         attribute != (*level3)->AttributesEnd(); ++attribute, ++index) {
                        groups[key].PushBack(index);
                        const Common::shared_ptr<Core::Device> drive =
                            KVTSAL_PRIVATE::Globals().deviceManager.FindDevice(
                                attribute->second.ToString());
                        if (drive)
                            HolderMapEntry(enclosures, GetDriveParentId(drive)).PushBack(index);
                    }
                }
            }
        }
    }
    BuildDriveFilter(values, groups, enclosures, filter);
}

void BuildDriveFilter(const Common::vector<std::string>& values, const DriveGroups& groups,
                      const EnclosureGroups& enclosures, DeviceFilter& filter) {
    filter.NAME = "ATTR_NAME_INTERFACE";
    const bool oneEnclosure = enclosures.Size() == 1;
    for (const auto& group : groups) {
        const DriveIndexList& indexes = group.second;
        if (indexes.Empty()) continue;
        Common::vector<Group> filterGroups;

        Group all("STR_NONE");
        Common::vector<SortList> lists;
        if (indexes.Size() == 1) {
            lists.PushBack(MakeSortList("STR_NONE", indexes));
        } else {
            DriveIndexList bySize = indexes;
            SortRange(bySize, 0, bySize.Size(), DriveSizeIndexPredicate{values});
            lists.PushBack(MakeSortList("STR_SIZE", bySize));
            DriveIndexList byLocation = indexes;
            SortRange(byLocation, 0, byLocation.Size(), LocationIndexPredicate(values));
            lists.PushBack(MakeSortList("STR_LOCATION", byLocation));
        }
        all.GROUP_VALUES.PushBack(
            Common::pair<std::string, Common::vector<SortList>>("none", lists));
        filterGroups.PushBack(all);

        if (!oneEnclosure) {
            Group byEnclosure("STR_ENCLOSURE");
            for (const auto& enclosure : enclosures) {
                DriveIndexList shared;
                for (std::uint64_t index : enclosure.second)
                    for (std::uint64_t member : indexes)
                        if (member == index) {
                            shared.PushBack(index);
                            break;
                        }
                if (shared.Empty()) continue;
                Common::vector<SortList> enclosureLists;
                if (shared.Size() < 2) {
                    enclosureLists.PushBack(MakeSortList("STR_NONE", shared));
                } else {
                    SortRange(shared, 0, shared.Size(), DriveBayIndexPredicate{values});
                    enclosureLists.PushBack(MakeSortList("Bay", shared));
                }
                byEnclosure.GROUP_VALUES.PushBack(
                    Common::pair<std::string, Common::vector<SortList>>(enclosure.first,
                                                                        enclosureLists));
            }
            if (!byEnclosure.GROUP_VALUES.Empty()) filterGroups.PushBack(byEnclosure);
        }
        filter.FILTER_VALUES.PushBack(
            Common::pair<std::string, Common::vector<Group>>(group.first, filterGroups));
    }
}

}  // namespace KVTSAL
