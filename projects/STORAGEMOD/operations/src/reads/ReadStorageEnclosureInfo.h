// Operations::ReadStorageEnclosureInfo: a storage enclosure's identity and state. It removes the
// enclosure's health, location, identity, path and PIC attributes, then for an enclosure with
// ATTR_NAME_BOX_INDEX behind an array controller reads the box's Sense Bus Parameters (65h) on the
// controller's transport and, when the box answers, runs EnclosurePublishers.h in order (status,
// location, paths, identity, backplane, model name). A failed read or a silent box publishes
// nothing; always SUCCESS. Enclosures behind an HBA keep what discovery gave them.
// A read (kind 0, action mask 7, top-down); available only below an array controller (else
// _NOT_IMPLEMENTED); serves StorageEnclosure only. Under the device's tree mutex.
#pragma once

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace Operations {

class ReadStorageEnclosureInfo : public Schema::VisitorStorageEnclosure,
                                 public Core::DeviceOperation,
                                 public Core::CapabilityPublisher {
public:
    // Action mask 7.
    ReadStorageEnclosureInfo();
    ~ReadStorageEnclosureInfo() override;

    const char* GetName() const override { return OPERATION_READ_STORAGE_ENCLOSURE_INFO; }
    int GetKind() const override { return KIND_READ; }
    using Core::DeviceOperation::visit;
    Core::OperationReturn visit(Schema::StorageEnclosure& device) override;
    Common::shared_ptr<Core::Filter> pFilterImpl() const override;

    Core::OperationReturn ReadFromArrayController(Schema::ArrayController& controller,
                                                  Schema::StorageEnclosure& enclosure);
    Core::OperationReturn ReadFromHostBusAdapter(Schema::HostBusAdapter& adapter,
                                                 Schema::StorageEnclosure& enclosure);
};

}  // namespace Operations
