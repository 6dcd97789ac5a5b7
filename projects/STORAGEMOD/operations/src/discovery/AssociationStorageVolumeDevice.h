// Operations::AssociationStorageVolumeDevice: links a volume to the devices that hold it.
//
// Links an operating-system volume and what lies behind it, both ways
// ("ASSOCIATION_STORAGE_VOLUME_DEVICE"): below an HBA its non-RAID drives; below a controller
// in HBA mode its physical drives, in mixed mode physical then logical drives, else logical
// drives; remote volumes when the last of these searches linked nothing. Always
// ATTR_VALUE_STATUS_SUCCESS.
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

class AssociationStorageVolumeDevice : public Core::DeviceAssociationOperation {
public:
    // Partner type empty.
    AssociationStorageVolumeDevice();
    ~AssociationStorageVolumeDevice() override;

    const char* GetName() const override { return OPERATION_ASSOCIATION_STORAGE_VOLUME_DEVICE; }
    Core::OperationReturn visit(Core::Device& device) override;
};

}  // namespace Operations
