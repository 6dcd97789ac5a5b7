/*
 * Links a port to its physical drives, recording the link on both devices. visit finds the owning
 * controller once and uses it twice: PortDevicePredicate takes its matching mode from it, and the
 * search for partners starts there.
 */
#include "STORAGEMOD/operations/src/discovery/AssociationPortDevice.h"

#include "STORAGEMOD/operations/src/discovery/AssociationPredicates.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"

namespace Operations {

// The partner type stays empty because visit names the type itself when it calls
// AssociateWithType.
AssociationPortDevice::AssociationPortDevice() : Core::DeviceAssociationOperation(std::string()) {}

AssociationPortDevice::~AssociationPortDevice() = default;

Core::OperationReturn AssociationPortDevice::visit(Core::Device& device) {
    Core::OperationReturn result;
    const Common::shared_ptr<Core::Device> self = device.GetSelf();
    const Common::shared_ptr<Core::Device> controller = Schema::FindOwningController(self);
    PortDevicePredicate drives(
        ASSOCIATION_PORT_DEVICE,
        AssociationPredicateBase::kRecordOnSource | AssociationPredicateBase::kRecordOnPartner,
        controller);
    AssociateWithType(self, drives, ATTR_VALUE_TYPE_PHYSICAL_DRIVE, controller);
    return result;
}

}  // namespace Operations
