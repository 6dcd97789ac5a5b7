// Operations::DiscoverNVMeSlot: one Schema::NVMeSlot per NVMe device the system lists, keyed
// slot:segment:bus:device:function, with ATTR_NAME_NVME_DRIVER (Talvex for driver kind 2, else
// native). A physical drive below the array controllers whose four PCIe numbers match marks the
// slot with its device number (ATTR_NAME_BMIC_INDEX), "port:box:bay" and its controller's slot (the
// last match wins); without one ATTR_NAME_BMIC_INDEX is 65535. Always SUCCESS.
// Discovery (kind 2, action mask 7, top-down); serves Schema::Server only (others
// PERFORM_NOT_REACHABLE). One thread at a time, under the device's tree mutex.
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
