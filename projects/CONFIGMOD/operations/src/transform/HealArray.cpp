// OPERATION_WRITE_HEAL_ARRAY (TransformOperations.h): an array whose data drives failed or went
// missing is rebuilt on its surviving drives plus as many unassigned replacements. The plan goes
// through the array's VirtualArray in its replacing-failed-drives mode: degraded logical drives
// are changed in place (54h) and rebuild, failed ones are configured anew (51h).
#include "CONFIGMOD/operations/src/transform/HealArray.h"

#include <algorithm>
#include <string>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMON/src/TextHelpers.h"
#include "CONFIGMOD/operations/src/create/ArrayDriveSelection.h"
#include "CONFIGMOD/operations/src/create/BootVolumes.h"
#include "CONFIGMOD/operations/src/encryption/Encryption.h"
#include "CONFIGMOD/operations/src/filters/ControllerStateFilters.h"
#include "CONFIGMOD/operations/src/filters/EncryptionFilters.h"
#include "CONFIGMOD/operations/src/filters/FilterShape.h"
#include "CONFIGMOD/operations/src/settings/SettingsKeys.h"
#include "CONFIGMOD/operations/src/transform/TransformKeys.h"
#include "CONFIGMOD/operations/src/transform/TransformOperations.h"
#include "CONFIGMOD/operations/src/transform/TransformationEligibility.h"
#include "CONFIGMOD/operations/src/transform/VirtualArray.h"
#include "STORAGEMOD/operations/src/diagnostics/MaintenanceReadKeys.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/common/DeviceSort.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "VELDMOD/core/src/DeviceAssociation.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace Operations {

namespace {

using HealStatusSense = SenseLogicalDriveCommand<SenseLogicalDriveStatusTrait>;
using ConfigFilterShape::Chain;
using ConfigFilterShape::Fail;
using MaintenanceReadKeys::ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_STATUS_OK;

constexpr std::uint16_t kHealPlaceholderNumber = 254;

// Two status values count as failed. GetCapability and visit both count through this test, so a
// status added here changes the number of drives offered and the number demanded alike; visit also
// uses it to drop spares and to turn down replacements.
bool HealIsFailedStatus(const Core::Device& drive) {
    return drive.AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_FAILED) ||
           drive.AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_FAILED_DUE_TO_PSA);
}

// A missing drive the controller keeps in the array's association as a stand-in.
bool HealIsPlaceholder(const Core::Device& drive) {
    // Both conditions must hold: the number alone or the media type alone does not make a drive a
    // placeholder. The device number is compared as text, so the attribute has to read exactly
    // 254.
    return drive.AttributeEquals(ATTR_NAME_MEDIA_TYPE, ATTR_VALUE_MEDIA_TYPE_OTHER) &&
           drive.GetAttributeString(ATTR_NAME_DEVICE_NUMBER) == "254";
}

// The logical drives of the array that answer a status sense, with their status replies.
template <class Visit>
void ForEachLogicalDriveStatus(Schema::Array& array, Visit visit) {
    // Each set bit in the map is a logical drive number, and that number addresses the status
    // command. Clear bits are skipped, so gaps in the numbering do no harm.
    LogicalDriveMap& map = array.GetLogicalDriveMap();
    for (std::uint64_t n = 0; n < map.BitCapacity(); ++n) {
        if (!map.IsBitSet(n)) continue;
        HealStatusSense sense(static_cast<std::uint16_t>(n));
        // The callers decide whether a rebuild may start from these replies, so the sense asks for
        // a fresh status instead of a cached one.
        sense.SetBypassCache(true);
        // The outcome goes into a throwaway result. A logical drive that does not answer is passed
        // over and its error does not reach the caller.
        Core::OperationReturn scratch(ATTR_VALUE_STATUS_SUCCESS);
        if (!ExecuteAndReport(sense, &array, scratch)) continue;
        // A visitor returns false to end the walk early, which saves the remaining commands once
        // the answer is settled.
        if (!visit(sense)) return;
    }
}

