#include "STORAGEMOD/operations/src/discovery/AssociationPhysicalDrivePhysicalDrive.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"
#include "VELDMOD/core/src/AttributeKeys.h"

namespace Operations {

AssociationPhysicalDrivePhysicalDrive::AssociationPhysicalDrivePhysicalDrive()
    : Core::DeviceAssociationOperation(ATTR_VALUE_TYPE_PHYSICAL_DRIVE) {}

AssociationPhysicalDrivePhysicalDrive::~AssociationPhysicalDrivePhysicalDrive() = default;

Core::OperationReturn AssociationPhysicalDrivePhysicalDrive::visit(Core::Device&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
