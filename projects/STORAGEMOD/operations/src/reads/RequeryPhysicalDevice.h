// Operations::RequeryPhysicalDevice: asks a controller to query its physical devices again.
//
// Sends one Perform Device Management write (9Ah) with detail 1 (requery) and the device
// specifier: FFFFFFFFh on the controller; on a drive, SEP or expander its ATTR_NAME_DEVICE_NUMBER
// (signed decimal, up to the first non-digit; FFFFFFFFh without one), through the device's own
// transport (a forwarding one hands it to the controller). Publishes nothing; the result is the
// command's (ExecuteAndReport); a device without a BMIC transport sends nothing and succeeds.
//
// Its filter: below an array controller, FilterOFAStatus(1) (a running or pending activation
// blocks) and then the controller's ATTR_NAME_REQUERY_COMMAND_SUPPORTED must be true, else
// ATTR_VALUE_UNAVAILABLE_REASON_COMMAND_UNSUPPORTED; below a host bus adapter, or with no owning
// adapter at all, ATTR_VALUE_UNAVAILABLE_REASON_COMMAND_UNSUPPORTED.
//
// On-request operation (kind 1); performed on request, never in a reenumeration pass (action mask
// 7). It serves Schema::ArrayController, Schema::SEP, Schema::Expander, Schema::PhysicalDrive only:
// on a device of any other class (a tape drive too) it answers
// ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE.
//
// Thread-safety: one thread at a time, under the tree mutex of the device it runs on.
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
