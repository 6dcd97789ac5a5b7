// Operations::SendATACommand: sends a caller-given ATA command (pass-through).
//
// Read operation (kind 0); action mask 0: no reenumeration pass runs it, it runs only when
// performed on request. It visits every device class itself. It answers as Operations::NotYetBuilt
// describes.
//
// Thread-safety: one thread at a time, under the tree mutex of the device it runs on.
#pragma once

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class SendATACommand : public Core::DeviceOperation {
public:
    // Action mask 0.
    SendATACommand();
    ~SendATACommand() override;

    const char* GetName() const override { return OPERATION_SEND_ATA_COMMAND; }
    int GetKind() const override { return KIND_READ; }
    Core::OperationReturn visit(Core::Device& device) override;
};

}  // namespace Operations
