#include "CONFIGMOD/operations/src/maintenance/MaintenanceOperations.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

WriteSetInjectFault::WriteSetInjectFault() : Core::DeviceOperation(7) {}
WriteSetInjectFault::~WriteSetInjectFault() = default;
Core::OperationReturn WriteSetInjectFault::visit(Schema::ArrayController&) {
    return NotYetBuilt(*this);
}

ReadBMICData::ReadBMICData() : Core::DeviceOperation(7) {}
ReadBMICData::~ReadBMICData() = default;
Core::OperationReturn ReadBMICData::visit(Schema::ArrayController&) {
    return NotYetBuilt(*this);
}

WriteValidateDebugToken::WriteValidateDebugToken() : Core::DeviceOperation(7) {}
WriteValidateDebugToken::~WriteValidateDebugToken() = default;
Core::OperationReturn WriteValidateDebugToken::visit(Schema::ArrayController&) {
    return NotYetBuilt(*this);
}

WriteInvalidateDebugToken::WriteInvalidateDebugToken() : Core::DeviceOperation(7) {}
WriteInvalidateDebugToken::~WriteInvalidateDebugToken() = default;
Core::OperationReturn WriteInvalidateDebugToken::visit(Schema::ArrayController&) {
    return NotYetBuilt(*this);
}

WriteDisableZRNTMode::WriteDisableZRNTMode() : Core::DeviceOperation(7) {}
WriteDisableZRNTMode::~WriteDisableZRNTMode() = default;
Core::OperationReturn WriteDisableZRNTMode::visit(Schema::TapeDrive&) {
    return NotYetBuilt(*this);
}

WriteEnableZRNTMode::WriteEnableZRNTMode() : Core::DeviceOperation(7) {}
WriteEnableZRNTMode::~WriteEnableZRNTMode() = default;
Core::OperationReturn WriteEnableZRNTMode::visit(Schema::TapeDrive&) {
    return NotYetBuilt(*this);
}

WriteEraseDrive::WriteEraseDrive() : Core::DeviceOperation(7) {}
WriteEraseDrive::~WriteEraseDrive() = default;
Core::OperationReturn WriteEraseDrive::visit(Schema::LogicalDrive&) {
    return NotYetBuilt(*this);
}
Core::OperationReturn WriteEraseDrive::visit(Schema::PhysicalDrive&) {
    return NotYetBuilt(*this);
}

WriteEnableErasedDrive::WriteEnableErasedDrive() : Core::DeviceOperation(7) {}
WriteEnableErasedDrive::~WriteEnableErasedDrive() = default;
Core::OperationReturn WriteEnableErasedDrive::visit(Schema::LogicalDrive&) {
    return NotYetBuilt(*this);
}
Core::OperationReturn WriteEnableErasedDrive::visit(Schema::PhysicalDrive&) {
    return NotYetBuilt(*this);
}

WriteStopDriveErase::WriteStopDriveErase() : Core::DeviceOperation(7) {}
WriteStopDriveErase::~WriteStopDriveErase() = default;
Core::OperationReturn WriteStopDriveErase::visit(Schema::LogicalDrive&) {
    return NotYetBuilt(*this);
}
Core::OperationReturn WriteStopDriveErase::visit(Schema::PhysicalDrive&) {
    return NotYetBuilt(*this);
}

WriteModifyRIS::WriteModifyRIS() : Core::DeviceOperation(7) {}
WriteModifyRIS::~WriteModifyRIS() = default;
Core::OperationReturn WriteModifyRIS::visit(Schema::PhysicalDrive&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
