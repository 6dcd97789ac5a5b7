/*
 * Tests whether the state of a controller, or the kind of an array or logical drive, permits an
 * operation. The state filters climb from the device to its owning controller and read the
 * attributes published there, some also searching the devices below it; the kind filters read the
 * device itself or its logical drives. Where tests follow one another, the later ones run only
 * while the answer is still available, so their order decides which reason is reported. The
 * filters do not depend on having been run in a particular order, and larger filters chain them.
 */
#include "CONFIGMOD/operations/src/filters/ControllerStateFilters.h"

#include "CONFIGMOD/operations/src/filters/FilterShape.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/DeviceFinder.h"

using ConfigFilterShape::Chain;
using ConfigFilterShape::Fail;
using ConfigFilterShape::FailMissingDevice;

namespace {

constexpr char kStateNoControllerComment[] = "The owning controller was not found";
constexpr char kCacheStatusBadComment[] =
    "The cache status is bad - ATTR_NAME_CACHE_STATUS is not (OK | NOT_CONFIGURED)";
constexpr char kManagedSedPasswordComment[] =
    "The Controller is waiting for the user to input the adapter password";

// Only the two listed values are good. A status this code does not know counts as bad, so a new
// harmless value has to be added here before controllers reporting it can pass.
bool CacheStatusBad(const Core::Device& controller) {
    return !controller.AttributeEquals(ATTR_NAME_CACHE_STATUS, ATTR_VALUE_CACHE_STATUS_OK) &&
           !controller.AttributeEquals(ATTR_NAME_CACHE_STATUS,
                                       ATTR_VALUE_CACHE_STATUS_NOT_CONFIGURED);
}

// Accepts an empty pointer because FilterCacheStatus passes its ownArray, which stays empty when
// the device is neither an array nor the direct child of one.
bool IsTransforming(const Core::DevicePtr& array) {
    return array && array->IsAttributeTrue(ATTR_NAME_IS_ARRAY_TRANSFORMING);
}

}  // namespace

// Relies on a single summary flag of the controller and does not walk the logical drives, so the
// answer is only as current as that attribute.
Core::FilterReturn FilterAbnormalVolumeState::Apply(Common::shared_ptr<Core::Device> device) {
    Core::FilterReturn answer;
    const Core::DevicePtr controller = Schema::FindOwningController(device);
    if (!controller) {
        FailMissingDevice(answer, kStateNoControllerComment);
    } else if (controller->IsAttributeTrue(ATTR_NAME_HAS_LOGICAL_DRIVE_WITH_ABNORMAL_STATE)) {
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_HAS_ABNORMAL_STATE,
             "A logical drive has an abnormal state - normally caused by an incorrect failed drive "
             "replacement.",
             "Remove the incorrectly replaced drive");
    }
    return answer;
}

// The answer begins as a failure and one path alone makes it available. No controller, no
// published count, a count of 0 and no usable drive therefore all end with the same NOT_CONFIGURED
// reason.
Core::FilterReturn FilterConfiguredController::Apply(Common::shared_ptr<Core::Device> device) {
    Core::FilterReturn answer(ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_NOT_CONFIGURED);
    const Core::DevicePtr controller = Schema::FindOwningController(device);
    if (controller && controller->HasAttribute(ATTR_NAME_LOGICAL_DRIVE_COUNT) &&
        controller->GetAttributeAsUInt64(ATTR_NAME_LOGICAL_DRIVE_COUNT) != 0) {
        // Predictive failure is tried only when no OK drive was found. A controller with 2 logical
        // drives whose physical drives are all in predictive failure passes in the second round;
        // if they have all failed, both rounds find nothing and the answer stays unavailable.
        for (const char* status : {ATTR_VALUE_STATUS_OK, ATTR_VALUE_STATUS_PREDICTIVE_FAILURE}) {
            // A fresh finder for each round keeps the first status from remaining among the
            // criteria of the second search.
            Core::DeviceFinder finder(controller);
            finder.AddAttribute(ATTR_NAME_TYPE,
                                Core::AttributeValue(ATTR_VALUE_TYPE_PHYSICAL_DRIVE));
            finder.AddAttribute(ATTR_NAME_STATUS, Core::AttributeValue(status));
            if (finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN)) {
                answer.SetAvailability(true);
                break;
            }
        }
    }
    if (!answer.IsAvailable())
        answer.SetUnavailableComment("There are no logical drives on this controller");
    return answer;
}

