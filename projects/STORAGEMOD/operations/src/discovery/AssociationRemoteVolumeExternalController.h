// Operations::AssociationRemoteVolumeExternalController: links a remote volume and the external
// array controller of its remote enclosure box, both ways
// ("ASSOCIATION_REMOTE_VOLUME_EXTERNAL_CONTROLLER"). Always SUCCESS.
// An association operation (kind 3, action mask 7) of the association pass, its partners of several
// types; it visits every device class itself. One thread at a time, under the device's tree mutex.
#pragma once

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "VELDMOD/core/src/DeviceAssociation.h"

namespace Operations {

class AssociationRemoteVolumeExternalController : public Core::DeviceAssociationOperation {
public:
    // Partner type empty.
    AssociationRemoteVolumeExternalController();
    ~AssociationRemoteVolumeExternalController() override;

    const char* GetName() const override {
        return OPERATION_ASSOCIATION_REMOTE_VOLUME_EXTERNAL_CONTROLLER;
    }
    Core::OperationReturn visit(Core::Device& device) override;
};

}  // namespace Operations
