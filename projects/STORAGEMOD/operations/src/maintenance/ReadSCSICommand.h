// Operations::ReadSCSICommand: sends a caller-given SCSI command (pass-through), on request only
// (kind 1, action mask 0); it visits every device class itself. ATTR_NAME_SCSI_REQUEST (a held
// SCSIRequest*, past the cache) comes first, then ATTR_NAME_SCSI_COMMAND (a held ScsiCommand*),
// then the text form: ATTR_NAME_SCSI_CDB (6, 10, 12 or 16 bytes as hex pairs), _DATA_DIRECTION (IN,
// OUT, NONE), _TRANSFER_LENGTH (1 to 65536) and for OUT _DATA (at most that many bytes); anything
// else is ARGUMENT_INVALID naming it, nothing sent.
// It answers ATTR_NAME_SCSI_STATUS whatever the outcome (after a nonzero status one REQUEST SENSE
// gives key, ASC and ASCQ), the 128-byte sense and for IN the whole buffer as hex pairs. Neither
// form or an unsendable record: ARGUMENT_INVALID; no SCSI transport: FAILURE with
// _INVALID_SCSI_DEVICE. One thread at a time, under the device's tree mutex.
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
    ControllerNeed NeedOfController() const override { return ControllerNeed::Nothing; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Core::OperationReturn visit(Core::Device& device) override;

private:
    Core::OperationReturn SendText(SCSIDevice& transport) const;
};

}  // namespace Operations
