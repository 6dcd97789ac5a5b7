/*
 * Decides whether a new array or logical drive can be created, and gives the reason if not.
 * FilterCreateArray and FilterCreateLogicalDrive carry the rules; the two Configure filters only
 * choose which device to put to them, the adapter or each array in turn. Both creation filters
 * begin with the controller's general state and come later to counts, drives or space, so a
 * controller-wide problem is reported ahead of a local one. FilterSEDIssues is applied to the
 * target array and to its logical drives during a logical-drive check.
 */
#include "CONFIGMOD/operations/src/filters/CreationFilters.h"

#include <cstddef>
#include <limits>

#include "COMMANDMOD/core/src/transport/Transports.h"
#include "CONFIGMOD/operations/src/create/ArrayDriveSEDLock.h"
#include "CONFIGMOD/operations/src/filters/ControllerStateFilters.h"
#include "CONFIGMOD/operations/src/filters/FilterShape.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "VELDMOD/core/src/DeviceFinder.h"

using ConfigFilterShape::Chain;
using ConfigFilterShape::Fail;
using ConfigFilterShape::FailMissingDevice;

namespace {

constexpr char kCreateNoControllerComment[] = "The owning controller was not found";
constexpr char kCreateNoArrayComment[] = "The owning array was not found";
constexpr char kWaitingOnPasswordComment[] =
    "The Controller is waiting for the user to input the adapter password";
constexpr char kWaitingOnMasterKeyComment[] =
    "The Controller is waiting for the Master Key from the Key Manager";

// Both halves must hold: disabled volume creation is ignored while encryption itself is off.
// FilterCreateArray asks this of the controller, FilterCreateLogicalDrive of the adapter.
bool EncryptionBlocksCreation(const Core::Device& device) {
    return device.AttributeEquals(ATTR_NAME_ENCRYPTION_ENABLED,
                                  ATTR_VALUE_ENCRYPTION_ENABLED_TRUE) &&
           device.AttributeEquals(ATTR_NAME_ENCRYPTION_VOLUME_CREATION_ENABLED,
                                  ATTR_VALUE_ENCRYPTION_VOLUME_CREATION_ENABLED_FALSE);
}

// This lockout is read without regard to whether encryption is enabled, yet it leads to the same
// ENCRYPTION_CONFIG_LOCKOUT reason as EncryptionBlocksCreation.
bool ConfigLockedOut(const Core::Device& device) {
    return device.AttributeEquals(ATTR_NAME_ENCRYPTION_CONFIG_LOCKOUT,
                                  ATTR_VALUE_ENCRYPTION_CONFIG_LOCKOUT_TRUE);
}

// The adapter's maximum logical-drive count; none for an adapter without a BMIC transport.
const BMICDevice* BmicPart(const Core::DevicePtr& adapter) {
    // The cast gives null for an adapter of another class, and callers then skip the count limit;
    // they do not fail. The result points into the adapter, so the caller's DevicePtr must outlive
    // it.
    return dynamic_cast<const BMICDevice*>(adapter.Get());
}

// How many devices of type FindDevicesOfType(root, type) would list: counted on the way, with no
// list made (the filters run at every step of a creation, over every volume of the controller).
std::size_t CountOfTypeBelow(const Core::DevicePtr& root, const char* type) {
    std::size_t count = 0;
    Schema::EachDeviceOfType(root, type, [&count](const Core::DevicePtr&) { ++count; });
    return count;
}

// A self-encrypting drive the controller cannot use.
bool IsUnusableSed(const Core::Device& drive) {
    // The ownership and lock attributes matter only on a drive marked as SED. A SED that is
    // neither foreign owned, otherwise owned nor locked remains usable.
    return drive.IsAttributeTrue(ATTR_NAME_DRIVE_FEATURE_SED) &&
           (drive.IsAttributeTrue(ATTR_NAME_DRIVE_MANAGED_SED_IS_FOREIGN_OWNED) ||
            drive.IsAttributeTrue(ATTR_NAME_DRIVE_MANAGED_SED_IS_OTHERWISE_OWNED) ||
            drive.AttributeEquals(ATTR_NAME_DRIVE_SED_SECURITY_STATUS,
                                  ATTR_VALUE_DRIVE_SED_SECURITY_STATUS_LOCKED));
}

// Whether an unassigned drive below the adapter could go into a new array. The filter asks only
// whether one is there: the search ends at the first, not after every drive of the controller.
bool HasCandidateDrive(const Core::DevicePtr& adapter, const Core::Device& controller,
                       bool bootConnector) {
    // Without boot connector support the connector is left out of the search, and a drive is
    // judged without it. With support the match is strict both ways: a drive on the boot connector
    // does not count for an ordinary array, nor an ordinary drive for a boot connector array.
    const bool bootKnown = controller.IsAttributeTrue(ATTR_NAME_BOOT_CONNECTOR_SUPPORTED);
    const char* const onBoot = bootConnector ? ATTR_VALUE_DRIVE_ON_BOOT_CONNECTOR_TRUE
                                             : ATTR_VALUE_DRIVE_ON_BOOT_CONNECTOR_FALSE;
    // Drives in predictive failure would be rebuilt onto a spare at once while predictive spare
    // rebuild is on, so they count only while it is off.
    const bool predictiveCounts = !adapter->AttributeEquals(
        ATTR_NAME_PREDICTIVE_SPARE_REBUILD, ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED);
    Core::DeviceFinder finder(adapter);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_PHYSICAL_DRIVE));
    finder.AddAttribute(ATTR_NAME_DRIVE_TYPE,
                        Core::AttributeValue(ATTR_VALUE_DRIVE_TYPE_UNASSIGNED));
    if (bootKnown)
        finder.AddAttribute(ATTR_NAME_DRIVE_ON_BOOT_CONNECTOR, Core::AttributeValue(onBoot));
    // A test is used because these conditions are alternatives, which exact attribute matches
    // cannot express. If the only unassigned drive is in predictive failure, there is no candidate
    // while predictive spare rebuild is enabled; with another setting that drive counts, unless it
    // is an unusable SED.
    finder.AddTest([predictiveCounts](const Core::Device& drive) {
        return (drive.AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK) ||
                (predictiveCounts &&
                 drive.AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_PREDICTIVE_FAILURE))) &&
               !IsUnusableSed(drive);
    });
    return static_cast<bool>(finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN));
}

