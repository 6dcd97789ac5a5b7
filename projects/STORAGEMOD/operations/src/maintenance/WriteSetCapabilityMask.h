// Operations::WriteSetCapabilityMask: sets the library's capability-mask switches: process-wide
// std::atomic<bool>s, one per ATTR_NAME_CAPABILITY_MASK_* class, read without a lock by the code
// they switch, starting from fixed values at load and changed only here (and by tests). Switches()
// lists them in capability order with class name, start value and the default instance.
// Arguments are walked in order: one not of action 8 or not a class's stops with ARGUMENT_INVALID
// and an empty ATTR_NAME_ARGUMENT_NAME (earlier switches stay set); a value equal to the class's
// _ENABLE or _DISABLE text switches it, others leave it. Nothing is sent or published.
// On request (kind 1, action mask 7) of the root only (others PERFORM_NOT_REACHABLE), always
// available. The body runs under the root's tree mutex; several switches set by one perform are not
// seen as one change.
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
