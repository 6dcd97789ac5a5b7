#include "STORAGEMOD/operations/src/reads/ReadLogicalDriveInfo.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

ReadLogicalDriveInfo::ReadLogicalDriveInfo() : Core::DeviceOperation(15) {}

ReadLogicalDriveInfo::~ReadLogicalDriveInfo() = default;

Core::OperationReturn ReadLogicalDriveInfo::visit(Schema::LogicalDrive&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
