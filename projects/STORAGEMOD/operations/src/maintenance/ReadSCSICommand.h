// Operations::ReadSCSICommand: sends a caller-given SCSI read command (pass-through).
//
// On-request operation (kind 1); performed on request, never in a reenumeration pass (action mask
// 0). It visits every device class itself. ATTR_NAME_SCSI_REQUEST (a held SCSIRequest*, sent past
// the command cache) is looked at first: ATTR_NAME_SCSI_STATUS is published whatever the outcome,
// and after a nonzero status one REQUEST SENSE supplies the sense key, ASC and ASCQ. Else
// ATTR_NAME_SCSI_COMMAND (a held ScsiCommand*). Neither, or an unsendable record:
// ARGUMENT_INVALID, nothing sent; no SCSI transport: FAILURE with
// ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_SCSI_DEVICE.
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
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Core::OperationReturn visit(Core::Device& device) override;
};

}  // namespace Operations
