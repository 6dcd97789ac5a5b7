#include "STORAGEMOD/operations/src/discovery/AssociationArrayPhysicalDrive.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"
#include "VELDMOD/core/src/AttributeKeys.h"

namespace Operations {

AssociationArrayPhysicalDrive::AssociationArrayPhysicalDrive()
    : Core::DeviceAssociationOperation(ATTR_VALUE_TYPE_PHYSICAL_DRIVE) {}

AssociationArrayPhysicalDrive::~AssociationArrayPhysicalDrive() = default;

Core::OperationReturn AssociationArrayPhysicalDrive::visit(Core::Device&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
