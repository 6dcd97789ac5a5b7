#include "CONFIGMOD/operations/src/transform/TransformOperations.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

WriteJoinArray::WriteJoinArray() : Core::DeviceOperation(7) {}
WriteJoinArray::~WriteJoinArray() = default;
Core::OperationReturn WriteJoinArray::visit(Schema::Array&) {
    return NotYetBuilt(*this);
}

WriteMirrorArray::WriteMirrorArray() : Core::DeviceOperation(7) {}
WriteMirrorArray::~WriteMirrorArray() = default;
Core::OperationReturn WriteMirrorArray::visit(Schema::Array&) {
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

WriteCreateSplitMirrorBackup::WriteCreateSplitMirrorBackup() : WriteSplitArray() {}
WriteCreateSplitMirrorBackup::~WriteCreateSplitMirrorBackup() = default;
Core::OperationReturn WriteCreateSplitMirrorBackup::visit(Schema::Array&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
