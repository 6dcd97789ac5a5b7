/*
 * Ties the visited device to physical drives in three roles with a single AssociateAll call. Each
 * role has its own predicate and association name, and the search is given the owning adapter.
 */
#include "STORAGEMOD/operations/src/discovery/AssociationArrayPhysicalDrive.h"

#include <cstdint>

#include "STORAGEMOD/operations/src/discovery/AssociationPredicates.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"

namespace Operations {

AssociationArrayPhysicalDrive::AssociationArrayPhysicalDrive()
    : Core::DeviceAssociationOperation(ATTR_VALUE_TYPE_PHYSICAL_DRIVE) {}

AssociationArrayPhysicalDrive::~AssociationArrayPhysicalDrive() = default;

Core::OperationReturn AssociationArrayPhysicalDrive::visit(Core::Device& device) {
    Core::OperationReturn result;
    const Common::shared_ptr<Core::Device> self = device.GetSelf();
    // With both flags set, the link is recorded on the array and on the drive.
    constexpr std::uint32_t kBoth =
        AssociationPredicateBase::kRecordOnSource | AssociationPredicateBase::kRecordOnPartner;
    DataDrivePredicate data(ASSOCIATION_DATA_DRIVE, kBoth);
    SpareDrivePredicate spare(ASSOCIATION_SPARE_DRIVE, kBoth);
    TransientDataDrivePredicate transient(ASSOCIATION_TRANSIENT_DATA_DRIVE, kBoth);
    PredicateList predicates;
    // The list is given the addresses of local predicates, so they have to outlive the
    // AssociateAll call. The order of these calls sets the order of the roles.
    predicates.PushBack(&data);
    predicates.PushBack(&spare);
    predicates.PushBack(&transient);
    AssociateAll(self, predicates, Schema::FindOwningAdapter(self));
    return result;
}

}  // namespace Operations
