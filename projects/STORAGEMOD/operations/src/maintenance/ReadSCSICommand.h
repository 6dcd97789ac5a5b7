// Operations::ReadSCSICommand: sends a caller-given SCSI read command (pass-through).
//
// On-request operation (kind 1); performed on request, never in a reenumeration pass (action mask
// 0). It visits every device class itself. It answers as Operations::NotYetBuilt describes.
//
// Thread-safety: one thread at a time, under the tree mutex of the device it runs on.
#pragma once

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class ReadSCSICommand : public Core::DeviceOperation {
public:
    // Action mask 0.
    ReadSCSICommand();
    ~ReadSCSICommand() override;

    const char* GetName() const override { return OPERATION_READ_SCSI_COMMAND; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Core::OperationReturn visit(Core::Device& device) override;
};

}  // namespace Operations
