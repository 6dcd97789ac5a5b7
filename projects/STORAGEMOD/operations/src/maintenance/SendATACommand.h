// Operations::SendATACommand: sends a caller-given ATA command (pass-through).
//
// Read operation (kind 0); action mask 0: no reenumeration pass runs it, it runs only when
// performed on request. It visits every device class itself. ATTR_NAME_ATA_REQUEST (a held
// ATARequest*; only a successful send writes the answer back over it) first, else
// ATTR_NAME_ATA_COMMAND; ATTR_NAME_STATUS is SUCCESS or FAILURE and ATTR_NAME_ATA_RESULT_REGISTERS
// the 11 result registers. No ATA transport: NOT_SUPPORTED. The filter offers it on SATA drives
// only.
//
// Thread-safety: one thread at a time, under the tree mutex of the device it runs on.
#pragma once

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "VELDMOD/core/src/Filter.h"

namespace Operations {

class SendATACommandFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

class SendATACommand : public Core::DeviceOperation {
public:
    // Action mask 0.
    SendATACommand();
    ~SendATACommand() override;

    const char* GetName() const override { return OPERATION_SEND_ATA_COMMAND; }
    int GetKind() const override { return KIND_READ; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Core::OperationReturn visit(Core::Device& device) override;
};

}  // namespace Operations
