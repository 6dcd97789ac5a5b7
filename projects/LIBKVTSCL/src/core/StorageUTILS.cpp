#include "LIBKVTSCL/src/core/StorageUTILS.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <numeric>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "LIBKVTSCL/src/core/SortKeys.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceAssociation.h"
#include "VELDMOD/core/src/TypeSnapshot.h"

namespace KVTSCL_PRIVATE {

namespace {

// The devices of type at or below root, in the order a search down the tree finds them, and of
// them, for each association named, the ones with it (for a null name all of them): one list per
// name from one search. Under a Core::TypeSnapshotScope one walk of the tree serves every type
// and every call until a device joins it.
std::vector<Core::DeviceList> FindBelow(const Core::DevicePtr& root, const std::string& type,
                                        std::initializer_list<const char*> associations) {
    std::vector<Core::DeviceList> found(associations.size());
    if (!root) return found;
    // The names made once for the search: each is too long for a short string.
    std::vector<std::string> names;
    for (const char* association : associations)
        names.emplace_back(association == nullptr ? "" : association);
    const std::shared_ptr<const Core::TypeSnapshot::List> listed =
        Core::TypeSnapshot::Of(root, type);
    const Common::shared_ptr<Core::Device::TreeMutex> mutex = root->GetTreeMutex();
    const Common::Synchronization::ScopedMutexLock<Core::Device::TreeMutex> lock(*mutex);
    for (const Core::DevicePtr& device : *listed) {
        if (!device || !Core::TypeSnapshot::IsReachedFrom(*device, *root)) continue;
        for (std::size_t at = 0; at < names.size(); ++at)
            if (names[at].empty() || device->HasAssociation(names[at])) found[at].PushBack(device);
    }
    return found;
}

Core::DeviceList FindAllBelow(const Core::DevicePtr& root, const std::string& type) {
    return std::move(FindBelow(root, type, {nullptr}).front());
}

bool IsOtherPhysicalDrive(Core::Device& drive) {
    // The type read once for the four kinds.
    std::string made;
    const std::string_view type = KnownTextOf(drive, ATTR_NAME_DRIVE_TYPE, made);
    for (const char* kind :
         {ATTR_VALUE_DRIVE_TYPE_UNASSIGNED, ATTR_VALUE_DRIVE_TYPE_HBA_MODE,
          ATTR_VALUE_DRIVE_TYPE_HBA_MODE_PENDING, ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_FOR_RAID})
        if (type == kind) return true;
    return false;
}

// SEPs and expanders are found when asked for: each storage enclosure below root, then root,
// discovers its own. The outcomes are not reported (a failed discovery finds fewer).
void DiscoverOnDemand(const Core::DevicePtr& root, const std::string& type) {
    const char* operation =
        type == ATTR_VALUE_TYPE_SEP ? OPERATION_DISCOVER_SEPS : OPERATION_DISCOVER_EXPANDERS;
    Core::DeviceList owners = FindAllBelow(root, ATTR_VALUE_TYPE_STORAGE_ENCLOSURE);
    owners.PushBack(root);
    for (const Core::DevicePtr& owner : owners) {
        if (!owner->HasOperation(operation)) continue;
        if (Common::shared_ptr<Core::DeviceOperation> discovery = owner->NewOperation(operation))
            owner->PerformOperation(discovery);
    }
}

// The first handle of each device, in order, as Common::vector::RemoveDuplicates keeps them, in
// n log n: a show of the configuration gathers every drive of the controller into one list, and
// removes the duplicates after each type it adds. Mostly there are none.
void KeepFirstOfEach(DeviceVector& devices) {
    const DeviceVector& listed = devices;
    std::vector<const Core::Device*> sorted;
    sorted.reserve(listed.Size());
    for (const Core::DevicePtr& device : listed) sorted.push_back(device.Get());
    std::sort(sorted.begin(), sorted.end());
    if (std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end()) return;
    std::unordered_set<const Core::Device*> seen;
    seen.reserve(devices.Size());
    std::vector<Core::DevicePtr> kept;
    kept.reserve(devices.Size());
    for (const Core::DevicePtr& device : listed)
        if (seen.insert(device.Get()).second) kept.push_back(device);
    devices.Assign(kept.begin(), kept.end());
}

}  // namespace

std::string JoinIdParts(const Common::vector<std::string>& parts) {
    std::string joined;
    for (const std::string& part : parts) {
        if (!joined.empty()) joined += ":";
        joined += part;
    }
    if (joined.empty() || joined == "*") return joined;
    while (!joined.empty() && joined.back() == '*') joined.pop_back();
    return joined;
}

namespace {

// CollectDevicesOfType without dropping the repeats.
void AppendDevicesOfType(const Core::DevicePtr& root, const std::string& type,
                         DeviceVector& devices) {
    const bool physical = type == ATTR_VALUE_TYPE_PHYSICAL_DRIVE;
    Core::DeviceList collected;
    if (physical) {
        // Transient data drives, the other kinds of drive (listed first) and data drives.
        std::vector<Core::DeviceList> drives = FindBelow(
            root, type, {ASSOCIATION_TRANSIENT_DATA_DRIVE, nullptr, ASSOCIATION_DATA_DRIVE});
        collected = std::move(drives[0]);
        for (const Core::DevicePtr& drive : drives[1])
            if (IsOtherPhysicalDrive(*drive)) devices.PushBack(drive);
        for (const Core::DevicePtr& drive : drives[2]) collected.PushBack(drive);
    } else {
        if (type == ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE) {
            for (const Core::DevicePtr& drive : FindAllBelow(root, type)) devices.PushBack(drive);
        } else if (type == ATTR_VALUE_TYPE_SEP || type == ATTR_VALUE_TYPE_EXPANDER) {
            DiscoverOnDemand(root, type);
        }
        for (const Core::DevicePtr& device : FindAllBelow(root, type)) collected.PushBack(device);
    }
    for (const Core::DevicePtr& device : collected) {
        devices.PushBack(device);
        if (type != ATTR_VALUE_TYPE_ARRAY) continue;
        const Common::shared_ptr<Core::DeviceAssociation> spares =
            device->GetAssociation(ASSOCIATION_SPARE_DRIVE);
        if (!spares) continue;
        for (auto it = spares->DevicesBegin(); it != spares->DevicesEnd(); ++it)
            devices.PushBack(*it);
    }
}

}  // namespace

void CollectDevicesOfType(const Core::DevicePtr& root, const std::string& type,
                          DeviceVector& devices) {
    if (!root) return;
    AppendDevicesOfType(root, type, devices);
    KeepFirstOfEach(devices);
}

void CollectDevicesOfTypes(const Core::DevicePtr& root, std::initializer_list<const char*> types,
                           DeviceVector& devices) {
    if (!root) return;
    for (const char* type : types) AppendDevicesOfType(root, type, devices);
    KeepFirstOfEach(devices);
}

}  // namespace KVTSCL_PRIVATE

