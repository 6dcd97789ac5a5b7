// Operations::AssociationStorageVolumeDevice: links an operating-system volume and what lies behind
// it, both ways ("ASSOCIATION_STORAGE_VOLUME_DEVICE"): below an HBA its non-RAID drives; below a
// controller in HBA mode its physical drives, in mixed mode physical then logical drives, else
// logical drives; remote volumes when those searches linked nothing. Always SUCCESS.
// An association operation (kind 3, action mask 7) of the association pass, its partners of several
// types; it visits every device class itself. One thread at a time, under the device's tree mutex.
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
