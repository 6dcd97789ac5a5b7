// Operations::DiscoverSlot: reads the SMBIOS table anew and hands the server one Schema::Slot per
// System Slots structure (type 9), named by its designation, with designation, in-use (current
// usage 4), type, id, bus, device/function and segment; slots of one designation merge into the
// first. Always SUCCESS; no table, no slots.
// Discovery (kind 2, action mask 7, top-down); serves Schema::Server only (others
// PERFORM_NOT_REACHABLE). One thread at a time, under the device's tree mutex.
#pragma once

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class DiscoverSlot : public Core::DeviceOperation, public Schema::VisitorServer {
public:
    // Action mask 7.
    DiscoverSlot();
    ~DiscoverSlot() override;

    const char* GetName() const override { return OPERATION_DISCOVER_SLOTS; }
    int GetKind() const override { return KIND_DISCOVERY; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::Server& device) override;
};

}  // namespace Operations
