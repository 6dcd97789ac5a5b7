/*
 * Decides whether a logical drive or a whole array may be deleted and, if not, records the reason
 * in the returned answer. Both filters look up the owning controller from the device they are
 * given, test controller-wide blocks such as a pending managed SED password, and then look at SSD
 * caching pairs. The logical drive filter also depends on whether the drive is its array's last
 * deleteable one, because any other drive needs the movement checks in CheckMovable. The array
 * filter instead compares the array's cached primaries with the order of the volumes in the cache
 * array. An answer starts out available, so reaching a return without a failure means deletion is
 * allowed.
 */
#include "CONFIGMOD/operations/src/filters/DeletionFilters.h"

#include <set>
#include <string>

#include "COMMON/src/TextHelpers.h"
#include "CONFIGMOD/operations/src/create/CreateKeys.h"
#include "CONFIGMOD/operations/src/filters/ControllerStateFilters.h"
#include "CONFIGMOD/operations/src/filters/FilterShape.h"
#include "CONFIGMOD/operations/src/filters/TransformationFilters.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/schema/src/common/DeviceSort.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"

using ConfigFilterShape::Chain;
using ConfigFilterShape::Fail;

namespace {

// Hint for the refusals raised while the controller does not report SSD caching as enabled; those
// volumes cannot be deleted one by one.
constexpr char kUseClearConfiguration[] = "Use Clear Configuration";

// True only when all three flags hold, so an unsecured array is not held up by a controller that
// waits for its key. A null controller gives false, but the array is a reference and callers must
// have checked it first.
bool WaitingOnMasterKey(const Core::DevicePtr& controller, const Core::Device& array) {
    return controller && controller->IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED) &&
           controller->IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_WAITING_ON_MASTER_KEY) &&
           array.IsAttributeTrue(ATTR_NAME_MANAGED_SED_ARRAY_SECURED);
}

// Write-back blocks deleting a cache volume only while this is true. After a pairing failure at
// power-up, or with the cache LUN offline, the callers skip that test.
bool CacheStateStillPaired(const Core::Device& drive) {
    return !drive.AttributeEquals(ATTR_NAME_LU_CACHE_STATE,
                                  ATTR_VALUE_LU_CACHE_STATE_PAIR_FAIL_AT_POWERUP) &&
           !drive.AttributeEquals(ATTR_NAME_LU_CACHE_STATE,
                                  ATTR_VALUE_LU_CACHE_STATE_CACHE_LUN_OFFLINE);
}

bool IsWriteBack(const Core::Device& drive) {
    return drive.AttributeEquals(ATTR_NAME_CACHE_WRITE_POLICY,
                                 ATTR_VALUE_CACHE_WRITE_POLICY_WRITEBACK);
}

// Takes the first match among all descendants of the controller, comparing the number as text, and
// returns an empty handle when there is none.
Core::DevicePtr FirstWithDriveNumber(const Core::DevicePtr& controller, const std::string& number) {
    const Schema::DeviceHandleList found = Schema::FindDescendants(
        controller, Core::Attribute(ATTR_NAME_DRIVE_NUMBER, Core::AttributeValue(number)));
    return found.Empty() ? Core::DevicePtr() : *found.Begin();
}