bool StorageUTILS::ReadInLine(const Core::Device* device) const {
    return std::find(readInLine.begin(), readInLine.end(), device) != readInLine.end();
}

bool StorageUTILS::SortDevices(KVTSCL_PRIVATE::DeviceVector& devices, bool physicalView) const {
    KVTSCL_PRIVATE::ClearSparePlacements();
    std::vector<std::string> keys;
    keys.reserve(devices.Size());
    KVTSCL_PRIVATE::SortKeyTitles titles;
    for (const Common::shared_ptr<Core::Device>& device : devices)
        keys.push_back(KVTSCL_PRIVATE::GetDeviceSortKey(device, physicalView, &titles));
    // The places are sorted, not the keys and handles, which would be moved at every step.
    // std::string orders by unsigned bytes, a key before every longer key it begins.
    std::vector<std::uint32_t> order(keys.size());
    std::iota(order.begin(), order.end(), std::uint32_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&keys](std::uint32_t a, std::uint32_t b) { return keys[a] < keys[b]; });
    std::vector<Common::shared_ptr<Core::Device>>& held = devices.Std();
    std::vector<Common::shared_ptr<Core::Device>> sorted;
    sorted.reserve(held.size());
    for (const std::uint32_t at : order) sorted.push_back(std::move(held[at]));
    held = std::move(sorted);
    return !titles.orderDependent;
}

bool StorageUTILS::SortTargetList(KVTSCL_PRIVATE::TargetList& targetList, bool physicalView) const {
    if (targetList.Empty()) return false;
    const Common::shared_ptr<Core::Device>& first = targetList[0].first;
    if (first && first->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PORT)) return false;
    KVTSCL_PRIVATE::DeviceVector devices;
    for (const KVTSCL_PRIVATE::TargetEntry& entry : targetList) devices.PushBack(entry.first);
    const bool settled = SortDevices(devices, physicalView);
    // Each device keeps the flag of its first pair: looked up in one sorted array (a drive listing
    // holds every drive).
    std::vector<std::pair<const Core::Device*, bool>> refreshedOf;
    refreshedOf.reserve(targetList.Size());
    for (const KVTSCL_PRIVATE::TargetEntry& entry : targetList)
        refreshedOf.emplace_back(entry.first.Get(), entry.second);
    const auto byDevice = [](const auto& a, const auto& b) {
        return std::less<const Core::Device*>()(a.first, b.first);
    };
    std::stable_sort(refreshedOf.begin(), refreshedOf.end(), byDevice);
    KVTSCL_PRIVATE::TargetList sorted;
    sorted.Std().reserve(devices.Size());
    for (const Common::shared_ptr<Core::Device>& device : devices) {
        const std::pair<const Core::Device*, bool> wanted(device.Get(), false);
        const auto found =
            std::lower_bound(refreshedOf.begin(), refreshedOf.end(), wanted, byDevice);
        const bool refreshed =
            found != refreshedOf.end() && found->first == wanted.first && found->second;
        sorted.PushBack(KVTSCL_PRIVATE::TargetEntry(device, refreshed));
    }
    targetList = std::move(sorted);
    return settled;
}
