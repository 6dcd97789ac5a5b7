// The array controller's error rules, in their fixed group order: state and cache, power mode,
// controller and port modes, cache module hardware, NVRAM, disabled configuration, encryption,
// port mode conflicts, pending reboots and online firmware activation. Keys are written as their
// texts; message texts are the product's fixed wording.

#include <cstdint>
#include <string>

#include "COMMON/src/AttributeValue.h"
#include "COMMON/src/TextHelpers.h"
#include "LIBKVTSDL/src/errors/ErrorRules.h"
#include "STORAGEMOD/operations/src/reads/logicaldrive/LogicalDriveReadKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace KVTSDL_PRIVATE {

namespace {

// ---- group 1: controller and cache state ----

constexpr ErrorValueRule kControllerStateRows[] = {
    {"ATTR_VALUE_CONTROLLER_STATE_UNSUPPORTED_ZMR_MODE", kErrorCritical,
     "The controller is disabled because the cache module is not attached. Please re-attach the "
     "cache module to re-enable the controller."},
    {"ATTR_VALUE_CONTROLLER_STATE_NEED_UPDATED_STORAGEMOD_VERSION", kErrorCritical,
     "Controller State: A logical drive was configured with a newer version of the Array "
     "Configuration tools than is currently running. Please obtain a newer version of the Array "
     "Configuration tools to configure or diagnose this controller."},
    {"ATTR_VALUE_CONTROLLER_STATE_CONTROLLER_COMMUNICATION_ERROR", kErrorCritical,
     "The controller did not respond correctly to configuration commands. A hardware failure may "
     "have occurred."},
    {"ATTR_VALUE_CONTROLLER_STATE_HBA_HAS_NO_ACCESS_ID", kErrorCritical,
     "Controller State: The HBA does not have an access ID. External SCSI array controllers that "
     "support SSP require HBAs to have an access ID."},
    {"ATTR_VALUE_CONTROLLER_STATE_VORTANE_204_FIRMWARE_NEEDS_UPGRADE", kErrorCritical,
     "The controller cannot be configured. FIRMWARE UPGRADE REQUIRED: The firmware running on "
     "this controller has a known potential for data loss that can occur while executing a "
     "surface analysis scan. This controller cannot be configured until the firmware is upgraded "
     "to version 2.08 or later."},
    {"ATTR_VALUE_CONTROLLER_STATE_INCOMPATIBLE_CACHE_MODULE_ATTACHED", kErrorCritical,
     "Incompatible Cache Module attached to this controller. Access to all storage connected to "
     "this controller has been disabled. Replace the Cache Module to re-enable all storage."},
    {"ATTR_VALUE_CONTROLLER_STATE_UNSUPPORTED_CONTROLLER_MODE", kErrorCritical,
     "The controller cannot be configured. The controller is operating in an unsupported mode."},
    {"ATTR_VALUE_CONTROLLER_STATE_DIRTY_CACHE_NEEDS_FIRMWARE_DOWNGRADE", kErrorCritical,
     "FIRMWARE DOWNGRADE REQUIRED: Write Back Cache data cannot be flushed - Access to all storage "
     "has been disabled."},
};

// These rows are consulted only when the controller state reads CACHE_PROBLEM; AddStateErrors then
// looks up ATTR_NAME_CACHE_STATE here instead of using kControllerStateRows. The dirty cache row
// that asks for a restart is the one critical entry, and the others are warnings. Each value text
// appears once, so a given cache state can equal at most one row, and moving a row does not change
// which text belongs to which state.
constexpr ErrorValueRule kCacheStateRows[] = {
    {"ATTR_VALUE_CACHE_STATE_DISABLED_BATTERY_WAS_HOT_REMOVED", kErrorWarning,
     "Caching: The backup power source(s) were hot-removed."},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_CACHE_SIZE_MISMATCH", kErrorWarning,
     "Caching: This controller has been set up to be a part of a redundant pair of controllers "
     "but the caching sizes are different on the two controllers. Make certain that both "
     "controllers are using cache modules with the same amount of cache memory installed."},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_EXPAND_IN_PROGRESS", kErrorWarning,
     "The cache for this controller is temporarily disabled since array expansion, logical drive "
     "migration, logical drive extension or any encryption-related transformation is currently in "
     "progress. Once this process completes, the cache will be re-enabled."},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_DIRTY_QUELLAN_CACHE", kErrorCritical,
     "The write cache is currently disabled. Please restart the system and follow the boot-time "
     "prompts to re-enable the write cache on this controller."},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_LOW_BATTERIES", kErrorWarning,
     "Caching: The cache is disabled because the backup power source(s) are low."},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_LOW_BATTERIES_ON_REDUNDANT_CONTROLLER", kErrorWarning,
     "Caching: The cache is disabled because the backup power source(s) are low on the redundant "
     "controller."},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_LOW_RESOURCES", kErrorWarning,
     "This controller does not currently have sufficient resources to perform caching operations. "
     "Caching operations are temporarily suspended."},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_READ_ERROR", kErrorWarning,
     "The cache for this controller is disabled. There was an error reading data from the cache. "
     "Caching operations such as Expansion, Extension, and Migration are disabled."},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_REQUIRES_REBOOT", kErrorWarning,
     "The cache for this controller is temporarily disabled. The controller requires a reboot to "
     "enable the cache. Until the reboot happens, caching operations such as Expansion, "
     "Extension, and Migration are disabled."},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_RUN_ZOR", kErrorWarning,
     "The cache is disabled for an unknown reason."},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_SNAPSHOT_IN_PROGRESS", kErrorWarning,
     "Caching: The cache for this controller is temporarily disabled since a snapshot is in "
     "progress. The controller requires a reboot to enable the cache. Until the reboot occurs, "
     "caching operations such as Expansion, Extension, and Migration are disabled."},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_WRITE_ERROR", kErrorWarning,
     "The cache for this controller is disabled. There was an error writing to the cache. Caching "
     "operations such as Expansion, Extension, and Migration are disabled."},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_WRONG_BOARD", kErrorWarning,
     "The cache on this controller contains data that does not correspond to this controller. Use "
     "of caching on this controller will result in data loss. To preserve this information, "
     "remove the cache module from this controller and reinstall it on the correct controller. To "
     "continue with data loss, perform one of the following: - For PCI and EISA controllers, "
     "reboot the system and follow the controller initialization instructions. - For RAID Array "
     "controllers, verify the caching settings and save the configuration. At least one logical "
     "drive must exist on the controller."},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_BRAVIK_CAPACITOR_CHARGE_IS_LOW", kErrorWarning,
     "The cache is disabled because the charge on the backup power source is too low."},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_BRAVIK_CAPACITOR_NOT_ATTACHED", kErrorWarning,
     "The cache is disabled because there are no backup power source(s) attached to the cache "
     "module."},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_BRAVIK_BACKUP_OPERATION_FAILED", kErrorWarning,
     "The cache is disabled because the backup operation to flash memory failed."},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_BRAVIK_RESTORE_OPERATION_FAILED", kErrorWarning,
     "The cache is disabled because the restore operation from flash memory failed."},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_BRAVIK_HARDWARE_FAILURE", kErrorWarning,
     "The cache is disabled because a flash memory or backup power source hardware failure has "
     "been detected."},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_BRAVIK_CAPACITOR_CHARGE_FAILED", kErrorWarning,
     "The cache is disabled because the backup power source has failed to charge to an acceptable "
     "level."},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_INCOMPATIBLE_CACHE_MODULE", kErrorWarning,
     "The cache is disabled because an incompatible cache module is being used."},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_CHARGER_FAILED", kErrorWarning,
     "The cache is disabled because the charger circuit on the flash-backed write cache module "
     "has failed."},
    {"ATTR_VALUE_CACHE_STATE_ERROR_POSSIBLE_DATA_LOSS_FROM_LOW_BATT", kErrorWarning,
     "The cache detected a possible data loss from backup power source with low charge."},
    {"ATTR_VALUE_CACHE_STATE_ERROR_DETECTED_RUN_ZOR", kErrorWarning,
     "An unknown cache error was detected."},
    {"ATTR_VALUE_CACHE_STATE_VALID_DATA_FOUND_IN_CACHE", kErrorWarning,
     "This controller had valid data stored in its power-backed write cache the last time it was "
     "reset or was powered up.  This indicates that the system may not have been shut down "
     "gracefully.  The array controller has automatically written, or has attempted to write, "
     "this data to the drives.  This message will continue to be displayed until the next reset "
     "or power-cycle of the array controller."},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_MODULE_NOT_SUPPORTED_BY_FIRMWARE", kErrorWarning,
     "This controller's firmware is not backward compatible with the cache module revision."},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_EXCESSIVE_ECC_ERRORS", kErrorWarning,
     "The cache has been disabled due to a large number of ECC errors detected."},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_EXCESSIVE_ECC_ERRORS_AT_POST", kErrorWarning,
     "The cache has been disabled due to a large number of ECC errors detected while testing the "
     "cache during POST."},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_ACCEL_BOARD_NOT_ATTACHED", kErrorWarning,
     "The cache is disabled because the cache module is not attached."},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_UNSUPPORTED_BATTERIES", kErrorWarning,
     "The cache is disabled because one or more attached backup power sources are not supported "
     "by the currently running firmware."},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_NOT_ENOUGH_BATTERIES", kErrorWarning,
     "The cache is disabled because there are not enough backup power sources attached to the "
     "controller to ensure write-cache will be held without power for the required time period."},
    {"ATTR_VALUE_CACHE_STATE_DEGRADED_MODULE_RUNNING_AT_FAILSAFE_SPEED", kErrorWarning,
     "The cache module is degraded and operating at failsafe speed."},
    {"ATTR_VALUE_CACHE_STATE_DISABLED_CABLE_ERROR", kErrorWarning,
     "The cache module is disabled due to a cable error from the Pelloran backup power source."},
};

