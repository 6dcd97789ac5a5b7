// Operations::WriteResetController: asks the controller's driver to reset it
// (ATTR_NAME_RESET_CONTROLLER_TYPE: IOP reset 1, driver soft reset 2, full reset 3) by a miniport
// control request on its SCSI transport. Offered only for the known driver files (compared exactly)
// and not while an online activation runs or is pending. A missing type is ARGUMENT_MISSING, an
// unknown one ARGUMENT_INVALID (nothing sent), a refused or undelivered request FAILURE. It neither
// waits for the controller nor reenumerates.
// Thread-safety: under the controller's lock; one thread at a time per object.
#pragma once

#include "CONFIGMOD/operations/src/ConfigOperationNames.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "VELDMOD/core/src/Filter.h"

namespace Operations {

class WriteResetControllerFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override;
};

class WriteResetController : public Schema::VisitorArrayController,
                             public Core::DeviceOperation,
                             public Core::CapabilityPublisher {
public:
    WriteResetController();
    ~WriteResetController() override;

    const char* GetName() const override { return OPERATION_WRITE_RESET_CONTROLLER; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    // The three reset types, IOP the default; the same for every controller.
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
};

}  // namespace Operations
