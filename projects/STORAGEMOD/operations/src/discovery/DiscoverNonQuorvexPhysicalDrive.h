// Operations::DiscoverNonQuorvexPhysicalDrive: the drives of a host bus adapter or its enclosures.
// On a CSMI adapter the physical drives of its device table, except those on an expander with a SEP
// (the enclosure's visit takes those); on others the system's child disks, identified by bus type
// ("RAID" and unknown types never). A candidate whose identification answers true
// (DriveIdentification.h) is handed to its parent, merging with a drive found before at the same
// paths. SUCCESS, except COMMUNICATION_ERROR when the device query failed or every candidate failed
// to identify (drives found before stay). Unavailable (_NOT_SUPPORTED) when the adapter's marketing
// name holds "MEGARAID" or "PERC", or the subsystem or device id is "0". Discovery (kind 2, action
// mask 7, top-down); serves Schema::HostBusAdapter and Schema::StorageEnclosure only. One thread at
// a time, under the device's tree mutex.
#pragma once

#include <string>

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class DiscoverNonQuorvexPhysicalDrive : public Schema::VisitorHostBusAdapter,
                                        public Schema::VisitorStorageEnclosure,
                                        public Core::DeviceOperation {
public:
    // Action mask 7.
    DiscoverNonQuorvexPhysicalDrive();
    ~DiscoverNonQuorvexPhysicalDrive() override;

    const char* GetName() const override { return OPERATION_DISCOVER_NON_QUORVEX_PHYSICAL_DRIVES; }
    int GetKind() const override { return KIND_DISCOVERY; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::HostBusAdapter& device) override;
    Core::OperationReturn visit(Schema::StorageEnclosure& device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;

    // The operating system's child disks of the adapter path, each through DiscoverAdapterDrive.
    Core::OperationReturn DiscoverAdapterDrives(Schema::HostBusAdapter& adapter,
                                                const std::string& adapterPath, bool nvme);
    // One child disk: identified by its bus type (or NVMe first on an NVMe adapter) and placed
    // below the adapter when it answers. Counts the disks tried and placed.
    void DiscoverAdapterDrive(Schema::HostBusAdapter& adapter, const std::string& childAddress,
                              bool nvme, const std::string& adapterPath, unsigned& tried,
                              unsigned& placed);
};

}  // namespace Operations
