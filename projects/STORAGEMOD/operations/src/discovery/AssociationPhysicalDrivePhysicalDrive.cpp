#include "STORAGEMOD/operations/src/discovery/AssociationPhysicalDrivePhysicalDrive.h"

#include <cstdlib>

#include "STORAGEMOD/operations/src/discovery/AssociationPredicates.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/Filter.h"
#include "VELDMOD/core/src/SharedFilter.h"

namespace Operations {

AssociationPhysicalDrivePhysicalDrive::AssociationPhysicalDrivePhysicalDrive()
    : Core::DeviceAssociationOperation(ATTR_VALUE_TYPE_PHYSICAL_DRIVE) {}

AssociationPhysicalDrivePhysicalDrive::~AssociationPhysicalDrivePhysicalDrive() = default;

namespace {

class AssociationPhysicalDrivePhysicalDriveFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        Core::FilterReturn answer;
        const Common::shared_ptr<Core::Device> adapter = Schema::FindOwningAdapter(device);
        if (!adapter || !adapter->HasAttribute(ATTR_NAME_LOGICAL_DRIVE_COUNT) ||
            std::strtol(adapter->GetAttributeString(ATTR_NAME_LOGICAL_DRIVE_COUNT).c_str(), nullptr,
                        10) == 0) {
            answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_NOT_CONFIGURED);
            return answer;
        }
        if (!device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PHYSICAL_DRIVE)) {
            answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
            answer.SetUnavailableComment(
                "Device is not a physical drive - ATTR_NAME_TYPE "
                "== ATTR_VALUE_TYPE_PHYSICAL_DRIVE");
        } else if (!device->AttributeEquals(ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_SPARE)) {
            answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
            answer.SetUnavailableComment(
                "Device is not a spare drive - "
                "ATTR_NAME_DRIVE_TYPE != "
                "ATTR_VALUE_DRIVE_TYPE_SPARE");
        }
        return answer;
    }
};

}  // namespace

Common::shared_ptr<Core::Filter> AssociationPhysicalDrivePhysicalDrive::pFilterImpl() const {
    return Core::SharedFilter<AssociationPhysicalDrivePhysicalDriveFilter>();
}

Core::OperationReturn AssociationPhysicalDrivePhysicalDrive::visit(Core::Device& device) {
    Core::OperationReturn result;
    const Common::shared_ptr<Core::Device> self = device.GetSelf();
    ActiveSparePredicate spare(
        ASSOCIATION_ACTIVE_SPARE,
        AssociationPredicateBase::kRecordOnSource | AssociationPredicateBase::kRecordOnPartner);
    Associate(self, spare, Schema::FindOwningAdapter(self));
    return result;
}

}  // namespace Operations
