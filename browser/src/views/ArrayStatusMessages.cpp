// Status messages of arrays and logical drives.

#include <string>

#include "COMMON/src/AttributeValue.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/views/DisplayText.h"
#include "browser/src/views/StatusMessageKeys.h"
#include "browser/src/views/StatusMessageRules.h"

namespace KVTSAL_PRIVATE {

namespace {

using KVTSAL::STATUS_FAIL;
using KVTSAL::STATUS_INFO;
using KVTSAL::STATUS_WARN;

// Rows hold a value, a message, a severity and a number, but not the attribute.
// AddArrayStatusMessages supplies ATTR_NAME_STATUS, so a value of another attribute does not
// belong in this table.
constexpr StatusValueRule kArrayStatusRules[] = {
    {ATTR_VALUE_STATUS_FAILED, "STR_MSG_ARRAY_FAILED", STATUS_FAIL, 299},
    {ATTR_VALUE_STATUS_HAS_FAILED_PHYSICAL_DRIVE, "STR_MSG_ARRAY_HAS_FAILED_PHYSICAL_DRIVE",
     STATUS_FAIL, 298},
    {ATTR_VALUE_STATUS_HAS_ERASING_DRIVE, "STR_MSG_ARRAY_HAS_ACTIVE_ERASE", STATUS_WARN, 801},
    {ATTR_VALUE_STATUS_SPARE_DRIVE_SIZE_TOO_SMALL, "STR_WARN_ARRAY_SPARE_DRIVE_SIZE_TOO_SMALL",
     STATUS_WARN, 802},
    {ATTR_VALUE_STATUS_LOGICAL_DRIVES_NOT_CONTIGUOUS, "STR_MSG_ARRAY_GAPS", STATUS_WARN, 803},
    {ATTR_VALUE_STATUS_HAS_INITIALIZING_LOGICAL_DRIVE, "STR_MSG_ARRAY_PARITY_RPI", STATUS_WARN,
     808},
};

// Here a row names its own attribute as well as the value. The conditions are independent, so one
// array can be both an orphaned backup and the holder of unaligned logical drives, and get both
// messages.
constexpr StatusConditionRule kArrayWarningRules[] = {
    {ATTR_NAME_ARRAY_TYPE, ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN,
     "STR_MSG_ARRAY_IS_SPLIT_MIRROR_BACKUP_ORPHAN", STATUS_WARN, 805},
    {ATTR_NAME_ARRAY_HAS_UNALIGNED_LOGICAL_DRIVES,
     ATTR_VALUE_ARRAY_HAS_UNALIGNED_LOGICAL_DRIVES_TRUE,
     "STR_MSG_ARRAY_HAS_UNALIGNED_LOGICAL_DRIVES", STATUS_WARN, 855},
};

// The status values tested before the expansion check. The drive's remaining status values are in
// the second table, which is applied after that check, so the table a row sits in decides when its
// message is added.
constexpr StatusValueRule kLogicalDriveFirstStatusRules[] = {
    {ATTR_VALUE_STATUS_SED_QUAL_FAILED, "STR_MSG_SED_QUAL_FAILED", STATUS_FAIL, 700},
    {ATTR_VALUE_STATUS_SED_QUAL_IN_PROGRESS, "STR_MSG_SED_QUAL_IN_PROGRESS", STATUS_WARN, 701},
    {ATTR_VALUE_STATUS_MANAGED_SED_LOCKED, "STR_MSG_MANAGED_SED_LOCKED", STATUS_WARN, 705},
    {ATTR_VALUE_STATUS_DRIVE_IMPROPERLY_CONNECTED, "STR_MSG_DRIVE_IMPROPERLY_CONNECTED",
     STATUS_WARN, 300},
    {ATTR_VALUE_STATUS_ERASE_IN_PROGRESS, "STR_MSG_LDRIVE_ERASING", STATUS_FAIL, 326},
};

// The status values tested after the expansion check. Severity varies within the table: a failed
// drive is STATUS_FAIL, recovery states are STATUS_WARN, and mere waiting states such as being
// queued for expansion are STATUS_INFO.
constexpr StatusValueRule kLogicalDriveSecondStatusRules[] = {
    {ATTR_VALUE_STATUS_FAILED, "STR_MSG_LDRIVE_FAILED", STATUS_FAIL, 271},
    {ATTR_VALUE_STATUS_HARDWARE_HAS_OVERHEATED, "STR_MSG_HARDWARE_HAS_OVERHEATED", STATUS_WARN,
     338},
    {ATTR_VALUE_STATUS_HARDWARE_IS_OVERHEATING, "STR_MSG_HARDWARE_IS_OVERHEATING", STATUS_WARN,
     339},
    {ATTR_VALUE_STATUS_INTERIM_RECOVERY, "STR_MSG_LDRIVE_INTERIM_RECOVERY", STATUS_WARN, 272},
    {ATTR_VALUE_STATUS_NOT_CONFIGURED, "STR_MSG_DEVICE_NOT_CONFIGURED", STATUS_INFO, 340},
    {ATTR_VALUE_STATUS_NOT_YET_AVAILABLE, "STR_MSG_NOT_AVAILABLE", STATUS_INFO, 779},
    {ATTR_VALUE_STATUS_QUEUED_FOR_EXPANSION, "STR_MSG_QUEUED_FOR_EXPANSION", STATUS_INFO, 775},
    {ATTR_VALUE_STATUS_READY_FOR_RECOVERY, "STR_MSG_LDRIVE_READY_FOR_RECOVERY", STATUS_WARN, 776},
    {ATTR_VALUE_STATUS_RECOVERING, "STR_MSG_LDRIVE_RECOVERING", STATUS_WARN, 778},
    {ATTR_VALUE_STATUS_WRONG_DRIVE_REPLACED, "STR_MSG_WRONG_DRIVE_REPLACED", STATUS_WARN, 273},
    {ATTR_VALUE_STATUS_SED_LOCKED, "STR_MSG_LDRIVE_SED_LOCKED", STATUS_WARN, 974},
};

// Three values of the surface analysis attribute lead to the same message, severity and number.
// Whether the uncorrected error was seen in the current pass, the previous one or both makes no
// difference to what is reported.
constexpr StatusValueRule kSurfaceAnalysisErrorRules[] = {
    {ATTR_VALUE_SURFACE_ANALYSIS_UNCORRECTED_ERROR_BOTH_PASSES, "STR_WARNING_LD_URE", STATUS_WARN,
     966},
    {ATTR_VALUE_SURFACE_ANALYSIS_UNCORRECTED_ERROR_CURRENT_PASS, "STR_WARNING_LD_URE", STATUS_WARN,
     966},
    {ATTR_VALUE_SURFACE_ANALYSIS_UNCORRECTED_ERROR_PREVIOUS_PASS, "STR_WARNING_LD_URE", STATUS_WARN,
     966},
};

// These are also values of ATTR_NAME_STATUS, kept apart from the two tables above because they
// concern encryption. The first three rows are failures; the other five are reported as
// information.
constexpr StatusValueRule kVolumeEncryptionStatusRules[] = {
    {ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_ENCRYPTION_OFF, "STR_MSG_ENCRYPTED_VOLUME_ENCRYPTION_OFF",
     STATUS_FAIL, 942},
    {ATTR_VALUE_STATUS_PLAINTEXT_VOLUME_REJECTED_IN_ENCRYPTING_MODE,
     "STR_MSG_PLAINTEXT_VOLUME_REJECTED_IN_ENCRYPTING_MODE", STATUS_FAIL, 943},
    {ATTR_VALUE_STATUS_UNSUPPORTED_ON_THIS_CONTROLLER, "STR_MSG_UNSUPPORTED_ON_THIS_CONTROLLER",
     STATUS_FAIL, 953},
    {ATTR_VALUE_STATUS_ENCRYPTION_MIGRATION, "STR_MSG_ENCRYPTION_MIGRATION", STATUS_INFO, 949},
    {ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_REKEYING, "STR_MSG_ENCRYPTED_VOLUME_REKEYING", STATUS_INFO,
     950},
    {ATTR_VALUE_STATUS_VOLUME_ENCODE_REQUESTED, "STR_MSG_VOLUME_ENCODE_REQUESTED", STATUS_INFO,
     951},
    {ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_REKEY_REQUESTED, "STR_MSG_ENCRYPTED_VOLUME_REKEY_REQUESTED",
     STATUS_INFO, 952},
    {ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_WITHOUT_KEY, "STR_MSG_ENCRYPTED_VOLUME_WITHOUT_KEY",
     STATUS_INFO, 961},
};

// The logical drive's counterpart of the orphan row in kArrayWarningRules. It tests the drive's
// own type attribute, so the array and its drive are reported separately.
constexpr StatusConditionRule kOrphanBackupRules[] = {
    {ATTR_NAME_LOGICAL_DRIVE_TYPE, ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN,
     "STR_MSG_BACKUP_LDRIVE_HAS_MISSING_PRIMARY_LD", STATUS_WARN, 829},
};

// Progress of work on volatile keys, read from the attribute ending in VOLATILE_STATUS. The plain
// VOLATILE flag is a separate attribute with its own warning in kVolumeEncryptionRules, so a drive
// can get a message from both tables.
constexpr StatusValueRule kVolatileKeyRules[] = {
    {ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_STATUS_BACKUP_IN_PROGRESS,
     "STR_MSG_ENCRYPTION_DATA_KEYS_VOLATILE_STATUS_BACKUP_IN_PROGRESS", STATUS_INFO, 954},
    {ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_STATUS_BACKUP_AND_SET_IN_PROGRESS,
     "STR_MSG_ENCRYPTION_DATA_KEYS_VOLATILE_STATUS_BACKUP_AND_SET_IN_PROGRESS", STATUS_INFO, 955},
    {ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_STATUS_RESTORE_IN_PROGRESS,
     "STR_MSG_ENCRYPTION_DATA_KEYS_VOLATILE_STATUS_RESTORE_IN_PROGRESS", STATUS_INFO, 956},
    {ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_STATUS_DELETE_IN_PROGRESS,
     "STR_MSG_ENCRYPTION_DATA_KEYS_VOLATILE_STATUS_DELETE_IN_PROGRESS", STATUS_INFO, 957},
};

// Flags that may be set together, each tested on its own attribute, so one drive can collect
// several of these messages. Waiting for a key is a warning, while waiting for or running a rekey
// or an encode is information. The last row concerns a path failure rather than encryption.
constexpr StatusConditionRule kVolumeEncryptionRules[] = {
    {ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION, ATTR_VALUE_DRIVE_ENCRYPTION_OFF,
     "STR_MSG_DRIVE_ENCRYPTION_OFF", STATUS_INFO, 933},
    {ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_KEYWAIT, ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_KEYWAIT_TRUE,
     "STR_MSG_LOGICAL_DRIVE_ENCRYPTION_KEYWAIT", STATUS_WARN, 928},
    {ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_REKEY_WAIT,
     ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_REKEY_WAIT_TRUE,
     "STR_MSG_LOGICAL_DRIVE_ENCRYPTION_REKEY_WAIT", STATUS_INFO, 929},
    {ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_REKEY_RUNNING,
     ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_REKEY_RUNNING_TRUE,
     "STR_MSG_LOGICAL_DRIVE_ENCRYPTION_REKEY_RUNNING", STATUS_INFO, 930},
    {ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_ENCODE_WAITING,
     ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_ENCODE_WAITING_TRUE,
     "STR_MSG_LOGICAL_DRIVE_ENCRYPTION_ENCODE_WAITING", STATUS_INFO, 931},
    {ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_ENCODE_RUNNING,
     ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_ENCODE_RUNNING_TRUE,
     "STR_MSG_LOGICAL_DRIVE_ENCRYPTION_ENCODE_RUNNING", STATUS_INFO, 932},
    {ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE,
     ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_TRUE,
     "STR_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE", STATUS_WARN, 958},
    {ATTR_NAME_ERASE_STATUS, ATTR_VALUE_ERASE_STATUS_COMPLETED, "STR_MSG_PDRIVE_ERASING",
     STATUS_INFO, 326},
    {ATTR_NAME_MULTI_DOMAIN_STATUS, ATTR_VALUE_MULTI_DOMAIN_STATUS_PATH_FAILURE,
     "STR_LDRIVE_MULTIDOMAIN_PATH_FAILURE", STATUS_WARN, 799},
};

// Read against ATTR_NAME_LU_CACHE_STATE. All listed states are warnings, including passing ones
// such as flushing and configuring; a state that is not listed has no message in this table.
constexpr StatusValueRule kLogicalUnitCacheRules[] = {
    {ATTR_VALUE_LU_CACHE_STATE_LIMITED, "STR_MSG_LU_CACHE_STATE_LIMITED", STATUS_WARN, 814},
    {ATTR_VALUE_LU_CACHE_STATE_CACHE_LUN_OFFLINE, "STR_MSG_LU_CACHE_STATE_CACHE_LUN_OFFLINE",
     STATUS_WARN, 815},
    {ATTR_VALUE_LU_CACHE_STATE_PRIMARY_LUN_OFFLINE, "STR_MSG_LU_CACHE_STATE_PRIMARY_LUN_OFFLINE",
     STATUS_WARN, 816},
    {ATTR_VALUE_LU_CACHE_STATE_FLUSHING, "STR_MSG_LU_CACHE_STATE_FLUSHING", STATUS_WARN, 818},
    {ATTR_VALUE_LU_CACHE_STATE_CONFIGURING, "STR_MSG_LU_CACHE_STATE_CONFIGURING", STATUS_WARN, 819},
    {ATTR_VALUE_LU_CACHE_STATE_PAIR_FAIL_AT_POWERUP, "STR_MSG_LU_CACHE_STATE_PAIR_FAIL_AT_POWERUP",
     STATUS_WARN, 820},
    {ATTR_VALUE_LU_CACHE_STATE_UNKNOWN, "STR_MSG_LU_CACHE_STATE_UNKNOWN", STATUS_WARN, 821},
};

// A table of its own because its rule is applied last, after the cache state messages.
constexpr StatusConditionRule kTransformLimitRules[] = {
    {ATTR_NAME_STRIPE_SIZE_TOO_LARGE_FOR_TRANSFORM,
     ATTR_VALUE_STRIPE_SIZE_TOO_LARGE_FOR_TRANSFORM_TRUE, "STR_STRIPE_SIZE_TOO_LARGE_FOR_TRANSFORM",
     STATUS_INFO, 963},
};

// The other array of a split mirror: the parent of the first logical drive below the master
// device whose signature is the one the array's first child names as its partner's; empty when
// there is none.
Common::shared_ptr<Core::Device> FindSplitMirrorPartner(
    const Common::shared_ptr<Core::Device>& array) {
    // Guards the dereference below: an array without logical drives has no begin element to read,
    // and so no signature to search for.
    if (array->ChildrenBegin() == array->ChildrenEnd()) return {};
    const Common::shared_ptr<Core::Device> first = *array->ChildrenBegin();
    // The child itself may be null, and a drive that names no other signature has no partner.
    // Stopping here also avoids searching the whole tree without a signature to match.
    if (!first || !first->HasAttribute(ATTR_NAME_SIGNATURE_OTHER)) return {};
    const Common::shared_ptr<Core::Device> master = Globals().deviceManager.GetMasterDevice();
    if (!master) return {};
    Core::DeviceFinder finder(master);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_LOGICAL_DRIVE));
    finder.AddAttribute(ATTR_NAME_SIGNATURE,
                        Core::AttributeValue(first->GetAttributeString(ATTR_NAME_SIGNATURE_OTHER)));
    const Common::shared_ptr<Core::Device> found =
        finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
    // The search finds the partner's logical drive, while the caller wants the array's label, so
    // the result is one step up from the drive.
    return found ? found->GetParent() : Common::shared_ptr<Core::Device>();
}