// Adds two lock tests to FilterControllerStatusNoEncryptionLockoutCheck: the encryption boot
// password, then the managed-SED password. A controller in both states reports the encryption
// lock, because the second test runs only while the answer is available.
Core::FilterReturn FilterControllerStatus::Apply(Common::shared_ptr<Core::Device> device) {
    Core::FilterReturn answer;
    Chain(answer, FilterControllerStatusNoEncryptionLockoutCheck(), device);
    // Has to stay ahead of the lookup: the controller found there is dereferenced without a null
    // test, relying on the check above having passed.
    if (!answer.IsAvailable()) return answer;
    // Callers apply it to controllers, arrays and logical drives alike: the lock is the owning
    // controller's (the status check above found it).
    const Core::DevicePtr controller = Schema::FindOwningController(device);
    if (controller->AttributeEquals(ATTR_NAME_ENCRYPTION_CONTROLLER_LOCKED,
                                    ATTR_VALUE_ENCRYPTION_CONTROLLER_LOCKED_TRUE))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_CONTROLLER_LOCKED,
             "The controller is locked due to a missing Encryption boot password - "
             "(pBootPasswordStatus->wStatus & BIT1)");
    if (answer.IsAvailable() &&
        controller->IsAttributeTrue(
            ATTR_NAME_CONTROLLER_MANAGED_SED_WAITING_ON_CONTROLLER_PASSWORD))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_MANAGED_SED_WAITING_ON_CONTROLLER_PASSWORD,
             kManagedSedPasswordComment);
    return answer;
}

// A controller that does not publish ATTR_NAME_CACHE_ARRAY_COUNT passes, and its cache
// logical-drive count is then not read. Once the array count is published, either number blocks: 0
// arrays with 1 cache logical drive is refused, 0 with 0 passes.
Core::FilterReturn FilterIsNotCaching::Apply(Common::shared_ptr<Core::Device> device) {
    Core::FilterReturn answer;
    const Core::DevicePtr controller = Schema::FindOwningController(device);
    if (!controller) {
        FailMissingDevice(answer, kStateNoControllerComment);
    } else if (controller->HasAttribute(ATTR_NAME_CACHE_ARRAY_COUNT) &&
               (ConfigFilterShape::Number16(*controller, ATTR_NAME_CACHE_ARRAY_COUNT) != 0 ||
                ConfigFilterShape::Number16(*controller, ATTR_NAME_CACHE_LOGICAL_DRIVE_COUNT) !=
                    0)) {
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_CONTROLLER_HAS_CACHE_DRIVE,
             "The array controller currently has a caching array",
             "Delete the caching array on this controller");
    }
    return answer;
}

