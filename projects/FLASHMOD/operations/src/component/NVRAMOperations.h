// The backplane NVRAM pages behind an array controller, through the I2C NVRAM pass-through (BMIC
// 46h: parameter byte 3 the I2C id, byte 2 1 to write, 0 to read). WriteFlashNVRAM
// (OPERATION_WRITE_FLASH_NVRAM) writes a lent image (FirmwareImageRegistry) in one request and
// reads it back to compare; a difference is ATTR_VALUE_STATUS_FAILURE. ReadNVRAM
// (OPERATION_READ_NVRAM) reads one 256-byte page into ATTR_NAME_OUTPUT_FILE_NAME; a file not
// written whole is ATTR_VALUE_STATUS_FAILURE with ATTR_NAME_OPERATION_FAILURE_REASON_ERRNO.
// The I2C ids offered depend on the controller family and the bays buses 0 and 1 report (65h); none
// makes the operation unavailable (_NVRAM_NOT_FOUND). Both need a controller in order of one of six
// families; any activation withholds the flash, a running one or firmware below 0.02 the read.
// Thread-safety: one thread at a time per object, under the controller's lock.
#pragma once

#include "FLASHMOD/operations/src/FlashKeys.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class WriteFlashNVRAM : public Schema::VisitorArrayController,
                        public Core::DeviceOperation,
                        public Core::CapabilityPublisher {
public:
    WriteFlashNVRAM();
    ~WriteFlashNVRAM() override;

    const char* GetName() const override { return OPERATION_WRITE_FLASH_NVRAM; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
};

class ReadNVRAM : public Schema::VisitorArrayController,
                  public Core::DeviceOperation,
                  public Core::CapabilityPublisher {
public:
    ReadNVRAM();
    ~ReadNVRAM() override;

    const char* GetName() const override { return OPERATION_READ_NVRAM; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    ControllerNeed NeedOfController() const override { return ControllerNeed::Nothing; }
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
};

}  // namespace Operations
