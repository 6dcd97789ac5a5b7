// Operations::DiscoverArrayController: places the machine's RAID controllers below the root.
//
// The adapters that StorageAdapterIterator lists as RAID controllers are handled in the order of
// their location text (field 5, byte-wise, "UNKNOWN" as "S:0"; equal locations in the reverse of
// the listed order). An adapter whose PCI identities ResolveControllerName does not name, or whose
// name the allowed-controller mask refuses, is skipped. An adapter in node state "OK" is sent
// Identify Controller (and, when its identify data says so, Sense Feature Pages) through a
// temporary transport and becomes a Schema::ArrayController with the drive maxima it reports (32
// and 128 for 0); any other state, or a failed identify, gives a Schema::FailedArrayController
// whose ATTR_NAME_STATUS says why (offline, powered off, driver conflict, missing node, locked up
// with ATTR_NAME_FAILED_ARRAY_CONTROLLER_LOCKUP_CODE, communication failed, unknown). Either
// carries the driver, PCI, location (slot, blade slot, cell or mezzanine parts), identifier, name
// and marketing-name attributes, and is handed to the root under its identity text: the decimal
// CRC-32 of a 256-byte buffer holding the trimmed location, ":", the PCI location, ":" and the
// controller path, so a controller found again keeps its node.
//
// An identifier field that does not parse as hexadecimal counts as 0. The result is always
// ATTR_VALUE_STATUS_SUCCESS.
//
// Discovery operation (kind 2); action mask 7: it runs in the top-down pass of a reenumeration. It
// serves Schema::ModRoot only: on a device of any other class it answers
// ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE.
//
// Thread-safety: one thread at a time, under the tree mutex of the device it runs on.
#pragma once

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class DiscoverArrayController : public Core::DeviceOperation, public Schema::VisitorModRoot {
public:
    // Action mask 7.
    DiscoverArrayController();
    ~DiscoverArrayController() override;

    const char* GetName() const override { return OPERATION_DISCOVER_ARRAY_CONTROLLERS; }
    int GetKind() const override { return KIND_DISCOVERY; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ModRoot& device) override;
};

}  // namespace Operations