// The two state tables are alternatives: one pass looks in the cache table or in the controller
// table, never both. For example, status NOT_OK with controller state CACHE_PROBLEM and cache
// state DISABLED_LOW_BATTERIES leads to the warning about low backup power, while status NOT_OK
// with state UNSUPPORTED_CONTROLLER_MODE leads to the critical text about an unsupported mode.
void AddStateErrors(Core::Device& controller, ErrorFindings& findings) {
    // The overall status is the gate for group 1. Unless it reads NOT_OK, neither state attribute
    // is looked at, even if one of them holds a value that has a row. Later groups do not depend
    // on this test and still run.
    if (controller.GetAttributeString("ATTR_NAME_STATUS") != "ATTR_VALUE_STATUS_NOT_OK") return;
    // CACHE_PROBLEM has no row of its own in kControllerStateRows. It only says that the detail is
    // in the cache state attribute, so the lookup has to switch both the attribute and the table
    // together.
    if (controller.GetAttributeString("ATTR_NAME_CONTROLLER_STATE") ==
        "ATTR_VALUE_CONTROLLER_STATE_CACHE_PROBLEM")
        AddFirstErrorMatch(controller, "ATTR_NAME_CACHE_STATE", kCacheStateRows, findings);
    else
        AddFirstErrorMatch(controller, "ATTR_NAME_CONTROLLER_STATE", kControllerStateRows,
                           findings);
}

// ---- group 2: cache status ----

std::size_t CountLogicalDrivesBelow(const Core::DevicePtr& controller, const char* driveType,
                                    const char* accelerator) {
    // The search starts from the given controller, so the count belongs to that controller and not
    // to the whole device tree. The shared pointer is passed in, rather than a plain reference,
    // because the finder is built from it.
    Core::DeviceFinder finder(controller);
    // The conditions add up: a device has to be a logical drive and also of the requested drive
    // type. The type condition keeps other kinds of device below the controller out of the count.
    finder.AddAttribute("ATTR_NAME_TYPE", Core::AttributeValue("ATTR_VALUE_TYPE_LOGICAL_DRIVE"));
    finder.AddAttribute("ATTR_NAME_LOGICAL_DRIVE_TYPE", Core::AttributeValue(driveType));
    // A null accelerator leaves this condition out, so drives of the requested type are counted
    // whatever their accelerator setting. AddCacheNotEnabledError uses that form for its total and
    // the filtered form for the drives that bypass the cache.
    if (accelerator)
        finder.AddAttribute("ATTR_NAME_LOGICAL_DRIVE_ACCELERATOR",
                            Core::AttributeValue(accelerator));
    Core::DeviceList found;
    // Searching downwards covers what hangs below the controller. The list is local and is filled
    // anew for each call, so counts from separate calls do not mix and can be added together by
    // the caller.
    finder.FindAll(found, Core::DeviceFinder::DIRECTION_DOWN);
    return found.Size();
}