// Array rule 2: the split-mirror role, with the partner's label when the partner is found.
void AddSplitMirrorMessage(const StatusTarget& target) {
    // From here on this flag only picks between the primary and the backup wording. Severity and
    // number are the same for both roles.
    const bool primary =
        target.Is(ATTR_NAME_ARRAY_TYPE, ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_PRIMARY);
    // Arrays of other types leave without a message; an orphaned backup is covered by
    // kArrayWarningRules instead.
    if (!primary && !target.Is(ATTR_NAME_ARRAY_TYPE, ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP))
        return;
    const Common::shared_ptr<Core::Device> partner = FindSplitMirrorPartner(target.Device());
    if (partner) {
        // The label is the user's text: escaped, so it stays one argument of the message.
        const std::string label = KVTSAL::Param(partner->GetAttributeString(ATTR_NAME_ARRAY_LABEL));
        // The label follows the key as its argument: a primary whose partner is labelled "B" gives
        // "STR_MSG_ARRAY_IS_SPLIT_MIRROR_PRIMARY_WITH_BACKUP|B".
        target.Add(primary ? "STR_MSG_ARRAY_IS_SPLIT_MIRROR_PRIMARY_WITH_BACKUP|" + label
                           : "STR_MSG_ARRAY_IS_SPLIT_MIRROR_BACKUP_WITH_PRIMARY|" + label,
                   STATUS_INFO, 804);
    } else {
        // Without a partner the key has no argument, so a different text is needed, one that does
        // not expect a label.
        target.Add(primary ? "STR_MSG_ARRAY_IS_SPLIT_MIRROR_PRIMARY"
                           : "STR_MSG_ARRAY_IS_SPLIT_MIRROR_BACKUP",
                   STATUS_INFO, 804);
    }
}