// The controller supplies the first two facts and the array the third. A controller still waiting
// for its key does not stop a creation in an array that is not secured.
bool ManagedSedWaitsOnMasterKey(const Core::Device& controller, const Core::Device& array) {
    return controller.IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED) &&
           controller.IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_WAITING_ON_MASTER_KEY) &&
           array.IsAttributeTrue(ATTR_NAME_MANAGED_SED_ARRAY_SECURED);
}

// The largest new logical drive of the array in blocks, as the creation sizes it.
std::uint64_t CreatableBlocks(const Core::DevicePtr& device) {
    // A device that is not a Schema::Array yields 0 blocks, which is below both minimum sizes, so
    // the caller refuses it for lack of space.
    auto* array = dynamic_cast<Schema::Array*>(device.Get());
    if (!array) return 0;
    const std::uint16_t stripe = Schema::ArrayController::GetMaxStripeSizeKB(device);
    // The drive count is the number of bits set in the map, so a map with 5 bits set gives 5. It
    // must reach the size calculation in the same form the creation uses, or this filter would
    // promise a size the creation cannot deliver.
    const auto dataDrives = static_cast<std::uint16_t>(array->GetDataDriveMap().CountSetBits());
    const std::uint64_t freeBlocks = device->GetAttributeAsUInt64(ATTR_NAME_FREE_BLOCKS);
    return Schema::LogicalDrive::ComputeSizeBlocks(freeBlocks, dataDrives, stripe, dataDrives, 63,
                                                   true);
}

}  // namespace

