// Operations::DiscoverUBMBackplane: finds the UBM backplanes behind a SEP.
//
// On a SEP whose ATTR_NAME_SEP_HAS_UBM_BACKPLANE is true it sends Backplane Info (5Ch, 4096 bytes,
// the SEP's ATTR_NAME_DEVICE_NUMBER in the parameter) through the SEP's BMIC transport; a failure
// goes into the result and places nothing. Each of the first 32 of the reply's entries (count at
// byte 1, 117-byte entries from byte 4) becomes a Schema::UBMBackplane named "<device
// number>:<index>", handed to the SEP first and then given its UBM instance, version, programming
// capabilities, box number, bay count, PCI vendor id, device code, the three identity strings
// whole (40, 32 and 32 characters, padding kept) and its flash status. Entries are read only
// within the reply. Filter: FilterOFAStatus, then NOT_APPLICABLE ("No UBM backplanes found or
// supported") without the backplane flag.
//
// Discovery operation (kind 2); action mask 7: it runs in the top-down pass of a reenumeration. It
// serves Schema::SEP only: on a device of any other class it answers
// ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE.
//
// Thread-safety: one thread at a time, under the tree mutex of the device it runs on.
#pragma once

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class DiscoverUBMBackplane : public Schema::VisitorSEP, public Core::DeviceOperation {
public:
    // Action mask 7.
    DiscoverUBMBackplane();
    ~DiscoverUBMBackplane() override;

    const char* GetName() const override { return OPERATION_DISCOVER_UBM_BACKPLANE; }
    int GetKind() const override { return KIND_DISCOVERY; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::SEP& device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