// The owning adapter may itself be the array controller, in which case it is returned as it is.
// Otherwise the controller is looked for beneath it. A null adapter comes back as null, which the
// filter turns into a missing-device failure.
Core::DevicePtr HealController(const Core::DevicePtr& array) {
    const Core::DevicePtr adapter = Schema::FindOwningAdapter(array);
    if (!adapter || adapter->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER))
        return adapter;
    Core::DeviceFinder finder(adapter);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_ARRAY_CONTROLLER));
    return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

// Whether the logical drives' encryption and self-encrypting state allow the rebuild.
void CheckHealSecureState(Core::FilterReturn& answer, const Core::DevicePtr& array,
                          const Core::DevicePtr& controller) {
    // The first logical drive that fails a check ends the loop, so the reason reported is that of
    // the earliest offender and not a later one.
    for (const auto& ld : Schema::FindLogicalDrives(array)) {
        if (!answer.IsAvailable()) return;
        const std::string status = ld->GetAttributeString(ATTR_NAME_STATUS);
        // The self-encrypting states are tested ahead of the volume encryption rules because they
        // block the heal whatever the controller's encryption setting is.
        if (status == ATTR_VALUE_STATUS_SED_LOCKED ||
            status == ATTR_VALUE_STATUS_SED_QUAL_IN_PROGRESS ||
            status == ATTR_VALUE_STATUS_SED_QUAL_FAILED) {
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_VOLUME_SED_LOCKED,
                 "The array has a locked SED",
                 "Unlock the SED and warm boot (not cold boot) to recover");
            return;
        }
        const bool encrypted = ld->AttributeEquals(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION,
                                                   ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_ON);
        // Encrypted and plaintext are read separately because the attribute may hold neither
        // value. Such a drive then skips both the plaintext rules and the encryption-disabled
        // rule.
        const bool plaintext = ld->AttributeEquals(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION,
                                                   ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_OFF);
        if (controller->AttributeEquals(ATTR_NAME_ENCRYPTION_ENABLED,
                                        ATTR_VALUE_ENCRYPTION_ENABLED_TRUE) &&
            plaintext) {
            // The login matters just for failed volumes, which are configured anew. A degraded
            // plaintext volume is changed in place and gets past this step without a logged-in
            // user.
            if (status == ATTR_VALUE_STATUS_FAILED) {
                Encryption engine = Encryption::EncryptionFromDevice(controller);
                if (!engine.IsLoggedIn())
                    Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_NOT_LOGGED_IN,
                         "There is no encryption user logged in on this controller",
                         "Log in to the controller");
                else if (!engine.IsLoginCurrent())
                    Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_LOGIN_TIMEOUT,
                         "There is an encryption user logged in on this controller but the "
                         "login has timed out",
                         "Log in to the controller");
            }
            // This test does not depend on the volume's status: on a controller with encryption on
            // and mixed volumes off, a degraded plaintext volume is refused as well as a failed
            // one.
            if (controller->AttributeEquals(ATTR_NAME_ENCRYPTION_MIXED_VOLUMES_ENABLED,
                                            ATTR_VALUE_ENCRYPTION_MIXED_VOLUMES_ENABLED_FALSE))
                Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_PLAINTEXT_VOLUMES_NOT_ENABLED,
                     "One or more failed volumes are plaintext but the encryption is enabled and "
                     "the controller mode does not allow plaintext volumes",
                     "Enabled plaintext volumes in the encryption configuration");
        }
        // Leaves before the key checks if the plaintext rules have already refused, so that a
        // second reason is not put on top of the first.
        if (!answer.IsAvailable()) return;
        if (controller->AttributeEquals(ATTR_NAME_ENCRYPTION_ENABLED,
                                        ATTR_VALUE_ENCRYPTION_ENABLED_FALSE) &&
            encrypted) {
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_DISABLED,
                 "There is an encrypted volume in this array but encryption is disabled",
                 "Enable encryption");
        } else if (status == ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_WITHOUT_KEY) {
            Fail(answer,
                 ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_ENCRYPTION_STATUS_HAS_MISSING_KEYS,
                 "There is an encrypted volume in this array with missing keys - "
                 "ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_WITHOUT_KEY",
                 "Import the volume with the correct keys");
        } else if (ld->IsAttributeTrue(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_KEYWAIT) &&
                   status != ATTR_VALUE_STATUS_FAILED) {
            // A failed volume that is waiting for its key does not end up here, since the
            // condition leaves out the failed status. Any other status with the key wait set
            // blocks the heal.
            Fail(answer,
                 ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_ENCRYPTION_STATUS_HAS_MISSING_KEYS,
                 "There is an encrypted volume in this array with missing keys - "
                 "ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_KEYWAIT_TRUE",
                 "Import the volume with the correct keys");
        }
    }
}

