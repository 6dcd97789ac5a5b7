#include "CONFIGMOD/operations/src/transform/TransformOperations.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

WriteJoinArray::WriteJoinArray() : Core::DeviceOperation(7) {}
WriteJoinArray::~WriteJoinArray() = default;
Core::OperationReturn WriteJoinArray::visit(Schema::Array&) {
    return NotYetBuilt(*this);
}

WriteManageSpareDrive::WriteManageSpareDrive() : Core::DeviceOperation(7) {}
WriteManageSpareDrive::~WriteManageSpareDrive() = default;
Core::OperationReturn WriteManageSpareDrive::visit(Schema::Array&) {
    return NotYetBuilt(*this);
}

WriteMirrorArray::WriteMirrorArray() : Core::DeviceOperation(7) {}
WriteMirrorArray::~WriteMirrorArray() = default;
Core::OperationReturn WriteMirrorArray::visit(Schema::Array&) {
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

WriteSplitArray::WriteSplitArray() : Core::DeviceOperation(7) {}
WriteSplitArray::~WriteSplitArray() = default;
Core::OperationReturn WriteSplitArray::visit(Schema::Array&) {
    return NotYetBuilt(*this);
}

WriteManageSplitMirrorBackup::WriteManageSplitMirrorBackup() : Core::DeviceOperation(7) {}
WriteManageSplitMirrorBackup::~WriteManageSplitMirrorBackup() = default;
Core::OperationReturn WriteManageSplitMirrorBackup::visit(Schema::Array&) {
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

WriteCreateSplitMirrorBackup::WriteCreateSplitMirrorBackup() : WriteSplitArray() {}
WriteCreateSplitMirrorBackup::~WriteCreateSplitMirrorBackup() = default;
Core::OperationReturn WriteCreateSplitMirrorBackup::visit(Schema::Array&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
