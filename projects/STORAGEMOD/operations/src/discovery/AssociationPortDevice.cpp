#include "STORAGEMOD/operations/src/discovery/AssociationPortDevice.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

AssociationPortDevice::AssociationPortDevice() : Core::DeviceAssociationOperation(std::string()) {}

AssociationPortDevice::~AssociationPortDevice() = default;

Core::OperationReturn AssociationPortDevice::visit(Core::Device&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
