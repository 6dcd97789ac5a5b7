// Operations::AssociationPortDevice: links a port to the devices attached to it.
//
// Links a port and the physical drives behind it, both ways ("ASSOCIATION_PORT_DEVICE"),
// searching below the port's owning controller: by connector bytes in mixed mode, by port
// name otherwise. Always ATTR_VALUE_STATUS_SUCCESS.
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

class AssociationPortDevice : public Core::DeviceAssociationOperation {
public:
    // Partner type empty.
    AssociationPortDevice();
    ~AssociationPortDevice() override;

    const char* GetName() const override { return OPERATION_ASSOCIATION_PORT_DEVICE; }
    Core::OperationReturn visit(Core::Device& device) override;
};

}  // namespace Operations
