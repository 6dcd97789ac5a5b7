// Operations::ReadArrayControllerBootableStatus: publishes ATTR_NAME_IS_BOOT_CONTROLLER (TRUE or
// FALSE) on an array controller: whether the first record of the ROM's controller order names it by
// PCI slot and subsystem id (SystemRomBootTable::IsFirstBootController; the subsystem id read as a
// wrapping 32-bit number, a DOSKER slot losing its last character and read modulo 256). Success.
// Its filter: not an array controller, or a controller without slot or subsystem id, in the unknown
// slot or in a cabinet, is not applicable; while the ROM variables cannot be reached
// (IsEVAccessSupported, false here) _EV_NOT_SUPPORTED, so no reenumeration here publishes it.
// A read (kind 0, action mask 7, top-down); serves ArrayController only (others
// PERFORM_NOT_REACHABLE). Under the device's tree mutex.
#pragma once

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class ReadArrayControllerBootableStatus : public Schema::VisitorArrayController,
                                          public Core::DeviceOperation {
public:
    // Action mask 7.
    ReadArrayControllerBootableStatus();
    ~ReadArrayControllerBootableStatus() override;

    const char* GetName() const override { return OPERATION_READ_ARRAY_CONTROLLER_BOOTABLE_STATUS; }
    int GetKind() const override { return KIND_READ; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::ArrayController& device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
