// Operations::WriteSetCapabilityMask: sets the library's capability mask (generic controller
// support and the like).
//
// The switches it sets are process-wide std::atomic<bool> members, read without a lock by the
// code they switch: GenericControllerSupport (false at load: controllers the identity tables do
// not know stay unnamed), SanitizeSupport, BrisklaneSupport and LumbrelSupport (true at load),
// ExperimentalFeaturesEnabled (false at load: the logical-drive read leaves out the volume spare
// flags).
//
// On-request operation (kind 1); performed on request, never in a reenumeration pass (action mask
// 7). It serves Schema::ModRoot only: on a device of any other class it answers
// ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE. On the classes it serves it answers as
// Operations::NotYetBuilt describes.
//
// Thread-safety: one thread at a time, under the tree mutex of the device it runs on.
#pragma once

#include <atomic>

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class WriteSetCapabilityMask : public Schema::VisitorModRoot,
                               public Core::DeviceOperation,
                               public Core::CapabilityPublisher {
public:
    // The capability-mask switches.
    static inline std::atomic<bool> GenericControllerSupport{false};
    static inline std::atomic<bool> SanitizeSupport{true};
    static inline std::atomic<bool> BrisklaneSupport{true};
    static inline std::atomic<bool> LumbrelSupport{true};
    static inline std::atomic<bool> ExperimentalFeaturesEnabled{false};
    // Every switch back to its value at load (tests).
    static void ResetSwitches();

    // Action mask 7.
    WriteSetCapabilityMask();
    ~WriteSetCapabilityMask() override;

    const char* GetName() const override { return OPERATION_WRITE_SET_CAPABILITY_MASK; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ModRoot& device) override;
};

}  // namespace Operations