// The cache is not configured: warn unless every eligible logical drive bypasses it.
void AddCacheNotEnabledError(const Core::DevicePtr& device, ErrorFindings& findings) {
    // Both forms of the device are needed here: the reference for reading attributes, and the
    // original pointer for CountLogicalDrivesBelow.
    Core::Device& controller = *device;
    // The test is against the text "0", so it is a count of exactly zero that marks the controller
    // as having no drives. A count such as "8" leaves drivesPresent true.
    const bool drivesPresent = !controller.AttributeEquals("ATTR_NAME_PHYSICAL_DRIVE_COUNT", "0");
    // The controller mode attribute wins when it is present, and the older style true or false
    // flag is read only in its absence. With mode QUORVEX and the flag at TRUE, hbaMode is
    // therefore false, which agrees with AddModeChangeErrors, where that pair means RAID Mode now
    // and HBA Mode after a reboot.
    const bool hbaMode = controller.HasAttribute("ATTR_NAME_CONTROLLER_MODE")
                             ? controller.AttributeEquals("ATTR_NAME_CONTROLLER_MODE",
                                                          "ATTR_VALUE_CONTROLLER_MODE_HBA")
                             : controller.AttributeEquals("ATTR_NAME_HBA_MODE_ENABLED",
                                                          "ATTR_VALUE_HBA_MODE_ENABLED_TRUE");
    // Without drives, or in HBA Mode, the function leaves before counting anything, so an
    // unconfigured cache is not reported for such a controller.
    if (hbaMode || !drivesPresent) return;
    // The count of data drives decides whether the finer check is possible. If the controller does
    // not carry this attribute, the whole block is skipped and the warning below is added without
    // looking at single drives.
    if (controller.HasAttribute("ATTR_NAME_DATA_LOGICAL_DRIVE_COUNT")) {
        // The attribute holds text, so it is parsed into a number before it can be added to a
        // drive count. Starting from zero gives the variable a defined value before the call.
        std::uint64_t dataCount = 0;
        Common::ParseUInt64(dataCount,
                            controller.GetAttributeString("ATTR_NAME_DATA_LOGICAL_DRIVE_COUNT"));
        // Eligible drives are the data drives, taken from the attribute, plus the split mirror
        // primaries, found by searching with no accelerator condition. With a data count of 3 and
        // one primary found, eligible is 4.
        const std::uint64_t eligible =
            CountLogicalDrivesBelow(device, ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_PRIMARY,
                                    nullptr) +
            dataCount;
        // With no eligible drive there is nothing the cache could be enabled for. This test has to
        // come before the comparison below: with zero on both sides the result would be the same,
        // but the second pair of searches would run for nothing.
        if (eligible == 0) return;
        // The bypass count covers the same two drive types as the eligible count, which is what
        // makes the two numbers comparable. A type added to one sum has to be added to the other.
        // Here the data drives are found by searching, while the eligible sum takes them from the
        // controller's attribute, so the comparison relies on both sources agreeing.
        const std::uint64_t bypassed =
            CountLogicalDrivesBelow(device, "ATTR_VALUE_LOGICAL_DRIVE_TYPE_DATA",
                                    ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_IO_BYPASS) +
            CountLogicalDrivesBelow(device, ATTR_VALUE_LOGICAL_DRIVE_TYPE_SPLIT_MIRROR_SET_PRIMARY,
                                    ATTR_VALUE_LOGICAL_DRIVE_ACCELERATOR_IO_BYPASS);
        // Silence needs every eligible drive to bypass the cache. With 4 eligible drives, 4
        // bypassed ones end the function here, whereas 3 bypassed ones leave one drive that could
        // use the cache, and the warning follows.
        if (bypassed == eligible) return;
    }
    // Two paths lead here: the controller gave no data drive count, or the eligible and bypassed
    // counts differ. In both cases the controller has drives and is not in HBA Mode.
    findings.Add(kErrorWarning,
                 "The cache for this controller is not enabled for any eligible logical drive.");
}

// The branches exclude each other, so a controller gets at most one finding from group 2. This
// check does not look at the overall status that gates group 1, so both groups can report on the
// same cache problem, one giving the cause and this one the condition.
void AddCacheStatusErrors(const Core::DevicePtr& device, ErrorFindings& findings) {
    Core::Device& controller = *device;
    // A controller that does not publish a cache status is left alone. A published status other
    // than the three tested below also adds nothing, so a new status value stays silent until it
    // gets its own branch.
    if (!controller.HasAttribute("ATTR_NAME_CACHE_STATUS")) return;
    const std::string status = controller.GetAttributeString("ATTR_NAME_CACHE_STATUS");
    // Not being configured is not reported by itself. The helper first checks the mode, the drives
    // and their accelerator settings, and may decide to add nothing.
    if (status == "ATTR_VALUE_CACHE_STATUS_NOT_CONFIGURED") {
        AddCacheNotEnabledError(device, findings);
    } else if (status == "ATTR_VALUE_CACHE_STATUS_PERMANENTLY_DISABLED") {
        // Permanent disabling is the one critical case in this function; the temporary and
        // unconfigured cases are warnings.
        findings.Add(kErrorCritical, "The cache is permanently disabled.");
    } else if (status == "ATTR_VALUE_CACHE_STATUS_TEMPORARILY_DISABLED") {
        // The disable code only chooses the wording, and both outcomes are warnings. When the
        // backup failure has already been cleared, the longer text tells the user that just the
        // reboot is left to do; with another code the short general text is used.
        if (controller.AttributeEquals(
                "ATTR_NAME_CACHE_STATE_DISABLE_CODE",
                "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_FAILURE_CLEARED_REQUIRES_REBOOT"))
            findings.Add(kErrorWarning,
                         "The cache is temporarily disabled. The cache backup failure has been "
                         "cleared, but the controller requires a reboot to complete the recovery "
                         "process.");
        else
            findings.Add(kErrorWarning, "The cache is temporarily disabled.");
    }
}

