// Operations::WriteSetCapabilityMask: sets the library's capability-mask switches.
//
// Sixteen process-wide std::atomic<bool> switches, one per ATTR_NAME_CAPABILITY_MASK_* class,
// read without a lock by the code they switch (ExperimentalFeaturesEnabled, off at load, keeps the
// logical-drive read from publishing the volume spare flags); they start from fixed values at load
// and change only through this operation (tests also reset them). Switches() lists them in
// capability order with their class name, start value and the instance the capability marks
// default.
//
// The operation walks its arguments in order: an argument not set for a perform (action kind 8)
// or not named by a class stops the walk with ATTR_VALUE_STATUS_ARGUMENT_INVALID and an empty
// ATTR_NAME_ARGUMENT_NAME (switches set before it stay set); a value equal to the class's
// _ENABLE or _DISABLE text turns the switch on or off, any other value leaves it alone. Nothing
// is sent or published.
//
// On-request operation (kind 1); performed on request, never in a reenumeration pass (action mask
// 7). It serves Schema::ModRoot only: on a device of any other class it answers
// ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE. Its filter answers available everywhere.
//
// Thread-safety: the body runs under the root's tree mutex; readers read the atomics on their own
// threads, and several switches set by one perform are not seen as one change.
#pragma once

#include <atomic>
#include <span>

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class WriteSetCapabilityMask : public Schema::VisitorModRoot,
                               public Core::DeviceOperation,
                               public Core::CapabilityPublisher {
public:
    // The capability-mask switches, in capability order.
    static inline std::atomic<bool> ExperimentalFeaturesEnabled{false};
    static inline std::atomic<bool> Zem{false};
    static inline std::atomic<bool> GenericControllerSupport{false};
    static inline std::atomic<bool> Offline{false};
    static inline std::atomic<bool> TolvenDebug{false};
    static inline std::atomic<bool> KvtScripting{false};
    static inline std::atomic<bool> KvtScriptingSplitJoin{false};
    static inline std::atomic<bool> AnySepFlash{true};
    static inline std::atomic<bool> ReadPhysicalDriveControllerInfo{false};
    static inline std::atomic<bool> EncryptionSupport{true};
    static inline std::atomic<bool> LumbrelSupport{true};
    static inline std::atomic<bool> BrisklaneSupport{true};
    static inline std::atomic<bool> SanitizeSupport{true};
    static inline std::atomic<bool> DirectAccessSanitizeSupport{true};
    static inline std::atomic<bool> DevelopmentMockInterfaceSupport{false};
    static inline std::atomic<bool> SsdBrisklaneDefault{true};

    struct Switch {
        const char* name;  // the ATTR_NAME_CAPABILITY_MASK_* class
        std::atomic<bool>* value;
        bool start;          // value at load
        bool enableDefault;  // the capability marks ENABLE (else DISABLE) as default
    };
    static std::span<const Switch> Switches();
    // Every switch back to its value at load (tests).
    static void ResetSwitches();

    // Action mask 7.
    WriteSetCapabilityMask();
    ~WriteSetCapabilityMask() override;

    const char* GetName() const override { return OPERATION_WRITE_SET_CAPABILITY_MASK; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ModRoot& device) override;
};

}  // namespace Operations