// Looks for logical drive states that a drive replacement would not cure, such as bad cabling or
// the wrong drive swapped. It runs after CheckHealSecureState and does nothing if that has already
// refused.
void CheckHealAbnormalStates(Core::FilterReturn& answer, const Core::DevicePtr& array) {
    for (const auto& ld : Schema::FindLogicalDrives(array)) {
        if (!answer.IsAvailable()) return;
        const std::string status = ld->GetAttributeString(ATTR_NAME_STATUS);
        // Failed volumes are configured anew instead of being changed in place, so the cabling,
        // wrong-drive and stripe size rules are not applied to them.
        if (status == ATTR_VALUE_STATUS_FAILED) continue;
        if (status == ATTR_VALUE_STATUS_DRIVE_IMPROPERLY_CONNECTED)
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_HAS_LOGICAL_DRIVE_WITH_ABNORMAL_STATE,
                 "The array has a logical volume with a missing or misconnected cable.");
        else if (status == ATTR_VALUE_STATUS_WRONG_DRIVE_REPLACED)
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_HAS_LOGICAL_DRIVE_WITH_ABNORMAL_STATE,
                 "The array has a logical volume with the wrong drive replaced, causing an "
                 "abnormal status.");
        else if (ld->IsAttributeTrue(ATTR_NAME_STRIPE_SIZE_TOO_LARGE_FOR_TRANSFORM))
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_STRIPE_SIZE_TOO_LARGE_FOR_TRANSFORM,
                 "The array has a logical volume with a stripe size too large to transform");
    }
}

// Decides whether the heal can be offered for an array. Cheap attribute checks come first, then
// commands to the controller, then the count of usable replacements, and last the state of each
// logical drive.
class WriteHealArrayFilter : public Core::Filter {
public:
    // The operation is held by plain pointer and is not owned, so it has to outlive the filter.
    explicit WriteHealArrayFilter(const WriteHealArray* operation) : operation_(operation) {}

