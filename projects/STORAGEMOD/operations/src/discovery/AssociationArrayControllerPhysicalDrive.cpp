/*
 * Ties the visited device to unassigned drives by handing one predicate and the owning adapter to
 * the base class's Associate. The constructor fixes the partner type, and pFilterImpl supplies the
 * filter for the operation.
 */
#include "STORAGEMOD/operations/src/discovery/AssociationArrayControllerPhysicalDrive.h"

#include "STORAGEMOD/operations/src/discovery/AssociationPredicates.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/Filter.h"

namespace Operations {

AssociationArrayControllerPhysicalDrive::AssociationArrayControllerPhysicalDrive()
    : Core::DeviceAssociationOperation(ATTR_VALUE_TYPE_PHYSICAL_DRIVE) {}

AssociationArrayControllerPhysicalDrive::~AssociationArrayControllerPhysicalDrive() = default;

Common::shared_ptr<Core::Filter> AssociationArrayControllerPhysicalDrive::pFilterImpl() const {
    // Each call creates a new filter, owned by the returned pointer.
    return Common::shared_ptr<Core::Filter>(new FilterControllerStatusNoEncryptionLockoutCheck());
}

Core::OperationReturn AssociationArrayControllerPhysicalDrive::visit(Core::Device& device) {
    Core::OperationReturn result;
    const Common::shared_ptr<Core::Device> self = device.GetSelf();
    // Only the source flag is given, so the drives get no link back to the controller.
    ArrayControllerUnassignedDrivePredicate unassigned(ASSOCIATION_UNASSIGNED_PHYSICAL_DRIVE,
                                                       AssociationPredicateBase::kRecordOnSource);
    Associate(self, unassigned, Schema::FindOwningAdapter(self));
    // Nothing from Associate enters the result, which is returned as constructed.
    return result;
}

}  // namespace Operations
