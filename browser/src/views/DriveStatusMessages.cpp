// Status messages of physical drives, drives behind non-RAID paths, storage enclosures and tape
// drives.

#include <string>

#include "LIBKVTCOMMON/src/services/MakerIdentity.h"
#include "VELDMOD/core/src/AttributeText.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/views/DeviceOrdering.h"
#include "browser/src/views/DisplayText.h"
#include "browser/src/views/StatusMessageKeys.h"
#include "browser/src/views/StatusMessageRules.h"

namespace KVTSAL_PRIVATE {

namespace {

using KVTSAL::STATUS_FAIL;
using KVTSAL::STATUS_INFO;
using KVTSAL::STATUS_WARN;

// Compared with the status text that DriveTexts has already read, not with an attribute looked up
// by name. The plain failed status has no row, because AddFailureMessage picks its text by the
// failure reason.
constexpr StatusValueRule kDriveFurtherStatusRules[] = {
    {ATTR_VALUE_STATUS_FAILED_DUE_TO_PSA, "STR_MSG_PDRIVE_FAILED_DUE_TO_PSA", STATUS_FAIL, 282},
    {ATTR_VALUE_STATUS_PREDICTIVE_FAILURE, "STR_MSG_PREDICITIVE_FAILURE", STATUS_WARN, 341},
    {ATTR_VALUE_STATUS_REBUILDING, "STR_MSG_REBUILDING", STATUS_WARN, 342},
    {ATTR_VALUE_STATUS_SIZE_NOT_VALID, "STR_MSG_SIZE_NOT_VALID", STATUS_WARN, 352},
};

// The rows test two separate attributes, so a drive can get both messages. The enclosure table
// tests the same multi-domain attribute for a different value.
constexpr StatusConditionRule kDrivePathRules[] = {
    {ATTR_NAME_MULTI_DOMAIN_STATUS, ATTR_VALUE_MULTI_DOMAIN_STATUS_PATH_FAILURE,
     "STR_PDRIVE_MULTIDOMAIN_PATH_FAILURE", STATUS_WARN, 799},
    {ATTR_NAME_UNSUPPORTED_CONFIG_MEMBER, ATTR_VALUE_UNSUPPORTED_CONFIG_MEMBER_TRUE,
     "STR_MSG_UNSUPPORTED_CONFIG_MEMBER", STATUS_WARN, 730},
};

// Wear and life, the same for drives behind RAID and non-RAID paths.
constexpr StatusConditionRule kDriveWearRules[] = {
    {ATTR_NAME_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT, ATTR_VALUE_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT_TRUE,
     "STR_MSG_PDRIVE_SMART_TRIP", STATUS_WARN, 276},
    {ATTR_NAME_EXINFO_HAS_56DAY_WARNING, ATTR_VALUE_EXINFO_HAS_56DAY_WARNING_TRUE,
     "STR_MSG_PDRIVE_56DAY_WARNING", STATUS_INFO, 277},
    {ATTR_NAME_EXINFO_HAS_UTILIZATION_WARNING, ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_5PERCENT,
     "STR_MSG_PDRIVE_5PERCENT_LIFE_REMAINING", STATUS_INFO, 278},
    {ATTR_NAME_EXINFO_HAS_UTILIZATION_WARNING, ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_2PERCENT,
     "STR_MSG_PDRIVE_2PERCENT_LIFE_REMAINING", STATUS_INFO, 279},
    {ATTR_NAME_EXINFO_LOG_FULL, ATTR_VALUE_EXINFO_LOG_FULL_TRUE,
     "STR_MSG_ORVEX_WEAR_GAUGE_LOG_FULL", STATUS_WARN, 280},
};

// Most rows test an attribute of their own, so one drive can collect several messages. The three
// ATTR_NAME_DRIVE_SED_QUAL rows share one attribute and stand for different values of it. The
// HAS_KEY and HAS_NVRAM_KEY rows match the FALSE value, unlike their neighbours: there the message
// is about a key that is not present.
constexpr StatusConditionRule kDriveEncryptionRules[] = {
    {ATTR_NAME_ENCRYPTION_ENABLED_DRIVE_NEEDS_KEY,
     ATTR_VALUE_ENCRYPTION_ENABLED_DRIVE_NEEDS_KEY_TRUE,
     "STR_MSG_ENCRYPTION_ENABLED_DRIVE_NEEDS_KEY", STATUS_INFO, 934},
    {ATTR_NAME_ENCRYPTION_ENABLED_DRIVE_HAS_KEY, ATTR_VALUE_ENCRYPTION_ENABLED_DRIVE_HAS_KEY_FALSE,
     "STR_MSG_ENCRYPTION_ENABLED_DRIVE_HAS_KEY_FALSE", STATUS_INFO, 935},
    {ATTR_NAME_ENCRYPTION_ENABLED_DRIVE_HAS_BAD_KEY,
     ATTR_VALUE_ENCRYPTION_ENABLED_DRIVE_HAS_BAD_KEY_TRUE,
     "STR_MSG_ENCRYPTION_ENABLED_DRIVE_HAS_BAD_KEY", STATUS_FAIL, 936},
    {ATTR_NAME_ENCRYPTION_ENABLED_DRIVE_HAS_NVRAM_KEY,
     ATTR_VALUE_ENCRYPTION_ENABLED_DRIVE_HAS_NVRAM_KEY_FALSE,
     "STR_MSG_ENCRYPTION_ENABLED_DRIVE_HAS_NVRAM_KEY_FALSE", STATUS_INFO, 937},
    {ATTR_NAME_ENCRYPTION_ENABLED_DRIVE_KEY_SAVE_PENDING,
     ATTR_VALUE_ENCRYPTION_ENABLED_DRIVE_KEY_SAVE_PENDING_TRUE,
     "STR_MSG_ENCRYPTION_ENABLED_DRIVE_KEY_SAVE_PENDING", STATUS_INFO, 938},
    {ATTR_NAME_ENCRYPTION_UNABLE_TO_DECRYPT_KEK, ATTR_VALUE_ENCRYPTION_UNABLE_TO_DECRYPT_KEK_TRUE,
     "STR_MSG_ENCRYPTION_UNABLE_TO_DECRYPT_KEK", STATUS_FAIL, 939},
    {ATTR_NAME_ENCRYPTION_KEK_NOT_FOUND, ATTR_VALUE_ENCRYPTION_KEK_NOT_FOUND_TRUE,
     "STR_MSG_ENCRYPTION_KEK_NOT_FOUND", STATUS_FAIL, 940},
    {ATTR_NAME_ENCRYPTION_KEK_NOT_RETRIEVED_FROM_BRUX_CONNECTION_ISSUE,
     ATTR_VALUE_ENCRYPTION_KEK_NOT_RETRIEVED_FROM_BRUX_CONNECTION_ISSUE_TRUE,
     "STR_MSG_ENCRYPTION_KEK_NOT_RETRIEVED_FROM_BRUX_CONNECTION_ISSUE", STATUS_FAIL, 941},
    {ATTR_NAME_MASKED_FROM_HBA_HAS_RIS, ATTR_VALUE_MASKED_FROM_HBA_HAS_RIS_TRUE,
     "STR_MSG_MASKED_FROM_HBA_HAS_RIS", STATUS_WARN, 840},
    {ATTR_NAME_SANITIZE_LOCK_FREEZE_ERROR, ATTR_VALUE_SANITIZE_LOCK_FREEZE_ERROR_TRUE,
     "STR_MSG_SANITIZE_LOCK_FREEZE_ERROR", STATUS_WARN, 966},
    {ATTR_NAME_SANITIZE_LOCK_ANTIFREEZE_ERROR, ATTR_VALUE_SANITIZE_LOCK_ANTIFREEZE_ERROR_TRUE,
     "STR_MSG_SANITIZE_LOCK_ANTIFREEZE_ERROR", STATUS_WARN, 967},
    {ATTR_NAME_DRIVE_SED_QUAL, ATTR_VALUE_DRIVE_SED_QUAL_IN_PROGRESS,
     "STR_MSG_PD_SED_QUAL_IN_PROGRESS", STATUS_INFO, 704},
    {ATTR_NAME_DRIVE_SED_QUAL, ATTR_VALUE_DRIVE_SED_QUAL_FAILED_LOCKING_ENABLED,
     "STR_MSG_PD_SED_QUAL_LOCKING_ENABLED", STATUS_INFO, 702},
    {ATTR_NAME_DRIVE_SED_QUAL, ATTR_VALUE_DRIVE_SED_QUAL_FAILED_RANGE_LENGTH_SET,
     "STR_MSG_PD_SED_QUAL_RANGE_LENGTH_SET", STATUS_INFO, 703},
    {ATTR_NAME_DRIVE_MANAGED_SED_IS_DATA_LOCKED, ATTR_VALUE_DRIVE_MANAGED_SED_IS_DATA_LOCKED_TRUE,
     "STR_MSG_PD_MANAGED_SED_IS_DATA_LOCKED", STATUS_INFO, 706},
};

// These keys, severities and numbers repeat those used for drives behind RAID (274, 341, 342), so
// a change to one belongs in both places. A failed drive gets the general text here, without a
// look at the failure reason.
constexpr StatusConditionRule kNonRaidDriveStatusRules[] = {
    {ATTR_NAME_STATUS, ATTR_VALUE_STATUS_FAILED, "STR_MSG_PDRIVE_FAILED", STATUS_FAIL, 274},
    {ATTR_NAME_STATUS, ATTR_VALUE_STATUS_PREDICTIVE_FAILURE, "STR_MSG_PREDICITIVE_FAILURE",
     STATUS_WARN, 341},
    {ATTR_NAME_STATUS, ATTR_VALUE_STATUS_REBUILDING, "STR_MSG_REBUILDING", STATUS_WARN, 342},
};

// Five separate attributes, so several warnings can show together. Only
// AddNonRaidDriveStatusMessages applies them.
constexpr StatusConditionRule kNonRaidDriveWarningRules[] = {
    {ATTR_NAME_WARNING_AVAILABLE_SPARE_SPACE_BELOW_THRESHOLD,
     ATTR_VALUE_WARNING_AVAILABLE_SPARE_SPACE_BELOW_THRESHOLD_TRUE,
     "STR_MSG_WARNING_AVAILABLE_SPARE_SPACE_BELOW_THRESHOLD_TRUE", STATUS_WARN, 355},
    {ATTR_NAME_WARNING_TEMPERATURE_EXCEEDED_CRITICAL_THRESHOLD,
     ATTR_VALUE_WARNING_TEMPERATURE_EXCEEDED_CRITICAL_THRESHOLD_TRUE,
     "STR_MSG_WARNING_TEMPERATURE_EXCEEDED_CRITICAL_THRESHOLD_TRUE", STATUS_WARN, 356},
    {ATTR_NAME_WARNING_DEVICE_RELIABILITY_DEGRADED,
     ATTR_VALUE_WARNING_DEVICE_RELIABILITY_DEGRADED_TRUE,
     "STR_MSG_WARNING_DEVICE_RELIABILITY_DEGRADED_TRUE", STATUS_WARN, 357},
    {ATTR_NAME_WARNING_MEDIA_IN_READ_ONLY_MODE, ATTR_VALUE_WARNING_MEDIA_IN_READ_ONLY_MODE_TRUE,
     "STR_MSG_WARNING_MEDIA_IN_READ_ONLY_MODE_TRUE", STATUS_WARN, 358},
    {ATTR_NAME_WARNING_VOLATILE_MEMORY_BACKUP_DEVICE_FAILED,
     ATTR_VALUE_WARNING_VOLATILE_MEMORY_BACKUP_DEVICE_FAILED_TRUE,
     "STR_MSG_WARNING_VOLATILE_MEMORY_BACKUP_DEVICE_FAILED_TRUE", STATUS_WARN, 359},
};

// The two fan rows test one attribute, so an enclosure gets the warning or the failure, not both.
// Power supply and cabling are tested independently of the fans.
constexpr StatusConditionRule kStorageEnclosureRules[] = {
    {ATTR_NAME_FAN_STATUS, ATTR_VALUE_FAN_STATUS_DEGRADED, "STR_MSG_FAN_DEGRADED", STATUS_WARN,
     331},
    {ATTR_NAME_FAN_STATUS, ATTR_VALUE_FAN_STATUS_FAILURE, "STR_MSG_FAN_FAILURE", STATUS_FAIL, 332},
    {ATTR_NAME_POWER_SUPPLY_STATUS, ATTR_VALUE_POWER_SUPPLY_STATUS_REDUNDANT_DEGRADED,
     "STR_WARN_STORAGE_ENCLOSURE_PS_REDUNDANT_DEGRADED", STATUS_WARN, 850},
    {ATTR_NAME_MULTI_DOMAIN_STATUS, ATTR_VALUE_MULTI_DOMAIN_STATUS_CABLING_NOT_RECOMMENDED,
     "STR_WARN_NOT_RECOMMENDED_REDUNDANT_CABLING", STATUS_WARN, 797},
};

// The names every drive's rules look up, with their keys.
const Core::KeyedAttributeName kDriveStatusName(ATTR_NAME_STATUS);
const Core::KeyedAttributeName kDriveTypeName(ATTR_NAME_DRIVE_TYPE);
const Core::KeyedAttributeName kDriveErasePatternName(ATTR_NAME_ERASE_PATTERN);
const Core::KeyedAttributeName kDriveEraseStatusName(ATTR_NAME_ERASE_STATUS);
const Core::KeyedAttributeName kDriveUnsupportedReasonName(ATTR_NAME_DRIVE_UNSUPPORTED_REASON);
const Core::KeyedAttributeName kDriveCarrierName(ATTR_NAME_CARRIER_AUTHENTICATION_STATUS);
const Core::KeyedAttributeName kDriveFirmwareUpdateName(ATTR_NAME_DRIVE_REQUIRES_FW_UPDATE);
// Looked up on the master device, not on the drive as the names above are.
const Core::KeyedAttributeName kDriveControllerModeName(ATTR_NAME_CONTROLLER_MODE);
// Looked up on the port that the drive hangs on.
const Core::KeyedAttributeName kDrivePortModeName(ATTR_NAME_PORT_MODE);

// The texts of a drive that several of its rules test, each read once (empty when absent: every
// rule compares them with a non-empty value).
struct DriveTexts {
    // Built once per drive in AddPhysicalDriveStatusMessages and passed on by reference, so the
    // rules of one run judge the same status and drive type.
    explicit DriveTexts(const Core::Device& drive)
        : status(drive, kDriveStatusName), driveType(drive, kDriveTypeName) {}
    Core::AttributeText status;
    Core::AttributeText driveType;
};

// Rule 1: sanitize, else erase, each erase state once.
void AddEraseMessages(const StatusTarget& target, const DriveTexts& texts) {
    // Each of these patterns is a present attribute: no test of its presence of its own.
    const Core::AttributeText pattern(*target.Device(), kDriveErasePatternName);
    // A sanitize pattern wins over the erase states: the return below keeps a drive that is also
    // queued for erase from getting the erasing message as well.
    if (pattern == ATTR_VALUE_ERASE_PATTERN_BLOCK_ERASE ||
        pattern == ATTR_VALUE_ERASE_PATTERN_OVERWRITE ||
        pattern == ATTR_VALUE_ERASE_PATTERN_CRYPTO_SCRAMBLE ||
        pattern == ATTR_VALUE_ERASE_PATTERN_SANITIZE_UNKNOWN) {
        target.Add("STR_MSG_PDRIVE_SANITIZING", STATUS_INFO, 354);
        return;
    }
    // Erasing an unassigned drive is plain information; for a drive of another type it is a
    // warning.
    const std::int32_t severity =
        texts.driveType == ATTR_VALUE_DRIVE_TYPE_UNASSIGNED ? STATUS_INFO : STATUS_WARN;
    // The status holds one text, so at most one of the two status tests matches. The erase status
    // below is an attribute of its own and is tested whatever the status says.
    if (texts.status == ATTR_VALUE_STATUS_QUEUED_FOR_ERASE)
        target.Add("STR_MSG_PDRIVE_ERASING", severity, 327);
    if (texts.status == ATTR_VALUE_STATUS_ERASE_IN_PROGRESS)
        target.Add("STR_MSG_PDRIVE_ERASING", severity, 327);
    if (target.Is(kDriveEraseStatusName, ATTR_VALUE_ERASE_STATUS_COMPLETED))
        target.Add("STR_MSG_PDRIVE_ERASING", severity, 327);
}

// Rule 2: one failure message, by the last failure reason.
void AddFailureMessage(const StatusTarget& target, const DriveTexts& texts) {
    // A failure reason on a drive that has not failed adds nothing, and is not even looked up.
    if (!(texts.status == ATTR_VALUE_STATUS_FAILED)) return;
    // The three branches differ only in the text; severity and the number 274 stay the same. A
    // missing or different reason falls through to the general message, so a failed drive gets
    // exactly one message here.
    if (target.Is(ATTR_NAME_LAST_FAILURE_REASON, ATTR_VALUE_LAST_FAILURE_REASON_PD_SED_QUAL_FAILED))
        target.Add("STR_MSG_PDRIVE_FAILED_SED_QUAL_FAILED", STATUS_FAIL, 274);
    else if (target.Is(ATTR_NAME_LAST_FAILURE_REASON,
                       ATTR_VALUE_LAST_FAILURE_REASON_PD_SED_LOCKOUT))
        target.Add("STR_MSG_PDRIVE_FAILED_SED_LOCKOUT", STATUS_FAIL, 274);
    else
        target.Add("STR_MSG_PDRIVE_FAILED", STATUS_FAIL, 274);
}

// Rule 5: a drive the RAID side cannot use, or that the operating system does not see.
void AddUnusableForRaidMessages(const StatusTarget& target, const DriveTexts& texts) {
    // Works out whether the drive is used in RAID mode, then chooses the message by that mode and
    // by whether the operating system sees the drive. RAID mode is assumed until the master device
    // or the drive's port says HBA.
    _SALDeviceManager& manager = Globals().deviceManager;
    const Core::DevicePtr master = manager.GetMasterDevice();
    bool raidMode = true;
    // A master device in HBA mode settles the question, and the port is not looked up. Without a
    // master device the port alone decides.
    if (master &&
        master->AttributeEquals(kDriveControllerModeName.name, kDriveControllerModeName.key,
                                ATTR_VALUE_CONTROLLER_MODE_HBA)) {
        raidMode = false;
    } else {
        const std::string portId = KVTSAL::GetDrivePortId(target.Device());
        // "STR_UNKNOWN" is a display key and not a device id, so it must not go to FindDevice. A
        // drive with this port id stays in RAID mode.
        if (portId != "STR_UNKNOWN") {
            const Core::DevicePtr port = manager.FindDevice(portId);
            // A port that is not found, or one in another mode, also leaves RAID mode on.
            if (port && port->AttributeEquals(kDrivePortModeName.name, kDrivePortModeName.key,
                                              ATTR_VALUE_PORT_MODE_HBA))
                raidMode = false;
        }
    }
    const bool exposed = target.IsTrue(ATTR_NAME_DRIVE_EXPOSED_TO_OS);
    if (raidMode) {
        // In RAID mode only the unsupported drive type is reported, and exposure picks the
        // wording: exposed gives number 348, not exposed gives 360. Key and number use the same
        // test and must change together.
        if (texts.driveType == ATTR_VALUE_DRIVE_TYPE_UNSUPPORTED_FOR_RAID)
            target.Add(exposed ? "STR_MSG_UNSUPPORTED_FOR_RAID"
                               : "STR_MSG_UNSUPPORTED_FOR_RAID_NOT_EXPOSED_TO_OS",
                       STATUS_WARN, exposed ? 348 : 360);
    } else if (!exposed) {
        // In HBA mode the drive type does not matter; an exposed drive gets no message. The number
        // is again 360, with a different text.
        target.Add("STR_MSG_HBA_MODE_NOT_EXPROSED_TO_OS_DRIVE", STATUS_WARN, 360);
    }
}

}  // namespace

// Runs the rule groups one after the other; they are independent, so a drive can gather messages
// from several of them. The target must hold a device, as it is dereferenced at once.
void AddPhysicalDriveStatusMessages(const StatusTarget& target) {
    const DriveTexts texts(*target.Device());
    AddEraseMessages(target, texts);
    AddFailureMessage(target, texts);
    // Takes the status as a view into texts, so texts has to live until this call is done.
    AddStatusValueRulesOf(target, texts.status.View(), kDriveFurtherStatusRules);
    AddStatusConditionRules(target, kDrivePathRules);
    AddStatusConditionRules(target, kDriveWearRules);
    AddUnusableForRaidMessages(target, texts);
    // The presence of a reason is enough; its value is not looked at. The number 348 is shared
    // with the exposed case of AddUnusableForRaidMessages.
    if (target.Has(kDriveUnsupportedReasonName))
        target.Add("STR_MSG_UNSUPPORTED_DRIVE", STATUS_WARN, 348);
    // Carrier authentication only means something behind the maker's own controllers (either
    // value is a present attribute).
    const Core::AttributeText carrier(*target.Device(), kDriveCarrierName);
    // The text comparisons come first, so the maker test runs only for a drive that reports one of
    // the two failing values. The parentheses matter: without them the maker test would apply to
    // the second value only.
    if ((carrier == ATTR_VALUE_CARRIER_AUTHENTICATION_STATUS_NO_COMMUNICATION ||
         carrier == ATTR_VALUE_CARRIER_AUTHENTICATION_STATUS_FAIL) &&
        KVTCOMMON::IsVantorVendorDevice(target.Device()))
        target.Add("STR_MSG_DRIVE_AUTHENTICATION_FAILED", STATUS_WARN, 281);
    // A drive without a model attribute gets a key that takes no parameter, instead of a message
    // with a gap in it.
    if (target.Is(kDriveFirmwareUpdateName, ATTR_VALUE_DRIVE_REQUIRES_FW_UPDATE_TRUE)) {
        // The model comes from the drive: escaped, so it stays one argument of the message.
        target.Add(target.Has(ATTR_NAME_DRIVE_MODEL)
                       ? "STR_MSG_DRIVE_REQUIRES_FIRMWARE_UPDATE|" +
                             KVTSAL::Param(target.Text(ATTR_NAME_DRIVE_MODEL))
                       : std::string("STR_MSG_DRIVE_REQUIRES_FIRMWARE_UPDATE_NO_MODEL"),
                   STATUS_WARN, 284);
    }
    AddStatusConditionRules(target, kDriveEncryptionRules);
}

// Drives behind non-RAID paths get no erase, path, carrier or encryption rules. The wear table is
// shared with AddPhysicalDriveStatusMessages, so a row added there reaches both kinds of drive.
void AddNonRaidDriveStatusMessages(const StatusTarget& target) {
    AddStatusConditionRules(target, kNonRaidDriveStatusRules);
    AddStatusConditionRules(target, kDriveWearRules);
    AddStatusConditionRules(target, kNonRaidDriveWarningRules);
}

// The table holds all the rules, so a further enclosure message that depends on one attribute
// value needs only a row there.
void AddStorageEnclosureStatusMessages(const StatusTarget& target) {
    AddStatusConditionRules(target, kStorageEnclosureRules);
}

// One status value has a message; with another status a tape drive gets none from here.
void AddTapeDriveStatusMessages(const StatusTarget& target) {
    if (target.Is(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK_ZRNT_MODE))
        target.Add(kTapeDriveBootRecoveryMessage, STATUS_INFO, 344);
}

}  // namespace KVTSAL_PRIVATE
