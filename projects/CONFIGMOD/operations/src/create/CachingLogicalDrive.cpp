// The cache volume of SSD caching: created on the controller's cache array and bound to one data
// volume, reached either from the cache array or from the data volume itself.
#include <string>

#include "COMMON/src/TextHelpers.h"
#include "CONFIGMOD/operations/src/create/CachingAlgorithms.h"
#include "CONFIGMOD/operations/src/create/CreateKeys.h"
#include "CONFIGMOD/operations/src/create/CreateOperations.h"
#include "CONFIGMOD/operations/src/filters/ControllerStateFilters.h"
#include "CONFIGMOD/operations/src/filters/CreationFilters.h"
#include "CONFIGMOD/operations/src/managedsedencryption/ManagedSEDKeys.h"
#include "CONFIGMOD/operations/src/transform/TransformKeys.h"
#include "STORAGEMOD/operations/src/reads/ArrayReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/logicaldrive/LogicalDriveReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace Operations {

namespace {

// The smallest cache volume, and the smallest data volume worth caching.
constexpr std::uint64_t kSmallestCachedBlocks = 33554432;

Core::DevicePtr CacheArrayOf(const Core::DevicePtr& controller) {
    if (!controller) return Core::DevicePtr();
    Core::DeviceFinder finder(controller);
    finder.AddAttribute(ATTR_NAME_ARRAY_TYPE, Core::AttributeValue(ATTR_VALUE_ARRAY_TYPE_CACHE));
    Core::DeviceList found;
    finder.FindAll(found, Core::DeviceFinder::DIRECTION_DOWN);
    for (const Core::DevicePtr& device : found)
        if (dynamic_cast<Schema::Array*>(device.Get()) != nullptr) return device;
    return Core::DevicePtr();
}

std::uint64_t Blocks(const Core::Device& device) {
    return static_cast<std::uint64_t>(
        Common::ParseInt64Value(device.GetAttributeString(ATTR_NAME_USEABLE_BLOCKS)));
}

bool OnBootConnector(Core::Device& volume) {
    const Core::DevicePtr array = volume.GetParent();
    return array && array->IsAttributeTrue(ATTR_NAME_ARRAY_ON_BOOT_CONNECTOR);
}

bool FourKNotCacheable(const Core::Device& volume, const Core::Device& controller) {
    return volume.AttributeEquals(ATTR_NAME_BLOCK_SIZE, "4096") &&
           !controller.IsAttributeTrue(ATTR_NAME_SSD_CACHING_4K_DATA_VOLS_SUPPORTED);
}

class WriteCreateCachingLogicalDriveFilter : public FilterCreateLogicalDrive {
public:
    WriteCreateCachingLogicalDriveFilter() : FilterCreateLogicalDrive(false, true) {}
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;

private:
    void CheckDataVolume(Core::FilterReturn& r, const Core::DevicePtr& volume,
                         const Core::DevicePtr& controller);
    void CheckCacheArray(Core::FilterReturn& r, const Core::DevicePtr& array,
                         const Core::DevicePtr& controller, int type);
};

Core::FilterReturn WriteCreateCachingLogicalDriveFilter::Apply(
    Common::shared_ptr<Core::Device> device) {
    Core::FilterReturn r;
    const Core::DevicePtr controller = Schema::FindOwningController(device);
    if (!device || !controller) {
        r.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED);
        return r;
    }
    if (controller->AttributeEquals(ATTR_NAME_SSD_CACHING_SUPPORTED,
                                    ATTR_VALUE_SSD_CACHING_SUPPORTED_FALSE))
        r.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED);
    CheckManagedSedController(r, *controller);
    if (r.IsAvailable()) r = FilterCacheStatus(true).Apply(device);
    if (controller->HasAttribute(ATTR_NAME_CACHE_ARRAY_COUNT) &&
        Common::StringToUInt16(controller->GetAttributeString(ATTR_NAME_CACHE_ARRAY_COUNT)) > 1) {
        r.SetUnavailableReason(
            ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_CONTROLLER_HAS_MULTIPLE_CACHE_ARRAYS);
        r.SetUnavailableComment("The array controller currently has more than one Lumbrel array");
        r.SetFixAdvice("Delete one or more Lumbrels on this controller");
    }
    const int type = controller->AttributeEquals(ATTR_NAME_SSD_CACHING_VERSION, "1") ? 1 : 2;
    if (!r.IsAvailable()) return r;

    const bool isArray = device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY);
    const bool isVolume = device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_LOGICAL_DRIVE);
    if (isArray && !Schema::IsCacheArray(device))
        r.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_A_CACHING_ARRAY);
    if (r.IsAvailable() && isVolume) CheckDataVolume(r, device, controller);
    if (r.IsAvailable() && isArray) CheckCacheArray(r, device, controller, type);
    // A cache volume bound to nothing blocks every new pair until it is deleted.
    for (const Core::DevicePtr& volume : Schema::FindLogicalDrives(controller)) {
        if (volume->AttributeEquals(ATTR_NAME_CACHING_ASSOCIATION,
                                    ATTR_VALUE_CACHING_ASSOCIATION_NONE) &&
            volume->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK) &&
            volume->AttributeEquals(ATTR_NAME_LOGICAL_DRIVE_TYPE,
                                    ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE)) {
            r.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_ORPHANED_CACHE_VOLUME);
            r.SetUnavailableComment("Orphaned cache volume exists and should be deleted.");
            break;
        }
    }
    if (r.IsAvailable()) {
        WriteCreateCachingLogicalDrive create;
        const auto levels = create.GetCapability(device);
        if (!levels || levels->ChildCount() == 0) {
            r.SetUnavailableReason(
                ATTR_VALUE_UNAVAILABLE_REASON_NO_VALID_RAID_LEVELS_FOR_THIS_ARRAY);
            r.SetUnavailableComment("No valid caching LU RAID level for this array.");
        }
    }
    return r;
}