    Core::FilterReturn Apply(Core::DevicePtr array) override {
        Core::FilterReturn answer;
        auto* schemaArray = dynamic_cast<Schema::Array*>(array.Get());
        // A device that is not an array leaves the controller null, so a wrong device type and a
        // missing controller share the one failure path below.
        const Core::DevicePtr controller = schemaArray ? HealController(array) : Core::DevicePtr();
        if (!controller) {
            ConfigFilterShape::FailMissingDevice(answer, "No controller above the array");
            return answer;
        }
        Chain(answer, FilterIsNotCaching(), array);
        Chain(answer, FilterEncryptionCheckControllerLockout(), controller);
        if (!answer.IsAvailable()) return answer;
        // All three must hold before the heal is blocked: an array that is not secured can be
        // healed while the controller still waits for its master key. From here on the branches
        // form one chain, so the first match gives the reason.
        if (controller->IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED) &&
            controller->IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_WAITING_ON_MASTER_KEY) &&
            array->IsAttributeTrue(ATTR_NAME_MANAGED_SED_ARRAY_SECURED)) {
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_MANAGED_SED_WAITING_ON_MASTER_KEY,
                 "The Controller is waiting for the Master Key from the Key Manager");
        } else if (controller->GetAttributeString(ATTR_NAME_TRANSFORMATION_CACHE_SIZE).empty() ||
                   controller->GetAttributeString(ATTR_NAME_TRANSFORMATION_CACHE_SIZE) == "0") {
            // A missing cache size is treated the same as "0", so a controller that does not
            // report the attribute is refused too.
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_TRANSFORMATION_SIZE_ZERO,
                 "There is no cache memory - ATTR_NAME_TRANSFORMATION_CACHE_SIZE = 0 or doesn't "
                 "exist",
                 "Repair or add a cache board");
        } else if (array->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK)) {
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_STATUS_OK,
                 "There are no failed or degraded arrays to heal");
        } else if (array->IsAttributeTrue(ATTR_NAME_ARRAY_HAS_HOTPLUG_ERROR_DRIVE)) {
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_HAS_HOTPLUG_ERROR,
                 "There is an invalid hot plugged physical drive in this array");
        } else if (array->HasAttribute(ATTR_NAME_PHYSICAL_DRIVE_BLOCK_SIZE) &&
                   array->GetAttributeString(ATTR_NAME_PHYSICAL_DRIVE_BLOCK_SIZE) == "0") {
            // An absent block size does not refuse the heal; just a reported "0" does.
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_NO_VALID_DRIVES_IN_ARRAY,
                 "There are no good physical drives in the array - unable to determine proper "
                 "block size. Just create a new array");
        } else if (schemaArray->GetLogicalDriveMap().IsEmpty()) {
            // An array without logical drives is made unavailable with no reason attribute. The
            // clearing step further down compares the reason, so it does not make such an array
            // available again.
            answer.SetAvailability(false);
        } else if (!NoLogicalDriveTransforming(*schemaArray)) {
            // This test sends a status command to each logical drive, which is why it stands last
            // in the chain, after the checks that read stored attributes.
            Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_IS_TRANSFORMING,
                 "The array has a transformation in progress",
                 "Wait for the transformation to complete");
        }
        Chain(answer, FilterIsNotBackupLogicalDevice(), array);
        if (answer.IsAvailable() &&
            array->AttributeEquals(ATTR_NAME_ARRAY_TYPE,
                                   ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_PRIMARY)) {
            for (const auto& ld : Schema::FindLogicalDrives(array)) {
                // On a split mirror primary, one logical drive that is neither RAID 1 nor RAID 10
                // is enough to refuse the whole array, because replacing drives affects all the
                // volumes on it.
                const std::string raid = ld->GetAttributeString(ATTR_NAME_RAID);
                if (raid == ATTR_VALUE_RAID_1 || raid == ATTR_VALUE_RAID_10) continue;
                Fail(answer, ATTR_VALUE_UNAVAILABLE_REASON_UNSUPPORTED_FOR_THIS_DRIVE_TYPE,
                     "Heal Array only supports RAID1 or RAID10 on array type  "
                     "SPLIT_MIRROR_SET_PRIMARY");
                break;
            }
        }
        Chain(answer, FilterControllerStatus(), controller);
        Chain(answer, FilterOFAStatus(1), controller);
        Chain(answer, FilterCacheStatus(false), controller);
        // A cache held off for an expansion under way does not keep a heal back.
        if (!answer.IsAvailable() && answer.GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON) ==
                                         ATTR_VALUE_UNAVAILABLE_REASON_TRANSFORMATION_IN_PROGRESS)
            ClearUnavailableReason(answer);
        if (!answer.IsAvailable()) return answer;
        // GetCapability is not const, hence the cast. It is run here for its reason attribute
        // alone: the drive choices it builds are dropped, and a reason such as too few candidates
        // becomes the filter's own.
        const auto capability = const_cast<WriteHealArray*>(operation_)->GetCapability(array);
        if (capability && capability->HasAttribute(ATTR_NAME_UNAVAILABLE_REASON)) {
            Fail(answer, capability->GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON).c_str());
            return answer;
        }
        // Both checks return at once when the answer is already unavailable, so their order
        // decides which reason is shown if an array breaks rules of both kinds.
        CheckHealSecureState(answer, array, controller);
        CheckHealAbnormalStates(answer, array);
        return answer;
    }

private:
    const WriteHealArray* operation_;
};

}  // namespace

// ---- shared rules ----

