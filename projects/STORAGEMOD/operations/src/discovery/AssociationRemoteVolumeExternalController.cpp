#include "STORAGEMOD/operations/src/discovery/AssociationRemoteVolumeExternalController.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

AssociationRemoteVolumeExternalController::AssociationRemoteVolumeExternalController()
    : Core::DeviceAssociationOperation(std::string()) {}

AssociationRemoteVolumeExternalController::~AssociationRemoteVolumeExternalController() = default;

Core::OperationReturn AssociationRemoteVolumeExternalController::visit(Core::Device&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