// Works through cache status, the disabled flag, the RUN_ZOR states, backup power if asked for,
// and finally transforming arrays. A controller with several problems reports the first one in
// that order, so moving a step changes the reason users see.
Core::FilterReturn FilterCacheStatus::Apply(Common::shared_ptr<Core::Device> device) {
    Core::FilterReturn answer;
    const Core::DevicePtr controller = Schema::FindOwningController(device);
    if (!controller) {
        FailMissingDevice(answer, kStateNoControllerComment);
        return answer;
    }
    const Core::Device& c = *controller;
    // Support for powerless transformation excuses a bad cache status here. With
    // requireBackupPower the excuse does not last, since the status is tested again further down
    // without it.
    if (!c.AttributeEquals(ATTR_NAME_POWERLESS_TRANSFORMATION_SUPPORT,
                           ATTR_VALUE_POWERLESS_TRANSFORMATION_SUPPORT_TRUE) &&
        CacheStatusBad(c)) {
        // The state only refines the reason for a status already found bad. A bad status during an
        // expansion is reported as a transformation in progress; with another state it is reported
        // as CACHE_STATUS_NOT_OK.
        if (c.AttributeEquals(ATTR_NAME_CACHE_STATE,
                              ATTR_VALUE_CACHE_STATE_DISABLED_EXPAND_IN_PROGRESS))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_TRANSFORMATION_IN_PROGRESS,
                 "The cache is disabled - ATTR_VALUE_CACHE_STATE_DISABLED_EXPAND_IN_PROGRESS is "
                 "TRUE");
        else
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_CACHE_STATUS_NOT_OK, kCacheStatusBadComment);
    }
    if (answer.IsAvailable() &&
        c.AttributeEquals(ATTR_NAME_CACHE_DISABLED, ATTR_VALUE_CACHE_DISABLED_TRUE))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_CACHE_STATUS_NOT_OK,
             "The cache is disabled - ATTR_NAME_CACHE_DISABLED is TRUE");
    // The state is tested separately from the status, so a controller whose status is OK, or was
    // excused above, can still be refused here.
    if (answer.IsAvailable() &&
        (c.AttributeEquals(ATTR_NAME_CACHE_STATE, ATTR_VALUE_CACHE_STATE_ERROR_DETECTED_RUN_ZOR) ||
         c.AttributeEquals(ATTR_NAME_CACHE_STATE, ATTR_VALUE_CACHE_STATE_DISABLED_RUN_ZOR)))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_CACHE_STATE_NOT_OK,
             "The cache state is bad - ATTR_NAME_CACHE_STATE is RUN_ZOR");
    if (requireBackupPower) {
        // The count is compared as text, and a missing attribute is treated like "0": both mean
        // there is no backup power source.
        if (answer.IsAvailable() && (!c.HasAttribute(ATTR_NAME_BATTERY_PACK_COUNT) ||
                                     c.GetAttributeString(ATTR_NAME_BATTERY_PACK_COUNT) == "0"))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_BACKUP_POWER_SOURCE_NOT_PRESENT,
                 "The Battery Pack Count is 0");
        // This is not a repeat of the first status test. Without powerless transformation support
        // a bad status has failed already, so what is caught here is a controller that was excused
        // above.
        if (answer.IsAvailable() && CacheStatusBad(c))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_CACHE_STATUS_NOT_OK, kCacheStatusBadComment);
        // When no good count is published, the installed packs are taken as good. With 2 packs and
        // a good count of 0 the controller is refused; with 2 packs and no good count it passes.
        const char* goodCount = c.HasAttribute(ATTR_NAME_BATTERY_GOOD_COUNT)
                                    ? ATTR_NAME_BATTERY_GOOD_COUNT
                                    : ATTR_NAME_BATTERY_PACK_COUNT;
        if (answer.IsAvailable() && ConfigFilterShape::Number16(c, goodCount) == 0)
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_CACHE_STATUS_NOT_OK,
                 "No cache backup battery found");
    }
    // Past this return the answer is known to be available, so the transformation checks can call
    // Fail without a guard.
    if (!answer.IsAvailable()) return answer;
    // The device's own array first, then every array of the controller.
    Core::DevicePtr ownArray;
    // Only the direct parent is looked at. For a device that is not an array and whose parent is
    // not one, such as a controller, ownArray stays empty and the scan over the controller's
    // arrays does all the work.
    if (device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY))
        ownArray = device;
    else if (Core::DevicePtr parent = device->GetParent();
             parent && parent->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY))
        ownArray = parent;
    // Both transformation tests give the same reason code; trying the device's own array first
    // only makes the message say "The ARRAY" where the scan says "An ARRAY". A transformation in
    // an unrelated array of the same controller blocks as well.
    if (IsTransforming(ownArray)) {
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_TRANSFORMATION_IN_PROGRESS,
             "The ARRAY reports that it is transforming");
        return answer;
    }
    for (const Core::DevicePtr& array :
         Schema::FindDevicesOfType(controller, ATTR_VALUE_TYPE_ARRAY)) {
        if (IsTransforming(array)) {
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_TRANSFORMATION_IN_PROGRESS,
                 "An ARRAY reports that it is transforming");
            break;
        }
    }
    return answer;
}

// Takes the device's ATTR_NAME_CACHE_LUN as the number of a logical drive, finds that drive and
// requires its status to be OK. If no drive matches, the answer stays available: with a LUN of 3,
// a drive 3 that is not OK refuses, while having no drive 3 passes.
Core::FilterReturn FilterIsCacheVolumeStatusOK::Apply(Common::shared_ptr<Core::Device> device) {
    Core::FilterReturn answer;
    const Core::DevicePtr controller = Schema::FindOwningController(device);
    if (!controller) {
        FailMissingDevice(answer, kStateNoControllerComment);
        return answer;
    }
    // The search starts at the owning controller, so a logical drive with the same number under
    // another controller cannot be picked up.
    Core::DeviceFinder finder(controller);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_LOGICAL_DRIVE));
    finder.AddAttribute(ATTR_NAME_DRIVE_NUMBER,
                        Core::AttributeValue(device->GetAttributeString(ATTR_NAME_CACHE_LUN)));
    const Core::DevicePtr volume = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
    if (volume && !volume->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_CACHE_STATUS_NOT_OK,
             "The ATTR_NAME_STATUS value of the cache volume is not OK");
    return answer;
}

