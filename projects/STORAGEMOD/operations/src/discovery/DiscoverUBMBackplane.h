// Operations::DiscoverUBMBackplane: with the SEP's ATTR_NAME_SEP_HAS_UBM_BACKPLANE true, sends
// Backplane Info (5Ch, 4096 bytes, the SEP's device number) through its transport (a failure goes
// into the result, nothing placed). Each of the first 32 entries (count at byte 1, 117-byte entries
// from byte 4, read only within the reply) becomes a Schema::UBMBackplane "<device
// number>:<index>", handed to the SEP, then given its UBM fields, identity strings whole and flash
// status. Filter: FilterOFAStatus, then NOT_APPLICABLE without the backplane flag.
// Discovery (kind 2, action mask 7, top-down); serves Schema::SEP only (others
// PERFORM_NOT_REACHABLE). Under the device's tree mutex.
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
