/*
 * Picks which kinds of device may stand behind a visited volume from the owning adapter's type and
 * mode, then runs one search for each kind with the same predicate. The number of links returned
 * by the searches decides whether remote volumes are tried as well.
 */
#include "STORAGEMOD/operations/src/discovery/AssociationStorageVolumeDevice.h"

#include <cstdint>

#include "STORAGEMOD/operations/src/discovery/AssociationPredicates.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"

namespace Operations {

AssociationStorageVolumeDevice::AssociationStorageVolumeDevice()
    : Core::DeviceAssociationOperation(std::string()) {}

AssociationStorageVolumeDevice::~AssociationStorageVolumeDevice() = default;

Core::OperationReturn AssociationStorageVolumeDevice::visit(Core::Device& device) {
    Core::OperationReturn result;
    const Common::shared_ptr<Core::Device> self = device.GetSelf();
    StorageVolumeLogicalDrivePredicate devices(
        ASSOCIATION_STORAGE_VOLUME_DEVICE,
        AssociationPredicateBase::kRecordOnSource | AssociationPredicateBase::kRecordOnPartner);
    const Common::shared_ptr<Core::Device> adapter = Schema::FindOwningAdapter(self);
    // A missing adapter takes this branch too and is passed on as null. The mode attributes below
    // are read only from an array controller.
    if (!adapter || !adapter->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
        AssociateWithType(self, devices, ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE, adapter);
        return result;
    }
    // The HBA flag counts only while the adapter has no controller mode attribute. Once that
    // attribute exists it replaces the flag: with the flag true and the mode mixed, hba ends false
    // and mixed true, so both the physical and the logical search run.
    bool hba =
        adapter->AttributeEquals(ATTR_NAME_HBA_MODE_ENABLED, ATTR_VALUE_HBA_MODE_ENABLED_TRUE);
    bool mixed = false;
    if (adapter->HasAttribute(ATTR_NAME_CONTROLLER_MODE)) {
        hba = adapter->AttributeEquals(ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_HBA);
        mixed =
            adapter->AttributeEquals(ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_MIXED);
    }
    std::uint32_t links = 0;
    if (hba || mixed)
        links = AssociateWithType(self, devices, ATTR_VALUE_TYPE_PHYSICAL_DRIVE, adapter);
    if (!hba || mixed)
        links = AssociateWithType(self, devices, ATTR_VALUE_TYPE_LOGICAL_DRIVE, adapter);
    if (links == 0) AssociateWithType(self, devices, ATTR_VALUE_TYPE_REMOTE_VOLUME, adapter);
    return result;
}

}  // namespace Operations
