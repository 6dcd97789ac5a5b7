// Operations::RequeryPhysicalDevice: asks a controller to query its physical devices again: one
// Perform Device Management write (9Ah, detail 1) with the device specifier (FFFFFFFFh on the
// controller; a drive's, SEP's or expander's ATTR_NAME_DEVICE_NUMBER, FFFFFFFFh without one)
// through the device's transport. Publishes nothing; the result is the command's; a device without
// a BMIC transport sends nothing and succeeds.
// Filter: below an array controller no activation (pending blocks) and
// ATTR_NAME_REQUERY_COMMAND_SUPPORTED true, else _COMMAND_UNSUPPORTED, as below an HBA or without
// an adapter.
// On request (kind 1, action mask 7); serves ArrayController, SEP, Expander and PhysicalDrive only
// (a tape drive too answers PERFORM_NOT_REACHABLE). Under the device's tree mutex.
#pragma once

#include <cstdint>

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class RequeryPhysicalDevice : public Schema::VisitorArrayController,
                              public Schema::VisitorSEP,
                              public Schema::VisitorExpander,
                              public Schema::VisitorPhysicalDrive,
                              public Core::DeviceOperation,
                              public Core::CapabilityPublisher {
public:
    // Action mask 7.
    RequeryPhysicalDevice();
    ~RequeryPhysicalDevice() override;

    const char* GetName() const override { return OPERATION_REQUERY_PHYSICAL_DEVICE; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    ControllerNeed NeedOfController() const override { return ControllerNeed::Nothing; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    Core::OperationReturn visit(Schema::SEP& device) override;
    Core::OperationReturn visit(Schema::Expander& device) override;
    Core::OperationReturn visit(Schema::PhysicalDrive& device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;

    // The common body: one requery of specifier through device's BMIC transport.
    static Core::OperationReturn SendRequery(Core::Device& device, std::uint32_t specifier);
};

}  // namespace Operations
