// Operations::WriteResetSEP (OPERATION_WRITE_RESET_SEP): tells a SEP to activate its deferred
// firmware, one WRITE BUFFER mode 0Fh without data; nothing waits for the SEP to come back.
//
// Offered when the SEP's adapter has no online activation pending or running, a controller is in
// order (not checked behind a host bus adapter), the SEP's product flashes with deferred
// activation (mode 239, else ATTR_VALUE_UNAVAILABLE_REASON_SEP_CANNOT_BE_RESET), the SEP runs at
// least its product's minimum revision (else _SEP_FIRMWARE_BELOW_MINIMUM_REVISION), and behind an
// array controller the controller's firmware family and version allow it (else
// _REQUIRE_CONTROLLER_FIRMWARE_UPGRADE; a SEP without an owning adapter, or behind one without an
// array controller, is refused with that reason too).
//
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
