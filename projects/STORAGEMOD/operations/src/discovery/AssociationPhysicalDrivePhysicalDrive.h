// Operations::AssociationPhysicalDrivePhysicalDrive: links a physical drive to the physical drives
// related to it.
//
// Links an active spare and the drive it stands in for, both ways
// ("ASSOCIATION_ACTIVE_SPARE"). Filter: unavailable (CONTROLLER_NOT_CONFIGURED) when the
// owning adapter reports no logical drives, and (NOT_APPLICABLE) on anything but a spare
// physical drive. Always ATTR_VALUE_STATUS_SUCCESS.
//
// Association operation (kind 3); action mask 7: it runs in the association pass of a
// reenumeration. It searches the tree for partners of type ATTR_VALUE_TYPE_PHYSICAL_DRIVE. It
// visits every device class itself.
//
// Thread-safety: one thread at a time, under the tree mutex of the device it runs on.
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
