#include "CONFIGMOD/operations/src/create/ArrayDriveSEDLock.h"

#include "CONFIGMOD/operations/src/ConfigKeys.h"
#include "VELDMOD/core/src/DeviceAssociation.h"

namespace Operations {

namespace {

bool IsUnusableSedDrive(const Core::Device& drive) {
    return drive.AttributeEquals(ATTR_NAME_DRIVE_SED_SECURITY_STATUS,
                                 ATTR_VALUE_DRIVE_SED_SECURITY_STATUS_LOCKED) ||
           drive.IsAttributeTrue(ATTR_NAME_DRIVE_MANAGED_SED_IS_FOREIGN_OWNED) ||
           drive.IsAttributeTrue(ATTR_NAME_DRIVE_MANAGED_SED_IS_INCOMPATIBLE);
}

bool AssociationHoldsLockedDrive(Core::Device& array, const char* name) {
    if (!array.HasAssociation(name)) return false;
    const Common::shared_ptr<Core::DeviceAssociation> association = array.GetAssociation(name);
    if (!association) return false;
    for (auto it = association->DevicesBegin(); it != association->DevicesEnd(); ++it)
        if (*it && IsUnusableSedDrive(**it)) return true;
    return false;
}

}  // namespace

bool IsArrayDriveSEDLocked(Common::shared_ptr<Core::Device> device) {
    if (!device || !device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY)) return false;
    return AssociationHoldsLockedDrive(*device, ASSOCIATION_DATA_DRIVE) ||
           AssociationHoldsLockedDrive(*device, ASSOCIATION_SPARE_DRIVE);
}

}  // namespace Operations
