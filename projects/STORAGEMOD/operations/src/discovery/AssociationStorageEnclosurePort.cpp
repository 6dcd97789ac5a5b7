/*
 * Offers controller ports to a visited device through the base class's AssociateWithType, with the
 * device's owning adapter as the last argument. The visit itself does not check the device's
 * class; a predicate built on the stack for each call holds the matching rule.
 */
#include "STORAGEMOD/operations/src/discovery/AssociationStorageEnclosurePort.h"

#include "STORAGEMOD/operations/src/discovery/AssociationPredicates.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"

namespace Operations {

AssociationStorageEnclosurePort::AssociationStorageEnclosurePort()
    : Core::DeviceAssociationOperation(ATTR_VALUE_TYPE_PORT) {}

AssociationStorageEnclosurePort::~AssociationStorageEnclosurePort() = default;

Core::OperationReturn AssociationStorageEnclosurePort::visit(Core::Device& device) {
    Core::OperationReturn result;
    const Common::shared_ptr<Core::Device> self = device.GetSelf();
    StorageEnclosurePortPredicate ports(
        ASSOCIATION_STORAGE_ENCLOSURE_PORT,
        AssociationPredicateBase::kRecordOnSource | AssociationPredicateBase::kRecordOnPartner);
    // The link count is ignored, so finding no port does not change the result.
    AssociateWithType(self, ports, ATTR_VALUE_TYPE_PORT, Schema::FindOwningAdapter(self));
    return result;
}

}  // namespace Operations
