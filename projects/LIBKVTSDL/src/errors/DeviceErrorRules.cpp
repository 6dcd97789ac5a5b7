// The error rules of failed controllers, storage enclosures, arrays, logical drives and physical
// drives. Keys are written as their texts (a key's text is its name); message texts are the
// product's fixed wording, kept as they are, double blanks included.

#include <string>

#include "COMMON/src/TextHelpers.h"
#include "LIBKVTCOMMON/src/services/MakerIdentity.h"
#include "LIBKVTSDL/src/errors/ErrorRules.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "VELDMOD/core/src/Device.h"

namespace KVTSDL_PRIVATE {

namespace {

// ---- failed controllers ----

constexpr ErrorValueRule kFailedControllerRows[] = {
    {"ATTR_VALUE_STATUS_SYS_PQI_DRIVER_CONFLICT", kErrorCritical,
     "This controller has an incompatible driver. Please resolve the conflict between the ostraid "
     "and quorpqi drivers. Refer to controller documentation for more information.."},
    {"ATTR_VALUE_STATUS_MISSING_NODE", kErrorCritical,
     "Controller missing module error. This controller requires that the scsi_generic (sg) module "
     "be loaded in order to be configured. Please load the sg module."},
    {"ATTR_VALUE_STATUS_COMMUNICATION_FAILED", kErrorCritical,
     "Controller communication failure error. The controller is not responding to configuration "
     "commands. Please restart the system."},
    {"ATTR_VALUE_STATUS_OFFLINE", kErrorCritical,
     "Controller offline error.  The controller is currently offline. Please restart the system."},
    {"ATTR_VALUE_STATUS_POWEROFF", kErrorCritical,
     "Controller poweroff error.  The controller is currently powered off.  Please restart the "
     "system."},
    {"ATTR_VALUE_STATUS_UNKNOWN", kErrorCritical,
     "Controller unknown error.  The controller is currently in an unknown error state. Please "
     "restart the system. If the problem persists, please replace the controller."},
};

std::string LockupMessage(Core::Device& device) {
    std::string text = "Controller lockup error";
    if (!device.HasAttribute(ATTR_NAME_FAILED_ARRAY_CONTROLLER_LOCKUP_CODE)) return text;
    const unsigned short number = Common::ParseUInt16Value(
        device.GetAttributeString(ATTR_NAME_FAILED_ARRAY_CONTROLLER_LOCKUP_CODE));
    if (number != 0) text += " (code: " + Common::WordToHex(number) + "h)";
    return text +
           ": Restart the server and run a diagnostic report.  Install the latest version of "
           "controller firmware.  If the condition persists, the controller may need to be "
           "replaced or require service.";
}

// ---- storage enclosures ----

constexpr ErrorValueRule kEnclosureMultiDomainRows[] = {
    {"ATTR_VALUE_MULTI_DOMAIN_STATUS_CABLING_NOT_RECOMMENDED", kErrorWarning,
     "Redundant Path Failure: Warning: Redundant I/0 modules of this storage box are not cabled in "
     "a recommened configuration."},
    {"ATTR_VALUE_MULTI_DOMAIN_STATUS_PATH_FAILURE", kErrorWarning,
     "Redundant Path Failure: Multi-domain path failure"},
};
constexpr ErrorValueRule kEnclosurePowerSupplyRows[] = {
    {"ATTR_VALUE_POWER_SUPPLY_STATUS_REDUNDANT_DEGRADED", kErrorWarning,
     "One or more redundant power supplies in this enclosure has failed or is not plugged in "
     "correctly."},
};
constexpr ErrorValueRule kEnclosureTemperatureRows[] = {
    {"ATTR_VALUE_TEMPERATURE_STATUS_CRITICAL_CONDITION", kErrorCritical,
     "The enclosure is reporting a critical temperature status condition. Power off the enclosure "
     "immediately."},
    {"ATTR_VALUE_TEMPERATURE_STATUS_WARNING_CONDITION", kErrorWarning,
     "The enclosure is reporting a high temperature status."},
};
constexpr ErrorValueRule kEnclosureFanRows[] = {
    {"ATTR_VALUE_FAN_STATUS_FAILURE", kErrorCritical, "One or more fans have failed."},
    {"ATTR_VALUE_FAN_STATUS_DEGRADED", kErrorWarning, "One or more fans are in a degraded state."},
};

// ---- arrays ----

constexpr ErrorValueRule kArrayStatusRows[] = {
    {"ATTR_VALUE_STATUS_FAILED", kErrorCritical, "Array status: The array has failed"},
    {"ATTR_VALUE_STATUS_HAS_ERASING_DRIVE", kErrorWarning,
     "The array currently has a drive erase operation queued, running, stopped or completed on a "
     "logical or physical drive"},
    {"ATTR_VALUE_STATUS_HAS_INITIALIZING_LOGICAL_DRIVE", kErrorInfo,
     "Array status: The array contains one logical drive that is undergoing offline rapid "
     "parity/data initialization. Some operations on this array will be unavailable until the "
     "rapid parity/data initialization process completes."},
    {"ATTR_VALUE_STATUS_SPARE_DRIVE_SIZE_TOO_SMALL", kErrorWarning,
     "Array status: The array has a spare drive assigned which is smaller than the smallest data "
     "drive in the array. Some operations in the array will not be available."},
};
constexpr ErrorFlagRule kArrayFlagRows[] = {
    {"ATTR_NAME_ARRAY_HAS_GAPS", "ATTR_VALUE_ARRAY_HAS_GAPS_TRUE", kErrorWarning,
     "Array status: The array contains at least one free space fragment before or between "
     "logical drives. This condition does not affect the reliability or performance of existing "
     "logical drives. However, some array and logical drive operations will be unavailable until "
     "the space is consolidate and reclaimed.  Run the Consolidate Array Free Space operation."},
    {"ATTR_NAME_MULTI_DOMAIN_STATUS", "ATTR_VALUE_MULTI_DOMAIN_STATUS_PATH_FAILURE", kErrorWarning,
     "Redundant Path Failure: Multi-domain path failure"},
};
constexpr ErrorValueRule kArrayTypeRows[] = {
    {"ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_PRIMARY", kErrorInfo,
     "Array status: This is the primary array in a split mirror backup set. Some operations on "
     "this array are not allowed"},
    {"ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP", kErrorInfo,
     "Array status: This is a split mirror backup array. Some operations on this array are not "
     "allowed."},
    {"ATTR_VALUE_ARRAY_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN", kErrorWarning,
     "Array status: This is a split mirror backup array with a missing primary array. The array "
     "must be either activated or deleted."},
};
constexpr ErrorFlagRule kArrayAlignmentRow[] = {
    {"ATTR_NAME_ARRAY_HAS_UNALIGNED_LOGICAL_DRIVES",
     "ATTR_VALUE_ARRAY_HAS_UNALIGNED_LOGICAL_DRIVES_TRUE", kErrorWarning,
     "Array status: This array contains at least one logical drive which is not aligned to the "
     "optimal physical drive block size."},
};

// ---- logical drives ----

constexpr char kLogicalDriveStatusPrefix[] = "Logical drive status: ";

constexpr ErrorValueRule kParityStatusRows[] = {
    {"ATTR_VALUE_STATUS_RPI_IN_PROGRESS", kErrorWarning,
     "Logical drive status: Offline rapid parity/data initialization is currently in progress on "
     "this logical drive. The logical drive will not be available to the operating system until "
     "the initialization process completes. Most operations on the logical drive will not be "
     "available while the initialization process is in progress."},
    {"ATTR_VALUE_STATUS_RPI_QUEUED", kErrorWarning,
     "Logical drive status: Queued for offline parity/data initialization. The logical drive will "
     "not be available to the operating system until the initialization process completes. Most "
     "operations on the logical drive will not be available while the initialization is queued or "
     "in progress."},
};
constexpr ErrorValueRule kParityInitializationRows[] = {
    {"ATTR_VALUE_PARITY_INITIALIZATION_STATUS_IN_PROGRESS", kErrorInfo,
     "Logical drive status: Background parity initialization is currently in progress on this "
     "logical drive. When background parity initialization completes, the performance of the "
     "logical drive will improve."},
    {"ATTR_VALUE_PARITY_INITIALIZATION_STATUS_NOT_STARTED", kErrorInfo,
     "Logical drive status: Background parity initialization is currently queued on this logical "
     "drive. Background parity initialization will start when I/O is performed on the drive. When "
     "background parity initialization completes, the performance of the logical drive will "
     "improve."},
};
constexpr ErrorValueRule kLogicalDriveStatusRows[] = {
    {"ATTR_VALUE_STATUS_DISABLED_FROM_SCSI_ID_CONFLICT", kErrorCritical,
     "Logical drive status: The logical drive is disabled from a SCSI ID conflict."},
    {"ATTR_VALUE_STATUS_DRIVE_IMPROPERLY_CONNECTED", kErrorCritical,
     "Logical drive status: A physical drive is improperly connected. To correct this problem, "
     "check the data and power connections to the physical drive."},
    {"ATTR_VALUE_STATUS_EXPANDING", kErrorWarning,
     "Logical drive status: The current array controller is performing capacity expansion, "
     "extension, or migration on this logical drive."},
    {"ATTR_VALUE_STATUS_FAILED", kErrorCritical,
     "Logical drive status: This logical drive has failed and cannot be used. All data on this "
     "logical drive has been lost."},
    {"ATTR_VALUE_STATUS_UNSUPPORTED_ON_THIS_CONTROLLER", kErrorCritical,
     "Logical drive status: This logical drive is unsupported on this controller. Host access to "
     "this volume is denied. Volume may still be deleted/reconfigured with data loss."},
    {"ATTR_VALUE_STATUS_HARDWARE_HAS_OVERHEATED", kErrorCritical,
     "Logical drive status: A hardware device has overheated."},
    {"ATTR_VALUE_STATUS_HARDWARE_IS_OVERHEATING", kErrorWarning,
     "Logical drive status: A hardware device is overheating."},
    {"ATTR_VALUE_STATUS_INTERIM_RECOVERY", kErrorWarning,
     "Logical drive status: The current array controller has a bad or missing drive. This logical "
     "drive is operating in interim recovery mode with reduced performance and a further physical "
     "drive failure may result in data loss depending on the fault tolerance."},
    {"ATTR_VALUE_STATUS_NOT_CONFIGURED", kErrorWarning,
     "Logical drive status: The logical drive is not configured."},
    {"ATTR_VALUE_STATUS_NOT_YET_AVAILABLE", kErrorWarning,
     "Logical drive status: The logical drive is not yet available."},
    {"ATTR_VALUE_STATUS_EJECTED", kErrorWarning,
     "Logical drive status: The logical drive is offline from being ejected."},
    // ATTR_VALUE_STATUS_ERASE_IN_PROGRESS: chosen by the erase status, below.
    {"ATTR_VALUE_STATUS_QUEUED_FOR_EXPANSION", kErrorWarning,
     "Logical drive status: The logical drive is queued for expansion"},
    {"ATTR_VALUE_STATUS_READY_FOR_RECOVERY", kErrorWarning,
     "Logical drive status: The logical drive is queued for rebuilding"},
    {"ATTR_VALUE_STATUS_RECOVERING", kErrorWarning,
     "Logical drive status: The array controller is rebuilding this logical drive"},
    {"ATTR_VALUE_STATUS_WRONG_DRIVE_REPLACED", kErrorCritical,
     "Logical drive status: A physical drive has been incorrectly replaced. Return the original "
     "drive to its slot and replace the drive that failed."},
    {"ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_ENCRYPTION_OFF", kErrorCritical,
     "Logical drive status: This logical drive is offline. Encryption is turned off for the "
     "encrypted volume."},
    {"ATTR_VALUE_STATUS_PLAINTEXT_VOLUME_REJECTED_IN_ENCRYPTING_MODE", kErrorCritical,
     "Logical drive status: Plaintext logical drive rejected in encryption mode."},
    {"ATTR_VALUE_STATUS_ENCRYPTION_MIGRATION", kErrorInfo,
     "Logical drive status: Performing encryption migration from plaintext to encrypted text."},
    {"ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_REKEYING", kErrorInfo,
     "Logical drive status: Performing encryption rekey."},
    {"ATTR_VALUE_STATUS_VOLUME_ENCODE_REQUESTED", kErrorInfo,
     "Logical drive status: Converting plaintext to encrypted text requested."},
    {"ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_REKEY_REQUESTED", kErrorInfo,
     "Logical drive status: Encryption rekey requested."},
    {"ATTR_VALUE_STATUS_ENCRYPTED_VOLUME_WITHOUT_KEY", kErrorInfo,
     "Logical drive status: Offline because it is encrypted and has no key."},
    {"ATTR_VALUE_STATUS_SED_QUAL_IN_PROGRESS", kErrorInfo,
     "Logical drive status: Offline because SED qualification is in progress."},
    {"ATTR_VALUE_STATUS_SED_QUAL_FAILED", kErrorInfo,
     "Logical drive status: Offline because SED qualification failed."},
};
constexpr char kStripeLockUpText[] =
    "This logical drive has a high physical drive count as well as a high strip size value such "
    "that a controller lock up could occur. It is recommended that the stripe size be migrated to "
    "a "
    "lower value.";
constexpr ErrorFlagRule kLogicalDriveFlagRows[] = {
    {"ATTR_NAME_LOGICAL_DRIVE_TYPE", "ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_BACKUP_ORPHAN",
     kErrorWarning,
     "This logical drive is a backup drive whose primary drive cannot be matched. This may happen "
     "after settings are changed on the primary drive."},
    {"ATTR_NAME_ALIGNED", "ATTR_VALUE_ALIGNED_FALSE", kErrorWarning,
     "Logical drive status: This logical drive is not aligned to the array's optimal physical "
     "drive block size. Performance of this logical drive will be degraded until it is re-aligned "
     "using the Pelloran Zururuzururar."},
    {"ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_KEYWAIT",
     "ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_KEYWAIT_TRUE", kErrorWarning,
     "The controller is waiting for an encryption key to unlock this encrypted logical drive."},
    {"ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE",
     "ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_TRUE", kErrorWarning,
     "This logical drive is using a volatile key."},
};
constexpr char kUncorrectedMediaText[] =
    "This logical drive has Unrecoverable Media Errors Detected on Drives during previous Rebuild "
    "or Background Surface Analysis (ARM) scan.\nErrors will be fixed automatically when the "
    "sector(s) are overwritten.\nBackup and Restore are recommended.";
constexpr ErrorValueRule kUncorrectedMediaRows[] = {
    {"ATTR_VALUE_SURFACE_ANALYSIS_UNCORRECTED_ERROR_BOTH_PASSES", kErrorWarning,
     kUncorrectedMediaText},
    {"ATTR_VALUE_SURFACE_ANALYSIS_UNCORRECTED_ERROR_CURRENT_PASS", kErrorWarning,
     kUncorrectedMediaText},
    {"ATTR_VALUE_SURFACE_ANALYSIS_UNCORRECTED_ERROR_PREVIOUS_PASS", kErrorWarning,
     kUncorrectedMediaText},
};

// ---- physical drives ----

constexpr ErrorValueRule kDriveStatusRows[] = {
    {"ATTR_VALUE_STATUS_FAILED", kErrorCritical, "The physical drive has failed."},
    // ATTR_VALUE_STATUS_ERASE_IN_PROGRESS: chosen by the erase status, below.
    {"ATTR_VALUE_STATUS_NOT_SUPPORTED", kErrorCritical,
     "Physical drive status: This drive is not supported for configuration and should be "
     "disconnected from this controller."},
    {"ATTR_VALUE_STATUS_PREDICTIVE_FAILURE", kErrorWarning,
     "Physical drive status: Predictive failure. This physical drive is predicted to fail soon."},
    {"ATTR_VALUE_STATUS_REBUILDING", kErrorWarning,
     "Physical drive status: The data on the physical drive is being rebuilt."},
    {"ATTR_VALUE_STATUS_SIZE_NOT_VALID", kErrorWarning,
     "Physical drive status: This drive is not supported for configuration by this version of "
     "controller firmware."},
};
constexpr ErrorValueRule kDriveEraseRows[] = {
    {"ATTR_VALUE_ERASE_STATUS_ERASING", kErrorWarning,
     "Drive Offline due to Erase Operation: The physical drive is offline and currently being "
     "erased."},
    {"ATTR_VALUE_ERASE_STATUS_QUEUED_FOR_ERASE", kErrorWarning,
     "Drive Offline due to Erase Operation: The physical drive is currently queued for erase."},
    {"ATTR_VALUE_ERASE_STATUS_COMPLETED", kErrorWarning,
     "Drive Offline due to Erase Operation: The physical drive is offline and the erase process "
     "has completed. The drive may now be brought online through the re-enable erased drive "
     "command in Pelloran Zururuzururar."},
    {"ATTR_VALUE_ERASE_STATUS_ABORTED", kErrorWarning,
     "Drive Offline due to Erase Operation: The physical drive is offline and the erase process "
     "has been aborted. The drive may now be brought online through the re-enable erased drive "
     "command in Pelloran Zururuzururar."},
    {"ATTR_VALUE_ERASE_STATUS_FAILED", kErrorWarning,
     "Drive Offline due to Erase Operation: The physical drive is offline and the erase process "
     "has been failed. The drive may now be brought online through the re-enable erased drive "
     "command in Pelloran Zururuzururar."},
    {"ATTR_VALUE_ERASE_STATUS_SANITIZE_FAILED", kErrorWarning,
     "Drive Offline due to Erase Operation: The physical drive is offline. The requested sanitize "
     "operation has failed, and some of the original data may still be present on the drive. The "
     "drive may now be brought online through the re-enable erased drive command in Pelloran "
     "Zururuzururar."},
    {"ATTR_VALUE_ERASE_STATUS_RESTRICTED_SANITIZE_FAILED", kErrorWarning,
     "Drive Offline due to Erase Operation: The physical drive is offline and the sanitize erase "
     "process has been failed."},
};
constexpr ErrorFlagRule kDrivePathAndConfigRows[] = {
    {"ATTR_NAME_MULTI_DOMAIN_STATUS", "ATTR_VALUE_MULTI_DOMAIN_STATUS_PATH_FAILURE", kErrorWarning,
     "Redundant Path Failure: The physical drive is degraded due to the loss of a redundant "
     "path."},
    {"ATTR_NAME_UNSUPPORTED_CONFIG_MEMBER", "ATTR_VALUE_UNSUPPORTED_CONFIG_MEMBER_TRUE",
     kErrorWarning,
     "This physical drive is part of a logical drive that is not supported by the current "
     "configuration. Any configuration command (e.g. logical drive creation, array expansion, "
     "etc.) or modification to the controller will result in the loss of all existing data on the "
     "disabled logical drive(s)."},
};
constexpr ErrorValueRule kDriveSedQualRows[] = {
    {"ATTR_VALUE_DRIVE_SED_QUAL_IN_PROGRESS", kErrorInfo,
     "Physical drive has SED qualification in progress."},
    {"ATTR_VALUE_DRIVE_SED_QUAL_FAILED_LOCKING_ENABLED", kErrorInfo,
     "Physical drive has failed SED qualification due to LockingEnabled set."},
    {"ATTR_VALUE_DRIVE_SED_QUAL_FAILED_RANGE_LENGTH_SET", kErrorInfo,
     "Physical drive has failed SED qualification due to ReadLockEnabled, WriteLockEnabled, or "
     "RangeLength set."},
};
constexpr ErrorFlagRule kDriveHealthRows[] = {
    {"ATTR_NAME_EXINFO_LOG_FULL", "ATTR_VALUE_EXINFO_LOG_FULL_TRUE", kErrorWarning,
     "The SSD Wear Gauge log is full. Wear Gauge parameters are not available."},
    {"ATTR_NAME_WARNING_AVAILABLE_SPARE_SPACE_BELOW_THRESHOLD",
     "ATTR_VALUE_WARNING_AVAILABLE_SPARE_SPACE_BELOW_THRESHOLD_TRUE", kErrorWarning,
     "Available spare space below threshold."},
    {"ATTR_NAME_WARNING_TEMPERATURE_EXCEEDED_CRITICAL_THRESHOLD",
     "ATTR_VALUE_WARNING_TEMPERATURE_EXCEEDED_CRITICAL_THRESHOLD_TRUE", kErrorWarning,
     "Temperature exceeded critical threshold."},
    {"ATTR_NAME_WARNING_DEVICE_RELIABILITY_DEGRADED",
     "ATTR_VALUE_WARNING_DEVICE_RELIABILITY_DEGRADED_TRUE", kErrorWarning,
     "Device reliability has been degraded due to significant media related errors or any "
     "internal error that degrades the device's reliabiity."},
    {"ATTR_NAME_WARNING_MEDIA_IN_READ_ONLY_MODE", "ATTR_VALUE_WARNING_MEDIA_IN_READ_ONLY_MODE_TRUE",
     kErrorWarning, "Media in read only mode."},
    {"ATTR_NAME_WARNING_VOLATILE_MEMORY_BACKUP_DEVICE_FAILED",
     "ATTR_VALUE_WARNING_VOLATILE_MEMORY_BACKUP_DEVICE_FAILED_TRUE", kErrorWarning,
     "Volatile memory backup device failed."},
};
constexpr ErrorValueRule kDriveAuthenticationRows[] = {
    {"ATTR_VALUE_DRIVE_AUTHENTICATION_STATUS_FAIL", kErrorWarning,
     "Drive authentication failed. The device failed at least one test and cannot be "
     "authenticated as a genuine Vantor device. I/O operations to the device will not be "
     "affected, but the Quorvex controller will not control the LEDs to this device."},
    {"ATTR_VALUE_DRIVE_AUTHENTICATION_STATUS_FAIL_RESULT0", kErrorWarning,
     "Drive authentication failed. The device failed the first test and cannot be authenticated "
     "as a genuine Vantor device. I/O operations to the device will not be affected, but the "
     "Quorvex controller will not control the LEDs to this device."},
    {"ATTR_VALUE_DRIVE_AUTHENTICATION_STATUS_FAIL_RESULT1", kErrorWarning,
     "Drive authentication failed. The device failed the second test and cannot be authenticated "
     "as a genuine Vantor device. I/O operations to the device will not be affected but the "
     "Quorvex controller will not control the LEDs to this device."},
};
constexpr ErrorValueRule kCarrierAuthenticationRows[] = {
    {"ATTR_VALUE_CARRIER_AUTHENTICATION_STATUS_NO_COMMUNICATION", kErrorWarning,
     "Authentication on this drive carrier failed due to a communication error. This may not be "
     "an authentic Vantor carrier. I/O operations to the device will not be affected, but the "
     "Quorvex controller will not control the LEDs to this device."},
    {"ATTR_VALUE_CARRIER_AUTHENTICATION_STATUS_FAIL", kErrorWarning,
     "Device carrier authentication failed. This is not an authentic Vantor carrier. I/O "
     "operations to the device will not be affected, but the Quorvex controller will not control "
     "the LEDs to this device."},
};
constexpr ErrorFlagRule kDriveHiddenRisRow[] = {
    {"ATTR_NAME_MASKED_FROM_HBA_HAS_RIS", "ATTR_VALUE_MASKED_FROM_HBA_HAS_RIS_TRUE", kErrorWarning,
     "The drive contains controller configuration data and has been disabled in order to protect "
     "the configuration data. Please run the 'Clear configuration data' command on the drive to "
     "re-enable it."},
};
constexpr ErrorFlagRule kDriveKeyRows[] = {
    {"ATTR_NAME_ENCRYPTION_ENABLED_DRIVE_HAS_BAD_KEY",
     "ATTR_VALUE_ENCRYPTION_ENABLED_DRIVE_HAS_BAD_KEY_TRUE", kErrorCritical,
     "The Drive Key received from the remote key manager or found in CSP NVRAM was the wrong value "
     "and did not decrypt the encryption-related parameters stored in the controller for this "
     "drive."},
    {"ATTR_NAME_ENCRYPTION_UNABLE_TO_DECRYPT_KEK",
     "ATTR_VALUE_ENCRYPTION_UNABLE_TO_DECRYPT_KEK_TRUE", kErrorCritical,
     "The Drive Key received from the remote key manager could not be decrypted using the Drive "
     "Key that corresponds to this drive."},
    {"ATTR_NAME_ENCRYPTION_KEK_NOT_FOUND", "ATTR_VALUE_ENCRYPTION_KEK_NOT_FOUND_TRUE",
     kErrorCritical, "The Drive Key was not found on the remote key manager for this drive."},
    {"ATTR_NAME_ENCRYPTION_KEK_NOT_RETRIEVED_FROM_BRUX_CONNECTION_ISSUE",
     "ATTR_VALUE_ENCRYPTION_KEK_NOT_RETRIEVED_FROM_BRUX_CONNECTION_ISSUE_TRUE", kErrorCritical,
     "The Drive Key was not retrieved from the remote key manager due to connection issues for "
     "for this drive."},
};

void AddSsdWearErrors(Core::Device& device, ErrorFindings& findings) {
    if (device.AttributeEquals("ATTR_NAME_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT",
                               "ATTR_VALUE_EXINFO_HAS_SMART_TRIP_SSD_WEAROUT_TRUE")) {
        findings.Add(kErrorWarning,
                     "SSD has reached the maximum rated usage limit for writes (wearout) and "
                     "should be replaced immediately.");
        return;
    }
    const bool days = device.AttributeEquals("ATTR_NAME_EXINFO_HAS_56DAY_WARNING",
                                             "ATTR_VALUE_EXINFO_HAS_56DAY_WARNING_TRUE");
    const bool five = device.AttributeEquals("ATTR_NAME_EXINFO_HAS_UTILIZATION_WARNING",
                                             "ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_5PERCENT");
    const bool two = device.AttributeEquals("ATTR_NAME_EXINFO_HAS_UTILIZATION_WARNING",
                                            "ATTR_VALUE_EXINFO_HAS_UTILIZATION_WARNING_2PERCENT");
    const char* text = nullptr;
    if (days && five)
        text =
            "SSD has less than 5% of usage remaining before wearout. It has less than an estimated "
            "56 days before it reaches the maximum usage limit and should be replaced as soon as "
            "possible.";
    else if (days && two)
        text =
            "SSD has less than 2% of usage remaining before wearout. It has less than an estimated "
            "56 days before it reaches the maximum usage limit and should be replaced as soon as "
            "possible.";
    else if (days)
        text =
            "SSD has less than an estimated 56 days before it reaches the maximum usage limit for "
            "writes (wearout) and should be replaced as soon as possible.";
    else if (five)
        text = "SSD has less than 5% usage remaining before wearout.";
    else if (two)
        text = "SSD has less than 2% usage remaining before wearout.";
    if (text) findings.Add(kErrorInfo, text);
}

}  // namespace

void AddFailedControllerErrors(Core::Device& device, ErrorFindings& findings) {
    // A failed controller always has its one Critical finding, empty for an unlisted status.
    const std::string status = device.GetAttributeString("ATTR_NAME_STATUS");
    std::string message;
    if (device.HasAttribute("ATTR_NAME_STATUS")) {
        if (status == "ATTR_VALUE_STATUS_LOCKED_UP") {
            message = LockupMessage(device);
        } else {
            for (const ErrorValueRule& row : kFailedControllerRows)
                if (status == row.value) {
                    message = row.text;
                    break;
                }
        }
    }
    findings.Add(kErrorCritical, message);
}

void AddStorageEnclosureErrors(Core::Device& device, ErrorFindings& findings) {
    AddFirstErrorMatch(device, "ATTR_NAME_MULTI_DOMAIN_STATUS", kEnclosureMultiDomainRows,
                       findings);
    AddFirstErrorMatch(device, "ATTR_NAME_POWER_SUPPLY_STATUS", kEnclosurePowerSupplyRows,
                       findings);
    AddFirstErrorMatch(device, "ATTR_NAME_TEMPERATURE_STATUS", kEnclosureTemperatureRows, findings);
    AddFirstErrorMatch(device, "ATTR_NAME_FAN_STATUS", kEnclosureFanRows, findings);
}

void AddArrayErrors(const Core::DevicePtr& device, ErrorFindings& findings) {
    AddFirstErrorMatch(*device, "ATTR_NAME_STATUS", kArrayStatusRows, findings);
    AddEveryErrorMatch(*device, kArrayFlagRows, findings);
    // The alignment test belongs to the type chain: split-mirror arrays skip it.
    if (!AddFirstErrorMatch(*device, "ATTR_NAME_ARRAY_TYPE", kArrayTypeRows, findings))
        AddEveryErrorMatch(*device, kArrayAlignmentRow, findings);
    const Core::DevicePtr controller = device->GetParent();
    if (controller && controller->IsAttributeTrue("ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED") &&
        device->AttributeEquals("ATTR_NAME_ARRAY_MANAGED_SED_TYPE",
                                "ATTR_VALUE_ARRAY_MANAGED_SED_TYPE_MIXED"))
        findings.Add(kErrorWarning,
                     "This array has a combination of SED and non-SED drives, which is not "
                     "recommended. Operations on the array will be limited. To resolve this, move "
                     "the existing array to a new array.");
}

void AddLogicalDriveErrors(Core::Device& device, ErrorFindings& findings) {
    const std::string status = device.GetAttributeString("ATTR_NAME_STATUS");
    const bool hasStatus = device.HasAttribute("ATTR_NAME_STATUS");
    if (device.HasAttribute("ATTR_NAME_PARITY_INITIALIZATION_STATUS") &&
        !AddFirstErrorMatch(device, "ATTR_NAME_STATUS", kParityStatusRows, findings))
        AddFirstErrorMatch(device, "ATTR_NAME_PARITY_INITIALIZATION_STATUS",
                           kParityInitializationRows, findings);

    if (hasStatus && status == "ATTR_VALUE_STATUS_ERASE_IN_PROGRESS") {
        if (!device.HasAttribute("ATTR_NAME_ERASE_STATUS"))
            findings.Add(kErrorWarning,
                         "Logical drive status: The logical drive is offline from having an erase "
                         "in progress.");
        else if (device.AttributeEquals("ATTR_NAME_ERASE_STATUS",
                                        "ATTR_VALUE_ERASE_STATUS_QUEUED_FOR_ERASE"))
            findings.Add(kErrorWarning,
                         "Logical drive status: The logical drive is queued for erase.");
        else
            findings.Add(kErrorWarning,
                         "Drive Offline due to Erase Operation: The logical drive is offline from "
                         "having an erase in progress.");
    } else {
        AddFirstErrorMatch(device, "ATTR_NAME_STATUS", kLogicalDriveStatusRows, findings);
    }

    const bool stripeLockUp =
        device.AttributeEquals("ATTR_NAME_STATE", "ATTR_VALUE_STATE_POTENTIAL_STRIPE_SIZE_LOCK_UP");
    if (stripeLockUp)
        findings.Add(kErrorWarning, std::string(kLogicalDriveStatusPrefix) + kStripeLockUpText);
    if (device.AttributeEquals("ATTR_NAME_MULTI_DOMAIN_STATUS",
                               "ATTR_VALUE_MULTI_DOMAIN_STATUS_PATH_FAILURE"))
        findings.Add(kErrorWarning,
                     "Redundant Path Failure: The logical drive is degraded due to the loss of a "
                     "redundant path.");
    if (stripeLockUp) findings.Add(kErrorWarning, kStripeLockUpText);
    if (device.AttributeEquals("ATTR_NAME_IS_VOLUME_HIDDEN", "ATTR_VALUE_IS_VOLUME_HIDDEN_TRUE") &&
        !device.AttributeEquals("ATTR_NAME_LOGICAL_DRIVE_TYPE",
                                "ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE"))
        findings.Add(kErrorInfo,
                     "This logical drive is hidden and not accessible from the operating system.");
    AddEveryErrorMatch(device, kLogicalDriveFlagRows, findings);
    AddFirstErrorMatch(device, "ATTR_NAME_SURFACE_ANALYSIS_UNCORRECTED_ERROR",
                       kUncorrectedMediaRows, findings);
    if (hasStatus && status == "ATTR_VALUE_STATUS_SED_LOCKED")
        findings.Add(kErrorWarning,
                     "This logical drive has been configured with one or more SEDs that are in a "
                     "locked state. The volume may be inaccessible.");
}

void AddPhysicalDriveErrors(const Core::DevicePtr& device, ErrorFindings& findings) {
    Core::Device& drive = *device;
    if (drive.AttributeEquals("ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_ERASE_IN_PROGRESS")) {
        if (!AddFirstErrorMatch(drive, "ATTR_NAME_ERASE_STATUS", kDriveEraseRows, findings))
            findings.Add(kErrorWarning,
                         "Drive Offline due to Erase Operation: The physical drive is offline "
                         "from having an erase in progress.");
    } else {
        AddFirstErrorMatch(drive, "ATTR_NAME_STATUS", kDriveStatusRows, findings);
    }
    AddEveryErrorMatch(drive, kDrivePathAndConfigRows, findings);
    AddSsdWearErrors(drive, findings);
    AddFirstErrorMatch(drive, "ATTR_NAME_DRIVE_SED_QUAL", kDriveSedQualRows, findings);
    AddEveryErrorMatch(drive, kDriveHealthRows, findings);

    const bool hasDriveAuth = drive.HasAttribute("ATTR_NAME_DRIVE_AUTHENTICATION_STATUS");
    const bool hasCarrierAuth = drive.HasAttribute("ATTR_NAME_CARRIER_AUTHENTICATION_STATUS");
    if ((hasDriveAuth || hasCarrierAuth) && KVTCOMMON::IsVantorVendorDevice(device)) {
        AddFirstErrorMatch(drive, "ATTR_NAME_DRIVE_AUTHENTICATION_STATUS", kDriveAuthenticationRows,
                           findings);
        AddFirstErrorMatch(drive, "ATTR_NAME_CARRIER_AUTHENTICATION_STATUS",
                           kCarrierAuthenticationRows, findings);
    }

    if (drive.AttributeEquals("ATTR_NAME_DRIVE_REQUIRES_FW_UPDATE",
                              "ATTR_VALUE_DRIVE_REQUIRES_FW_UPDATE_TRUE")) {
        std::string text = "Firmware update recommended. Drive model: " +
                           drive.GetAttributeString("ATTR_NAME_DRIVE_MODEL");
        if (drive.HasAttribute("ATTR_NAME_MIN_GOOD_FIRMWARE_REVISION"))
            text += ". Minimum required firmware version: " +
                    drive.GetAttributeString("ATTR_NAME_MIN_GOOD_FIRMWARE_REVISION");
        findings.Add(kErrorWarning, text);
    }
    AddEveryErrorMatch(drive, kDriveHiddenRisRow, findings);
    AddEveryErrorMatch(drive, kDriveKeyRows, findings);
    if (drive.IsAttributeTrue("ATTR_NAME_SANITIZE_LOCK_ANTIFREEZE_ERROR"))
        findings.Add(kErrorWarning,
                     "An error occurred when applying the sanitize anti-freeze lock policy to this "
                     "device. The disk may need to be power-cycled for the policy to be applied "
                     "correctly.");
    if (drive.IsAttributeTrue("ATTR_NAME_SANITIZE_LOCK_FREEZE_ERROR"))
        findings.Add(kErrorWarning,
                     "An error occurred when applying the sanitize freeze lock policy to this "
                     "device. The disk may need to be power-cycled for the policy to be applied "
                     "correctly.");
}

}  // namespace KVTSDL_PRIVATE
