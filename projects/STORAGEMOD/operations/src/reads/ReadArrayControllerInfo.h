// Operations::ReadArrayControllerInfo: reads an array controller's identity, settings and state in
// every reenumeration and publishes them through the publishers of reads/controller
// (ControllerPublishers.h). Each pass reads identify controller (11h) and, when it says so, the
// feature pages (61h), each into a result that is dropped. In the register-write phase it then only
// refreshes the configuration summary and reboot status; otherwise it asks for a bus rescan (while
// allowed), runs the publishers and the reads of 59h, 66h, C1h, 64h, 70h and 72h into the
// operation's result, each only while it is still successful; the reboot status comes last. The
// result is SUCCESS unless a read into it failed (its status attributes then stand); nothing throws
// on a command failure. A read (kind 0, action mask 15: top-down and bottom-up); ArrayController
// only; available everywhere; its capability is the stripe sizes in RAID mode, else empty.
#pragma once

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class ReadArrayControllerInfo : public Schema::VisitorArrayController,
                                public Core::CapabilityPublisher,
                                public Core::DeviceOperation {
public:
    // Action mask 15.
    ReadArrayControllerInfo();
    ~ReadArrayControllerInfo() override;

    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    const char* GetName() const override { return OPERATION_READ_ARRAY_CONTROLLER_INFO; }
    int GetKind() const override { return KIND_READ; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
};

}  // namespace Operations