bool NoLogicalDriveTransforming(Schema::Array& array) {
    // Any one of these states on a single logical drive makes the whole array busy. The status
    // text comes from the live reply and not from the stored status attribute.
    static const char* const kBusy[] = {ATTR_VALUE_STATUS_RECOVERING,
                                        ATTR_VALUE_STATUS_EXPANDING,
                                        ATTR_VALUE_STATUS_RPI_IN_PROGRESS,
                                        ATTR_VALUE_STATUS_QUEUED_FOR_EXPANSION,
                                        ATTR_VALUE_STATUS_ENCRYPTION_MIGRATION,
                                        ATTR_VALUE_STATUS_VOLUME_ENCODE_REQUESTED,
                                        ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_REKEY_REQUESTED,
                                        ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_REKEYING};
    // Starts as true, so an array with no logical drives, or with none that answer, counts as
    // idle. The flag doubles as the visitor's return value, and the walk stops at the first busy
    // drive.
    bool idle = true;
    ForEachLogicalDriveStatus(array, [&](const HealStatusSense& sense) {
        const std::string status = Schema::LogicalDrive::GetStatusText(sense.GetBuffer());
        for (const char* busy : kBusy) idle = idle && status != busy;
        return idle;
    });
    return idle;
}

// Reason and availability have to change together: the filter tests the availability flag, while a
// reason left behind would still describe a refusal.
void ClearUnavailableReason(Core::FilterReturn& answer) {
    answer.RemoveAttribute(ATTR_NAME_UNAVAILABLE_REASON);
    answer.SetAvailability(true);
}

// Gives the missing drive count only when the logical drives that answer agree on it. Replies of 2
// and 2 give 2, while 2 and 1 give 0. It is also 0 without controller support, without logical
// drives, or when none of them answers.
std::uint16_t GetMissingDriveCount(Schema::Array& array) {
    const Core::DevicePtr controller = Schema::FindOwningController(array.GetSelf());
    if (!controller || !controller->IsAttributeTrue(ATTR_NAME_MISSING_DRIVE_COUNT_SUPPORTED) ||
        array.GetLogicalDriveMap().IsEmpty())
        return 0;
    const auto& field =
        StructureCatalogue::CatalogueField<"LOGICAL_DRIVE_STATUS", "wMissingDriveCount">();
    bool first = true;
    std::uint16_t count = 0;
    ForEachLogicalDriveStatus(array, [&](const HealStatusSense& sense) {
        const auto v = static_cast<std::uint16_t>(
            Schema::Field::Read(sense.GetBytes(), sense.GetBufferSize(), field));
        // The first reply sets the value to compare with. A separate flag is needed because 0 is a
        // valid first count and cannot mark "not yet read".
        if (first) {
            count = v;
            first = false;
            return true;
        }
        if (v == count) return true;
        // One disagreement resets the count to 0 and ends the walk, so no later reply can bring a
        // number back.
        count = 0;
        return false;
    });
    return count;
}

// Gives the number of blocks a member drive must offer: the end of the logical drive that starts
// furthest into the drives. With one at offset 0 of 1000 blocks and one at offset 1000 of 500
// blocks, the result is 1500. Without logical drives it is 0, so any size is enough.
std::uint64_t GetRequiredDriveBlocks(const Common::shared_ptr<Core::Device>& array) {
    std::uint64_t offset = 0, end = 0;
    bool any = false;
    for (const auto& ld : Schema::FindLogicalDrives(array)) {
        const auto o = static_cast<std::uint64_t>(
            Common::ParseInt64Value(ld->GetAttributeString(ATTR_NAME_DATA_OFFSET)));
        const auto b = static_cast<std::uint64_t>(
            Common::ParseInt64Value(ld->GetAttributeString(ATTR_NAME_BLOCKS_PER_DRIVE)));
        // The flag lets the first logical drive in whatever its offset is. On equal offsets the
        // later one replaces the earlier.
        if (!any || o >= offset) {
            offset = o;
            end = o + b;
            any = true;
        }
    }
    return end;
}

// Upper size limit for a replacement. With no spares, or none that report a size, the result is
// the largest 64-bit value, which means no limit.
std::uint64_t GetSmallestSpareBlocks(const Common::shared_ptr<Core::Device>& array) {
    std::uint64_t smallest = ~std::uint64_t{0};
    const auto spares = array ? array->GetAssociation(ASSOCIATION_SPARE_DRIVE) : nullptr;
    if (!spares) return smallest;
    for (auto it = spares->DevicesBegin(); it != spares->DevicesEnd(); ++it) {
        if (!(*it)->HasAttribute(ATTR_NAME_TOTAL_BLOCKS)) continue;
        const auto blocks = static_cast<std::uint64_t>(
            Common::ParseInt64Value((*it)->GetAttributeString(ATTR_NAME_TOTAL_BLOCKS)));
        // A size of 0 is taken as unknown; letting it through would bring the limit down to 0 and
        // rule out each real drive.
        if (blocks != 0 && blocks < smallest) smallest = blocks;
    }
    return smallest;
}

