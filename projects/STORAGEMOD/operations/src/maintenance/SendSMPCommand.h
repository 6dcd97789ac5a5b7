// Operations::SendSMPCommand: sends a caller-given SMP request to an expander (pass-through).
//
// Read operation (kind 0); action mask 0: no reenumeration pass runs it, it runs only when
// performed on request. It serves Schema::Expander only: on a device of any other class it answers
// ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE. ATTR_NAME_SMP_REQUEST (a held SMPRequest*; frame
// type, function, function result and response length come back into it) first, else
// ATTR_NAME_SMP_COMMAND; ATTR_NAME_STATUS is SUCCESS or FAILURE.
//
// Thread-safety: one thread at a time, under the tree mutex of the device it runs on.
#pragma once

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "VELDMOD/core/src/Filter.h"

namespace Operations {

class SendSMPCommandFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

class SendSMPCommand : public Schema::VisitorExpander, public Core::DeviceOperation {
public:
    // Action mask 0.
    SendSMPCommand();
    ~SendSMPCommand() override;

    const char* GetName() const override { return OPERATION_SEND_SMP_COMMAND; }
    int GetKind() const override { return KIND_READ; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::Expander& device) override;
};

}  // namespace Operations
