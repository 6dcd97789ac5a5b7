// The flash operations registered by FLASHMOD::RegisterOperations whose bodies are not built yet.
//
// Each class derives from the visitor interfaces of the device classes it serves (in registration
// order), then Core::DeviceOperation (action mask 7) and Core::CapabilityPublisher. Every visit
// answers as Operations::NotYetBuilt describes (on request: ATTR_VALUE_STATUS_NOT_SUPPORTED,
// nothing sent or changed). No application set enables them yet.
//
// Thread-safety: one thread at a time per object; create one per device or caller through the
// registry's creators.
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
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
};

class WriteFlashTapeDrive : public Schema::VisitorTapeDrive,
                            public Core::DeviceOperation,
                            public Core::CapabilityPublisher {
public:
    WriteFlashTapeDrive();
    ~WriteFlashTapeDrive() override;

    const char* GetName() const override { return OPERATION_WRITE_FLASH_TAPE_DRIVE; }
    int GetKind() const override { return KIND_ON_REQUEST; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::TapeDrive& device) override;
};

}  // namespace Operations