// ---- group 4: power mode ----

constexpr ErrorFlagRule kPowerModeRows[] = {
    {"ATTR_NAME_POWER_MODE_WARNING_TEMPERATURE", "ATTR_VALUE_POWER_MODE_WARNING_TEMPERATURE_TRUE",
     kErrorWarning,
     "The controller has crossed a critical temperature threshold and performance has been "
     "reduced to prevent damaging components."},
    {"ATTR_NAME_POWER_MODE_WARNING_CHANGED_MODE", "ATTR_VALUE_POWER_MODE_WARNING_CHANGED_MODE_TRUE",
     kErrorInfo, "A new power mode was configured."},
    {"ATTR_NAME_POWER_MODE_WARNING_CHANGED_DRIVE",
     "ATTR_VALUE_POWER_MODE_WARNING_CHANGED_DRIVE_TRUE", kErrorInfo,
     "Drive configuration has changed while using configuration based power settings."},
    {"ATTR_NAME_POWER_MODE_WARNING_CHANGED_LOW_MODE",
     "ATTR_VALUE_POWER_MODE_WARNING_CHANGED_LOW_MODE_TRUE", kErrorInfo,
     "Power mode was changed from min mode to a valid mode because min mode is no longer "
     "supported."},
};
// All six rows belong to one attribute, ATTR_NAME_POWER_MODE_WARNING_REBOOT, unlike the flag rows
// above, which each test an attribute of their own. The values pair a reboot or a cold boot with
// no reason, power savings or performance. That makes them mutually exclusive, so this table goes
// through the first match lookup and the flag table through the one for every match.
constexpr ErrorValueRule kPowerModeRebootRows[] = {
    {"ATTR_VALUE_POWER_MODE_WARNING_REBOOT_REQUIRED_NO_REASON", kErrorInfo,
     "The controller's configured power mode requires a reboot."},
    {"ATTR_VALUE_POWER_MODE_WARNING_REBOOT_REQUIRED_POWER_SAVINGS", kErrorInfo,
     "A reboot will enable additional power savings."},
    {"ATTR_VALUE_POWER_MODE_WARNING_REBOOT_REQUIRED_PERFORMANCE", kErrorInfo,
     "A reboot will enhance the controller's performance."},
    {"ATTR_VALUE_POWER_MODE_WARNING_REBOOT_COLD_REQUIRED_NO_REASON", kErrorInfo,
     "The controller's configured power mode requires a cold boot."},
    {"ATTR_VALUE_POWER_MODE_WARNING_REBOOT_COLD_REQUIRED_POWER_SAVINGS", kErrorInfo,
     "A cold boot will enable additional power savings."},
    {"ATTR_VALUE_POWER_MODE_WARNING_REBOOT_COLD_REQUIRED_PERFORMANCE", kErrorInfo,
     "A cold boot will enhance the controller's performance."},
};

// ---- groups 5 and 6: pending controller and port mode changes ----

void AddModeChangeErrors(const Core::DevicePtr& device, ErrorFindings& findings) {
    // Two separate checks share this function. The first compares the controller's mode with its
    // HBA flag and can add one warning; the second looks through the ports and can add one more.
    // Neither depends on the other's result, so a controller can receive both.
    Core::Device& controller = *device;
    // Only the mode comparison depends on this attribute. A controller without it still goes
    // through the port search further down.
    if (controller.HasAttribute("ATTR_NAME_CONTROLLER_MODE")) {
        const std::string mode = controller.GetAttributeString("ATTR_NAME_CONTROLLER_MODE");
        // A pending change shows as a disagreement: the mode attribute says what the controller is
        // running as, and the flag says what a reboot will bring. Mode HBA with the flag at FALSE
        // announces RAID Mode, and mode QUORVEX with the flag at TRUE announces HBA Mode. When the
        // two agree, for example HBA with TRUE, no change is pending and nothing is added.
        if (mode == "ATTR_VALUE_CONTROLLER_MODE_HBA" &&
            controller.AttributeEquals("ATTR_NAME_HBA_MODE_ENABLED",
                                       "ATTR_VALUE_HBA_MODE_ENABLED_FALSE"))
            findings.Add(kErrorWarning,
                         "The controller is in HBA Mode. Rebooting will enable RAID Mode.");
        else if (mode == "ATTR_VALUE_CONTROLLER_MODE_QUORVEX" &&
                 controller.AttributeEquals("ATTR_NAME_HBA_MODE_ENABLED",
                                            "ATTR_VALUE_HBA_MODE_ENABLED_TRUE"))
            findings.Add(kErrorWarning,
                         "The controller is in RAID Mode. Rebooting will enable HBA Mode.");
    }
    // Ports are separate devices below the controller, so their pending changes cannot be read
    // from the controller's own attributes and have to be collected by a search.
    Core::DeviceFinder finder(device);
    finder.AddAttribute("ATTR_NAME_TYPE", Core::AttributeValue("ATTR_VALUE_TYPE_PORT"));
    Core::DeviceList ports;
    finder.FindAll(ports, Core::DeviceFinder::DIRECTION_DOWN);
    // The loop is looking for one changed port, not counting them. The message speaks for the
    // controller as a whole, so one port is enough to justify it.
    for (const Core::DevicePtr& port : ports) {
        // Ports whose flag is not TRUE are passed over, so if no port has a change the loop runs
        // to its end and adds nothing. An empty port list has the same result.
        if (!port->AttributeEquals("ATTR_NAME_PORT_MODE_CHANGED",
                                   "ATTR_VALUE_PORT_MODE_CHANGED_TRUE"))
            continue;
        findings.Add(kErrorWarning,
                     "There are pending changes to the controller mode or port mode. A reboot is "
                     "required for the changes to take effect.");
        // Leaving at the first changed port keeps the warning single. With four ports of which two
        // have changed, removing this line would add the same text twice.
        break;
    }
}

// ---- groups 7, 8 and 10 to 13: cache module hardware, NVRAM and cache options ----

