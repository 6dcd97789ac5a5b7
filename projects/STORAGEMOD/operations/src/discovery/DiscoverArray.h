// Operations::DiscoverArray: places an array controller's arrays below it. An array is the set of
// drives its logical drives share: the pass reads Identify Controller for the configured count,
// then 50h and 12h of logical drives 0, 1, ... until found or at the maximum (a drive without
// assigned drives does not exist; one in rapid parity initialisation is left out unless supported).
// A logical drive joins the first array sharing its data drives, else starts one; kept arrays
// without logical drives stay unless a found one shares their drives. Arrays are numbered lowest
// logical drive first. The first failed command stops the pass, adds no array and fails. With
// Core::DecodedReadsKept open a logical drive's decoding is reused while its count
// (CommandCache::UnitChangeCount) is the one it was decoded under and a resend of its reads answers
// the same. Discovery (kind 2, action mask 7, top-down); filter DiscoverArrayFilter.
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