void WriteCreateCachingLogicalDriveFilter::CheckDataVolume(Core::FilterReturn& r,
                                                           const Core::DevicePtr& volume,
                                                           const Core::DevicePtr& controller) {
    const Core::DevicePtr cacheArray = CacheArrayOf(controller);
    if (!cacheArray) {
        r.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NO_CACHING_ARRAY);
        return;
    }
    r = FilterCreateLogicalDrive::Apply(cacheArray);
    struct Check {
        bool refused;
        const char* reason;
    };
    const Check checks[] = {
        {!volume->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK),
         ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_STATUS_NOT_OK},
        {!volume->AttributeEquals(ATTR_NAME_CACHING_ASSOCIATION,
                                  ATTR_VALUE_CACHING_ASSOCIATION_NONE),
         ATTR_VALUE_UNAVAILABLE_REASON_ALREADY_CACHED},
        {!volume->AttributeEquals(ATTR_NAME_LOGICAL_DRIVE_TYPE, ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA),
         ATTR_VALUE_UNAVAILABLE_REASON_NOT_A_PRIMARY_VOLUME},
        {volume->AttributeEquals(ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR,
                                 ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_IO_BYPASS),
         ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED_WITH_IO_BYPASS},
        {FourKNotCacheable(*volume, *controller),
         ATTR_VALUE_UNAVAILABLE_REASON_4K_DATA_VOLUMES_NOT_CACHEABLE},
    };
    for (const Check& check : checks) {
        if (!r.IsAvailable()) return;
        if (check.refused) r.SetUnavailableReason(check.reason);
    }
    if (r.IsAvailable() && controller->IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED) &&
        volume->IsAttributeTrue(ATTR_NAME_MANAGED_SED_VOLUME_SECURED)) {
        if (!cacheArray->IsAttributeTrue(ATTR_NAME_MANAGED_SED_ARRAY_SECURED) &&
            !Schema::FindLogicalDrives(cacheArray).Empty()) {
            r.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_MANAGED_SED_SECURITY_ISSUE);
            r.SetUnavailableComment("Can't cache a secure volume with a non-securable Cache Array");
        }
        if (controller->IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_WAITING_ON_MASTER_KEY)) {
            r.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_MANAGED_SED_WAITING_ON_MASTER_KEY);
            r.SetUnavailableComment(
                "The Controller is waiting for the Master Key from the Key Manager");
        }
    }
    if (r.IsAvailable()) {
        const std::uint64_t size = Blocks(*volume);
        if (size > GetLargestCacheableVolumeBlocks(controller))
            r.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_SIZE_TOO_BIG);
        if (size < kSmallestCachedBlocks)
            r.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_SIZE_TOO_SMALL);
    }
    if (r.IsAvailable() && OnBootConnector(*volume))
        r.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_BOOT_CONNECTOR_VOLUMES_NOT_CACHEABLE);
}

