// Operations::AssociationMultiActuatorPhysicalDrive: links the LUN devices of one multi-actuator
// drive to each other, both ways ("ASSOCIATION_MULTI_ACTUATOR_PHYSICAL_DRIVE"), never a device to
// itself. Always SUCCESS.
// An association operation (kind 3, action mask 7) of the association pass, its partners
// ATTR_VALUE_TYPE_PHYSICAL_DRIVE; it visits every device class itself. One thread at a time, under
// the device's tree mutex.
#pragma once

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "VELDMOD/core/src/DeviceAssociation.h"

namespace Operations {

class AssociationMultiActuatorPhysicalDrive : public Core::DeviceAssociationOperation {
public:
    // Partner type ATTR_VALUE_TYPE_PHYSICAL_DRIVE.
    AssociationMultiActuatorPhysicalDrive();
    ~AssociationMultiActuatorPhysicalDrive() override;

    const char* GetName() const override {
        return OPERATION_ASSOCIATION_MULTI_ACTUATOR_PHYSICAL_DRIVE;
    }
    Core::OperationReturn visit(Core::Device& device) override;
};

}  // namespace Operations
