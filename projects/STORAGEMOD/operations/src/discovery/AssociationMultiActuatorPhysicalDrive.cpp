#include "STORAGEMOD/operations/src/discovery/AssociationMultiActuatorPhysicalDrive.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"
#include "VELDMOD/core/src/AttributeKeys.h"

namespace Operations {

AssociationMultiActuatorPhysicalDrive::AssociationMultiActuatorPhysicalDrive()
    : Core::DeviceAssociationOperation(ATTR_VALUE_TYPE_PHYSICAL_DRIVE) {}

AssociationMultiActuatorPhysicalDrive::~AssociationMultiActuatorPhysicalDrive() = default;

Core::OperationReturn AssociationMultiActuatorPhysicalDrive::visit(Core::Device&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