constexpr ErrorFlagRule kFlashMemoryRow[] = {
    {"ATTR_NAME_FLASH_MEMORY_DETACHED", "ATTR_VALUE_FLASH_MEMORY_DETACHED_TRUE", kErrorWarning,
     "Cache Module flash memory is not installed. Unsupported Configuration: Cache Module "
     "functionality is limited. Action: Install the flash memory to remove these limitations."},
};
// The severity follows whether the image could be recovered: a checksum failure repaired from the
// backup is a warning that asks for a restart, while one that could not be restored is critical.
// The unreadable board ID is also a warning, although its text calls the error unrecoverable. A
// checksum status with no row here has no text to report.
constexpr ErrorValueRule kNvramChecksumRows[] = {
    {"ATTR_VALUE_NVRAM_CHECKSUM_STATUS_NO_BOARD_ID", kErrorWarning,
     "NVRAM Error: Board ID could not be read (Read-Only Table failed checksum test). "
     "Unrecoverable error."},
    {"ATTR_VALUE_NVRAM_CHECKSUM_STATUS_USING_BACKUP", kErrorWarning,
     "NVRAM Error: Bootstrap NVRAM image failed checksum test, but a backup image was found and "
     "successfully restored. A system restart is needed."},
    {"ATTR_VALUE_NVRAM_CHECKSUM_STATUS_FAILED", kErrorCritical,
     "NVRAM Error: Bootstrap NVRAM image failed checksum test and could not be restored. This "
     "error may or may not be recoverable. A firmware update might be able to correct the error."},
};
// One row stands for each of the groups 11, 12 and 13, in that order, which is why a single call
// covers all three. The rows test different attributes, so one controller can match more than one
// of them.
constexpr ErrorFlagRule kCacheOptionRows[] = {
    // Group 11's attribute is published by no read yet; the rule stays in place for when it is.
    {"ATTR_NAME_CONTROLLER_HAS_R5_WITHOUT_CACHE", "ATTR_VALUE_CONTROLLER_HAS_R5_WITHOUT_CACHE_TRUE",
     kErrorWarning,
     "RAID 5 Logical Volume detected without a cache module. Performance will be degraded."},
    {"ATTR_NAME_SPLITCACHE_READ_ALLOCATION_ERROR",
     "ATTR_VALUE_SPLITCACHE_READ_ALLOCATION_ERROR_TRUE", kErrorWarning,
     "Array Controller read cache was configured for this controller, but the system was unable "
     "to allocate the requested system memory. The read cache memory is set to 0MB."},
    {"ATTR_NAME_SSD_CACHING_NOBATTERY_WARNING", "ATTR_VALUE_SSD_CACHING_NOBATTERY_WARNING_TRUE",
     kErrorWarning,
     "Missing or failed backup power source. A Lumbrel with write-back cache write policy has "
     "been detected with No Battery Write Cache enabled. To prevent data loss caused by a power "
     "outage, connect a backup power source as soon as possible."},
};

// ---- group 9: disabled configuration ----

struct DisabledConfigTail {
    // Holds the complete text of a status value. AddDisabledConfigError compares it in full, so it
    // has to be spelled exactly as the attribute publishes it.
    const char* value;
    // Continues the sentence that AddDisabledConfigError opens with "The array controller ". New
    // entries have to begin with a verb phrase, such as "contains" or "is operating", and not
    // repeat the subject.
    const char* tail;
};
// Lookup is by whole value, and no value occurs twice, so the order of the rows does not affect
// the result. The last row's value does not carry the CONFIG_STATUS part that the others share; a
// lookup that relied on that common prefix would miss it.
constexpr DisabledConfigTail kDisabledConfigTails[] = {
    {"ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_HAS_UNSUPPORTED_CONFIG",
     "has an unsupported configuration. You may reconfigure the controller, but the existing "
     "configuration and data will be overwritten and potentially lost."},
    {"ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_MAX_VOLUMES_REACHED",
     "contains more logical drives than are supported in the current configuration. Any "
     "configuration command (e.g. logical drive creation, array expansion, etc.) or modification "
     "to the controller will result in the loss of all existing data on the disabled volume(s)."},
    {"ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_MAX_PDRIVES_REACHED",
     "has a configuration that requires more physical drives than are currently supported. You "
     "may reconfigure the controller, but the existing configuration and data will be overwritten "
     "and potentially lost."},
    {"ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_NOT_BACKWARDS_COMPATIBLE",
     "contains a volume that was created with a different version of controller firmware and is "
     "not backward-compatible with the current version of firmware. You may reconfigure the "
     "controller, but the existing configuration and data will be overwritten and potentially "
     "lost."},
    {"ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_HAS_UNSUPPORTED_PARITY_RAID",
     "contains one or more logical drives with a RAID level that is not supported in the current "
     "configuration. Any configuration command (e.g. logical drive creation, array expansion, "
     "etc.) or modification to the controller will result in the loss of all existing data on the "
     "disabled volume(s)."},
    {"ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_EXPANDER_FOUND_ON_ZMR",
     "is connected to a SAS expander which is not supported due to a missing cache module, out of "
     "date firmware, or unsupported configuration. Access to the storage may be disabled. If "
     "access to the storage is available, making any configuration change will lead to potential "
     "data loss on those logical drives."},
    {"ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_HAS_EXCEEDED_ZMR_MAX_VOLUMES",
     "is operating without a cache module and contains more logical drives than are supported in "
     "the current configuration. Any configuration command (e.g. logical drive creation, array "
     "expansion, etc.) or modification to the controller will result in the loss of all existing "
     "data on the disabled volume(s)."},
    {"ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_BAD_VOLUME_POS_ON_ZMR",
     "is operating without a cache module and has a bad volume position. Any configuration "
     "command (e.g. logical drive creation, array expansion, etc.) or modification to the "
     "controller will result in the loss of all existing data on the disabled volume(s)."},
    {"ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_HAS_UNSUPPORTED_ZMR_RAID",
     "is operating without a cache module and contains one or more logical drives with a RAID "
     "level that is not supported in the current configuration. Any configuration command (e.g. "
     "logical drive creation, array expansion, etc.) or modification to the controller will "
     "result in the loss of all existing data on the disabled volume(s)."},
    {"ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_BAD_DRIVE_INDEX_ON_ZMR",
     "is operating without a cache module and has an invalid physical drive connection. Any "
     "configuration command (e.g. logical drive creation, array expansion, etc.) or modification "
     "to the controller will result in the loss of all existing data on the disabled volume(s)."},
    {"ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_REDUNDANT_PATHS_NOT_SUPPORTED",
     "contains redundant connections to one or more physical drives that are not supported in the "
     "current configuration. Please remove the redundant connection(s) to the physical drive(s)."},
    {"ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_HAS_UNFLUSHABLE_CACHE_FROM_LOCKED_SED",
     "cannot be configured because a logical volume with one or more locked SED(s) has been "
     "found. Unlock the locked SED(s) and perform a warm boot if needed."},
    // The "<p>" marks are markup the report's HTML keeps (its writer lets this fixed tag through).
    {"ATTR_VALUE_CONTROLLER_DISABLED_DIRTY_CACHE_FLUSH_FAILURE_ON_POWERUP",
     " is in an abnormal volume state as flushing of the dirty cache failed on power-up. As a "
     "result, configuration changes are limited. Corrective Actions:<p>Check all cabling and "
     "replace if necessary.<p>Insure the drives are seated correctly in the drive bays.<p>Reboot "
     "the system and see if the problem is resolved.<p>If none of these actions resolve the "
     "issue, perform a complete power-cycle of the system."},
};
// Used when the status is neither OK nor listed in the table. The wording takes the cautious view,
// warning that configuration commands lose the data on disabled volumes, so a status added by
// newer firmware is still reported to the user.
constexpr char kUnknownDisabledConfigTail[] =
    "has an unknown disabled configuration status message. Any configuration command (e.g. "
    "logical drive creation, array expansion, etc.) or modification to the controller will result "
    "in the loss of all existing data on the disabled volume(s).";

