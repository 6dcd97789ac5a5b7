// Operations::ReadBMICCommand: sends a caller-given BMIC read command (pass-through).
//
// On-request operation (kind 1); performed on request, never in a reenumeration pass (action mask
// 0). It visits every device class itself. Argument ATTR_NAME_BMIC_COMMAND (a held BmicCommand*,
// sent with its retries through ExecuteAndReport); missing: ARGUMENT_MISSING, no pointer:
// ARGUMENT_INVALID. A device without a BMIC transport sends nothing.
//
// Thread-safety: one thread at a time, under the tree mutex of the device it runs on.
#pragma once

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class ReadBMICCommand : public Core::DeviceOperation {
public:
    // Action mask 0.
    ReadBMICCommand();
    ~ReadBMICCommand() override;

    const char* GetName() const override { return OPERATION_READ_BMIC_COMMAND; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    ControllerNeed NeedOfController() const override { return ControllerNeed::Nothing; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Core::OperationReturn visit(Core::Device& device) override;
};

}  // namespace Operations
