// Operations::AssociationArrayControllerPhysicalDrive: links an array controller to its unassigned
// drives ("ASSOCIATION_UNASSIGNED_PHYSICAL_DRIVE", on the controller only); HBA-mode drives are
// left out. Filter: FilterControllerStatusNoEncryptionLockoutCheck. Always SUCCESS.
// An association operation (kind 3, action mask 7) of the association pass, its partners
// ATTR_VALUE_TYPE_PHYSICAL_DRIVE; it visits every device class itself. One thread at a time, under
// the device's tree mutex.
#pragma once

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "VELDMOD/core/src/DeviceAssociation.h"

namespace Operations {

class AssociationArrayControllerPhysicalDrive : public Core::DeviceAssociationOperation {
public:
    // Partner type ATTR_VALUE_TYPE_PHYSICAL_DRIVE.
    AssociationArrayControllerPhysicalDrive();
    ~AssociationArrayControllerPhysicalDrive() override;

    const char* GetName() const override {
        return OPERATION_ASSOCIATION_ARRAY_CONTROLLER_PHYSICAL_DRIVE;
    }
    Core::OperationReturn visit(Core::Device& device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
