// Operations::DiscoverNVMeSlot: finds the NVMe drive slots of the server.
//
// Hands the server one Schema::NVMeSlot per NVMe device the operating system lists
// (NVMeSlotDiscovery), keyed slot:segment:bus:device:function, with ATTR_NAME_NVME_DRIVER (Talvex
// for driver kind 2, else native). Every physical drive below the tree's array controllers that
// carries ATTR_NAME_NVME_DRIVE_PCIE_SEGMENT and whose four PCIe numbers equal the device's marks
// the slot with its ATTR_NAME_DEVICE_NUMBER as ATTR_NAME_BMIC_INDEX, "port:box:bay" as
// ATTR_NAME_PORT_BOX_BAY and its controller's ATTR_NAME_SLOT as ATTR_NAME_CONTROLLER_SLOT (the
// last match wins); with no match ATTR_NAME_BMIC_INDEX is the number 65535. Always
// ATTR_VALUE_STATUS_SUCCESS.
//
// Discovery operation (kind 2); action mask 7: it runs in the top-down pass of a reenumeration. It
// serves Schema::Server only: on a device of any other class it answers
// ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE.
//
// Thread-safety: one thread at a time, under the tree mutex of the device it runs on.
#pragma once

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class DiscoverNVMeSlot : public Core::DeviceOperation, public Schema::VisitorServer {
public:
    // Action mask 7.
    DiscoverNVMeSlot();
    ~DiscoverNVMeSlot() override;

    const char* GetName() const override { return OPERATION_DISCOVER_NVME_SLOTS; }
    int GetKind() const override { return KIND_DISCOVERY; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::Server& device) override;
};

}  // namespace Operations
