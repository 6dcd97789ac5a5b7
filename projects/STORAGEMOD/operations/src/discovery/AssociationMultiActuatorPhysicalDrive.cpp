#include "STORAGEMOD/operations/src/discovery/AssociationMultiActuatorPhysicalDrive.h"

#include "STORAGEMOD/operations/src/discovery/AssociationPredicates.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"

namespace Operations {

AssociationMultiActuatorPhysicalDrive::AssociationMultiActuatorPhysicalDrive()
    : Core::DeviceAssociationOperation(ATTR_VALUE_TYPE_PHYSICAL_DRIVE) {}

AssociationMultiActuatorPhysicalDrive::~AssociationMultiActuatorPhysicalDrive() = default;

Core::OperationReturn AssociationMultiActuatorPhysicalDrive::visit(Core::Device& device) {
    Core::OperationReturn result;
    const Common::shared_ptr<Core::Device> self = device.GetSelf();
    // Most drives are no multi-actuator drive, which no drive matches: no search for partners and
    // no walk up to the adapter for those.
    if (!IsLocatedMultiActuatorDrive(self)) return result;
    MADrivePredicate luns(
        ASSOCIATION_MULTI_ACTUATOR_PHYSICAL_DRIVE,
        AssociationPredicateBase::kRecordOnSource | AssociationPredicateBase::kRecordOnPartner);
    Associate(self, luns, Schema::FindOwningAdapter(self));
    return result;
}

}  // namespace Operations