// Both bounds are inclusive. With 1500 blocks required and a smallest spare of 1800, a drive of
// 2000 blocks with 100 reserved has 1900 usable and does not fit, while one of 1900 with 100
// reserved has 1800 and does. GetCapability applies the same window to its candidates.
bool FitsArrayDriveSize(const Common::shared_ptr<Core::Device>& drive,
                        const Common::shared_ptr<Core::Device>& array) {
    if (!drive) return false;
    const auto total = static_cast<std::uint64_t>(
        Common::ParseInt64Value(drive->GetAttributeString(ATTR_NAME_TOTAL_BLOCKS)));
    const std::uint64_t reserved =
        Common::ParseUInt64Value(drive->GetAttributeString(ATTR_NAME_RIS_BLOCKS));
    const std::uint64_t usable = total - reserved;
    return GetRequiredDriveBlocks(array) <= usable && usable <= GetSmallestSpareBlocks(array);
}

// ---- the operation ----

WriteHealArray::WriteHealArray() : Core::DeviceOperation(7) {}
WriteHealArray::~WriteHealArray() = default;

Common::shared_ptr<Core::Filter> WriteHealArray::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new WriteHealArrayFilter(this));
}

// Builds the choice of replacement drives. The root carries either a reason or the drive class,
// not both; for a device that is not an array or has no controller it stays empty, without a
// reason.
Common::shared_ptr<Core::Capability> WriteHealArray::GetCapability(
    Common::shared_ptr<Core::Device> array) {
    TransformCapability root(new Core::Capability());
    auto* schemaArray = dynamic_cast<Schema::Array*>(array.Get());
    const Core::DevicePtr controller = array ? Schema::FindOwningController(array) : array;
    if (!schemaArray || !controller) return root;
    const bool missingSupported =
        controller->IsAttributeTrue(ATTR_NAME_MISSING_DRIVE_COUNT_SUPPORTED);
    // Placement is 0 for an array on the boot connector, 1 for one off it, and 2 when the
    // controller does not support that distinction. It narrows the candidate search below.
    const int placement = controller->IsAttributeTrue(ATTR_NAME_BOOT_CONNECTOR_SUPPORTED)
                              ? (array->IsAttributeTrue(ATTR_NAME_ARRAY_ON_BOOT_CONNECTOR) ? 0 : 1)
                              : 2;
    // "failed" is the number of replacements needed, missing drives included, while "present"
    // counts just the failed drives that are still listed. The difference matters for
    // preselection.
    std::uint64_t failed = 0, present = 0, erasing = 0;
    if (const auto data = array->GetAssociation(ASSOCIATION_DATA_DRIVE)) {
        for (auto it = data->DevicesBegin(); it != data->DevicesEnd(); ++it) {
            // Placeholders are left out here because the missing count added below already covers
            // them. With two failed drives, one failed placeholder and a missing count of 1,
            // failed becomes 3 and present 2; counting the placeholder as well would ask for 4.
            if (HealIsFailedStatus(**it) && !(missingSupported && HealIsPlaceholder(**it))) {
                ++failed;
                ++present;
            }
            if ((*it)->AttributeEquals(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_ERASE_IN_PROGRESS))
                ++erasing;
        }
    }
    if (missingSupported) failed += GetMissingDriveCount(*schemaArray);
    // When nothing has failed, that reason wins even if a drive is also being erased.
    if (failed == 0 || erasing != 0) {
        root->SetAttribute(
            ATTR_NAME_UNAVAILABLE_REASON,
            Core::AttributeValue(
                failed == 0 ? ATTR_VALUE_UNAVAILABLE_REASON_NO_FAILED_DRIVES
                            : ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_ERASING_LOGICAL_DRIVE));
        return root;
    }
    auto candidates = CollectCandidateDrives(array, true, true, true, placement, true);
    // The order has an effect beyond display: the first fitting drives in it are the ones
    // preselected below.
    SortDevicesBy(candidates.Begin(), candidates.End(),
                  Schema::AttributeNumberCompare(ATTR_NAME_TOTAL_BLOCKS, false));
    const std::uint64_t required = GetRequiredDriveBlocks(array);
    const std::uint64_t ceiling = GetSmallestSpareBlocks(array);
    // The class carries the same number twice because visit accepts exactly that many
    // replacements, neither fewer nor more.
    const TransformCapability drives = NewDriveIdClass(failed, failed, 0);
    const bool predictive = controller->AttributeEquals(
        ATTR_NAME_PREDICTIVE_SPARE_REBUILD, ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED);
    std::uint64_t offered = 0;
    for (const auto& drive : candidates) {
        if (!CheckDriveSEDState(drive, predictive)) continue;
        const std::uint64_t usable = drive->GetAttributeAsUInt64(ATTR_NAME_TOTAL_BLOCKS) -
                                     drive->GetAttributeAsUInt64(ATTR_NAME_RIS_BLOCKS);
        // Usable size leaves out the reserved RIS blocks. A drive must hold the array's data yet
        // be no larger than the smallest spare.
        if (usable < required || usable > ceiling) continue;
        // Preselects as many drives as there are failed ones still listed. With failed at 3 and
        // present at 2, the first two fitting drives are preselected and the third has to be
        // picked for the missing drive.
        const bool preselected = offered < present;
        Core::CapabilitySubscriber::AddCapability(
            drives, NewTransformInstance(drive->GetAttributeString(ATTR_NAME_UNIQUE_ID),
                                         preselected, preselected));
        ++offered;
    }
    // Too few fitting drives leaves the class off the root altogether, so a partial choice that
    // visit would refuse is not offered.
    if (offered < failed)
        root->SetAttribute(
            ATTR_NAME_UNAVAILABLE_REASON,
            Core::AttributeValue(
                ATTR_VALUE_UNAVAILABLE_REASON_DRIVES_FOR_TRANSFORMATION_NOT_AVAILABLE));
    else
        Core::CapabilitySubscriber::AddCapability(root, drives);
    return root;
}