// Logical drive rule 1: parity initialisation, rapid or not.
void AddParityInitializationMessage(const StatusTarget& target) {
    // Rapid initialisation shows in the drive's status, ordinary initialisation in a separate
    // attribute. The status is looked at first and takes precedence.
    const bool running = target.Is(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_RPI_IN_PROGRESS);
    const bool queued = target.Is(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_RPI_QUEUED);
    if (running || queued) {
        // This attribute only selects the wording. A running initialisation has number 807 and a
        // queued one 810 with either wording, both as warnings.
        const bool offline = target.IsTrue(ATTR_NAME_ALL_RAID_RPI_SUPPORTED);
        if (running)
            target.Add(offline ? "STR_MSG_LD_PARITY_RPI_OFFLINE" : "STR_MSG_LD_PARITY_RPI",
                       STATUS_WARN, 807);
        else
            target.Add(
                offline ? "STR_MSG_LD_PARITY_RPI_QUEUED_OFFLINE" : "STR_MSG_LD_PARITY_RPI_QUEUED",
                STATUS_WARN, 810);
        // Ends the rule so that a drive in rapid initialisation does not also get the general
        // message about incomplete parity.
        return;
    }
    // In progress and not started share one message text and severity; the numbers 785 and 786 are
    // what tells the two apart.
    if (target.Is(ATTR_NAME_PARITY_INITIALIZATION_STATUS,
                  ATTR_VALUE_PARITY_INITIALIZATION_STATUS_IN_PROGRESS))
        target.Add("STR_MSG_PARITY_INITIALIZATION_NOT_COMPLETE", STATUS_INFO, 785);
    if (target.Is(ATTR_NAME_PARITY_INITIALIZATION_STATUS,
                  ATTR_VALUE_PARITY_INITIALIZATION_STATUS_NOT_STARTED))
        target.Add("STR_MSG_PARITY_INITIALIZATION_NOT_COMPLETE", STATUS_INFO, 786);
}

