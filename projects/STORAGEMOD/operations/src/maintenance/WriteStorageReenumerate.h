// Operations::WriteStorageReenumerate: reenumerates an array controller's subtree on request, in
// the depth ATTR_NAME_REENUMERATE_TYPE names: DEFAULT (and any other text) everything below the
// controller, LOGICAL its arrays and logical drives (LogicalReenumeratePredicate), PHYSICAL the
// controller itself, its enclosure discovery and each storage enclosure's subtree.
//
// On-request operation (kind 1, action mask 7); it visits every device class itself. The result is
// ATTR_VALUE_STATUS_SUCCESS when every operation the reenumeration performed succeeded, else a
// bare ATTR_VALUE_STATUS_FAILURE. Filter: the owning controller's status must be OK.
//
// LogicalReenumeratePredicate decides by the asked device's ATTR_NAME_TYPE alone: discovery only
// of arrays on a controller and of everything on arrays and logical drives; descent into
// controllers, arrays and logical drives only; stale children pruned below arrays and logical
// drives only, so physical drives, enclosures and ports keep their place. The configuration
// operations that create arrays and logical drives reenumerate their controller with it.
//
// DeferredLogicalReenumeratePredicate reads the same devices and leaves their write operations to
// be evaluated when a lookup first asks for them: for a write that rereads its controller between
// steps and then looks up only the operation of its next step (the quick configuration's array
// after array), so the filters of every array, logical drive and the controller do not run again
// each time.
//
// Thread-safety: one thread at a time, under the reenumeration lock and the tree mutex of the
// device it runs on; the predicate holds no state.
#pragma once

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "VELDMOD/core/src/Filter.h"

namespace Operations {

class LogicalReenumeratePredicate : public Core::Device::ReenumeratePredicate {
public:
    bool ShouldReadChildren(Common::shared_ptr<Core::Device> device,
                            const std::string& operationName) override;
    bool VisitDevice(Common::shared_ptr<Core::Device> device, bool fullPass) override;
    // The answer of VisitDevice for the device, whatever the operation.
    bool ShouldRegisterWriteOperation(Common::shared_ptr<Core::Device> device,
                                      const std::string& operationName) override;
    bool ShouldMarkChildren(Common::shared_ptr<Core::Device> device) override;
};

class DeferredLogicalReenumeratePredicate : public LogicalReenumeratePredicate {
public:
    bool DeferWriteOperations() override;
};

class WriteStorageReenumerateFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

class WriteStorageReenumerate : public Core::DeviceOperation, public Core::CapabilityPublisher {
public:
    // Action mask 7.
    WriteStorageReenumerate();
    ~WriteStorageReenumerate() override;

    const char* GetName() const override { return OPERATION_WRITE_REENUMERATE; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    // DEFAULT (the default) on every device; LOGICAL and PHYSICAL on array controllers.
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    Core::OperationReturn visit(Core::Device& device) override;
};

}  // namespace Operations
