/*
 * Tries to link a visited device to external array controllers by handing it, a predicate built
 * for that one visit and the adapter that owns the device to the base class's AssociateWithType.
 * The predicate decides which candidates match and carries the flags that ask for recording on
 * both sides.
 */
#include "STORAGEMOD/operations/src/discovery/AssociationRemoteVolumeExternalController.h"

#include "STORAGEMOD/operations/src/discovery/AssociationPredicates.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"

namespace Operations {

AssociationRemoteVolumeExternalController::AssociationRemoteVolumeExternalController()
    : Core::DeviceAssociationOperation(std::string()) {}

AssociationRemoteVolumeExternalController::~AssociationRemoteVolumeExternalController() = default;

Core::OperationReturn AssociationRemoteVolumeExternalController::visit(Core::Device& device) {
    Core::OperationReturn result;
    const Common::shared_ptr<Core::Device> self = device.GetSelf();
    RemoteVolumeExternalControllerPredicate controllers(
        ASSOCIATION_REMOTE_VOLUME_EXTERNAL_CONTROLLER,
        AssociationPredicateBase::kRecordOnSource | AssociationPredicateBase::kRecordOnPartner);
    // The number of links is not kept, so a visit that links nothing returns the same
    // default-built result as one that links several.
    AssociateWithType(self, controllers, ATTR_VALUE_TYPE_EXTERNAL_ARRAY_CONTROLLER,
                      Schema::FindOwningAdapter(self));
    return result;
}

}  // namespace Operations