// Logical drive rule 3: an expansion, named by the encryption work that runs with it.
void AddExpansionMessage(const StatusTarget& target) {
    if (!target.Is(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_EXPANDING)) return;
    // Rekeying is tested first, so it names the expansion if encoding is flagged as well. The same
    // flags also have rows in kVolumeEncryptionRules: an expanding drive with a rekey running gets
    // 944 here and 930 from that table.
    if (target.Is(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_REKEY_RUNNING,
                  ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_REKEY_RUNNING_TRUE))
        target.Add("STR_MSG_ENCRYPTED_LDRIVE_REKEY_RUNNING", STATUS_INFO, 944);
    else if (target.Is(ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_ENCODE_RUNNING,
                       ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_ENCODE_RUNNING_TRUE))
        target.Add("STR_MSG_ENCRYPTED_LDRIVE_ENCODE_RUNNING", STATUS_INFO, 945);
    else
        target.Add("STR_MSG_LDRIVE_EXPANDING", STATUS_INFO, 777);
}

// Logical drive rule 11: why an SSD cache drive may not be deleted. A drive that keeps no record
// of the refusal gets nothing (there is no reason to show).
void AddCacheDriveMessage(const StatusTarget& target) {
    const Common::shared_ptr<Core::Device>& drive = target.Device();
    // If the operation is offered, the drive can be deleted and there is nothing to explain.
    if (drive->HasOperation(OPERATION_WRITE_DELETE_LOGICAL_DRIVE)) return;
    const Common::shared_ptr<Core::AttributeSource> refusal =
        drive->GetUnavailableOperation(OPERATION_WRITE_DELETE_LOGICAL_DRIVE);
    if (!refusal) return;
    // Two reasons have a text of their own. Any other reason, an empty one included, ends in the
    // last branch, so a newly introduced reason shows STR_MSG_LUMBREL_NOT_LAST until it gets its
    // own case.
    const std::string reason = refusal->GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON);
    if (reason == ATTR_VALUE_UNAVAILABLE_REASON_CACHE_IS_WRITEBACK)
        target.Add("STR_LDRIVE_CACHE_IS_WRITEBACK", STATUS_INFO, 946);
    else if (reason == ATTR_VALUE_UNAVAILABLE_REASON_HAS_UNSUPPORTED_SSD_CACHING)
        target.Add("STR_LDRIVE_HAS_UNSUPPORTED_SSD_CACHING", STATUS_INFO, 959);
    else
        target.Add("STR_MSG_LUMBREL_NOT_LAST", STATUS_INFO, 811);
}

