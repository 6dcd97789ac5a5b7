// Operations::AssociationStorageEnclosurePort: links a storage enclosure to the ports it is reached
// through.
//
// Links a storage enclosure and the controller ports its paths use, both ways
// ("ASSOCIATION_STORAGE_ENCLOSURE_PORT"). Always ATTR_VALUE_STATUS_SUCCESS.
//
// Association operation (kind 3); action mask 7: it runs in the association pass of a
// reenumeration. It searches the tree for partners of type ATTR_VALUE_TYPE_PORT. It visits every
// device class itself.
//
// Thread-safety: one thread at a time, under the tree mutex of the device it runs on.
#pragma once

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "VELDMOD/core/src/DeviceAssociation.h"

namespace Operations {

class AssociationStorageEnclosurePort : public Core::DeviceAssociationOperation {
public:
    // Partner type ATTR_VALUE_TYPE_PORT.
    AssociationStorageEnclosurePort();
    ~AssociationStorageEnclosurePort() override;

    const char* GetName() const override { return OPERATION_ASSOCIATION_STORAGE_ENCLOSURE_PORT; }
    Core::OperationReturn visit(Core::Device& device) override;
};

}  // namespace Operations
