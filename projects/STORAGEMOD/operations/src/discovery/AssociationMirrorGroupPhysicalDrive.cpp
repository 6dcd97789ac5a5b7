/*
 * Ties a mirror group to its data drives with one predicate, passed to the base class's Associate
 * together with the owning adapter.
 */
#include "STORAGEMOD/operations/src/discovery/AssociationMirrorGroupPhysicalDrive.h"

#include "STORAGEMOD/operations/src/discovery/AssociationPredicates.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"

namespace Operations {

AssociationMirrorGroupPhysicalDrive::AssociationMirrorGroupPhysicalDrive()
    : Core::DeviceAssociationOperation(ATTR_VALUE_TYPE_PHYSICAL_DRIVE) {}

AssociationMirrorGroupPhysicalDrive::~AssociationMirrorGroupPhysicalDrive() = default;

Core::OperationReturn AssociationMirrorGroupPhysicalDrive::visit(Core::Device& device) {
    Core::OperationReturn result;
    const Common::shared_ptr<Core::Device> self = device.GetSelf();
    // The association name is the one arrays use for their data drives, but here it is recorded on
    // the source only, so this operation adds no link on the drive.
    DataDriveMirrorGroupPredicate members(ASSOCIATION_DATA_DRIVE,
                                          AssociationPredicateBase::kRecordOnSource);
    Associate(self, members, Schema::FindOwningAdapter(self));
    return result;
}

}  // namespace Operations
