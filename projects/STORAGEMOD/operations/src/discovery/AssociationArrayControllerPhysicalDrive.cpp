#include "STORAGEMOD/operations/src/discovery/AssociationArrayControllerPhysicalDrive.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"
#include "VELDMOD/core/src/AttributeKeys.h"

namespace Operations {

AssociationArrayControllerPhysicalDrive::AssociationArrayControllerPhysicalDrive()
    : Core::DeviceAssociationOperation(ATTR_VALUE_TYPE_PHYSICAL_DRIVE) {}

AssociationArrayControllerPhysicalDrive::~AssociationArrayControllerPhysicalDrive() = default;

Core::OperationReturn AssociationArrayControllerPhysicalDrive::visit(Core::Device&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
