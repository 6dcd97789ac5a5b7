#include "STORAGEMOD/schema/src/array/LogicalDriveDeletion.h"

#include <algorithm>
#include <string>
#include <vector>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/array/BootVolumeEntries.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/common/DeviceSort.h"
#include "STORAGEMOD/schema/src/common/FieldAccess.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "SYSMOD/core/src/routing/BusRescanSettings.h"
#include "SYSMOD/core/src/text/TextUtilities.h"
#include "VELDMOD/core/src/PartlyDone.h"

namespace Schema {

namespace {

Core::Attribute TypeIs(const char* type) {
    return Core::Attribute(ATTR_NAME_TYPE, Core::AttributeValue(type));
}

// Logical drives at or below root, largest data offset first.
DeviceHandleList DrivesByOffset(const Core::DevicePtr& root) {
    DeviceHandleList drives = FindLogicalDrives(root);
    SortDevicesBy(drives.Begin(), drives.End(),
                  AttributeNumberCompare(ATTR_NAME_DATA_OFFSET, true));
    return drives;
}

// The order an array's drives are deleted in when SSD caching pairs some of them: primaries in the
// order their cache drives stand on the cache array, then the others. False when the cache array's
// order names a drive that is not one of the primaries.
bool OrderByCacheArray(const Core::DevicePtr& device, DeviceHandleList& drives) {
    Common::list<std::string> primaries;
    std::vector<std::pair<std::string, Core::DevicePtr>> primaryDrives;
    DeviceHandleList others;
    for (const Core::DevicePtr& drive : drives) {
        if (drive->AttributeEquals(ATTR_NAME_CACHING_ASSOCIATION,
                                   ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN)) {
            const std::string number = drive->GetAttributeString(ATTR_NAME_DRIVE_NUMBER);
            primaries.PushBack(number);
            primaryDrives.emplace_back(number, drive);
        } else {
            others.PushBack(drive);
        }
    }
    if (primaries.Empty()) return true;
    const Core::DevicePtr adapter = FindOwningAdapter(device);
    if (!adapter) return true;
    const DeviceHandleList cacheArrays = FindDescendantsMatching(
        adapter, TypeIs(ATTR_VALUE_TYPE_ARRAY),
        Core::Attribute(ATTR_NAME_ARRAY_TYPE, Core::AttributeValue(ATTR_VALUE_ARRAY_TYPE_CACHE)));
    if (cacheArrays.Empty()) return true;
    Common::list<std::string> matched;
    for (const Core::DevicePtr& cacheDrive : DrivesByOffset(*cacheArrays.Begin())) {
        if (matched.Size() >= primaries.Size()) break;
        const std::string primary = cacheDrive->GetAttributeString(ATTR_NAME_PRIMARY_LUN);
        if (!cacheDrive->HasAttribute(ATTR_NAME_PRIMARY_LUN) ||
            FindStringInList(primaries.Begin(), primaries.End(), primary) == primaries.End())
            return false;
        matched.PushBack(primary);
    }
    DeviceHandleList ordered;
    for (const std::string& number : matched) {
        const auto entry = std::find_if(primaryDrives.begin(), primaryDrives.end(),
                                        [&](const auto& p) { return p.first == number; });
        // A primary named twice is deleted once.
        if (entry == primaryDrives.end() ||
            std::find(ordered.Begin(), ordered.End(), entry->second) != ordered.End())
            continue;
        ordered.PushBack(entry->second);
    }
    for (const Core::DevicePtr& drive : others) ordered.PushBack(drive);
    drives = std::move(ordered);
    return true;
}

// Clears the boot-unit entries that name the drive's volume, so no boot order points at a deleted
// volume; answers them, to be put back when the deletion fails.
BootEntries ClearVolumeBootEntries(BMICDevice& controller, const Core::DevicePtr& controllerDevice,
                                   const Core::DevicePtr& drive) {
    BootUnitKey key;
    if (!controllerDevice->AttributeEquals(ATTR_NAME_BOOT_VOLUME_SUPPORTED,
                                           ATTR_VALUE_BOOT_VOLUME_SUPPORTED_TRUE) ||
        !drive->HasAttribute(ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER) ||
        !MakeBootUnitKey(drive->GetAttributeString(ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER), key))
        return {};
    return ClearBootEntries(controller, {key});
}

}  // namespace

Core::OperationReturn DeleteLogicalDrives(Core::DevicePtr device, bool forced, bool nested) {
    Core::OperationReturn result;
    if (!device) return Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
    DeviceHandleList drives = DrivesByOffset(device);

    const DeviceHandleList cacheArrays = FindDescendantsMatching(
        device, TypeIs(ATTR_VALUE_TYPE_ARRAY),
        Core::Attribute(ATTR_NAME_ARRAY_TYPE, Core::AttributeValue(ATTR_VALUE_ARRAY_TYPE_CACHE)));
    if (!cacheArrays.Empty()) {
        const Core::DevicePtr cacheArray = *cacheArrays.Begin();
        if (cacheArray.Get() != device.Get()) {
            // A controller with a cache array: the cache array's drives first, then each data
            // array's. A run that fails ends the whole: its drive is still there, and deleting
            // further drives would report less than happened.
            result = DeleteLogicalDrives(cacheArray, forced, false);
            if (!result.IsSuccess()) return result;
            const std::vector<Core::DevicePtr> children(device->ChildrenBegin(),
                                                        device->ChildrenEnd());
            for (const Core::DevicePtr& child : children) {
                if (!child || !child->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY) ||
                    IsCacheArray(child))
                    continue;
                result = DeleteLogicalDrives(child, forced, true);
                if (!result.IsSuccess()) return result;
            }
            return result;
        }
    } else if (!nested && device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY)) {
        if (!OrderByCacheArray(device, drives))
            return Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
    }

    const Core::DevicePtr controllerDevice = FindOwningController(device);
    auto* controller = dynamic_cast<BMICDevice*>(controllerDevice.Get());
    if (controller == nullptr) return Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);

    if (!nested) {
        for (const Core::DevicePtr& handle : drives) {
            auto* drive = dynamic_cast<LogicalDrive*>(handle.Get());
            if (drive == nullptr ||
                drive->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_NOT_CONFIGURED))
                continue;
            if (!drive->DestroyLuCache(forced)) continue;
            // A primary drive: its cache drive goes first.
            const DeviceHandleList cache = FindDescendantsMatching(
                controllerDevice, TypeIs(ATTR_VALUE_TYPE_LOGICAL_DRIVE),
                Core::Attribute(
                    ATTR_NAME_DRIVE_NUMBER,
                    Core::AttributeValue(drive->GetAttributeString(ATTR_NAME_CACHE_LUN))));
            if (!cache.Empty())
                if (auto* cacheDrive = dynamic_cast<LogicalDrive*>(cache.Begin()->Get()))
                    LogicalDrive::DeleteConfiguration(*cacheDrive);
        }
    }

    std::size_t deleted = 0, left = 0;
    for (const Core::DevicePtr& handle : drives) {
        auto* drive = dynamic_cast<LogicalDrive*>(handle.Get());
        if (drive == nullptr) continue;
        if (!result.IsSuccess()) {
            ++left;
            continue;
        }
        LogicalDrive::PartitionMarks marks;
        if (drive->AttributeEquals(ATTR_NAME_CACHING_ASSOCIATION,
                                   ATTR_VALUE_CACHING_ASSOCIATION_CACHE_LUN)) {
            const Core::DevicePtr owner = FindOwningArray(device);
            if (auto* array = dynamic_cast<Array*>(owner.Get());
                array && FindLogicalDrives(owner).Size() == 1)
                array->ApplyDefaultCacheRatio(result);
        } else if (drive->IsAccessible()) {
            LogicalDrive::InvalidateMbrSignature(*drive, marks);
            LogicalDrive::InvalidateGptHeaders(*drive, marks);
        }
        const BootEntries boot = ClearVolumeBootEntries(*controller, controllerDevice, handle);
        result = LogicalDrive::DeleteConfiguration(*drive);
        if (!result.IsSuccess()) {
            // The drive stays: leave it as it was found.
            LogicalDrive::RestorePartitionMarks(*drive, marks);
            RestoreBootEntries(*controller, boot);
            ++left;
        } else {
            ++deleted;
        }
    }
    // A deleted drive cannot come back: the result says how far the deletion got.
    if (!result.IsSuccess() && deleted > 0)
        Core::MarkPartlyDone(result,
                             "STR_PARTLY_DONE_LOGICAL_DRIVES_DELETED|" + std::to_string(deleted),
                             "STR_PARTLY_DONE_LOGICAL_DRIVES_LEFT|" + std::to_string(left));

    if (Operations::BusRescanSettings::AllowBusScans())
        if (auto* scsi = dynamic_cast<SCSIDevice*>(controllerDevice.Get())) scsi->RescanBus();
    return result;
}

}  // namespace Schema