// Any published status other than OK ends in exactly one warning, with the table or the fallback
// supplying the second half of the sentence. MAX_VOLUMES_REACHED, for instance, gives "The array
// controller contains more logical drives than are supported in the current configuration."
// followed by the advice in that row.
void AddDisabledConfigError(Core::Device& controller, ErrorFindings& findings) {
    // An absent status is treated like OK. Without this return, a controller that does not publish
    // the attribute would be handled as if it had published a value, and could fall through to the
    // unknown status text.
    if (!controller.HasAttribute(ATTR_NAME_CONTROLLER_DISABLED_CONFIG_STATUS)) return;
    const std::string value =
        controller.GetAttributeString(ATTR_NAME_CONTROLLER_DISABLED_CONFIG_STATUS);
    // OK has no row in the table, so it must be filtered out here. Otherwise the loop would find
    // no match and report a healthy configuration as an unknown status.
    if (value == "ATTR_VALUE_CONTROLLER_DISABLED_CONFIG_STATUS_OK") return;
    // The fallback is set before the search and replaced only on a match, so tail points to a
    // valid text whether or not the loop finds a row.
    const char* tail = kUnknownDisabledConfigTail;
    for (const DisabledConfigTail& row : kDisabledConfigTails)
        if (value == row.value) {
            tail = row.tail;
            // Values are unique in the table, so the remaining rows cannot match once one has.
            break;
        }
    // The first half is made a std::string because two plain C strings cannot be joined with a
    // plus sign. Its trailing space separates the subject from the tail.
    findings.Add(kErrorWarning, std::string("The array controller ") + tail);
}

// ---- group 14: encryption ----

constexpr ErrorFlagRule kEncryptionRows[] = {
    {"ATTR_NAME_ENCRYPTION_SELFTEST_STATUS", "ATTR_VALUE_ENCRYPTION_SELFTEST_STATUS_FAILED",
     kErrorCritical, "The array controller failed ASIC encryption self tests."},
    {"ATTR_NAME_ENCRYPTION_CSP_NVRAM_STATUS", "ATTR_VALUE_ENCRYPTION_CSP_NVRAM_STATUS_FAILED",
     kErrorCritical, "The array controller failed to detect CSP NVRAM"},
    {"ATTR_NAME_ENCRYPTION_RTC_SRAM_STATUS", "ATTR_VALUE_ENCRYPTION_RTC_SRAM_STATUS_FAILED",
     kErrorCritical, "The array controller failed to detect RTC SRAM."},
    {"ATTR_NAME_ENCRYPTION_REASON_RTF", "ATTR_VALUE_ENCRYPTION_REASON_RTF_CORRUPT_CSP_NVRAM",
     kErrorCritical, "The array controller has corrupted CSP NVRAM."},
    {"ATTR_NAME_ENCRYPTION_LDRIVES_DISABLED_BAD_BOOT_PASSWORD",
     "ATTR_VALUE_ENCRYPTION_LDRIVES_DISABLED_BAD_BOOT_PASSWORD_TRUE", kErrorCritical,
     "Encrypted logical drives are disabled because the controller password did not match."},
    {"ATTR_NAME_ENCRYPTION_LDRIVES_DISABLED_IKEK_MISMATCH",
     "ATTR_VALUE_ENCRYPTION_LDRIVES_DISABLED_IKEK_MISMATCH_TRUE", kErrorCritical,
     "Encrypted logical drives are disabled due to master key mismatch."},
    {"ATTR_NAME_ENCRYPTION_INITIAL_STATUS_IKEK_CONTROLLER_KEY",
     "ATTR_VALUE_ENCRYPTION_INITIAL_STATUS_NOT_FOUND", kErrorCritical,
     "The remote key manager indicated that the key manager was not found."},
    {"ATTR_NAME_ENCRYPTION_INITIAL_STATUS_IKEK_CONTROLLER_KEY",
     "ATTR_VALUE_ENCRYPTION_INITIAL_STATUS_CONNECTION_ERROR", kErrorCritical,
     "The key was not obtained from the remotes key manager because of a connection error."},
    {"ATTR_NAME_ENCRYPTION_HAS_SUSPENDED_BOOT_PASSWORD",
     "ATTR_VALUE_ENCRYPTION_HAS_SUSPENDED_BOOT_PASSWORD_TRUE", kErrorWarning,
     "The controller password is suspended."},
    {"ATTR_NAME_ENCRYPTION_CONTROLLER_LOCKED", "ATTR_VALUE_ENCRYPTION_CONTROLLER_LOCKED_TRUE",
     kErrorWarning, "The controller is locked because a valid password has not been entered."},
    {"ATTR_NAME_ENCRYPTION_INITIAL_STATUS_IKEK_CONTROLLER_KEY",
     "ATTR_VALUE_ENCRYPTION_INITIAL_STATUS_NEEDED_BUT_NOT_REQUESTED", kErrorWarning,
     "The key is needed but has not been requested from the remote key manager."},
};

