// Operations::WriteFlashSEPFirmware (OPERATION_WRITE_FLASH_SEP_FIRMWARE): new firmware for one
// SEP, or for a selection of the SEPs behind an array controller or a CSMI host bus adapter.
//
// Its precondition is built: a host bus adapter must be a CSMI one (else
// ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE); an array controller must have no online
// activation pending or running and be in order; a SEP must have a product row
// (_SEP_NOT_FLASHABLE) and run at least its product's minimum revision
// (_SEP_FIRMWARE_BELOW_MINIMUM_REVISION), a controller at least one such SEP below it; behind an
// array controller the controller's firmware family and version must allow it
// (_REQUIRE_CONTROLLER_FIRMWARE_UPGRADE). The flash itself (the serial and parallel runs) is not
// built yet: the visits answer as Operations::NotYetBuilt describes.
//
// Thread-safety: one thread at a time per object.
#pragma once

#include "FLASHMOD/operations/src/FlashKeys.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class WriteFlashSEPFirmware : public Schema::VisitorArrayController,
                              public Schema::VisitorSEP,
                              public Schema::VisitorHostBusAdapter,
                              public Core::DeviceOperation,
                              public Core::CapabilityPublisher {
public:
    WriteFlashSEPFirmware();
    ~WriteFlashSEPFirmware() override;

    const char* GetName() const override { return OPERATION_WRITE_FLASH_SEP_FIRMWARE; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    Core::OperationReturn visit(Schema::SEP& device) override;
    Core::OperationReturn visit(Schema::HostBusAdapter& device) override;
};

}  // namespace Operations