void WriteCreateCachingLogicalDriveFilter::CheckCacheArray(Core::FilterReturn& r,
                                                           const Core::DevicePtr& array,
                                                           const Core::DevicePtr& controller,
                                                           int type) {
    if (!FindCacheableDataVolume(controller, array)) {
        r.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NO_CACHEABLE_VOLUMES);
        r.SetUnavailableComment(
            "No data volumes found to cache - may be too big or too small to cache");
        return;
    }
    r = FilterCreateLogicalDrive::Apply(array);
    if (r.IsAvailable() &&
        GetLargestCacheVolumeBlocks(controller, type, 64) < kSmallestCachedBlocks &&
        GetLargestCacheVolumeBlocks(controller, type, 256) < kSmallestCachedBlocks)
        r.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_CACHE_MEMORY_EXHAUSTED);
}

}  // namespace

void CheckManagedSedController(Core::FilterReturn& r, const Core::Device& controller) {
    if (controller.IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED)) {
        if (r.IsAvailable() && controller.IsAttributeTrue(ATTR_NAME_MANAGED_SED_CONTROLLER_BUSY)) {
            r.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_MANAGED_SED_OPERATION_IN_PROGRESS);
            r.SetUnavailableComment("The Controller is busy with a managed SED operation");
        }
        if (r.IsAvailable() &&
            controller.IsAttributeTrue(
                ATTR_NAME_CONTROLLER_MANAGED_SED_WAITING_ON_CONTROLLER_PASSWORD)) {
            r.SetUnavailableReason(
                ATTR_VALUE_UNAVAILABLE_REASON_MANAGED_SED_WAITING_ON_CONTROLLER_PASSWORD);
            r.SetUnavailableComment(
                "The Controller is waiting for the user to input the adapter password");
        }
    }
}

bool IsUncachedDataVolume(const Core::Device& volume) {
    return volume.AttributeEquals(ATTR_NAME_CACHING_ASSOCIATION,
                                  ATTR_VALUE_CACHING_ASSOCIATION_NONE) &&
           volume.AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK) &&
           volume.AttributeEquals(ATTR_NAME_LOGICAL_DRIVE_TYPE,
                                  ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA) &&
           !volume.AttributeEquals(ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR,
                                   ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_IO_BYPASS);
}

Core::DevicePtr FindCacheableDataVolume(const Core::DevicePtr& controller,
                                        const Core::DevicePtr& cacheArray) {
    if (!controller) return Core::DevicePtr();
    const std::uint64_t largest = GetLargestCacheableVolumeBlocks(controller);
    // A cache array that already holds an unsecured volume cannot take a secured one.
    const bool arrayHoldsUnsecured =
        cacheArray && !cacheArray->IsAttributeTrue(ATTR_NAME_MANAGED_SED_ARRAY_SECURED) &&
        Common::ParseInt64Value(cacheArray->GetAttributeString(ATTR_NAME_NEXT_DATA_OFFSET)) > 0;
    for (const Core::DevicePtr& volume : Schema::FindLogicalDrives(controller)) {
        const std::uint64_t size = Blocks(*volume);
        if (IsUncachedDataVolume(*volume) && !FourKNotCacheable(*volume, *controller) &&
            !OnBootConnector(*volume) &&
            !(volume->IsAttributeTrue(ATTR_NAME_MANAGED_SED_VOLUME_SECURED) &&
              arrayHoldsUnsecured) &&
            size <= largest && size >= kSmallestCachedBlocks)
            return volume;
    }
    return Core::DevicePtr();
}

Common::shared_ptr<Core::Filter> WriteCreateCachingLogicalDrive::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteCreateCachingLogicalDriveFilter());
}

Core::OperationReturn WriteCreateCachingLogicalDrive::visit(Schema::Array& device) {
    performedOnArray_ = true;
    Core::OperationReturn result = ValidateDataVolume(device.GetSelf());
    if (!result.IsSuccess()) return result;
    return WriteCreateLogicalDrive::visit(device);
}

