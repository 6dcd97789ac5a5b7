// Operations::ReadSCSICommand: sends a caller-given SCSI read command (pass-through).
//
// On-request operation (kind 1); performed on request, never in a reenumeration pass (action mask
// 0). It visits every device class itself. ATTR_NAME_SCSI_REQUEST (a held SCSIRequest*, sent past
// the command cache) is looked at first: ATTR_NAME_SCSI_STATUS is published whatever the outcome,
// and after a nonzero status one REQUEST SENSE supplies the sense key, ASC and ASCQ. Else
// ATTR_NAME_SCSI_COMMAND (a held ScsiCommand*). Then the text form, for callers that hold no
// record: ATTR_NAME_SCSI_CDB (6, 10, 12 or 16 bytes as hexadecimal digit pairs),
// ATTR_NAME_SCSI_DATA_DIRECTION (ATTR_VALUE_SCSI_DATA_DIRECTION_IN, _OUT or _NONE),
// ATTR_NAME_SCSI_TRANSFER_LENGTH (decimal, 1 to 65536; the data buffer, zero-filled) and, going
// out, ATTR_NAME_SCSI_DATA (at most that many bytes as digit pairs; the rest of the buffer stays
// zero); anything else is ARGUMENT_INVALID naming it, nothing sent. It answers
// ATTR_NAME_SCSI_STATUS and the rest as the record does, and ATTR_NAME_SCSI_SENSE_DATA (the
// 128-byte sense buffer) and, coming in, ATTR_NAME_SCSI_DATA (the whole buffer), as digit pairs.
// Neither form, or an unsendable record: ARGUMENT_INVALID, nothing sent; no SCSI transport: FAILURE
// with ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_SCSI_DEVICE.
//
// Thread-safety: one thread at a time, under the tree mutex of the device it runs on.
#pragma once

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "VELDMOD/core/src/DeviceOperation.h"

class SCSIDevice;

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

private:
    Core::OperationReturn SendText(SCSIDevice& transport) const;
};

}  // namespace Operations
