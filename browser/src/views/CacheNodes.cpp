// The cache manager and controller cache nodes: listings, sort lists and details pages.

#include "browser/src/views/CacheNodes.h"

#include <cstdint>
#include <string>

#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/Device.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/views/DetailsBuilders.h"
#include "browser/src/views/DisplayText.h"
#include "browser/src/views/EncryptionManager.h"
#include "browser/src/views/PerTypeListings.h"
#include "browser/src/views/SortListBuilders.h"
#include "browser/src/views/ViewKeys.h"

namespace KVTSAL {

namespace {

// Lists the cache nodes of an array controller, groups them into sort lists and builds their
// details pages. The manager and controller cache nodes have no device of their own: their ids are
// the controller's id plus a suffix, and the device manager's master ids lead both back to the
// controller. EnumerateCacheManagerIds registers that mapping; EnumerateCacheIds then starts from
// the selected manager id and registers the drives it lists, so that BuildCacheSortLists can find
// them again by id. The selection and the device manager are global state shared by these steps.
constexpr char kCacheManagerSuffix[] = ":CM";
constexpr char kControllerCacheSuffix[] = ":CC";

// Hands out a reference to the one shared manager, so an id registered by one listing can be
// looked up by a later one.
KVTSAL_PRIVATE::_SALDeviceManager& CacheNodeManager() {
    return KVTSAL_PRIVATE::Globals().deviceManager;
}

// Expects a suffix of three characters, as both constants have. The length test must come first:
// size() - 3 wraps round for a shorter id, and compare would throw. "c1:CM" is compared from
// position 2 and matches ":CM"; "CM" already fails on its length.
bool EndsWithCacheSuffix(const std::string& id, const char* suffix) {
    return id.size() >= 3 && id.compare(id.size() - 3, 3, suffix) == 0;
}

// Null gives false, so the result of FindDevice can be passed in without a check of its own.
bool IsArrayController(const Core::DevicePtr& device) {
    return device && device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
}

// Registers the device under the same id it lists, which is what makes the listed id resolvable
// later. The device must not be null.
void AppendCacheNodeChild(const Core::DevicePtr& device, Common::vector<std::string>& ids) {
    const std::string id = device->GetAttributeString(ATTR_NAME_UNIQUE_ID);
    ids.PushBack(id);
    CacheNodeManager().AddDevice(id, device);
}

// The controller of the one selected cache manager node; empty otherwise (nothing or several
// selected, an id not ending in ":CM", or one that does not resolve to a controller).
Core::DevicePtr SelectedCacheManagerController() {
    const Common::vector<std::string>& selected = KVTSAL_PRIVATE::Globals().SelectedDeviceIds;
    // The size test runs first, so selected[0] is read only when there is exactly one entry.
    if (selected.Size() != 1 || !EndsWithCacheSuffix(selected[0], kCacheManagerSuffix))
        return Core::DevicePtr();
    const Core::DevicePtr controller = CacheNodeManager().FindDevice(selected[0]);
    return IsArrayController(controller) ? controller : Core::DevicePtr();
}

// The attribute's value "<prefix>_<read>_<write>" as "STR_READ_WRITE|<100 - write>|<write>";
// nothing when the value has no "_" or ends in one.
void AddCacheRatioRow(const char* name, const Core::DevicePtr& controller,
                      DetailsSection& section) {
    const std::string value = controller->GetAttributeString(name);
    const std::size_t last = value.rfind('_');
    if (last == std::string::npos || last + 1 == value.size()) return;
    // Only the text after the last underscore is read; the read share is the remainder to 100. A
    // value ending in "_25" gives "STR_READ_WRITE|75|25".
    const std::int64_t write = Common::StringToInt(value.substr(last + 1));
    AddRow(section, name,
           "STR_READ_WRITE|" + std::to_string(100 - write) + "|" + std::to_string(write));
}

// The three texts are fixed keys given by the two page builders below, not device texts, so they
// are added without Param.
DetailsSection CacheNodeHeader(const char* label, const char* icon, const char* type) {
    DetailsSection entry = MakeSection(kSectionEntry);
    AddRow(entry, "LABEL", label);
    AddRow(entry, "ICON", icon);
    AddRow(entry, "DEVICE_TYPE", type);
    return entry;
}

// The order of the names in the list is the order of the rows on the page.
DetailsSection ControllerCacheMemorySection(const Core::DevicePtr& controller) {
    DetailsSection section = MakeSection("STR_CONTROLLER_CACHE_DETAILS");
    for (const char* name :
         {ATTR_NAME_CACHE_STATUS, ATTR_NAME_CACHE_STATE, ATTR_NAME_CACHE_STATE_DISABLE_CODE,
          ATTR_NAME_CONTROLLER_MEMORY_SIZE_KB, ATTR_NAME_CACHE_SIZE_TOTAL_KB,
          ATTR_NAME_CACHE_SIZE_TOTAL_BBBWC_KB, GUI_ATTR_NAME_CACHE_BACKUP_TYPE,
          ATTR_NAME_BATTERY_PACK_COUNT, ATTR_NAME_BATTERY_STATUS})
        AddAttributeRow(name, controller, section);
    return section;
}

// Uses one of two layouts. A split cache shows its read and write sizes outright; otherwise ratio
// and size rows need at least one cached logical drive. The rows on write caching without a
// battery and on the large write bypass are tried in both cases.
DetailsSection CachingSettingsSection(const Core::DevicePtr& controller) {
    DetailsSection section = MakeSection("STR_CACHING_SETTINGS");
    const bool overridden = controller->IsAttributeTrue(ATTR_NAME_CACHE_READ_WRITE_OVERRIDDEN);
    if (controller->AttributeEquals(ATTR_NAME_HAS_SPLITCACHE, ATTR_VALUE_HAS_SPLITCACHE_TRUE)) {
        AddAttributeRow(ATTR_NAME_CACHE_SIZE_READ_KB, controller, section);
        AddAttributeRow(ATTR_NAME_CACHE_SIZE_WRITE_KB, controller, section);
        if (overridden) {
            AddAttributeRow(ATTR_NAME_CACHE_READ_OVERRIDDEN_KIB, controller, section);
            AddAttributeRow(ATTR_NAME_CACHE_WRITE_OVERRIDDEN_KIB, controller, section);
        }
        // The memory section lists the backup type too; here it stands under a key of its own, and
        // only for a split cache.
        if (controller->HasAttribute(GUI_ATTR_NAME_CACHE_BACKUP_TYPE))
            AddRow(section, "STR_WRITE_CACHE_BACKUP_POWER_SOURCE",
                   Param(controller->GetAttributeString(GUI_ATTR_NAME_CACHE_BACKUP_TYPE)));
    } else if (controller->GetAttributeAsUInt16(ATTR_NAME_LOGICAL_DRIVE_COUNT) != 0) {
        // Cached drives are counted apart from all logical drives: with 4 logical drives of which
        // 0 are cached, neither the ratios nor the sizes are shown.
        const bool cached =
            controller->GetAttributeAsUInt16(ATTR_NAME_CACHED_DATA_LOGICAL_DRIVE_COUNT) != 0;
        if (cached && controller->HasAttribute(ATTR_NAME_CACHE_RATIO))
            AddCacheRatioRow(ATTR_NAME_CACHE_RATIO, controller, section);
        // Follows the plain ratio instead of replacing it, so both can be seen while an override
        // is in force.
        if (cached && overridden && controller->HasAttribute(ATTR_NAME_CACHE_RATIO_OVERRIDDEN))
            AddCacheRatioRow(ATTR_NAME_CACHE_RATIO_OVERRIDDEN, controller, section);
        if (cached && !controller->AttributeEquals(ATTR_NAME_CACHE_STATUS,
                                                   ATTR_VALUE_CACHE_STATUS_NOT_CONFIGURED)) {
            AddAttributeRow(ATTR_NAME_CACHE_SIZE_READ_KB, controller, section);
            AddAttributeRow(ATTR_NAME_CACHE_SIZE_WRITE_KB, controller, section);
        }
    }
    AddAttributeRow(ATTR_NAME_NO_BATTERY_WRITE_CACHE, controller, section);
    AddAttributeRow(ATTR_NAME_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SUPPORTED, controller, section);
    // Needs the support flag and a size. A stored size of 64 gives 64 * 16 = 1024 and the row text
    // "STR_KIB|1024".
    if (controller->IsAttributeTrue(ATTR_NAME_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SUPPORTED) &&
        controller->HasAttribute(ATTR_NAME_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SIZE)) {
        // Counted in units of 16 KiB; 64-bit so that no size text overflows the product.
        const std::int64_t units = Common::StringToInt(
            controller->GetAttributeString(ATTR_NAME_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SIZE));
        AddRow(section, ATTR_NAME_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SIZE,
               "STR_KIB|" + std::to_string(units * 16));
    }
    return section;
}

}  // namespace

// Lists the manager node for the one selected id. With "c1" selected it lists "c1:CM" and maps
// "c1:CM" and "c1:CC" to "c1". It adds nothing when several ids are selected, when the id leads to
// no array controller or when ShowsManagerNode declines.
void EnumerateCacheManagerIds(Common::vector<std::string>& ids) {
    const Common::vector<std::string>& selected = KVTSAL_PRIVATE::Globals().SelectedDeviceIds;
    if (selected.Size() != 1) return;
    const std::string id = selected[0];
    const Core::DevicePtr controller = CacheNodeManager().FindDevice(id);
    if (!IsArrayController(controller) || !ShowsManagerNode(controller, "cache")) return;
    // A manager id also resolves to the controller and gets this far; without the early return a
    // second suffix would make it "c1:CM:CM".
    if (EndsWithCacheSuffix(id, kCacheManagerSuffix)) {
        ids.PushBack(id);
        return;
    }
    ids.PushBack(id + kCacheManagerSuffix);
    CacheNodeManager().AddMasterId(id + kCacheManagerSuffix, id);
    // The controller cache id is mapped already here, although only the manager id is listed, so
    // it can be resolved before EnumerateCacheIds has run.
    CacheNodeManager().AddMasterId(id + kControllerCacheSuffix, id);
}

// Lists the children of the selected manager node, the controller cache first. Without a usable
// selection ids stays as it was.
void EnumerateCacheIds(Common::vector<std::string>& ids) {
    const Core::DevicePtr controller = SelectedCacheManagerController();
    if (!controller) return;
    // A controller was found, so exactly one id is selected and it ends in the three-character
    // suffix; index 0 and size() - 3 are in range. "c1:CM" becomes "c1:CC".
    const std::string managerId = KVTSAL_PRIVATE::Globals().SelectedDeviceIds[0];
    const std::string cacheId = managerId.substr(0, managerId.size() - 3) + kControllerCacheSuffix;
    ids.PushBack(cacheId);
    // A manager id from before the controller was listed again still reaches the controller.
    if (CacheNodeManager().GetRegisteredMasterId(cacheId).empty())
        CacheNodeManager().AddMasterId(cacheId,
                                       CacheNodeManager().GetRegisteredMasterId(managerId));
    for (const Core::DevicePtr& logicalDrive :
         Schema::FindDevicesOfType(controller, ATTR_VALUE_TYPE_LOGICAL_DRIVE))
        if (logicalDrive->AttributeEquals(ATTR_NAME_LOGICAL_DRIVE_TYPE,
                                          ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE))
            AppendCacheNodeChild(logicalDrive, ids);
    // A planned cache array's drives (it holds no cache logical drive yet) are listed below it.
    for (const Core::DevicePtr& drive : Schema::FindDescendants(
             controller, Core::Attribute(ATTR_NAME_DRIVE_TYPE,
                                         Core::AttributeValue(ATTR_VALUE_DRIVE_TYPE_DATA)))) {
        const Core::DevicePtr array = FirstAssociatedDevice(drive, ASSOCIATION_DATA_DRIVE);
        if (Schema::IsCacheArray(array) && !Schema::IsPlannedArray(array))
            AppendCacheNodeChild(drive, ids);
    }
}

// Unlike EnumerateCacheIds, this accepts several selected ids and uses the first, which may be any
// id that resolves to an array controller.
void EnumerateCachingArrayIds(Common::vector<std::string>& ids) {
    const Common::vector<std::string>& selected = KVTSAL_PRIVATE::Globals().SelectedDeviceIds;
    if (selected.Empty()) return;
    const Core::DevicePtr controller = CacheNodeManager().FindDevice(selected[0]);
    if (!IsArrayController(controller)) return;
    for (const Core::DevicePtr& array :
         Schema::FindDevicesOfType(controller, ATTR_VALUE_TYPE_ARRAY))
        if (Schema::IsCacheArray(array)) AppendCacheNodeChild(array, ids);
}

// Groups positions in ids, not the ids themselves. If ids is {"c1:CC", "L1", "D1"} and L1 and D1
// belong to array A1, the sets are "c1:CC" with {0} and "A1" with {1, 2}.
void BuildCacheSortLists(const Common::vector<std::string>& ids, DeviceFilter& filter) {
    filter.NAME = "STR_SHOW";
    IndexList all;
    Common::map<std::string, std::uint64_t> controllers;
    Common::map<std::string, IndexList> arrays;
    for (std::uint64_t i = 0; i < ids.Size(); ++i) {
        const Core::DevicePtr device = CacheNodeManager().FindDevice(ids[i]);
        // An id without a device gets an empty type and no owner; its index lands in the set with
        // the empty key and is still listed.
        const std::string type =
            device ? device->GetAttributeString(ATTR_NAME_TYPE) : std::string();
        Core::DevicePtr owner;
        // A logical drive's array is its owning array; a physical drive's is found through the
        // association that fits its role, data or spare.
        if (type == ATTR_VALUE_TYPE_LOGICAL_DRIVE)
            owner = Schema::FindOwningArray(device);
        else if (type == ATTR_VALUE_TYPE_PHYSICAL_DRIVE)
            owner = FirstAssociatedDevice(
                device, device->AttributeEquals(ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_DATA)
                            ? ASSOCIATION_DATA_DRIVE
                            : ASSOCIATION_SPARE_DRIVE);
        all.PushBack(i);
        // Keyed by the listed id and not by the device's unique id, because the listed id is only
        // an alias of the controller.
        if (type == ATTR_VALUE_TYPE_ARRAY_CONTROLLER)
            controllers[ids[i]] = i;
        else
            arrays[owner ? owner->GetAttributeString(ATTR_NAME_UNIQUE_ID) : std::string()].PushBack(
                i);
    }
    // With no ids the filter has its NAME but no value.
    if (all.Empty()) return;
    Group group("STR_ARRAY");
    for (const auto& [text, index] : controllers)
        group.GROUP_VALUES.PushBack(MakeSortListSet(text, {MakeSortList("None", {index})}));
    for (const auto& [key, indexes] : arrays) {
        const IndexList listed = IntersectIndexes(indexes, all);
        if (!listed.Empty())
            group.GROUP_VALUES.PushBack(MakeSortListSet(key, {MakeSortList("None", listed)}));
    }
    filter.FILTER_VALUES.PushBack(FilterValue("STR_ALL", {group}));
}

// Enumerating first also registers the drives that BuildCacheSortLists looks up by id.
void GetCacheSortLists(DeviceFilter& filter) {
    Common::vector<std::string> ids;
    EnumerateCacheIds(ids);
    BuildCacheSortLists(ids, filter);
}

// The page is the entry section alone at each level from 0 up. The controller is only tested for
// null, since the texts of the entry are fixed.
DetailsPage BuildCacheManagerDetails(Core::DevicePtr controller, std::int32_t level) {
    DetailsPage page;
    if (level < 0 || !controller) return page;
    page.PushBack(
        CacheNodeHeader("STR_DEVICE_NAME_CACHE_MANAGER", "ICON_CACHE_MANAGER", "TypeCacheManager"));
    return page;
}

// Levels 0 to 2 give the entry section alone, level 3 and above add both cache sections; a
// negative level or a null controller gives an empty page.
DetailsPage BuildControllerCacheDetails(Core::DevicePtr controller, std::int32_t level) {
    DetailsPage page;
    if (level < 0 || !controller) return page;
    page.PushBack(CacheNodeHeader("STR_DEVICE_NAME_CONTROLLER_CACHE", "ICON_CONTROLLER_CACHE",
                                  "TypeControllerCache"));
    if (level < 3) return page;
    page.PushBack(ControllerCacheMemorySection(controller));
    page.PushBack(CachingSettingsSection(controller));
    return page;
}

}  // namespace KVTSAL