Core::OperationReturn WriteCreateCachingLogicalDrive::visit(Schema::LogicalDrive& device) {
    performedOnArray_ = false;
    dataVolumeNumber_ = Common::StringToUInt16(device.GetAttributeString(ATTR_NAME_DRIVE_NUMBER));
    const Core::DevicePtr self = device.GetSelf();
    Core::OperationReturn result = ValidateDataVolume(self);
    if (!result.IsSuccess()) return result;
    const Core::DevicePtr cacheArray = CacheArrayOf(Schema::FindOwningAdapter(self));
    auto* array = dynamic_cast<Schema::Array*>(cacheArray.Get());
    if (array == nullptr) {
        result = Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
        result.SetAttribute(
            ATTR_NAME_OPERATION_FAILURE_REASON,
            Core::AttributeValue(ATTR_VALUE_OPERATION_FAILURE_REASON_INTERNAL_ERROR));
        return result;
    }
    return WriteCreateLogicalDrive::visit(*array);
}

Core::OperationReturn WriteCreateCachingLogicalDrive::ValidateDataVolume(
    const Common::shared_ptr<Core::Device>& device) {
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    if (!device) return Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
    const bool onArray = device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY);
    if (onArray && !HasAttribute(ATTR_NAME_PRIMARY_LUN_TO_CACHE)) {
        result = Core::OperationReturn(ATTR_VALUE_STATUS_ARGUMENT_MISSING);
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_MISSING,
                                 ATTR_NAME_PRIMARY_LUN_TO_CACHE);
        return result;
    }
    const Core::DevicePtr controller = Schema::FindOwningController(device);
    const Core::DevicePtr data =
        onArray ? FirstBelow(controller, ATTR_NAME_UNIQUE_ID,
                             GetAttributeString(ATTR_NAME_PRIMARY_LUN_TO_CACHE),
                             ATTR_VALUE_TYPE_LOGICAL_DRIVE)
                : device;
    auto refuse = [&](const char* argument) {
        result = Core::OperationReturn(ATTR_VALUE_STATUS_ARGUMENT_INVALID);
        result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, argument);
        return result;
    };
    if (!controller || !data) return refuse(ATTR_NAME_PRIMARY_LUN_TO_CACHE);

    const std::uint64_t largest =
        controller->IsAttributeTrue(ATTR_NAME_SSD_CACHING_256KB_CACHE_LINE_SUPPORTED)   ? 256
        : controller->IsAttributeTrue(ATTR_NAME_SSD_CACHING_128KB_CACHE_LINE_SUPPORTED) ? 128
                                                                                        : 64;
    std::uint64_t line = 64;
    if (HasAttribute(ATTR_NAME_CACHE_LINE_SIZE_KB)) {
        const std::int64_t asked =
            Common::ParseInt64Value(GetAttributeString(ATTR_NAME_CACHE_LINE_SIZE_KB));
        // The cache itself takes 64 or 256 KiB lines; checking here keeps a refused line from
        // costing a written and deleted volume, and a 0 line from being divided by.
        if ((asked != 64 && asked != 256) || static_cast<std::uint64_t>(asked) > largest)
            return refuse(ATTR_NAME_CACHE_LINE_SIZE_KB);
        line = static_cast<std::uint64_t>(asked);
    }
    const std::uint64_t sizeKB = static_cast<std::uint64_t>(
        Common::ParseInt64Value(data->GetAttributeString(ATTR_NAME_VOLUME_SIZE_KB)));
    const std::uint64_t blockSize = static_cast<std::uint64_t>(
        Common::ParseInt64Value(data->GetAttributeString(ATTR_NAME_BLOCK_SIZE)));
    const std::uint64_t maxBlocks = GetLargestCacheableVolumeBlocks(controller);
    std::uint64_t bytes = 0;
    if (__builtin_mul_overflow(maxBlocks, blockSize, &bytes)) bytes = UINT64_MAX;
    const std::uint64_t limitKB = bytes / 1024 / (largest / line);
    if (sizeKB > limitKB) {
        result = Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
        result.SetAttribute(
            ATTR_NAME_OPERATION_FAILURE_REASON,
            Core::AttributeValue(ATTR_VALUE_OPERATION_FAILURE_REASON_DATA_VOLUME_TOO_LARGE));
    }
    return result;
}

}  // namespace Operations
