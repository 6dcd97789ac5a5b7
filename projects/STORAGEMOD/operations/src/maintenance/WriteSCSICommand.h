// Operations::WriteSCSICommand: sends a caller-given SCSI write command (pass-through).
//
// On-request operation (kind 1); performed on request, never in a reenumeration pass (action mask
// 7). It visits every device class itself. ATTR_NAME_SCSI_REQUEST (a held SCSIRequest*, cache
// switches off) first, else ATTR_NAME_SCSI_COMMAND (missing: ARGUMENT_MISSING). A record whose
// lengths name no buffer: ARGUMENT_INVALID, nothing sent.
//
// Thread-safety: one thread at a time, under the tree mutex of the device it runs on.
#pragma once

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class WriteSCSICommand : public Core::DeviceOperation {
public:
    // Action mask 7.
    WriteSCSICommand();
    ~WriteSCSICommand() override;

    const char* GetName() const override { return OPERATION_WRITE_SCSI_COMMAND; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Core::OperationReturn visit(Core::Device& device) override;
};

}  // namespace Operations
