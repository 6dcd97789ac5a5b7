// Arrays of a kind: the SSD caching array and the array on the boot connector. Both build their
// array as plain array creation does; they differ in the drives offered and when they are offered.
#include <string>

#include "COMMON/src/TextHelpers.h"
#include "CONFIGMOD/operations/src/create/ArrayDriveSelection.h"
#include "CONFIGMOD/operations/src/create/CachingAlgorithms.h"
#include "CONFIGMOD/operations/src/create/CreateKeys.h"
#include "CONFIGMOD/operations/src/create/CreateOperations.h"
#include "CONFIGMOD/operations/src/filters/ControllerStateFilters.h"
#include "CONFIGMOD/operations/src/filters/CreationFilters.h"
#include "CONFIGMOD/operations/src/managedsedencryption/ManagedSEDKeys.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/operations/src/reads/ArrayReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/logicaldrive/LogicalDriveReadKeys.h"
#include "STORAGEMOD/operations/src/reads/physical/PhysicalDriveReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace Operations {

namespace {

constexpr std::uint64_t kSmallestCacheableBlocks = 33554432;

class WriteCreateCachingArrayFilter : public FilterCreateArray {
public:
    WriteCreateCachingArrayFilter() : FilterCreateArray(false) {}
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

class WriteCreateBootConnectorArrayFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        Core::FilterReturn r = FilterOFAStatus(1).Apply(device);
        if (r.IsAvailable()) r = FilterCreateArray(true).Apply(device);
        return r;
    }
};

// Whether some data volume of the controller's data arrays is worth a cache; also tells whether
// every array is secured (false without arrays). Sets CACHE_ARRAY_EXISTS on r when the controller
// already has a caching array.
bool HasCacheableVolume(Core::FilterReturn& r, const Core::DevicePtr& controller,
                        bool& allSecured) {
    const auto arrays = Schema::FindDevicesOfType(controller, ATTR_VALUE_TYPE_ARRAY);
    allSecured = !arrays.Empty();
    const std::uint64_t largest = GetLargestCacheableVolumeBlocks(controller);
    bool found = false;
    for (const Core::DevicePtr& array : arrays) {
        if (Schema::IsCacheArray(array)) {
            r.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_CACHE_ARRAY_EXISTS);
            return false;
        }
        if (!array->IsAttributeTrue(ATTR_NAME_MANAGED_SED_ARRAY_SECURED)) allSecured = false;
        if (found || !array->AttributeEquals(ATTR_NAME_ARRAY_TYPE, ATTR_VALUE_ARRAY_TYPE_DATA))
            continue;
        if ((array->AttributeEquals(ATTR_NAME_PHYSICAL_DRIVE_BLOCK_SIZE, "4096") &&
             !controller->IsAttributeTrue(ATTR_NAME_SSD_CACHING_4K_DATA_VOLS_SUPPORTED)) ||
            array->IsAttributeTrue(ATTR_NAME_ARRAY_ON_BOOT_CONNECTOR))
            continue;
        for (const Core::DevicePtr& volume : Schema::FindLogicalDrives(array)) {
            const std::uint64_t blocks = static_cast<std::uint64_t>(
                Common::ParseInt64Value(volume->GetAttributeString(ATTR_NAME_USEABLE_BLOCKS)));
            if (!volume->AttributeEquals(ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR,
                                         ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_IO_BYPASS) &&
                volume->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK) &&
                blocks >= kSmallestCacheableBlocks && blocks <= largest) {
                found = true;
                break;
            }
        }
    }
    return found;
}

