/*
 * Decides whether a controller's configuration, or the RIS masked on its drives, may be cleared,
 * and answers with a reason when it may not. Each filter turns a null device into an
 * INTERNAL_ERROR answer before reading anything. The two WriteClear filters then resolve the
 * device to a controller through ClearTarget and require the clear-support flag there, while
 * DeleteableConfigurationFilter reads the device it is given as the controller itself.
 */
#include "CONFIGMOD/operations/src/filters/ClearFilters.h"

#include "CONFIGMOD/operations/src/create/CreateKeys.h"
#include "CONFIGMOD/operations/src/filters/ControllerStateFilters.h"
#include "CONFIGMOD/operations/src/filters/FilterShape.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"

using ConfigFilterShape::Chain;
using ConfigFilterShape::Fail;

namespace {

constexpr char kUpgradeAdvice[] = "Upgrade the controller or its FW";

bool IsDrive(const Core::DevicePtr& device) {
    return device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PHYSICAL_DRIVE);
}

bool HasMaskedRis(const Core::Device& drive) {
    return drive.AttributeEquals(ATTR_NAME_MASKED_FROM_HBA_HAS_RIS,
                                 ATTR_VALUE_MASKED_FROM_HBA_HAS_RIS_TRUE);
}

// One attribute gates both WriteClear filters, so a change to this test moves the RIS clear and
// the configuration clear together.
bool CanClear(const Core::Device& controller) {
    return controller.IsAttributeTrue(ATTR_NAME_CLEAR_CONTROLLER_CONFIG_SUPPORTED);
}

// The controller of a drive, or the device itself; empty (answer failed) without one.
Core::DevicePtr ClearTarget(const Core::DevicePtr& device, Core::FilterReturn& answer) {
    // Only a physical drive is walked up to its owner. Another device comes back unchanged with no
    // type check, so callers pass a drive or a controller, and must have ruled out null because
    // IsDrive dereferences it.
    const Core::DevicePtr controller =
        IsDrive(device) ? Schema::FindOwningController(device) : device;
    if (!controller)
        ConfigFilterShape::FailMissingDevice(answer, "The owning controller was not found");
    return controller;
}

}  // namespace

Core::FilterReturn DeleteableConfigurationFilter::Apply(Common::shared_ptr<Core::Device> device) {
    Core::FilterReturn answer;
    if (!device) {
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_INTERNAL_ERROR);
        return answer;
    }
    // This assignment replaces the whole answer, so it has to come before the Fail calls; placed
    // later it would discard their reasons.
    answer = FilterOFAStatus().Apply(device);
    // An absent count is not read as zero: only a published count of 0 means there is nothing to
    // clear.
    if (device->HasAttribute(ATTR_NAME_LOGICAL_DRIVE_COUNT) &&
        ConfigFilterShape::Number16(*device, ATTR_NAME_LOGICAL_DRIVE_COUNT) == 0)
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_NOT_CONFIGURED);
    if (device->IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_WAITING_ON_CONTROLLER_PASSWORD))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_MANAGED_SED_WAITING_ON_CONTROLLER_PASSWORD,
             "Can't clear configuration when controller is waiting for the managed SED "
             "controller password");
    // A missing master key blocks the clear only if at least one array is secured. A controller
    // that waits for the key but has only unsecured arrays gets past this step.
    if (answer.IsAvailable() && device->IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED) &&
        device->IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_WAITING_ON_MASTER_KEY)) {
        for (const Core::DevicePtr& array :
             Schema::FindDevicesOfType(device, ATTR_VALUE_TYPE_ARRAY)) {
            if (!array->IsAttributeTrue(ATTR_NAME_MANAGED_SED_ARRAY_SECURED)) continue;
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_MANAGED_SED_WAITING_ON_MASTER_KEY,
                 "The Controller is waiting for the Master Key from the Key Manager");
            break;
        }
    }
    // A clear while a logical drive is being reshaped would cut the controller's job short on
    // drives that hold part old, part new layout.
    if (answer.IsAvailable()) {
        for (const Core::DevicePtr& array :
             Schema::FindDevicesOfType(device, ATTR_VALUE_TYPE_ARRAY)) {
            if (!array->IsAttributeTrue(ATTR_NAME_IS_ARRAY_TRANSFORMING)) continue;
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_TRANSFORMATION_IN_PROGRESS,
                 "An ARRAY reports that it is transforming");
            break;
        }
    }
    Chain(answer, FilterControllerStatusHBAMode(), device);
    return answer;
}