// Logical drive rule 12: a drive that is not an SSD cache.
void AddOtherLogicalDriveMessages(const StatusTarget& target) {
    // The hidden message is held back while the drive is being erased; that state already has its
    // message from kLogicalDriveFirstStatusRules.
    if (!target.Is(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_ERASE_IN_PROGRESS) &&
        target.Is(ATTR_NAME_IS_VOLUME_HIDDEN, ATTR_VALUE_IS_VOLUME_HIDDEN_TRUE))
        target.Add("STR_MSG_LDRIVE_IS_HIDDEN_FROM_OS", STATUS_INFO, 806);
    // Both parts are needed: deletion must be blocked and the drive must be the primary side of a
    // caching association.
    if (KVTSAL::IsCachedDriveDeleteBlocked(target.Device()) &&
        target.Is(ATTR_NAME_CACHING_ASSOCIATION, ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN))
        target.Add("STR_MSG_CACHED_LDRIVE_NOT_LAST", STATUS_INFO, 812);
    if (target.Is(ATTR_NAME_ALIGNED, ATTR_VALUE_ALIGNED_FALSE))
        target.Add("STR_LDRIVE_IS_NOT_ALIGNED", STATUS_WARN, 854);
    // A degraded cache is reported only for a drive that is accelerated by an SSD cache; the write
    // policy status alone is not enough.
    if (target.Text(ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR) ==
            ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_SSD_CACHE &&
        target.Is(ATTR_NAME_CACHE_WRITE_POLICY_STATUS,
                  ATTR_VALUE_CACHE_WRITE_POLICY_STATUS_CACHE_LUN_DEGRADED))
        target.Add("STR_MSG_CACHE_WRITE_POLICY_STATUS_CACHE_LUN_DEGRADED", STATUS_WARN, 948);
}

}  // namespace

