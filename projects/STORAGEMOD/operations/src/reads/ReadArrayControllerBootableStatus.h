// Operations::ReadArrayControllerBootableStatus: reads whether an array controller is the boot
// controller.
//
// The boot controller is the one the first record of the system ROM's controller order names by
// PCI slot and subsystem id (SystemRomBootTable::IsFirstBootController). The body publishes
// ATTR_NAME_IS_BOOT_CONTROLLER (TRUE or FALSE) on the controller and answers success. The
// subsystem id text is read as a 32-bit number that wraps (3221225472 is C0000000h); the slot text
// loses its last character on a DOSKER-family controller when it has two or more, and is then
// read modulo 256 (300 gives 44).
//
// Its filter: a device whose type is not the array controller's is not applicable; then, while
// the ROM variables cannot be reached (Interface::SysMod::IsEVAccessSupported, false on this
// platform), ATTR_VALUE_UNAVAILABLE_REASON_EV_NOT_SUPPORTED; then a controller without slot or
// subsystem id, with the unknown slot or in a cabinet is not applicable. So no reenumeration here
// publishes the attribute.
//
// Read operation (kind 0); action mask 7: it runs in the top-down pass of a reenumeration. It
// serves Schema::ArrayController only: on a device of any other class it answers
// ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE.
//
// Thread-safety: one thread at a time, under the tree mutex of the device it runs on.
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
