// Operations::ReadExpandRebuildInfo: refreshes a logical drive's rebuild or expansion progress from
// the controller.
//
// Read operation (kind 0); action mask 0: no reenumeration pass runs it, it runs only when
// performed on request. It serves Schema::LogicalDrive only: on a device of any other class it
// answers ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE.
//
// Its filter offers it on a logical drive that carries ATTR_NAME_STATUS,
// ATTR_NAME_BLOCKS_PER_DRIVE, ATTR_NAME_USEABLE_BLOCKS and either blocks-left attribute (as the
// logical-drive read leaves them); otherwise it is unavailable, not applicable.
//
// The body removes the five progress attributes (blocks left to expand and to rebuild, expand,
// rebuild and fault-tolerance percentages), sends Sense Logical Drive Status past the command
// cache and, on success, sets ATTR_NAME_STATUS from the reply and publishes by that status, on
// the drive and then in the result:
//   RECOVERING            fault tolerance (when it applies), rebuild percentage, blocks left
//   READY_FOR_RECOVERY    rebuild percentage 0.000000
//   EXPANDING, ENCRYPTED_VOLUME_REKEYING, ENCRYPTION_MIGRATION
//                         expand percentage (against ATTR_NAME_USEABLE_BLOCKS), blocks left
//   QUEUED_FOR_EXPANSION  expand percentage 0.000000
// Percentages follow LogicalDriveProgress.h (no percentage of a zero total). A failed command
// leaves the result as ExecuteAndReport made it and the drive without progress attributes.
//
// Thread-safety: one thread at a time, under the tree mutex of the device it runs on.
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
