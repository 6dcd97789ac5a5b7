// WriteResetSEP (OPERATION_WRITE_RESET_SEP): tells a SEP to activate its deferred firmware (WRITE
// BUFFER mode 0Fh, no data); nothing waits for it to return. Offered when the adapter has no
// activation pending or running, a controller is in order (not checked behind an HBA), the product
// flashes with deferred activation (mode 239, else _SEP_CANNOT_BE_RESET), the SEP runs its
// product's minimum revision (_SEP_FIRMWARE_BELOW_MINIMUM_REVISION) and the controller's firmware
// allows it (_REQUIRE_CONTROLLER_FIRMWARE_UPGRADE, also without an owning array controller).
// Thread-safety: one thread at a time per object, under the SEP's device mutex.
#pragma once

#include "FLASHMOD/operations/src/FlashKeys.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class WriteResetSEP : public Schema::VisitorSEP,
                      public Core::DeviceOperation,
                      public Core::CapabilityPublisher {
public:
    WriteResetSEP();
    ~WriteResetSEP() override;

    const char* GetName() const override { return OPERATION_WRITE_RESET_SEP; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::SEP& device) override;
};

}  // namespace Operations
