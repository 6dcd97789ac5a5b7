/*
 * Copies the backup power part of the cache status onto the controller as text rows: state,
 * counters, times, version, hardware error and two preservation flags. The rows are cleared first
 * and written again just when the controller is marked as supporting this status. That mark is set
 * by PublishCacheFeatureSupport, which therefore has to run earlier in the same pass, or this step
 * acts on an outdated answer.
 */
#include <iterator>

#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerRows.h"

namespace Operations {

namespace {

// These constants hold the address of a lookup function, not its result; the parentheses at each
// use run the lookup, so no catalogue access happens while the program is starting.
constexpr auto kBackupPowerStatus = &CatalogueField<"CACHE_CONFIG_STATUS", "bBackupPowerStatus">;
constexpr auto kTotalBackups = &CatalogueField<"CACHE_CONFIG_STATUS", "wTotalNumberOfBackups">;
constexpr auto kLastBackupTime = &CatalogueField<"CACHE_CONFIG_STATUS", "dwLastBackupTime">;
constexpr auto kLastRestoreTime = &CatalogueField<"CACHE_CONFIG_STATUS", "dwLastRestoreTime">;
constexpr auto kVersionMajor =
    &CatalogueField<"CACHE_CONFIG_STATUS", "bGreenBackupProcessorVersionMajor">;
constexpr auto kVersionMinor =
    &CatalogueField<"CACHE_CONFIG_STATUS", "bGreenBackupProcessorVersionMinor">;
constexpr auto kHardwareError = &CatalogueField<"CACHE_CONFIG_STATUS", "wBackupHardwareError">;
constexpr auto kGreenBackupFlags = &CatalogueField<"CACHE_CONFIG_STATUS", "bGreenBackupFlags">;

// Indexed directly by the reported status number, so the order is part of the meaning: 0 is
// UNINITIALIZED, 3 is CHARGED and 7 is FAILURE.
constexpr const char* kBackupPowerStates[] = {
    "ATTR_VALUE_BACKUP_POWER_STATUS_UNINITIALIZED",  "ATTR_VALUE_BACKUP_POWER_STATUS_DISCONNECTED",
    "ATTR_VALUE_BACKUP_POWER_STATUS_CHARGING",       "ATTR_VALUE_BACKUP_POWER_STATUS_CHARGED",
    "ATTR_VALUE_BACKUP_POWER_STATUS_NOT_CHARGED",    "ATTR_VALUE_BACKUP_POWER_STATUS_HOT_REMOVED",
    "ATTR_VALUE_BACKUP_POWER_STATUS_CHARGE_TIMEOUT", "ATTR_VALUE_BACKUP_POWER_STATUS_FAILURE",
};
// By the lowest set bit of the error word's low byte.
constexpr const char* kHardwareErrors[] = {
    "ATTR_VALUE_BACKUP_HARDWARE_ERROR_NOT_RESPONDING",
    "ATTR_VALUE_BACKUP_HARDWARE_ERROR_REGION_ERROR",
    "ATTR_VALUE_BACKUP_HARDWARE_ERROR_ENABLE_PROTECTION_ERROR",
    "ATTR_VALUE_BACKUP_HARDWARE_ERROR_NAND_FLASH_CLEANUP_ERROR",
    "ATTR_VALUE_BACKUP_HARDWARE_ERROR_SET_PRESERVATION_ERROR",
    "ATTR_VALUE_BACKUP_HARDWARE_ERROR_CHARGE_START_ERROR",
    "ATTR_VALUE_BACKUP_HARDWARE_ERROR_CHECK_PRESERVATION_ERROR",
    "ATTR_VALUE_BACKUP_HARDWARE_ERROR_NAND_ERASE_ERROR",
};

// The nine rows this publisher owns, removed before each read.
constexpr const char* kBackupRows[] = {
    ATTR_NAME_BACKUP_POWER_STATUS,
    ATTR_NAME_TOTAL_NUMBER_OF_BACKUPS,
    ATTR_NAME_LAST_BACKUP_TIME,
    ATTR_NAME_LAST_RESTORE_TIME,
    ATTR_NAME_GREEN_BACKUP_VERSION_MAJOR,
    ATTR_NAME_GREEN_BACKUP_VERSION_MINOR,
    ATTR_NAME_BACKUP_HARDWARE_ERROR,
    ATTR_NAME_GREEN_BACKUP_PRESERVATION_ENABLE,
    ATTR_NAME_GREEN_BACKUP_PRESERVATION_SET,
};

// Empty text for a state the table does not know.
std::string BackupPowerStateText(std::uint64_t state) {
    // The bound is the table's own size, so a new state needs just a new entry at the end; at
    // present 8 and above give the empty text.
    return state < std::size(kBackupPowerStates) ? kBackupPowerStates[state] : "";
}

std::string HardwareErrorText(std::uint64_t error) {
    // Zero has to be answered before the scan, because the scan finds no set bit in it and would
    // end at UNKNOWN_ERROR.
    if (error == 0) return "ATTR_VALUE_BACKUP_HARDWARE_ERROR_NO_ERROR";
    // The scan goes upwards and stops at the first set bit, so one error is reported even when
    // several are flagged: 0x06 gives REGION_ERROR from bit 1. A word with bits set above bit 7
    // alone, such as 0x0100, falls through to UNKNOWN_ERROR.
    for (std::size_t bit = 0; bit < std::size(kHardwareErrors); ++bit)
        if ((error >> bit) & 1) return kHardwareErrors[bit];
    return "ATTR_VALUE_BACKUP_HARDWARE_ERROR_UNKNOWN_ERROR";
}

}  // namespace

void PublishBackupPowerStatus(Schema::ArrayController& controller,
                              const CacheConfigStatusData& cacheStatus) {
    // Removal comes before the support test so that a controller without support, or one that has
    // lost it, keeps no rows from an earlier read.
    for (const char* name : kBackupRows) controller.RemoveAttribute(name);
    if (!controller.IsAttributeTrue(ATTR_NAME_BACKUP_POWER_AND_GREEN_BACKUP_STATUS_SUPPORTED))
        return;
    const auto decimal = [&](const FieldPlace& field) {
        return Common::UInt64ToString(field.Number(cacheStatus));
    };
    const std::uint64_t flags = kGreenBackupFlags().Number(cacheStatus);
    controller.SetAttributeFromString(
        ATTR_NAME_BACKUP_POWER_STATUS,
        BackupPowerStateText(kBackupPowerStatus().Number(cacheStatus)));
    controller.SetAttributeFromString(ATTR_NAME_TOTAL_NUMBER_OF_BACKUPS, decimal(kTotalBackups()));
    controller.SetAttributeFromString(ATTR_NAME_LAST_BACKUP_TIME, decimal(kLastBackupTime()));
    controller.SetAttributeFromString(ATTR_NAME_LAST_RESTORE_TIME, decimal(kLastRestoreTime()));
    controller.SetAttributeFromString(ATTR_NAME_GREEN_BACKUP_VERSION_MAJOR,
                                      decimal(kVersionMajor()));
    controller.SetAttributeFromString(ATTR_NAME_GREEN_BACKUP_VERSION_MINOR,
                                      decimal(kVersionMinor()));
    controller.SetAttributeFromString(ATTR_NAME_BACKUP_HARDWARE_ERROR,
                                      HardwareErrorText(kHardwareError().Number(cacheStatus)));
    // SetYesNo takes a yes/no value, so a masked result of 2 counts as true just as 1 does.
    Rows::SetYesNo(controller, ATTR_NAME_GREEN_BACKUP_PRESERVATION_ENABLE, flags & 0x1);
    Rows::SetYesNo(controller, ATTR_NAME_GREEN_BACKUP_PRESERVATION_SET, flags & 0x2);
}

}  // namespace Operations
