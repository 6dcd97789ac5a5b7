// Operations::ReadExpandRebuildInfo: refreshes a logical drive's rebuild or expansion progress, on
// request only (a read, kind 0, action mask 0; LogicalDrive only). Offered on a drive carrying
// ATTR_NAME_STATUS, _BLOCKS_PER_DRIVE, _USEABLE_BLOCKS and a blocks-left attribute (else not
// applicable).
// It removes the five progress attributes, senses the status past the cache and, on success, sets
// ATTR_NAME_STATUS and publishes by it on the drive and in the result: RECOVERING fault tolerance,
// rebuild percentage and blocks left; READY_FOR_RECOVERY rebuild 0; EXPANDING, REKEYING and
// ENCRYPTION_MIGRATION expand percentage and blocks left; QUEUED_FOR_EXPANSION expand 0.
// Percentages follow LogicalDriveProgress.h. A failed command leaves the result as ExecuteAndReport
// made it and no progress. Under the device's tree mutex.
#pragma once

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "VELDMOD/core/src/Filter.h"

namespace Operations {

class ReadExpandRebuildInfoFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

class ReadExpandRebuildInfo : public Schema::VisitorLogicalDrive, public Core::DeviceOperation {
public:
    // Action mask 0.
    ReadExpandRebuildInfo();
    ~ReadExpandRebuildInfo() override;

    const char* GetName() const override { return OPERATION_READ_EXPAND_REBUILD_INFO; }
    int GetKind() const override { return KIND_READ; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::LogicalDrive& device) override;
};

}  // namespace Operations
