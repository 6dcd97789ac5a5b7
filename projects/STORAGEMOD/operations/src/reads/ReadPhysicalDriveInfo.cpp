#include "STORAGEMOD/operations/src/reads/ReadPhysicalDriveInfo.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

ReadPhysicalDriveInfo::ReadPhysicalDriveInfo() : Core::DeviceOperation(7) {}

ReadPhysicalDriveInfo::~ReadPhysicalDriveInfo() = default;

Core::OperationReturn ReadPhysicalDriveInfo::visit(Schema::PhysicalDrive&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