// Checks controller state first, then the count limits, then whether a suitable drive exists. Both
// the owning controller and the owning adapter are needed: state and capabilities are read from
// the controller, while counting and the drive search start at the adapter.
Core::FilterReturn FilterCreateArray::Apply(Common::shared_ptr<Core::Device> device) {
    Core::FilterReturn answer;
    const Core::DevicePtr controller = Schema::FindOwningController(device);
    const Core::DevicePtr adapter = Schema::FindOwningAdapter(device);
    if (!controller || !adapter) {
        FailMissingDevice(answer, kCreateNoControllerComment);
        return answer;
    }
    Chain(answer, FilterAbnormalVolumeState(), controller);
    // Has to precede the drive search. HasCandidateDrive drops the connector criterion when the
    // controller lacks support, and would then accept ordinary drives for a boot connector array.
    if (answer.IsAvailable() && bootConnector &&
        !controller->IsAttributeTrue(ATTR_NAME_BOOT_CONNECTOR_SUPPORTED))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED);
    Chain(answer, FilterControllerStatusHBAMode(), controller);
    if (answer.IsAvailable() && EncryptionBlocksCreation(*controller))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_CONFIG_LOCKOUT);
    Chain(answer, FilterControllerStatus(), controller);
    Chain(answer, FilterOFAStatus(1), controller);
    // Returning here spares a refused controller the walks over the device tree that the counts
    // need.
    if (!answer.IsAvailable()) return answer;
    // One limit serves both counts: the firmware keeps no separate maximum of arrays.
    if (const BMICDevice* bmic = BmicPart(adapter)) {
        // The comparison is >= because one more device is about to be added. With a maximum of 64,
        // 64 arrays give the array reason, 63 arrays with 64 logical drives give the logical-drive
        // reason, and 63 of each go on.
        const std::uint16_t maximum = bmic->GetMaxLogicalDrives();
        if (CountOfTypeBelow(adapter, ATTR_VALUE_TYPE_ARRAY) >= maximum)
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_MAX_ARRAY_COUNT_REACHED);
        else if (CountOfTypeBelow(adapter, ATTR_VALUE_TYPE_LOGICAL_DRIVE) >= maximum)
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_MAX_LOGICAL_DRIVE_COUNT_REACHED);
    }
    if (answer.IsAvailable() && !HasCandidateDrive(adapter, *controller, bootConnector))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_UNASSIGNED_DRIVES_FOR_CREATION_NOT_AVAILABLE);
    if (answer.IsAvailable() && ConfigLockedOut(*device))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_CONFIG_LOCKOUT);
    return answer;
}

std::uint64_t FilterCreateLogicalDrive::MinimumCreationBlocks(bool cachingVolume) {
    // The data minimum is 2 * 255 * 63 = 32130 blocks and the caching minimum is 0x2000000 =
    // 33554432 blocks. Apply refuses only smaller sizes, so exactly 32130 blocks is enough for a
    // data volume and 32129 is not.
    return cachingVolume ? 0x2000000u : 2u * 255u * 63u;
}

std::uint64_t FilterCreateLogicalDrive::MaximumCreationOffset(bool largeDriveSupport) {
    // Without large drive support the limit is the highest 32-bit value. Apply refuses only what
    // lies above it, so an offset of 4294967295 passes and 4294967296 does not. With support the
    // limit is the 64-bit maximum, which no offset can exceed, so that test never refuses.
    return largeDriveSupport ? std::numeric_limits<std::uint64_t>::max()
                             : std::uint64_t{0xFFFFFFFFu};
}

