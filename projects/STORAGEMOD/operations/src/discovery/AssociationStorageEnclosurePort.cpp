#include "STORAGEMOD/operations/src/discovery/AssociationStorageEnclosurePort.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"
#include "VELDMOD/core/src/AttributeKeys.h"

namespace Operations {

AssociationStorageEnclosurePort::AssociationStorageEnclosurePort()
    : Core::DeviceAssociationOperation(ATTR_VALUE_TYPE_PORT) {}

AssociationStorageEnclosurePort::~AssociationStorageEnclosurePort() = default;

Core::OperationReturn AssociationStorageEnclosurePort::visit(Core::Device&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
