// Operations::DiscoverSlot: finds the expansion slots of the server.
//
// Reads the SMBIOS table anew and hands the server one Schema::Slot per System Slots structure
// (type 9), named by its designation string, with ATTR_NAME_SLOT_DESIGNATION (unless empty),
// _IN_USE (current usage 4), _TYPE, _ID, _BUS, _DEVICE_FUNCTION and _SEGMENT_NUMBER as numbers.
// Slots of one designation are one device: the second merges into the first. Always
// ATTR_VALUE_STATUS_SUCCESS; no table, no slots.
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