// Takes the array that would receive the logical drive. Three devices supply the facts: the array
// its status, space and volumes, the controller its capabilities, and the adapter the volume count
// and password wait. Nearly every test is guarded by the answer so far, so a new one should be
// placed by how its reason ranks against the others.
Core::FilterReturn FilterCreateLogicalDrive::Apply(Common::shared_ptr<Core::Device> device) {
    Core::FilterReturn answer;
    const Core::DevicePtr adapter = Schema::FindOwningAdapter(device);
    Core::DevicePtr controller;
    if (adapter) {
        // The controller is searched for downward from the adapter. A missing adapter and an
        // adapter with no array controller below it therefore end in the same failure.
        Core::DeviceFinder finder(adapter);
        finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_ARRAY_CONTROLLER));
        controller = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
    }
    if (!controller) {
        FailMissingDevice(answer, kCreateNoControllerComment);
        return answer;
    }
    const Core::Device& c = *controller;
    // The cachingVolume flag is applied in three places that must agree: the kind of array
    // required here, the stricter cache test that follows, and the minimum size near the end.
    Chain(answer, FilterIsDataLogicalDevice(cachingVolume), device);
    Chain(answer, FilterAbnormalVolumeState(), controller);
    // This gets the array and not the controller, because FilterCacheStatus looks at the device's
    // own array before the others. The true argument makes backup power and a good battery
    // mandatory.
    if (cachingVolume) Chain(answer, FilterCacheStatus(true), device);
    if (!answer.IsAvailable()) return answer;
    const bool largeDrives =
        c.AttributeEquals(ATTR_NAME_GREATER_THAN_2TIB_PHYSICAL_DRIVES_SUPPORTED,
                          ATTR_VALUE_GREATER_THAN_2TIB_PHYSICAL_DRIVES_SUPPORTED_TRUE);
    const bool enhancedRpi =
        c.AttributeEquals(ATTR_NAME_ENHANCED_RPI_SUPPORTED, ATTR_VALUE_ENHANCED_RPI_SUPPORTED_TRUE);
    Chain(answer, FilterControllerStatus(), adapter);
    Chain(answer, FilterOFAStatus(1), adapter);
    Chain(answer, FilterControllerStatusHBAMode(), adapter);
    if (answer.IsAvailable()) {
        // An array that publishes no status is treated as OK and not refused.
        const std::string status = device->HasAttribute(ATTR_NAME_STATUS)
                                       ? device->GetAttributeString(ATTR_NAME_STATUS)
                                       : std::string(ATTR_VALUE_STATUS_OK);
        // Must come before the general test, since this status is itself different from OK. A
        // controller with enhanced RPI support may create next to an initializing drive; another
        // one is refused with the more specific reason.
        if (status == ATTR_VALUE_STATUS_HAS_INITIALIZING_LOGICAL_DRIVE) {
            if (!enhancedRpi)
                Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_INITIALIZING_LOGICAL_DRIVE,
                     "The array status is initializing but the controller does not support "
                     "enhanced RPI");
        } else if (status != ATTR_VALUE_STATUS_OK) {
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_STATUS_NOT_OK,
                 "The array status is not OK - ATTR_NAME_STATUS != OK");
        }
    }
    // The list is kept because it is walked twice, here for encryption status and SED problems and
    // further down for drives waiting on a key.
    const Schema::DeviceHandleList drives = Schema::FindLogicalDrives(device);
    // The loop condition includes the answer, so the walk ends at the first logical drive with a
    // problem and that drive's reason is the one returned.
    for (auto it = drives.Begin(); answer.IsAvailable() && it != drives.End(); ++it) {
        if ((*it)->AttributeEquals(ATTR_NAME_STATUS,
                                   ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_WITHOUT_KEY))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_ENCRYPTION_STATUS_NOT_OK,
                 "One or more encrypted logical drives is missing its encryption key");
        Chain(answer, FilterSEDIssues(), *it);
    }
    if (answer.IsAvailable() && EncryptionBlocksCreation(*adapter))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_CONFIG_LOCKOUT,
             "Encryption is enabled but encrypted volume creation is disabled - "
             "(dwEncryptionStatus & BIT24)");
    if (answer.IsAvailable() &&
        adapter->IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_WAITING_ON_CONTROLLER_PASSWORD))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_MANAGED_SED_WAITING_ON_CONTROLLER_PASSWORD,
             kWaitingOnPasswordComment);
    if (answer.IsAvailable() && ManagedSedWaitsOnMasterKey(c, *device))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_MANAGED_SED_WAITING_ON_MASTER_KEY,
             kWaitingOnMasterKeyComment);
    Chain(answer, FilterSEDIssues(), device);
    // Has to stay ahead of the offset and size tests, which read these two attributes as numbers
    // without asking whether they exist.
    if (answer.IsAvailable() && (!device->HasAttribute(ATTR_NAME_NEXT_DATA_OFFSET) ||
                                 !device->HasAttribute(ATTR_NAME_FREE_BLOCKS)))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_STATUS_NOT_OK,
             "There is no space in the array - attributes ATTR_NAME_NEXT_DATA_OFFSET and "
             "ATTR_NAME_FREE_BLOCKS are not published");
    // The skipCountLimit flag lifts this one limit and nothing else. An adapter without a BMIC
    // part has no maximum to compare with and passes too.
    if (answer.IsAvailable() && !skipCountLimit) {
        const BMICDevice* bmic = BmicPart(adapter);
        if (bmic &&
            CountOfTypeBelow(adapter, ATTR_VALUE_TYPE_LOGICAL_DRIVE) >= bmic->GetMaxLogicalDrives())
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_MAX_LOGICAL_DRIVE_COUNT_REACHED,
                 "The maximum number of logical drives has been reached on this controller");
    }
    // The earlier loop looked at each drive's status; this one looks at its separate key-wait
    // flag, and only while the controller has encryption enabled.
    if (answer.IsAvailable() &&
        c.AttributeEquals(ATTR_NAME_ENCRYPTION_ENABLED, ATTR_VALUE_ENCRYPTION_ENABLED_TRUE)) {
        for (auto it = drives.Begin(); it != drives.End(); ++it) {
            if ((*it)->IsAttributeTrue(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_KEYWAIT)) {
                Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_ENCRYPTION_STATUS_NOT_OK,
                     "There is an encrypted volume in this array with missing keys - "
                     "ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_KEYWAIT_TRUE",
                     "Import the volume with the correct keys");
                break;
            }
        }
    }
    if (answer.IsAvailable() && device->GetAttributeAsUInt64(ATTR_NAME_NEXT_DATA_OFFSET) >
                                    MaximumCreationOffset(largeDrives))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_MAX_CREATEABLE_OFFSET_REACHED,
             "The maximum data offset in the array has been reached (>2TB not supported)");
    if (answer.IsAvailable() && CreatableBlocks(device) < MinimumCreationBlocks(cachingVolume))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_SPACE_FOR_CREATION_NOT_AVAILABLE,
             cachingVolume
                 ? "The caching volume size available is smaller than the minimum allowable size"
                 : "The size available is smaller than the minimum allowable data volume size");
    if (answer.IsAvailable() && ConfigLockedOut(c))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_CONFIG_LOCKOUT);
    return answer;
}