// The controller checks are common to both uses; after them a drive is judged by its own flags,
// and a controller by whether some drive below it qualifies. Take three drives: one without masked
// RIS, one masked but otherwise owned, one masked and not otherwise owned. The controller passes
// because of the third, and without it fails with NO_RIS.
Core::FilterReturn WriteClearRISFilter::Apply(Common::shared_ptr<Core::Device> device) {
    Core::FilterReturn answer;
    if (!device) {
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_INTERNAL_ERROR);
        return answer;
    }
    const Core::DevicePtr controller = ClearTarget(device, answer);
    if (!controller) return answer;
    Chain(answer, FilterControllerStatus(), controller);
    Chain(answer, FilterOFAStatus(), controller);
    if (answer.IsAvailable() && !CanClear(*controller))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED,
             "The controller reports it does not support clearing RIS - "
             "pIDControllerBuffer->dwExtraControllerFlags & BIT3)",
             kUpgradeAdvice);
    // The tests below call Fail without looking at the answer first, so this return is what keeps
    // a controller-level reason from being mixed with a drive-level one.
    if (!answer.IsAvailable()) return answer;
    if (IsDrive(device)) {
        // Missing RIS is tested ahead of ownership, so an otherwise owned drive with no masked RIS
        // reports NO_RIS.
        if (!HasMaskedRis(*device))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE_NO_RIS,
                 "The physical drive does not have a RIS masked from the HBA - "
                 "pPhysicalDriveStatus->bMiscDriveFlags & BIT7");
        else if (device->IsAttributeTrue(ATTR_NAME_DRIVE_MANAGED_SED_IS_OTHERWISE_OWNED))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_DRIVE_IS_OTHERWISE_OWNED,
                 "Cannot clear the RIS of an otherwise owned SED physical drive - "
                 "pPhysicalDriveStatus->dwDriveFeatureFlags & BIT10");
        return answer;
    }
    // Leaving the loop without a return covers three cases that share one reason: no drives at
    // all, none with masked RIS, or every masked one otherwise owned.
    for (const Core::DevicePtr& drive :
         Schema::FindDevicesOfType(controller, ATTR_VALUE_TYPE_PHYSICAL_DRIVE))
        if (HasMaskedRis(*drive) &&
            !drive->IsAttributeTrue(ATTR_NAME_DRIVE_MANAGED_SED_IS_OTHERWISE_OWNED))
            return answer;
    Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE_NO_RIS,
         "The array does not have any physical drives with RIS masked from the HBA - "
         "pPhysicalDriveStatus->bMiscDriveFlags & BIT7 ");
    return answer;
}

// A drive is accepted too and stands for its controller; its own RIS and ownership flags are not
// read. FilterControllerStatus is not part of this test, unlike in WriteClearRISFilter.
Core::FilterReturn WriteClearControllerConfigBMICFilter::Apply(
    Common::shared_ptr<Core::Device> device) {
    Core::FilterReturn answer;
    if (!device) {
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_INTERNAL_ERROR);
        return answer;
    }
    const Core::DevicePtr controller = ClearTarget(device, answer);
    if (!controller) return answer;
    // Overwriting the answer loses nothing here: ClearTarget writes to it only when it finds no
    // controller, and that case has already returned.
    answer = FilterOFAStatus().Apply(controller);
    if (answer.IsAvailable() && !CanClear(*controller))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED,
             "The controller reports it does not support clearing the config - "
             "pIDControllerBuffer->dwExtraControllerFlags & BIT3)",
             kUpgradeAdvice);
    return answer;
}
