// Operations::WriteBMICCommand: sends a caller-given BMIC write command (pass-through).
//
// On-request operation (kind 1); performed on request, never in a reenumeration pass (action mask
// 7). It visits every device class itself. ATTR_NAME_BMIC_COMMAND (a held BmicCommand*) is sent
// when present, else ATTR_NAME_BMIC_REQUEST (a held BMICRequest*, copied before every send; the
// sense goes to the command's own 32 bytes and then, bounded, to the caller's sense buffer);
// neither, or a record whose lengths name no buffer: ARGUMENT_INVALID, nothing sent.
//
// Thread-safety: one thread at a time, under the tree mutex of the device it runs on.
#pragma once

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class WriteBMICCommand : public Core::DeviceOperation {
public:
    // Action mask 7.
    WriteBMICCommand();
    ~WriteBMICCommand() override;

    const char* GetName() const override { return OPERATION_WRITE_BMIC_COMMAND; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Core::OperationReturn visit(Core::Device& device) override;
};

}  // namespace Operations
