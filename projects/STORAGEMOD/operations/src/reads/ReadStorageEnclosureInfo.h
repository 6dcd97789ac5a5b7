// Operations::ReadStorageEnclosureInfo: reads a storage enclosure's identity and state.
//
// Removes the enclosure's health, location, identity, path and PIC attributes, then, for an
// enclosure behind an array controller that carries ATTR_NAME_BOX_INDEX, asks that controller
// (on its own transport) for the box's Sense Bus Parameters record (65h, the box index in the
// parameter) and, when the box answers (bInquiryValid, bBayCount or bExpanderCount non-zero),
// runs the publishers of EnclosurePublishers.h in order: status, location, paths, identity,
// backplane, model name. A failed read or a silent box publishes nothing; the answer is always
// ATTR_VALUE_STATUS_SUCCESS. Enclosures behind a host bus adapter keep what discovery gave them.
//
// Read operation (kind 0); action mask 7: it runs in the top-down pass of a reenumeration. Its
// filter answers available only below an array controller (else
// ATTR_VALUE_UNAVAILABLE_REASON_NOT_IMPLEMENTED). It serves Schema::StorageEnclosure only: on a
// device of any other class it answers ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE.
//
// Thread-safety: one thread at a time, under the tree mutex of the device it runs on.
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