// The drive only leads to its adapter and its own attributes are not examined. The answer
// therefore says whether the adapter can take a new array from some unassigned drive, not whether
// this particular drive would be used.
Core::FilterReturn FilterConfigureUnassignedPhysicalDrive::Apply(
    Common::shared_ptr<Core::Device> device) {
    const Core::DevicePtr adapter = Schema::FindOwningAdapter(device);
    if (!adapter) {
        Core::FilterReturn answer;
        FailMissingDevice(answer, kCreateNoControllerComment);
        return answer;
    }
    return FilterCreateArray(false).Apply(adapter);
}

// Starts unavailable and stops at the first array that can take a logical drive. If the first of
// three arrays fails and the second passes, the third is not tried. If all fail, the reason of the
// last one tried is returned; with no arrays the initial space reason stands.
Core::FilterReturn FilterConfigureUnusedSpace::Apply(Common::shared_ptr<Core::Device> device) {
    Core::FilterReturn answer(ATTR_VALUE_UNAVAILABLE_REASON_SPACE_FOR_CREATION_NOT_AVAILABLE);
    const Schema::DeviceHandleList arrays =
        Schema::FindDevicesOfType(device, ATTR_VALUE_TYPE_ARRAY);
    for (auto it = arrays.Begin(); !answer.IsAvailable() && it != arrays.End(); ++it)
        answer = FilterCreateLogicalDrive(false, false).Apply(*it);
    return answer;
}

// An array or logical drive is judged by the drives of the whole array, a physical drive by its
// own security status. Other device types are never considered locked but still go through the
// password test at the end.
Core::FilterReturn FilterSEDIssues::Apply(Common::shared_ptr<Core::Device> device) {
    Core::FilterReturn answer;
    bool locked = false;
    if (device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY)) {
        locked = Operations::IsArrayDriveSEDLocked(device);
    } else if (device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_LOGICAL_DRIVE)) {
        // The lock is established per array, so a logical drive is traced to its owner first.
        // Without an owner the question cannot be answered, and the filter fails instead of
        // assuming the drive is unlocked.
        const Core::DevicePtr array = Schema::FindOwningArray(device);
        if (!array) {
            FailMissingDevice(answer, kCreateNoArrayComment);
            return answer;
        }
        locked = Operations::IsArrayDriveSEDLocked(array);
    } else if (device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PHYSICAL_DRIVE)) {
        locked = device->AttributeEquals(ATTR_NAME_DRIVE_SED_SECURITY_STATUS,
                                         ATTR_VALUE_DRIVE_SED_SECURITY_STATUS_LOCKED);
    }
    if (locked)
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_VOLUME_SED_LOCKED,
             "The array or physical drive is a locked SED",
             "Unlock the SED and warm boot (not cold boot)");
    // The flag is read from the device passed in, with no lookup of its controller. A locked SED
    // takes precedence, so a device with both problems reports the lock.
    if (answer.IsAvailable() &&
        device->IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_WAITING_ON_CONTROLLER_PASSWORD))
        Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_MANAGED_SED_WAITING_ON_CONTROLLER_PASSWORD,
             kWaitingOnPasswordComment);
    return answer;
}