// Steps that need the controller to move the drives above L (L not its array's last one).
void CheckMovable(Core::FilterReturn& answer, const Core::DevicePtr& drive,
                  const Core::DevicePtr& controller, const Core::DevicePtr& array) {
    // Each step here runs only while the answer is still available, so the first reason found is
    // the one kept. A missing array status counts as OK.
    if (answer.IsAvailable()) {
        const std::string status = array->HasAttribute(ATTR_NAME_STATUS)
                                       ? array->GetAttributeString(ATTR_NAME_STATUS)
                                       : std::string(ATTR_VALUE_STATUS_OK);
        if (status == ATTR_VALUE_STATUS_HAS_INITIALIZING_LOGICAL_DRIVE)
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_INITIALIZING_LOGICAL_DRIVE);
        else if (status != ATTR_VALUE_STATUS_OK)
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_STATUS_NOT_OK,
                 "The array status is not OK - ATTR_NAME_STATUS != OK");
    }
    // A missing controller is treated like one that cannot move volumes.
    if (answer.IsAvailable() &&
        !(controller && controller->AttributeEquals(ATTR_NAME_MOVE_LUN_SUPPORTED,
                                                    ATTR_VALUE_MOVE_LUN_SUPPORTED_TRUE)))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED);
    if (answer.IsAvailable()) {
        const Schema::DeviceHandleList failed = Schema::FindDescendantsMatching(
            array,
            Core::Attribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_LOGICAL_DRIVE)),
            Core::Attribute(ATTR_NAME_STATUS, Core::AttributeValue(ATTR_VALUE_STATUS_FAILED)));
        // A failed drive blocks the move unless it is the only one and is the drive being deleted.
        // With drives 1, 2 and 3 and only 2 failed, deleting 2 passes and deleting 1 is refused;
        // if 2 and 3 have both failed, deleting 2 is refused as well.
        const bool onlyThisOne =
            failed.Size() == 1 && (*failed.Begin())->GetAttributeString(ATTR_NAME_DRIVE_NUMBER) ==
                                      drive->GetAttributeString(ATTR_NAME_DRIVE_NUMBER);
        if (!failed.Empty() && !onlyThisOne)
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_FAILED_LOGICAL_DRIVE);
    }
    // Only drives placed after this one matter. With offsets 0, 1000 and 5000, deleting the drive
    // at 1000 tests just the one at 5000; the strict comparison also leaves out the drive itself.
    // Drives without an offset are skipped, and without an offset on the deleted drive the whole
    // step is.
    if (answer.IsAvailable() && drive->HasAttribute(ATTR_NAME_DATA_OFFSET)) {
        const std::uint64_t offset =
            Common::ParseUInt64Value(drive->GetAttributeString(ATTR_NAME_DATA_OFFSET));
        for (const Core::DevicePtr& other : Schema::FindLogicalDrives(array)) {
            if (!other->HasAttribute(ATTR_NAME_DATA_OFFSET)) continue;
            if (Common::ParseUInt64Value(other->GetAttributeString(ATTR_NAME_DATA_OFFSET)) >
                    offset &&
                other->IsAttributeTrue(ATTR_NAME_STRIPE_SIZE_TOO_LARGE_FOR_TRANSFORM)) {
                Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_STRIPE_SIZE_TOO_LARGE_FOR_TRANSFORM,
                     "A logical drive with a higher offset has a full stripe size which is larger "
                     "than the controller transformation memory");
                break;
            }
        }
    }
}

}  // namespace

