#include "FLASHMOD/operations/src/FlashShellOperations.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

WriteFlashNVRAM::WriteFlashNVRAM() : Core::DeviceOperation(7) {}
WriteFlashNVRAM::~WriteFlashNVRAM() = default;
Core::OperationReturn WriteFlashNVRAM::visit(Schema::ArrayController&) {
    return NotYetBuilt(*this);
}

ReadNVRAM::ReadNVRAM() : Core::DeviceOperation(7) {}
ReadNVRAM::~ReadNVRAM() = default;
Core::OperationReturn ReadNVRAM::visit(Schema::ArrayController&) {
    return NotYetBuilt(*this);
}

WriteFlashTapeDrive::WriteFlashTapeDrive() : Core::DeviceOperation(7) {}
WriteFlashTapeDrive::~WriteFlashTapeDrive() = default;
Core::OperationReturn WriteFlashTapeDrive::visit(Schema::TapeDrive&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
