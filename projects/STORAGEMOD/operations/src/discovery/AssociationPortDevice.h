// Operations::AssociationPortDevice: links a port and the physical drives behind it, both ways
// ("ASSOCIATION_PORT_DEVICE"), searching below the port's owning controller: by connector bytes in
// mixed mode, by port name otherwise. Always SUCCESS.
// An association operation (kind 3, action mask 7) of the association pass, its partners of several
// types; it visits every device class itself. One thread at a time, under the device's tree mutex.
#pragma once

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "VELDMOD/core/src/DeviceAssociation.h"

namespace Operations {

class AssociationPortDevice : public Core::DeviceAssociationOperation {
public:
    // Partner type empty.
    AssociationPortDevice();
    ~AssociationPortDevice() override;

    const char* GetName() const override { return OPERATION_ASSOCIATION_PORT_DEVICE; }
    Core::OperationReturn visit(Core::Device& device) override;
};

}  // namespace Operations