// The cacheArray flag switches which arrays pass: data arrays when it is false, those
// Schema::IsCacheArray accepts when it is true. It has no effect on logical drives, which must be
// data volumes in both modes. Devices of other types pass.
Core::FilterReturn FilterIsDataLogicalDevice::Apply(Common::shared_ptr<Core::Device> device) {
    Core::FilterReturn answer;
    if (device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY)) {
        if (!cacheArray &&
            !device->AttributeEquals(ATTR_NAME_ARRAY_TYPE, ATTR_VALUE_ARRAY_TYPE_DATA))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_FOR_THIS_DRIVE_TYPE,
                 "This array is not a data array - ATTR_NAME_ARRAY_TYPE != "
                 "ATTR_VALUE_ARRAY_TYPE_DATA");
        if (cacheArray && !Schema::IsCacheArray(device))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_FOR_THIS_DRIVE_TYPE,
                 "This array is not a cache array - ATTR_NAME_ARRAY_TYPE != "
                 "ATTR_VALUE_ARRAY_TYPE_CACHE");
    } else if (device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_LOGICAL_DRIVE) &&
               !device->AttributeEquals(ATTR_NAME_LOGICAL_DRIVE_TYPE,
                                        ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA)) {
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_FOR_THIS_DRIVE_TYPE,
             "This logical volume is not a data volume - (ATTR_NAME_LOGICAL_DRIVE_TYPE) != "
             "ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA");
    }
    return answer;
}

// Reads the device's own type attribute and does not look inside an array. An array typed as data
// that holds one backup volume therefore passes here but is refused by FilterIsNotBackupSet.
Core::FilterReturn FilterIsNotBackupLogicalDevice::Apply(Common::shared_ptr<Core::Device> device) {
    Core::FilterReturn answer;
    if (device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY) &&
        device->AttributeEquals(ATTR_NAME_ARRAY_TYPE,
                                ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_FOR_THIS_DRIVE_TYPE,
             "This array is a backup array - ATTR_NAME_ARRAY_TYPE == "
             "ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP");
    else if (device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_LOGICAL_DRIVE) &&
             device->AttributeEquals(ATTR_NAME_LOGICAL_DRIVE_TYPE,
                                     ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_FOR_THIS_DRIVE_TYPE,
             "This logical volume is a backup volume - ATTR_NAME_LOGICAL_DRIVE_TYPE == "
             "ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP");
    return answer;
}

// Judges an array by its logical drives, not by ATTR_NAME_ARRAY_TYPE, and answers with
// UNSUPPORTED_BACKUP_SET where FilterIsNotBackupLogicalDevice gives
// UNSUPPORTED_FOR_THIS_DRIVE_TYPE. Callers that depend on the reason cannot swap the two.
Core::FilterReturn FilterIsNotBackupSet::Apply(Common::shared_ptr<Core::Device> device) {
    Core::FilterReturn answer;
    auto isBackup = [](const Core::Device& drive) {
        return drive.AttributeEquals(ATTR_NAME_LOGICAL_DRIVE_TYPE,
                                     ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP);
    };
    if (device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_LOGICAL_DRIVE)) {
        if (isBackup(*device))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_BACKUP_SET,
                 "The ATTR_NAME_LOGICAL_DRIVE_TYPE value of this logical drive is "
                 "ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP");
    } else if (device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY)) {
        // One backup volume among many is enough to refuse. An array without logical drives
        // passes, since the loop body never runs.
        for (const Core::DevicePtr& drive : Schema::FindLogicalDrives(device)) {
            if (isBackup(*drive)) {
                Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_BACKUP_SET,
                     "This array has one or more logical volumes with ATTR_NAME_LOGICAL_DRIVE_TYPE "
                     "set to ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP");
                break;
            }
        }
    }
    return answer;
}
