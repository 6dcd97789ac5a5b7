// Operations::AssociationRemoteVolumeExternalController: links a remote volume to the external
// controller that serves it.
//
// Links a remote volume and the external array controller of its remote enclosure box, both
// ways ("ASSOCIATION_REMOTE_VOLUME_EXTERNAL_CONTROLLER"). Always ATTR_VALUE_STATUS_SUCCESS.
//
// Association operation (kind 3); action mask 7: it runs in the association pass of a
// reenumeration. Its partners are of several types (empty partner type). It visits every device
// class itself.
//
// Thread-safety: one thread at a time, under the tree mutex of the device it runs on.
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
