#include "CONFIGMOD/operations/src/maintenance/MaintenanceOperations.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

WriteSetInjectFault::WriteSetInjectFault() : Core::DeviceOperation(7) {}
WriteSetInjectFault::~WriteSetInjectFault() = default;
Core::OperationReturn WriteSetInjectFault::visit(Schema::ArrayController&) {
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