// Adds the messages of one array in a fixed order: planned, status, split mirror, warnings, mixed
// drives. The rules do not exclude one another, so several messages can result. The target must
// hold a device, as its parent is read without a check.
void AddArrayStatusMessages(const StatusTarget& target) {
    // The controller holds an array through its logical drives only: one without any is planned
    // on this page alone.
    if (Schema::IsPlannedArray(target.Device()))
        target.Add("STR_MSG_ARRAY_PLANNED", STATUS_INFO, 817);
    AddStatusValueRules(target, ATTR_NAME_STATUS, kArrayStatusRules);
    AddSplitMirrorMessage(target);
    AddStatusConditionRules(target, kArrayWarningRules);
    // The mixed-drive warning depends on both levels: the controller must have managed SED enabled
    // and the array must be of the mixed type. An array without a parent skips the rule.
    const Common::shared_ptr<Core::Device> controller = target.Device()->GetParent();
    if (controller && controller->IsAttributeTrue(ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED) &&
        target.Is(ATTR_NAME_ARRAY_MANAGED_SED_TYPE, ATTR_VALUE_ARRAY_MANAGED_SED_TYPE_MIXED))
        target.Add("STR_MSG_ARRAY_MANAGED_SED_HAS_MIXED_DRIVES", STATUS_WARN, 978);
}

