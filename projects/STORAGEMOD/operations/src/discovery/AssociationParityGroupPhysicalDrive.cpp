/*
 * Gives the base class physical drives as the partner type and passes the visit of any device to
 * NotYetBuilt, returning its answer without reading the device.
 */
#include "STORAGEMOD/operations/src/discovery/AssociationParityGroupPhysicalDrive.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"
#include "VELDMOD/core/src/AttributeKeys.h"

namespace Operations {

AssociationParityGroupPhysicalDrive::AssociationParityGroupPhysicalDrive()
    : Core::DeviceAssociationOperation(ATTR_VALUE_TYPE_PHYSICAL_DRIVE) {}

AssociationParityGroupPhysicalDrive::~AssociationParityGroupPhysicalDrive() = default;

Core::OperationReturn AssociationParityGroupPhysicalDrive::visit(Core::Device&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
