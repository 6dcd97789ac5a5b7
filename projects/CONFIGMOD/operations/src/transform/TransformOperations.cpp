#include "CONFIGMOD/operations/src/transform/TransformOperations.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

WriteManageSpareDrive::WriteManageSpareDrive() : Core::DeviceOperation(7) {}
WriteManageSpareDrive::~WriteManageSpareDrive() = default;
Core::OperationReturn WriteManageSpareDrive::visit(Schema::Array&) {
    return NotYetBuilt(*this);
}

WriteHealArray::WriteHealArray() : Core::DeviceOperation(7) {}
WriteHealArray::~WriteHealArray() = default;
Core::OperationReturn WriteHealArray::visit(Schema::Array&) {
    return NotYetBuilt(*this);
}

WriteDeleteArrayDrive::WriteDeleteArrayDrive() : Core::DeviceOperation(7) {}
WriteDeleteArrayDrive::~WriteDeleteArrayDrive() = default;
Core::OperationReturn WriteDeleteArrayDrive::visit(Schema::Array&) {
    return NotYetBuilt(*this);
}

WriteReenableLogicalDrive::WriteReenableLogicalDrive() : Core::DeviceOperation(7) {}
WriteReenableLogicalDrive::~WriteReenableLogicalDrive() = default;
Core::OperationReturn WriteReenableLogicalDrive::visit(Schema::LogicalDrive&) {
    return NotYetBuilt(*this);
}

WriteRenumberLogicalDrive::WriteRenumberLogicalDrive() : Core::DeviceOperation(7) {}
WriteRenumberLogicalDrive::~WriteRenumberLogicalDrive() = default;
Core::OperationReturn WriteRenumberLogicalDrive::visit(Schema::LogicalDrive&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