// Runs from controller-wide blocks to pairing rules to movement checks. The order matters: the
// array is tested for null before it is dereferenced, and whether the drive is the last one must
// be known before the caching branches.
Core::FilterReturn FilterDeleteableLogicalDrive::Apply(Common::shared_ptr<Core::Device> device) {
    Core::FilterReturn answer;
    if (!device) {
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_INTERNAL_ERROR);
        return answer;
    }
    const Core::DevicePtr controller = Schema::FindOwningController(device);
    const Core::DevicePtr array = Schema::FindOwningArray(device);
    if (controller) {
        if (controller->IsAttributeTrue(
                ATTR_NAME_CONTROLLER_MANAGED_SED_WAITING_ON_CONTROLLER_PASSWORD))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_MANAGED_SED_WAITING_ON_CONTROLLER_PASSWORD,
                 "Can't delete volumes when adapter is waiting for the managed SED password");
        Chain(answer, FilterOFAStatus(), controller);
    }
    const bool cacheLun = device->AttributeEquals(ATTR_NAME_CACHING_ASSOCIATION,
                                                  ATTR_VALUE_CACHING_ASSOCIATION_CACHE_LUN);
    const bool primaryLun = device->AttributeEquals(ATTR_NAME_CACHING_ASSOCIATION,
                                                    ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN);
    if (!answer.IsAvailable()) return answer;
    // A cache volume with this status is accepted at once, even if it is not the last one or its
    // array cannot be found. Only the controller checks above can still refuse it.
    if (cacheLun && device->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_SED_QUAL_FAILED))
        return answer;
    if (!array) {
        ConfigFilterShape::FailMissingDevice(answer, "The owning array was not found");
        return answer;
    }
    // Applies also when there is no controller. Either side of a caching pair is refused here, so
    // the pairing branches further down are reached only with caching enabled.
    if (!(controller && controller->AttributeEquals(ATTR_NAME_SSD_CACHING_ENABLED,
                                                    ATTR_VALUE_SSD_CACHING_ENABLED_TRUE))) {
        if (primaryLun || cacheLun)
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_HAS_UNSUPPORTED_SSD_CACHING,
                 "This volume is using SSD Caching, but the controller reports it does not "
                 "support SSD Caching",
                 kUseClearConfiguration);
        if (device->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_NOT_YET_AVAILABLE))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_STATUS_NOT_OK,
                 "The FW does not allow deleting a volume with status 'Not Yet Available'",
                 kUseClearConfiguration);
        if (!answer.IsAvailable()) return answer;
    }
    // Both values are needed to tell whether the drive is the last one; without them the answer is
    // unknown rather than a guess.
    if (!device->HasAttribute(ATTR_NAME_DRIVE_NUMBER) ||
        !array->HasAttribute(ATTR_NAME_LAST_DELETEABLE_LOGICAL_DRIVE)) {
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_UNKNOWN);
        return answer;
    }
    // Compared as text. Drive 3 in an array whose last deleteable drive is 5 is not last, so it
    // has to pass the movement checks below.
    const bool last = device->GetAttributeString(ATTR_NAME_DRIVE_NUMBER) ==
                      array->GetAttributeString(ATTR_NAME_LAST_DELETEABLE_LOGICAL_DRIVE);
    if (controller && controller->HasAttribute(ATTR_NAME_CACHE_ARRAY_COUNT_ERROR)) {
        // The loop has no break, so the label of the last cache array in the list wins. If B and C
        // are cache arrays in that order, a drive in B is refused and one in C goes on.
        std::string lastCacheLabel;
        for (const Core::DevicePtr& a :
             Schema::FindDevicesOfType(controller, ATTR_VALUE_TYPE_ARRAY))
            if (Schema::IsCacheArray(a))
                lastCacheLabel = a->GetAttributeString(ATTR_NAME_ARRAY_LABEL);
        if (array->GetAttributeString(ATTR_NAME_ARRAY_LABEL) != lastCacheLabel) {
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_LAST_CACHE_ARRAY,
                 "There is more than one cache array, and this logical volume is not in the last "
                 "one",
                 "Find the last cache array and delete it");
            return answer;
        }
    }
    if (WaitingOnMasterKey(controller, *array)) {
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_MANAGED_SED_WAITING_ON_MASTER_KEY,
             "The Controller is waiting for the Master Key from the Key Manager");
        return answer;
    }
    if (primaryLun) {
        if (!last)
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_LAST_PRIMARY_LOGICAL_DRIVE_IN_ARRAY);
        const std::string cacheNumber = device->GetAttributeString(ATTR_NAME_CACHE_LUN);
        // Looks at the paired cache volume only if the primary itself passed, and skips a pair
        // number equal to the drive's own, which would lead back to the same drive.
        if (answer.IsAvailable() && followPartner && controller &&
            device->HasAttribute(ATTR_NAME_CACHE_LUN) &&
            device->GetAttributeString(ATTR_NAME_DRIVE_NUMBER) != cacheNumber) {
            const Core::DevicePtr partner = FirstWithDriveNumber(controller, cacheNumber);
            // A refused partner blocks the primary only if it is also not the last deleteable
            // drive of its cache array. A partner refused for another reason, such as write-back,
            // does not by itself block the primary here.
            if (partner && !FilterDeleteableLogicalDrive(false).Apply(partner).IsAvailable()) {
                const Core::DevicePtr cacheArray = Schema::FindOwningArray(partner);
                if (cacheArray && cacheArray->GetAttributeString(
                                      ATTR_NAME_LAST_DELETEABLE_LOGICAL_DRIVE) != cacheNumber)
                    Fail(answer,
                         ATTR_VALUE_UNAVAILABLE_REASON_NOT_LAST_CACHE_LOGICAL_DRIVE_IN_CACHE_ARRAY);
            }
        }
    } else if (cacheLun) {
        if (!last)
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_LAST_CACHE_LOGICAL_DRIVE_IN_CACHE_ARRAY);
        // Write-back is reported ahead of flushing, and neither is tested once the pair has failed
        // or the cache is offline.
        if (answer.IsAvailable() && CacheStateStillPaired(*device)) {
            if (IsWriteBack(*device))
                Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_CACHE_IS_WRITEBACK);
            if (answer.IsAvailable() && device->AttributeEquals(ATTR_NAME_LU_CACHE_STATE,
                                                                ATTR_VALUE_LU_CACHE_STATE_FLUSHING))
                Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_CACHE_IS_FLUSHING);
        }
    }
    // Deleting a drive that is not last means moving others, so the controller must be able to
    // transform and the cache must allow it. The last drive skips these filters.
    if (!last) {
        Chain(answer, FilterControllerStatus(), device);
        Chain(answer, FilterTransformationCapable(), device);
        Chain(answer, FilterCacheStatus(), device);
        Chain(answer, FilterIsNotCaching(), device);
    }
    // Tested for the last drive too, unlike the movement checks around it.
    if (answer.IsAvailable() &&
        device->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_NOT_CONFIGURED))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_NOT_CONFIGURED);
    if (!last) CheckMovable(answer, device, controller, array);
    if (controller) Chain(answer, FilterAbnormalVolumeState(), controller);
    return answer;
}

