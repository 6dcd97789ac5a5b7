#include "STORAGEMOD/operations/src/discovery/DiscoverDiskExtent.h"

#include <string>

#include "COMMANDMOD/core/src/address/DeviceAddressTables.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/volume/DiskExtent.h"
#include "STORAGEMOD/schema/src/volume/StorageVolume.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/Filter.h"

namespace Operations {

namespace {

// FilterOFAStatus(0) on the nearest array controller at or above the volume; a volume of a host
// bus adapter stays available.
class DiscoverDiskExtentFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        if (!device) return Core::FilterReturn();
        Core::DeviceFinder finder(device);
        finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_ARRAY_CONTROLLER));
        const auto controller = finder.FindFirst(Core::DeviceFinder::DIRECTION_UP);
        if (!controller) return Core::FilterReturn();
        FilterOFAStatus activation(0);
        return activation.Apply(controller);
    }
};

}  // namespace

DiscoverDiskExtent::DiscoverDiskExtent() : Core::DeviceOperation(7) {}

DiscoverDiskExtent::~DiscoverDiskExtent() = default;

Common::shared_ptr<Core::Filter> DiscoverDiskExtent::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new DiscoverDiskExtentFilter());
}

Core::OperationReturn DiscoverDiskExtent::visit(Schema::StorageVolume& volume) {
    Core::OperationReturn result;
    DiskPartitionList partitions(volume.ConcreteSCSIDevice::GetDevicePath());
    for (auto it = partitions.Begin(); it != partitions.End(); ++it) {
        const DiskPartitionRecord& record = *it;
        // The operating system leaves zero-length entries out; a negative length is no partition.
        if (record.length <= 0) continue;
        auto* extent = new Schema::DiskExtent(record.number, record.offset,
                                              static_cast<std::uint64_t>(record.length),
                                              record.volumes, record.name, record.dynamic);
        const Common::shared_ptr<Core::Device> handle(extent);
        // Present on every extent, empty on an MBR disk.
        extent->SetAttribute(ATTR_NAME_DISK_EXTENT_GUID, Core::AttributeValue(record.partitionId));
        extent->SetAttribute(ATTR_NAME_DISK_EXTENT_TYPE_GUID,
                             Core::AttributeValue(record.partitionType));
        volume.ReceiveDevice(handle);
    }
    return result;
}

}  // namespace Operations
