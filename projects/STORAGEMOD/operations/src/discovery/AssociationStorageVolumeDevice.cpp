#include "STORAGEMOD/operations/src/discovery/AssociationStorageVolumeDevice.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

AssociationStorageVolumeDevice::AssociationStorageVolumeDevice()
    : Core::DeviceAssociationOperation(std::string()) {}

AssociationStorageVolumeDevice::~AssociationStorageVolumeDevice() = default;

Core::OperationReturn AssociationStorageVolumeDevice::visit(Core::Device&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
