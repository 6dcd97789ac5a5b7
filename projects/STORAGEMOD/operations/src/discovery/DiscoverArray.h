// Operations::DiscoverArray: places the arrays of an array controller below it.
//
// The firmware keeps no array records: an array is the set of drives its logical drives share.
// The pass reads Identify Controller for the number of configured logical drives
// (bConfiguredLogicalDrives, or wExtendedLogicalUnitCount for FFh), then the configuration (50h)
// and status (12h) of logical drives 0, 1, ... until that many were found or the controller's
// maximum is reached. A logical drive with no assigned drives does not exist; one queued for or in
// rapid parity initialisation (status 19 or 18) is left out unless the controller has
// ATTR_NAME_RAPID_PARITY_INITIALIZATION_SUPPORTED true. Each found logical drive contributes its
// data and spare maps (configuration), active-spare and failed maps (status), the drives of an
// unfinished transformation's original configuration (55h, when bConfigurationFlags bit 1 is set)
// that are no longer data drives, its spare activation mode (spares and bMoreUnitFlags bit 0) and
// I/O bypass acceleration (bit 3 on a controller with ATTR_NAME_IO_BYPASS_SUPPORTED true). A
// logical drive joins the first array whose data drives it shares, else starts one. Arrays already
// below the controller that have no logical drive and no configuration-changed mark are kept as
// they are unless a found array shares their data drives. Each array gets the operating-system
// address of its logical drives (LogicalDeviceTable) and is numbered in order, lowest logical
// drive first, kept ones after; the controller's receive merges it with an existing array it
// matches. Every command goes through ExecuteAndReport: the first failure stops the pass, adds no
// array and answers failed (the reenumeration then keeps the arrays of the previous pass).
// While Core::DecodedReadsKept is open the pass keeps on the controller what it decoded of each
// logical drive with the commands it sent (SendJournal); the next pass sends those commands again
// and takes the decoding when every answer, the controller's limits and the two attributes above
// are the same, so a step that changed one logical drive decodes that one only.
//
// Discovery operation (kind 2); action mask 7: it runs in the top-down pass of a reenumeration,
// after the controller information read. Its filter is DiscoverArrayFilter. It serves
// Schema::ArrayController only: on a device of any other class it answers
// ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE.
//
// Thread-safety: one thread at a time, under the tree mutex of the device it runs on.
#pragma once

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class DiscoverArray : public Schema::VisitorArrayController, public Core::DeviceOperation {
public:
    // Action mask 7.
    DiscoverArray();
    ~DiscoverArray() override;

    const char* GetName() const override { return OPERATION_DISCOVER_ARRAYS; }
    int GetKind() const override { return KIND_DISCOVERY; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
};

}  // namespace Operations
