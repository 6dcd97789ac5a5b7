// Operations::AssociationStorageEnclosurePort: links a storage enclosure and the controller ports
// its paths use, both ways ("ASSOCIATION_STORAGE_ENCLOSURE_PORT"). Always SUCCESS.
// An association operation (kind 3, action mask 7) of the association pass, its partners
// ATTR_VALUE_TYPE_PORT; it visits every device class itself. One thread at a time, under the
// device's tree mutex.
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
