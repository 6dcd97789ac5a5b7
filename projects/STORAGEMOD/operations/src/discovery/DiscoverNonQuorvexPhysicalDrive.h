// Operations::DiscoverNonQuorvexPhysicalDrive: finds the drives of a host bus adapter or its
// enclosures.
//
// On a CSMI adapter the candidates are the physical drives of its physical-device table, except
// those attached to an expander that carries a SEP (keyed "<phy as two hex digits><SAS address>"
// of the address's target and attached fields): those belong to the enclosure, whose visit takes
// its drive address list. On any other adapter the candidates are the operating system's child
// disks: on an NVMe adapter, or with bus type "NVME", NVMe identification and, failing that, SCSI
// identification with the NVMe flag; "SCSI" SCSI identification; "SCSIPT" and "ATA" ATA
// identification; "RAID" and any other bus type are never placed. A candidate is handed to its
// parent (merging with a drive found before at the same paths) when its identification answers
// true (DriveIdentification.h). The result is ATTR_VALUE_STATUS_SUCCESS, except
// ATTR_VALUE_STATUS_COMMUNICATION_ERROR when the adapter's physical-device query failed or every
// candidate it tried failed to identify: the drives found before then stay.
//
// Filter: the owning adapter's ATTR_NAME_MARKETING_NAME (upper-cased) holding "MEGARAID" or
// "PERC", or the visited device's subsystem or device id "0", make it unavailable
// (ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED, in that order); an adapter without a marketing
// name never is.
//
// Discovery operation (kind 2); action mask 7: it runs in the top-down pass of a reenumeration. It
// serves Schema::HostBusAdapter, Schema::StorageEnclosure only: on a device of any other class it
// answers ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE.
//
// Thread-safety: one thread at a time, under the tree mutex of the device it runs on.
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