// Deleting a whole array moves no drives, so there is no last-drive or offset test on its own
// volumes. What can block it is controller state, write-back caching and the position of its
// partners in the cache array.
Core::FilterReturn DeleteableArrayFilter::Apply(Common::shared_ptr<Core::Device> device) {
    Core::FilterReturn answer;
    if (!device) {
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_INTERNAL_ERROR);
        return answer;
    }
    answer = FilterOFAStatus().Apply(device);
    const Schema::DeviceHandleList drives = Schema::FindLogicalDrives(device);
    const Core::DevicePtr controller = Schema::FindOwningController(device);
    if (answer.IsAvailable() && controller &&
        controller->IsAttributeTrue(
            ATTR_NAME_CONTROLLER_MANAGED_SED_WAITING_ON_CONTROLLER_PASSWORD))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_MANAGED_SED_WAITING_ON_CONTROLLER_PASSWORD,
             "Can't delete arrays when the adapter is waiting for the managed SED password");
    if (controller) Chain(answer, FilterAbnormalVolumeState(), controller);
    // For a cache array, a single volume that is write-back and still paired is enough to refuse
    // the whole array.
    if (answer.IsAvailable() && Schema::IsCacheArray(device)) {
        for (const Core::DevicePtr& drive : drives) {
            if (IsWriteBack(*drive) && CacheStateStillPaired(*drive)) {
                Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_CACHE_IS_WRITEBACK);
                break;
            }
        }
    }
    if (answer.IsAvailable() && WaitingOnMasterKey(controller, *device))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_MANAGED_SED_WAITING_ON_MASTER_KEY,
             "The Controller is waiting for the Master Key from the Key Manager");
    if (!answer.IsAvailable()) return answer;

    // Collects the numbers of the cached primaries in this array, to be matched below against the
    // primary that each cache volume names.
    std::set<std::string> primaries;
    bool writeBackPrimary = false;
    for (const Core::DevicePtr& drive : drives) {
        if (!drive->AttributeEquals(ATTR_NAME_CACHING_ASSOCIATION,
                                    ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN))
            continue;
        primaries.insert(drive->GetAttributeString(ATTR_NAME_DRIVE_NUMBER));
        writeBackPrimary = writeBackPrimary || IsWriteBack(*drive);
    }
    // Write-back alone does not refuse the array here; it does so only when caching is not enabled
    // or there is no controller.
    if (writeBackPrimary &&
        !(controller && controller->AttributeEquals(ATTR_NAME_SSD_CACHING_ENABLED,
                                                    ATTR_VALUE_SSD_CACHING_ENABLED_TRUE))) {
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_ALL_LOGICAL_DRIVES_DELETEABLE,
             "The array has a cached primary volume with write policy Writeback, but the "
             "controller reportsthat SSD Caching is not enabled, so there is no way to break the "
             "pairing thus delete will fail",
             kUseClearConfiguration);
        return answer;
    }
    // Without cached primaries no cache volume depends on this array, so the order check below has
    // nothing to test.
    if (primaries.empty()) return answer;
    const Core::DevicePtr adapter = Schema::FindOwningAdapter(device);
    if (!adapter) return answer;
    const Schema::DeviceHandleList arrays =
        Schema::FindDevicesOfType(adapter, ATTR_VALUE_TYPE_ARRAY);
    Core::DevicePtr cacheArray;
    for (const Core::DevicePtr& a : arrays) {
        if (Schema::IsCacheArray(a)) {
            cacheArray = a;
            break;
        }
    }
    // With only the cache array and this one, no third array can have cache volumes mixed in with
    // this array's, so the order need not be checked.
    if (!cacheArray || arrays.Size() < 3) return answer;
    Schema::DeviceHandleList cacheDrives = Schema::FindLogicalDrives(cacheArray);
    SortDevicesBy(cacheDrives.Begin(), cacheDrives.End(),
                  Schema::AttributeNumberCompare(ATTR_NAME_DATA_OFFSET, true));
    // In sorted order, this array's cache volumes must come before any others. With primaries 1
    // and 2, cache volumes naming 2, 1, 5 give two matches and stop before 5, so deletion is
    // allowed; the order 5, 2, 1 is refused at the first volume.
    std::size_t matched = 0;
    for (const Core::DevicePtr& cache : cacheDrives) {
        if (matched >= primaries.size()) break;
        // A cache volume that names no primary is treated like one that belongs to another array.
        if (!cache->HasAttribute(ATTR_NAME_PRIMARY_LUN) ||
            !primaries.count(cache->GetAttributeString(ATTR_NAME_PRIMARY_LUN))) {
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_ALL_LOGICAL_DRIVES_DELETEABLE);
            break;
        }
        ++matched;
    }
    return answer;
}
