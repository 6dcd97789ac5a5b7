// Operations::AssociationPhysicalDrivePhysicalDrive: links an active spare and the drive it stands
// in for, both ways ("ASSOCIATION_ACTIVE_SPARE"). Unavailable (CONTROLLER_NOT_CONFIGURED) when the
// owning adapter reports no logical drives, and (NOT_APPLICABLE) on anything but a spare physical
// drive. Always SUCCESS.
// An association operation (kind 3, action mask 7) of the association pass, its partners
// ATTR_VALUE_TYPE_PHYSICAL_DRIVE; it visits every device class itself. One thread at a time, under
// the device's tree mutex.
#pragma once

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "VELDMOD/core/src/DeviceAssociation.h"

namespace Operations {

class AssociationPhysicalDrivePhysicalDrive : public Core::DeviceAssociationOperation {
public:
    // Partner type ATTR_VALUE_TYPE_PHYSICAL_DRIVE.
    AssociationPhysicalDrivePhysicalDrive();
    ~AssociationPhysicalDrivePhysicalDrive() override;

    const char* GetName() const override {
        return OPERATION_ASSOCIATION_PHYSICAL_DRIVE_PHYSICAL_DRIVE;
    }
    Core::OperationReturn visit(Core::Device& device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;
};

}  // namespace Operations
