#include "STORAGEMOD/operations/src/discovery/AssociationMirrorGroupPhysicalDrive.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"
#include "VELDMOD/core/src/AttributeKeys.h"

namespace Operations {

AssociationMirrorGroupPhysicalDrive::AssociationMirrorGroupPhysicalDrive()
    : Core::DeviceAssociationOperation(ATTR_VALUE_TYPE_PHYSICAL_DRIVE) {}

AssociationMirrorGroupPhysicalDrive::~AssociationMirrorGroupPhysicalDrive() = default;

Core::OperationReturn AssociationMirrorGroupPhysicalDrive::visit(Core::Device&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
