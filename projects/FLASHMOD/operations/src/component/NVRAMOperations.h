// The backplane NVRAM pages behind an array controller, through the I2C NVRAM pass-through
// (BMIC 46h: parameter byte 3 the I2C id, byte 2 1 to write and 0 to read).
//
// Operations::WriteFlashNVRAM (OPERATION_WRITE_FLASH_NVRAM) writes a lent image
// (FirmwareImageRegistry) in one request, reads it back into a buffer of at least 256 bytes and
// compares the bytes both hold; a difference is ATTR_VALUE_STATUS_FAILURE ("NVRAM Flash
// verification failed (data mismatch)" in the log). Operations::ReadNVRAM (OPERATION_READ_NVRAM)
// reads one 256-byte page into ATTR_NAME_OUTPUT_FILE_NAME; a file that cannot be written whole is
// ATTR_VALUE_STATUS_FAILURE with ATTR_NAME_OPERATION_FAILURE_REASON_ERRNO.
//
// The I2C ids a controller offers: 1 for the TRASKEN, PERVAN and OEM1 families, 4 and 5 when bus 0
// or 1 reports bays (65h), 8 (the flash only) for PORTELL, PERVAN and OEM1; none at all makes the
// operation unavailable with _NVRAM_NOT_FOUND. Both need a controller in order of one of six
// families; the flash is withheld by any activation, the read only by a running one and by
// controller firmware below 0.02.
//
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
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
    Common::shared_ptr<Core::Capability> GetCapability(
        Common::shared_ptr<Core::Device> device) override;
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
};

}  // namespace Operations