// Carries out the heal. New drive maps are worked out on copies and the chosen drives are checked
// in full before the plan is touched, so an invalid request returns with no configuration applied.
Core::OperationReturn WriteHealArray::visit(Schema::Array& schemaArray) {
    const Core::DevicePtr array = schemaArray.GetSelf();
    const Core::DevicePtr adapter = Schema::FindOwningAdapter(array);
    const Core::DevicePtr controller = Schema::FindOwningController(array);
    if (!adapter || !controller) return Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
    Core::OperationReturn result(ATTR_VALUE_STATUS_SUCCESS);
    // These are copies, so clearing and setting bits below leaves the array's own maps as they
    // were if a check fails.
    PhysicalDriveMap newData = PhysicalDriveMap::CopyFrom(schemaArray.GetDataDriveMap());
    PhysicalDriveMap newSpares = PhysicalDriveMap::CopyFrom(schemaArray.GetSpareDriveMap());
    const std::uint64_t required = GetRequiredDriveBlocks(array);
    const bool missingSupported =
        controller->IsAttributeTrue(ATTR_NAME_MISSING_DRIVE_COUNT_SUPPORTED);
    std::uint16_t needed = 0, replaced = 0, removedSpares = 0;
    if (const auto data = array->GetAssociation(ASSOCIATION_DATA_DRIVE)) {
        for (auto it = data->DevicesBegin(); it != data->DevicesEnd(); ++it) {
            auto* drive = dynamic_cast<Schema::PhysicalDrive*>(it->Get());
            if (!drive || !HealIsFailedStatus(*drive)) continue;
            // The failed drive's bit goes even when it is a placeholder; just the count differs,
            // since the missing count added below already includes it. Clearing has to come before
            // the joining step, which ignores a drive whose bit is still set.
            newData.ClearBit(drive->GetDriveMapIndex());
            if (!(missingSupported && drive->GetDriveMapIndex() == kHealPlaceholderNumber))
                ++needed;
        }
    }
    if (missingSupported)
        needed = static_cast<std::uint16_t>(needed + GetMissingDriveCount(schemaArray));
    // Failed spares are taken out of the array but not replaced, so they do not add to the number
    // needed. Their count is kept for the notice at the end.
    if (const auto spares = array->GetAssociation(ASSOCIATION_SPARE_DRIVE)) {
        for (auto it = spares->DevicesBegin(); it != spares->DevicesEnd(); ++it) {
            auto* drive = dynamic_cast<Schema::PhysicalDrive*>(it->Get());
            if (!drive || !HealIsFailedStatus(*drive)) continue;
            newSpares.ClearBit(drive->GetDriveMapIndex());
            ++removedSpares;
        }
    }
    TransformDeviceList joining;
    // The first unusable identifier ends the loop, and its error is what the caller gets.
    for (const std::string& id : ChosenDriveIds(*this)) {
        const Core::DevicePtr drive = FindPhysicalDriveById(adapter, id);
        // Only an unassigned healthy drive may join: another array's drive or a spare would lose
        // its role (and data) to this array.
        if (!drive || !Schema::IsUnassignedDrive(drive) || HealIsFailedStatus(*drive)) {
            result.SetArgumentStatus(ATTR_VALUE_STATUS_ARGUMENT_INVALID, ATTR_NAME_UNIQUE_ID);
            break;
        }
        // Stays 0 when either size attribute is missing. The size test below then does not apply,
        // so a drive of unknown size is not refused on that ground.
        std::uint64_t usable = 0;
        if (drive->HasAttribute(ATTR_NAME_TOTAL_BLOCKS) &&
            drive->HasAttribute(ATTR_NAME_RIS_BLOCKS))
            usable = drive->GetAttributeAsUInt64(ATTR_NAME_TOTAL_BLOCKS) -
                     drive->GetAttributeAsUInt64(ATTR_NAME_RIS_BLOCKS);
        if (usable != 0 && usable < required) {
            result = Core::OperationReturn::Failure(
                ATTR_VALUE_OPERATION_FAILURE_REASON_DRIVE_SIZE_TOO_SMALL);
            break;
        }
        // An index beyond the map's capacity is not counted either, so such a drive shows up as a
        // wrong number of disks below.
        const std::uint32_t index = static_cast<Schema::PhysicalDrive&>(*drive).GetDriveMapIndex();
        // A drive named twice counts once.
        if (index < newData.BitCapacity() && !newData.IsBitSet(index)) {
            newData.SetBit(index);
            joining.PushBack(drive);
            ++replaced;
        }
    }
    // The count has to match exactly. With 3 needed and three identifiers of which two are the
    // same, replaced is 2 and the request fails. The success test keeps an earlier, more precise
    // error from being overwritten.
    if (result.IsSuccess() && replaced != needed)
        result = Core::OperationReturn::Failure(
            ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_NUMBER_OF_DISKS);
    if (!result.IsSuccess()) return result;
    {
        const bool secured = array->IsAttributeTrue(ATTR_NAME_MANAGED_SED_ARRAY_SECURED);
        // The inner block ends the lease as soon as the configuration has been applied, before the
        // boot volume work that follows.
        VirtualArray::Lease plan(array);
        // The maps must be set before the configuration is applied, as they say which drives the
        // array is to consist of afterwards.
        plan->SetDrives(newData, newSpares);
        result = plan->ApplyConfiguration(true, secured);
    }
    // Boot volume settings on the new drives are cleared only once the configuration has
    // succeeded; after a failure the drives have not joined and keep theirs.
    if (!result.IsSuccess()) return result;
    if (adapter->IsAttributeTrue(ATTR_NAME_HBA_MIXED_MODE_SUPPORTED))
        for (const auto& drive : joining) ClearDriveBootVolume(adapter, drive);
    // The notice is added to a successful result: it tells the caller that the array now has fewer
    // spares, and is not an error.
    if (removedSpares != 0)
        result.SetAttribute(ATTR_NAME_OPERATION_EXTENDED_INFO,
                            Core::AttributeValue(ATTR_VALUE_OPERATION_EXTENDED_INFO_SPARE_REMOVED));
    return result;
}

}  // namespace Operations
