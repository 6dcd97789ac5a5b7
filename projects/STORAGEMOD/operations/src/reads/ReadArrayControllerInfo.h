// Operations::ReadArrayControllerInfo: reads an array controller's identity, settings and state in
// every reenumeration, and publishes them on the controller through the publishers of
// reads/controller (ControllerPublishers.h has their order and inputs).
//
// One pass (visit): identify controller (11h) and, when the identify data says the controller has
// them, the feature pages (61h, every page) are read, each into a result of its own that is then
// dropped (a failed read leaves its buffer as the transport left it, the feature pages zero). In
// the register-write phase the pass then only refreshes the configuration summary (RAID mode) and
// the reboot status. Otherwise it asks for a bus rescan (while both rescan switches allow it),
// resets the controller state, publishes the family, OEM id and adapter type, runs the state
// checks, and, for a controller of a known family, the expansion ability (59h), the per-family
// attributes, the mode publisher and (mode known, no newer logical drive) the feature publishers
// and the reads of subsystem information (66h), cache status (C1h), controller parameters (64h),
// surface status (70h) and MNP status (72h, not for the QBX Skeldor family) into the operation's
// result, each only while the result is still successful; then the management interfaces and the
// debug-token count. Every normal pass ends with the vendor and product ids, the marketing name,
// the minor revision and memory types, and the communication-error mark when the result failed.
// The reboot status comes last in every pass.
//
// The result is ATTR_VALUE_STATUS_SUCCESS unless one of the reads into it failed (the failure's
// status attributes then stand in it); the pass never throws on a command failure.
//
// Read operation (kind 0); action mask 15: it runs in the top-down pass and again in the
// bottom-up pass. It serves Schema::ArrayController only: on a device of any other class it
// answers ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE. Its filter allows it on every device; its
// capability is the stripe-size capability on a controller in RAID mode, else empty.
//
// Thread-safety: one thread at a time, under the tree mutex of the device it runs on.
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
