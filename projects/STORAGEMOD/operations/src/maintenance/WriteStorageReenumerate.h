// Operations::WriteStorageReenumerate: reenumerates an array controller's subtree on request, as
// deep as ATTR_NAME_REENUMERATE_TYPE says: DEFAULT (and any other text) everything, LOGICAL its
// arrays and logical drives (LogicalReenumeratePredicate), PHYSICAL the controller, its enclosure
// discovery and each enclosure's subtree. SUCCESS when every performed operation succeeded, else a
// bare FAILURE. Needs the owning controller's status OK. On request (kind 1, action mask 7).
// LogicalReenumeratePredicate decides by ATTR_NAME_TYPE alone: discovery of arrays on a controller
// and of all on arrays and logical drives, descent and pruning there only, so drives, enclosures
// and ports keep their place (the creating operations reenumerate with it).
// DeferredLogicalReenumeratePredicate reads the same and leaves write evaluation to the first
// lookup. Under the reenumeration lock and the device's tree mutex; the predicates hold no state.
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