// Encryption findings come from two sources: one rule that needs two attributes at once, written
// out here, and the table of rules that each compare a single attribute. The written rule is not a
// gate, so the table is checked whatever its outcome.
void AddEncryptionErrors(Core::Device& controller, ErrorFindings& findings) {
    // Encryption being off is worth a warning only when a crypto officer password has been set,
    // which shows that encryption was prepared on this controller. A row of the table holds one
    // attribute and one value, so this pair of conditions cannot be expressed there.
    if (controller.AttributeEquals("ATTR_NAME_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET",
                                   "ATTR_VALUE_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET_TRUE") &&
        controller.AttributeEquals("ATTR_NAME_ENCRYPTION_ENABLED",
                                   "ATTR_VALUE_ENCRYPTION_ENABLED_FALSE"))
        findings.Add(kErrorWarning, "Encryption is disabled for the array controller.");
    // Several independent conditions can hold together, for example a suspended password and a
    // locked controller, so every row has to be considered. Three rows share the attribute
    // ATTR_NAME_ENCRYPTION_INITIAL_STATUS_IKEK_CONTROLLER_KEY and differ in the value they expect,
    // so a single value can satisfy at most one of those three.
    AddEveryErrorMatch(controller, kEncryptionRows, findings);
}

// ---- groups 15 to 17: port mode conflicts, reboots, online firmware activation ----

struct RebootReason {
    // One complete element of the reboot status list, compared as a whole text in AddRebootErrors.
    const char* value;
    // A short phrase that is placed directly after "Reboot Required for " or "Cold Boot Required
    // for ", so it is written without a verb or a final full stop.
    const char* reason;
};
// The UNKNOWN row answers a status value the controller really publishes; it is not a fallback. An
// element that has no row here produces no finding at all, in contrast to the disabled
// configuration table, whose unlisted values get a general text. A new reboot reason therefore
// stays invisible until a row is added.
constexpr RebootReason kRebootReasons[] = {
    {"ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_BACKPLANE_DISCOVERY_PROTOCOL",
     "Backplane discovery protocol"},
    {"ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_PORT_MODE_CHANGE", "Port mode change"},
    {"ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_POWER_MODE", "Power mode"},
    {"ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_OOB_MESSAGING_CHANGE",
     "Out of band messaging change"},
    {"ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_FW_UPDATE", "FW Update"},
    {"ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_CPLD_UPDATE", "CPLD Update"},
    {"ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_UNLOCKED_SED_WITH_RIS", "Unlocked SED with RIS"},
    {"ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_POWER_MODE_SAVINGS", "Power mode savings"},
    {"ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_POWER_MODE_PERFORMANCE",
     "Power mode performance"},
    {"ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_PCIE_RELAXED_ORDERING",
     "PCIe relaxed ordering change"},
    {"ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_SANITIZE_LOCK_CHANGED", "Sanitize Lock changed"},
    {"ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_UEFI_KMS_ENCRYPTION_ENABLEMENT",
     "UEFI KMS encryption enablement"},
    {"ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_UEFS_KMS_MASTER_KEY_REKEY_RESET",
     "UEFI KMS encryption master key reset"},
    {"ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_MRRS_CHANGED", "Max read request size change"},
    {"ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_MSED_ENCRYPTION_ENABLEMENT",
     "Managed SED UEFI KMS encryption enablement"},
    {"ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_MSED_REKEY_RESET",
     "Managed SED UEFI KMS encryption master key reset"},
    {"ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_FLUSH_CACHE", "Flush dirty cache"},
    {"ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_REENABLE_CACHE",
     "Re-enable cache after a hardware security update"},
    {"ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_RECOVER_CACHE", "Recover dirty cache module"},
    {"ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_XLR_DATA", "NVMe slot management reconfigured "},
    {"ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_UNKNOWN", "Unknown reason"},
};

// The two flags describe different outcomes of a port mode conflict. One that was resolved
// automatically is only information, while one that waits for the user is critical. They are
// tested separately, so a controller that has both flags set gets both findings.
void AddPortConflictErrors(Core::Device& controller, ErrorFindings& findings) {
    if (controller.IsAttributeTrue("ATTR_NAME_PORT_MODE_CHANGED_WITHOUT_USER_INPUT"))
        findings.Add(kErrorInfo,
                     "The port modes on this controller were automatically modified to resolve "
                     "ports with conflicting modes.");
    if (controller.IsAttributeTrue("ATTR_NAME_PORT_MODE_CONFLICT_USER_INPUT_REQUIRED"))
        findings.Add(kErrorCritical,
                     "The port modes on this controller are in a conflicted state. Please use the "
                     "Configure Controller Port Modes action to resolve this conflict.");
}

// The reboot status is a list, and each element found in kRebootReasons gives a warning of its
// own. A list with the firmware update and port mode change values and no cold boot flag gives
// "Reboot Required for FW Update" and "Reboot Required for Port mode change".
void AddRebootErrors(Core::Device& controller, ErrorFindings& findings) {
    if (!controller.HasAttribute(ATTR_NAME_CONTROLLER_REBOOT_STATUS)) return;
    // The kind of reboot is a property of the controller and not of a single reason, so it is
    // chosen once, before the loop, and applies to every warning. With the cold boot flag set, the
    // same firmware update element reads "Cold Boot Required for FW Update".
    const std::string prefix =
        controller.IsAttributeTrue("ATTR_NAME_CONTROLLER_COLD_REBOOT_REQUIRED")
            ? "Cold Boot Required for "
            : "Reboot Required for ";
    // More than one reason can be pending at a time, so the attribute is read as a list and not as
    // one string. An empty list leaves the loop body unused and adds nothing.
    for (const Core::AttributeValue& element :
         controller.GetAttribute(ATTR_NAME_CONTROLLER_REBOOT_STATUS).ToAttributeList()) {
        const std::string value = element.ToString();
        for (const RebootReason& row : kRebootReasons)
            if (value == row.value) {
                // The prefix is already a std::string, so adding the C string from the row creates
                // a new text and leaves the prefix unchanged for the next element.
                findings.Add(kErrorWarning, prefix + row.reason);
                // Ends only the search through the table. The outer loop goes on with the next
                // element, so later reasons are still reported.
                break;
            }
    }
}