bool HasUnassignedSsd(const Core::DevicePtr& controller, bool allSecured) {
    const bool allow4K = controller->IsAttributeTrue(ATTR_NAME_SSD_CACHING_4K_CACHE_VOLS_SUPPORTED);
    Core::DeviceList drives;
    auto collect = [&](const char* status) {
        Core::DeviceFinder finder(controller);
        finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_PHYSICAL_DRIVE));
        finder.AddAttribute(ATTR_NAME_DRIVE_TYPE,
                            Core::AttributeValue(ATTR_VALUE_DRIVE_TYPE_UNASSIGNED));
        finder.AddAttribute(ATTR_NAME_STATUS, Core::AttributeValue(status));
        if (!allow4K) finder.AddAttribute(ATTR_NAME_BLOCK_SIZE, Core::AttributeValue("512"));
        Core::DeviceList found;
        finder.FindAll(found, Core::DeviceFinder::DIRECTION_DOWN);
        for (const Core::DevicePtr& d : found) drives.PushBack(d);
    };
    collect(ATTR_VALUE_STATUS_OK);
    if (!controller->AttributeEquals(ATTR_NAME_PREDICTIVE_SPARE_REBUILD,
                                     ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED))
        collect(ATTR_VALUE_STATUS_PREDICTIVE_FAILURE);
    for (const Core::DevicePtr& drive : drives) {
        // Beside secured arrays only a self-encrypting drive may hold the cache.
        if (allSecured && !drive->IsAttributeTrue(ATTR_NAME_DRIVE_FEATURE_SED)) continue;
        const std::string interface = drive->GetAttributeString(ATTR_NAME_INTERFACE);
        if (interface == ATTR_VALUE_INTERFACE_SAS_SSD ||
            interface == ATTR_VALUE_INTERFACE_SATA_SSD ||
            interface == ATTR_VALUE_INTERFACE_NVME_SSD)
            return true;
        if (allow4K && (interface == ATTR_VALUE_INTERFACE_SAS_SSD_4K ||
                        interface == ATTR_VALUE_INTERFACE_SATA_SSD_4K ||
                        interface == ATTR_VALUE_INTERFACE_NVME_SSD_4K))
            return true;
    }
    return false;
}

Core::FilterReturn WriteCreateCachingArrayFilter::Apply(Common::shared_ptr<Core::Device> device) {
    Core::FilterReturn r;
    const Core::DevicePtr controller = Schema::FindOwningController(device);
    if (!controller) {
        r.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED);
        return r;
    }
    if (controller->AttributeEquals(ATTR_NAME_SSD_CACHING_SUPPORTED,
                                    ATTR_VALUE_SSD_CACHING_SUPPORTED_FALSE))
        r.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED);
    if (r.IsAvailable()) r = FilterCreateArray::Apply(device);
    CheckManagedSedController(r, *controller);
    if (r.IsAvailable()) r = FilterCacheStatus(true).Apply(device);
    if (!r.IsAvailable()) return r;
    bool allSecured = false;
    const bool cacheable = HasCacheableVolume(r, controller, allSecured);
    if (r.IsAvailable() && !cacheable)
        r.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NO_CACHEABLE_VOLUMES);
    if (r.IsAvailable() && !HasUnassignedSsd(controller, allSecured))
        r.SetUnavailableReason(
            ATTR_VALUE_UNAVAILABLE_REASON_UNASSIGNED_SSD_DRIVES_FOR_CREATION_NOT_AVAILABLE);
    return r;
}

}  // namespace

WriteCreateCachingArray::WriteCreateCachingArray() : WriteCreateArray() {
    isCachingArray_ = true;
}
WriteCreateCachingArray::~WriteCreateCachingArray() = default;

Common::shared_ptr<Core::Filter> WriteCreateCachingArray::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteCreateCachingArrayFilter());
}

Common::shared_ptr<Core::Capability> WriteCreateCachingArray::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    const Core::DevicePtr controller = Schema::FindOwningController(device);
    if (!controller) return Common::shared_ptr<Core::Capability>(new Core::Capability());
    const bool allow4K = controller->IsAttributeTrue(ATTR_NAME_SSD_CACHING_4K_CACHE_VOLS_SUPPORTED);
    const auto arrays = Schema::FindDevicesOfType(controller, ATTR_VALUE_TYPE_ARRAY);
    bool sedOnly = !arrays.Empty();
    for (const Core::DevicePtr& array : arrays)
        if (!array->IsAttributeTrue(ATTR_NAME_MANAGED_SED_ARRAY_SECURED)) sedOnly = false;
    const bool bootConnector = controller->IsAttributeTrue(ATTR_NAME_BOOT_CONNECTOR_SUPPORTED);
    return PublishDriveChoiceCapability(device, 0, 0, 0, 0, false, bootConnector ? 1 : 2, sedOnly,
                                        true, allow4K);
}

WriteCreateBootConnectorArray::WriteCreateBootConnectorArray() : WriteCreateArray() {}
WriteCreateBootConnectorArray::~WriteCreateBootConnectorArray() = default;

Common::shared_ptr<Core::Filter> WriteCreateBootConnectorArray::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteCreateBootConnectorArrayFilter());
}

Common::shared_ptr<Core::Capability> WriteCreateBootConnectorArray::GetCapability(
    Common::shared_ptr<Core::Device> device) {
    return PublishDriveChoiceCapability(device, 0, 0, 0, 0, false, 0, false, false, false);
}

Core::OperationReturn WriteCreateBootConnectorArray::visit(Schema::ArrayController& device) {
    return WriteCreateArray::visit(device);
}

}  // namespace Operations