// Runs the logical drive rules one after another, without stopping at the first match. A drive
// with status EXPANDING and the encode flag running, for example, gets 945 from the expansion rule
// and later 932 from kVolumeEncryptionRules. Moving a call changes the order in which messages are
// added.
void AddLogicalDriveStatusMessages(const StatusTarget& target) {
    AddParityInitializationMessage(target);
    AddStatusValueRules(target, ATTR_NAME_STATUS, kLogicalDriveFirstStatusRules);
    AddExpansionMessage(target);
    AddStatusValueRules(target, ATTR_NAME_STATUS, kLogicalDriveSecondStatusRules);
    AddStatusValueRules(target, ATTR_NAME_SURFACE_ANALYSIS_UNCORRECTED_ERROR,
                        kSurfaceAnalysisErrorRules);
    AddStatusValueRules(target, ATTR_NAME_STATUS, kVolumeEncryptionStatusRules);
    AddStatusConditionRules(target, kOrphanBackupRules);
    AddStatusValueRules(target, ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_STATUS,
                        kVolatileKeyRules);
    AddStatusConditionRules(target, kVolumeEncryptionRules);
    // The drive type selects one of two rule sets. An SSD cache drive is told why it cannot be
    // deleted; the checks for hidden, cached, unaligned and degraded drives are for the others.
    if (target.Is(ATTR_NAME_LOGICAL_DRIVE_TYPE, ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE))
        AddCacheDriveMessage(target);
    else
        AddOtherLogicalDriveMessages(target);
    // These last two tables apply to both kinds of drive, so they stay outside the branch above.
    AddStatusValueRules(target, ATTR_NAME_LU_CACHE_STATE, kLogicalUnitCacheRules);
    AddStatusConditionRules(target, kTransformLimitRules);
}

}  // namespace KVTSAL_PRIVATE