// Activation is reported by exclusion: statuses known to mean that nothing is running are filtered
// out, and whatever is left counts as in progress. Up to three information findings can follow,
// namely the general notice, the progress and the remaining delay.
void AddActivationErrors(Core::Device& controller, ErrorFindings& findings) {
    // Both conditions are needed. A status on a controller that does not support the feature is
    // ignored, and a supporting controller without a status has nothing to evaluate.
    if (!controller.IsAttributeTrue("ATTR_NAME_CONTROLLER_OFA_SUPPORTED") ||
        !controller.HasAttribute("ATTR_NAME_OFA_STATUS"))
        return;
    const std::string status = controller.GetAttributeString("ATTR_NAME_OFA_STATUS");
    // Any of these five values ends the function without a finding, including the two that record
    // a failed or aborted last attempt. Because status is a std::string, the comparison is by text
    // and not by pointer. A status missing from this list is reported as a running activation, so
    // a new idle value has to be added here.
    for (const char* idle :
         {"ATTR_VALUE_OFA_STATUS_NOT_RUNNING",
          "ATTR_VALUE_OFA_STATUS_NOT_RUNNING_LAST_ATTEMPT_FAILED",
          "ATTR_VALUE_OFA_STATUS_NOT_ENABLED", "ATTR_VALUE_OFA_STATUS_INITIATE_DELAYING",
          "ATTR_VALUE_OFA_STATUS_NOT_RUNNING_LAST_ATTEMPT_ABORTED"})
        if (status == idle) return;
    // This notice is added first and unconditionally once the status has passed the filter; the
    // two findings below only add detail to it and do not appear without it.
    findings.Add(kErrorInfo,
                 "Online Firmware Activation is in progress. Most of the operations are not "
                 "available during this time.");
    // Progress is optional. When the percentage is published as "40", the text reads "Online
    // Firmware Activation Progress: 40%"; without the attribute the general notice stands alone.
    if (controller.HasAttribute("ATTR_NAME_OFA_STATUS_PERCENT_COMPLETE"))
        findings.Add(kErrorInfo,
                     "Online Firmware Activation Progress: " +
                         controller.GetAttributeString("ATTR_NAME_OFA_STATUS_PERCENT_COMPLETE") +
                         "%");
    // One attribute decides whether a delay is mentioned, and another supplies the minutes shown.
    // With 5 minutes remaining the text reads "Online Firmware Activation pending (5 minute(s)
    // remaining)".
    if (controller.HasAttribute("ATTR_NAME_OFA_DELAY_TIME_SET"))
        findings.Add(kErrorInfo,
                     "Online Firmware Activation pending (" +
                         controller.GetAttributeString("ATTR_NAME_OFA_DELAY_TIME_REMAINING") +
                         " minute(s) remaining)");
}

}  // namespace

// Runs the groups one after another on the same controller and findings collection. No group reads
// what an earlier one added, so an early return inside a helper ends only that group. The order of
// the calls is the fixed group order, so a new rule belongs at the place of its group. The device
// pointer is dereferenced at once and has to be valid.
void AddArrayControllerErrors(const Core::DevicePtr& device, ErrorFindings& findings) {
    Core::Device& controller = *device;
    AddStateErrors(controller, findings);                                 // 1
    AddCacheStatusErrors(device, findings);                               // 2
    // Here the sign of a failure is an operation the controller offers, not an attribute value:
    // when the recovery operation is available, there is a backup failure to recover from. The
    // message names that operation so the user knows what to run.
    if (controller.HasOperation("OPERATION_WRITE_RECOVER_CACHE_MODULE"))  // 3
        findings.Add(kErrorWarning,
                     "A cache backup failure has occurred. Please run the 'Re-enable Cache "
                     "Module' operation to enable the cache.");
    // Group 4 uses both tables. The warning flags are independent and may be set together, while
    // the reboot reason is one attribute with one value, hence the two different lookups.
    AddEveryErrorMatch(controller, kPowerModeRows, findings);  // 4
    AddFirstErrorMatch(controller, "ATTR_NAME_POWER_MODE_WARNING_REBOOT", kPowerModeRebootRows,
                       findings);
    // The pointer is passed on instead of the reference because this step searches the devices
    // below the controller, as the cache status step does.
    AddModeChangeErrors(device, findings);                      // 5, 6
    AddEveryErrorMatch(controller, kFlashMemoryRow, findings);  // 7
    AddFirstErrorMatch(controller, "ATTR_NAME_NVRAM_CHECKSUM_STATUS", kNvramChecksumRows,
                       findings);                  // 8
    AddDisabledConfigError(controller, findings);  // 9
    // Support has to read TRUE and installation has to read FALSE. Testing the second alone would
    // advise adding a write cache to controllers that cannot take one.
    if (controller.AttributeEquals("ATTR_NAME_QUELLAN_CACHE_SUPPORTED",
                                   "ATTR_VALUE_QUELLAN_CACHE_SUPPORTED_TRUE") &&
        controller.AttributeEquals("ATTR_NAME_QUELLAN_CACHE_INSTALLED",
                                   "ATTR_VALUE_QUELLAN_CACHE_INSTALLED_FALSE"))  // 10
        findings.Add(kErrorWarning,
                     "This controller supports optional write cache but none was detected. Adding "
                     "write cache will improve performance and enable the creation of RAID 5 "
                     "volumes.");
    AddEveryErrorMatch(controller, kCacheOptionRows, findings);  // 11 to 13
    AddEncryptionErrors(controller, findings);                   // 14
    AddPortConflictErrors(controller, findings);                 // 15
    AddRebootErrors(controller, findings);                       // 16
    AddActivationErrors(controller, findings);                   // 17
}

}  // namespace KVTSDL_PRIVATE
