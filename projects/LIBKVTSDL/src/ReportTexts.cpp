/*
 * Turns attribute names and values of devices into the words a report shows. Fixed tables of
 * element names and display texts are loaded once, on first use, by FillReportTextTables, which
 * the lookups call before they read. A ValueTextRule holds the rows of one attribute name and,
 * where no row fits, makes words from a name, condenses a hexadecimal dump or keeps the printable
 * start of the value. AttributeValueText asks that rule first, then tries units and associations,
 * and ends with plain word splitting. The tables are shared by all threads and stay unchanged
 * after loading; the caches are kept per thread.
 */
#include "LIBKVTSDL/src/ReportTexts.h"

#include <bit>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "LIBKVTSDL/src/DeviceDisplayNames.h"
#include "LIBKVTSDL/src/ReportFormatters.h"
#include "STORAGEMOD/operations/src/diagnostics/DiagnosticKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"

namespace KVTSDL_PRIVATE {

namespace {

// One element name. Several attributes may share a text, as ATTR_NAME_ERROR and ATTR_NAME_MEMBER
// share "MetaProperty", so the mapping can't be turned round.
struct ReportTextRow {
    const char* key;
    // The plain text writer picks its layout by node names spelled like these, such as
    // "MetaStructure", "MetaProperty" and "Device"; a new spelling here has to be followed there.
    const char* text;
};
// One display text, found by name and value together. The same value may read differently under
// another name: ATTR_VALUE_INTERFACE_SAS_SSD is "SAS Solid State" under ATTR_NAME_META_VALUE and
// "SAS SSD" under ATTR_NAME_INTERFACE.
struct ValueTextRow {
    // Mostly an attribute name, but sometimes a display text: "Pending Power Mode" is itself the
    // text of the dwPowerModeOperational row. Rewording such a text means rewording the rows that
    // use it as their name.
    const char* name;
    const char* value;
    // Some texts are compared elsewhere: the SSD wear variant of the plain text report lets a
    // section through only if its id is "SSD Wear Gauge" or "Physical Drive Info", and the first
    // of these is the text of a row here.
    const char* text;
};

// Generated once from the report's text tables; rows in fill order.

// Element names: attribute name -> element name.
constexpr ReportTextRow kElementNameRows[] = {
    {"ATTR_NAME_ACCESS_ID", "accessID"},
    {"ATTR_NAME_BOX", "boxNumber"},
    {"ATTR_NAME_CONTROLLER_SERIAL_NUMBER", "serialNumber"},
    {"ATTR_NAME_DEVICE_NUMBER", "deviceNumber"},
    {"ATTR_NAME_DIAGNOSTIC_DATA", "Device"},
    {"ATTR_NAME_ERROR", "MetaProperty"},
    {"ATTR_NAME_MEMBER", "MetaProperty"},
    {"ATTR_NAME_MEMBER_STRUCTURE", "MetaPropertyStructure"},
    {"ATTR_NAME_MEMBER_STRUCTURE_INSTANCE", "MetaStructure"},
    {"ATTR_NAME_NAME", "id"},
    {"ATTR_NAME_PORT", "port"},
    {"ATTR_NAME_SIZE", "size"},
    {"ATTR_NAME_STATUS", "statusLevel"},
    {"ATTR_NAME_STRUCTURE", "MetaStructure"},
    {"ATTR_NAME_SUBSYSTEM_ID", "subSystemID"},
    {"ATTR_NAME_TYPE", "type"},
    {"ATTR_NAME_VALUE", "value"},
    {"ATTR_NAME_VARIATION", "variation"},
    {"ATTR_NAME_WWN_PORT", "wwnPort"},
};

// Value texts: (name part, value part) -> display text.
constexpr ValueTextRow kValueTextRows[] = {
    {"ATTR_NAME_CACHE_DISABLE_CODE", "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_WRONG_BOARD",
     "Temporary disable condition. Data was found in posted write memory, but the configuration "
     "signature in the posted write memory does not match the one stored in the configuration data "
     "stored on the drives.  Therefore the data cannot be written to the drives.  This disable "
     "condition is also reported if the controller firmware is replaced with one that is "
     "incompatible with the format of data found in the posted write memory."},
    {"ATTR_NAME_CACHE_DISABLE_CODE", "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_LOW_BATTERIES",
     "Temporary disable condition. Posted write operations have been disabled due to the fact that "
     "less than 75% of the backup power sources are at the sufficient voltage level."},
    {"ATTR_NAME_CACHE_DISABLE_CODE", "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_BY_COMMAND_0XC2",
     "Temporary disable condition. Posted write operations were disabled by the Flush/Disable "
     "Posted-Write Cache command."},
    {"ATTR_NAME_CACHE_DISABLE_CODE", "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_LOW_RESOURCES",
     "Temporary disable condition. The adapter does not currently have sufficient resources to "
     "perform posted write operations (e.g. drive rebuild operations)."},
    {"ATTR_NAME_CACHE_DISABLE_CODE", "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_ACCEL_BOARD_NOT_ATTACHED",
     "Temporary disable condition. The array accelerator board is not attached."},
    {"ATTR_NAME_CACHE_DISABLE_CODE", "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_EXPAND_IN_PROGRESS",
     "Temporary disable condition. The array accelerator memory is in use by an Expand operation "
     "that is queued up or in progress."},
    {"ATTR_NAME_CACHE_DISABLE_CODE", "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_GB_FW_VERSION_MISMATCH",
     "Temporary disable condition. Firmware version skew detected. The currently running firmware "
     "version does not match the one in ROM. This can occur as part of controller firmware update "
     "process and the system was warm rebooted after the update. Power cycle the system to "
     "complete the firmware update process."},
    {"ATTR_NAME_CACHE_DISABLE_CODE",
     "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_NO_RESPONSE_REQUIRES_REBOOT",
     "Temporary disable condition: The processor is not responding."},
    {"ATTR_NAME_CACHE_DISABLE_CODE",
     "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_CACHE_SIZE_MISMATCH_REDUNDANT_ENV",
     "Temporary disable condition. A cache size mismatch exists between the two controllers in a "
     "redundant environment."},
    {"ATTR_NAME_CACHE_DISABLE_CODE",
     "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_CACHE_FAILURE_OTHER_CONTROLLER_ERROR",
     "Temporary disable condition. A cache failure has been detected by the other controller in a "
     "redundant environment."},
    {"ATTR_NAME_CACHE_DISABLE_CODE", "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_UNKNOWN_OR_DEPRECATED",
     "The cache state disable status is unknown or deprecated."},
    {"ATTR_NAME_CACHE_DISABLE_CODE",
     "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_BRAVIK_CAPACITOR_CHARGE_IS_LOW",
     "Temporary disable condition. The posted write cache has been disabled in a flash-backed "
     "write cache module because the backup power source charge is low."},
    {"ATTR_NAME_CACHE_DISABLE_CODE",
     "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_BRAVIK_FLASH_MEMORY_ERASING",
     "Temporary disable condition. The posted write cache has been disabled in a flash-backed "
     "write cache module because its flash memory is being erased."},
    {"ATTR_NAME_CACHE_DISABLE_CODE",
     "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_FAILURE_CLEARED_REQUIRES_REBOOT",
     "Temporary disable condition. The cache has been disabled in a flash-backed write cache "
     "module because a cache backup failure has been cleared and the controller needs to be "
     "rebooted to complete recovery."},
    {"ATTR_NAME_CACHE_DISABLE_CODE",
     "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_UNRECOVERABLE_ECC_READ_ERRORS",
     "Permanent disable condition. Unrecoverable error reading data from the cache. For ECC "
     "protected caches, this means an unrecoverable ECC read error occurred."},
    {"ATTR_NAME_CACHE_DISABLE_CODE",
     "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_DATA_NOT_WRITTEN_TO_CACHE",
     "Permanent disable condition. Data could not be written to the cache memory. This typically "
     "means that a parity error was detected while writing data to the cache."},
    {"ATTR_NAME_CACHE_DISABLE_CODE", "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_SET_CONFIG_ISSUED",
     "Permanent disable condition. A Set Configuration command was issued. Posted write operations "
     "will remain disabled until a Set Cache Configuration command is issued."},
    {"ATTR_NAME_CACHE_DISABLE_CODE", "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_EXCESSIVE_ECC_ERRORS",
     "Permanent disable condition. The number of cache lines experiencing excessive ECC errors has "
     "reached a limit."},
    {"ATTR_NAME_CACHE_DISABLE_CODE",
     "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_EXCESSIVE_ECC_ERRORS_AT_POST",
     "Permanent disable condition: Cache has been disabled due to a large number of ECC errors "
     "detected while testing the cache during POST."},
    {"ATTR_NAME_CACHE_DISABLE_CODE", "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_BATTERY_HOT_REMOVED",
     "Permanent disable condition. Cache has been disabled due to a backup power source hot "
     "removal."},
    {"ATTR_NAME_CACHE_DISABLE_CODE", "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_NOT_ENOUGH_BATTERIES",
     "Permanent disable condition. Cache has been disabled because there are not enough backup "
     "power source attached to the controller to ensure write-cache will be held without power."},
    {"ATTR_NAME_CACHE_DISABLE_CODE",
     "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_INCOMPATIBLE_CACHE_MODULE_FW",
     "Permanent disable condition. Cache has been disabled because the current cache module is not "
     "supported by the currently running firmware."},
    {"ATTR_NAME_CACHE_DISABLE_CODE", "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_WRONG_BACKUP_SOURCE",
     "Permanent disable condition. Cache has been disabled because the wrong backup power source "
     "is attached to the cache module."},
    {"ATTR_NAME_CACHE_DISABLE_CODE",
     "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_BRAVIK_CAPACITOR_NOT_ATTACHED",
     "Permanent disable condition. The posted write cache has been disabled because there is no "
     "backup power source attached to the flash-backed write cache module."},
    {"ATTR_NAME_CACHE_DISABLE_CODE",
     "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_BRAVIK_BACKUP_OPERATION_FAILED",
     "Permanent disable condition. The posted write cache has been disabled because the backup "
     "operation failed in a flash-backed write cache module."},
    {"ATTR_NAME_CACHE_DISABLE_CODE",
     "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_BRAVIK_RESTORE_OPERATION_FAILED",
     "Permanent disable condition. The posted write cache has been disabled because the restore "
     "operation failed in a flash-backed write cache module."},
    {"ATTR_NAME_CACHE_DISABLE_CODE", "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_BRAVIK_HARDWARE_FAILURE",
     "Permanent disable condition. The posted write cache has been disabled because the "
     "flash-backed write cache module encountered a hardware failure."},
    {"ATTR_NAME_CACHE_DISABLE_CODE",
     "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_BRAVIK_CAPACITOR_CHARGE_FAILED",
     "Permanent disable condition: The posted write cache has been disabled because the backup "
     "power source attached to the flash-backed write cache module has failed to charge."},
    {"ATTR_NAME_CACHE_DISABLE_CODE",
     "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_INCOMPATIBLE_CACHE_MODULE",
     "Permanent disable condition. Cache has been disabled because an incompatible cache module is "
     "being used."},
    {"ATTR_NAME_CACHE_DISABLE_CODE", "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_CHARGER_FAILED",
     "Permanent disable condition. The cache has been disabled because the charger circuit on the "
     "flash-backed write cache module has failed."},
    {"ATTR_NAME_CACHE_DISABLE_CODE",
     "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_CABLE_TO_BACKUP_SOURCE_ERROR",
     "Temporary disable condition: The cache has been disabled because the controller detected a "
     "cable error to the centralized backup power source."},
    {"ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_BIG_MAPS_SUPPORTED",
     "Firmware supports the new big drive assignment maps (128 bits) as well as the big physical "
     "drive numbering (0x80+)"},
    {"ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_BOOT_BLOCK_INSTALLED",
     "Boot block flash ROM installed"},
    {"ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_CONTROLLER_LOCKUP_OCCURED",
     "A controller lockup has occurred"},
    {"ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_DAISY_CHAIN_SUPPORTED",
     "Firmware supports having more than one SCSI enclosure backplane on the same SCSI bus (i.e. "
     "daisy chaining supported)"},
    {"ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_DEFERRED_DRIVE_FW_UPDATES_SUPPORTED",
     "Firmware supports deferred code load drive firmware updates"},
    {"ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_DIAGNOSTIC_MODE",
     "The controller is in Diagnostic Mode and will therefore reject most commands"},
    {"ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_EXPAND_32MB_FIX",
     "Firmware has been upgraded to support capacity expansion operations that require more than "
     "65535 sectors (32 MiB) to be relocated per expand iteration"},
    {"ATTR_NAME_CONTROLLER_FLAG",
     "ATTR_VALUE_CONTROLLER_FLAG_EXTENDED_PHYSICAL_DRIVE_MAPS_SUPPORTED",
     "Controller supports variable-length extended physical drive map and drive numbering"},
    {"ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_GREATER_THAN_2TB_VOLUMES_SUPPORTED",
     "Firmware supports greater than 2TB logical volumes"},
    {"ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_INTELLIGENT_DAUGHTER_BOARD_ATTACHED",
     "Intelligent SCSI daughter board is attached"},
    {"ATTR_NAME_CONTROLLER_FLAG",
     "ATTR_VALUE_CONTROLLER_FLAG_INTELLIGENT_DAUGHTER_BOARD_FIRMWARE_MISMATCH",
     "A firmware upgrade is required on either the controller or the intelligent daughter board of "
     "this four-channel configuration"},
    {"ATTR_NAME_CONTROLLER_FLAG",
     "ATTR_VALUE_CONTROLLER_FLAG_INTELLIGENT_DAUGHTER_BOARD_FIRMWARE_MISMATCH_2",
     "The controller requires a firmware upgrade"},
    {"ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_MDC_SUPPORTED",
     "Firmware supports mixed drive capacities"},
    {"ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_MMR_CONTROLLER",
     "Controller is operating in minimum-memory mode"},
    {"ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_MORE_THAN_7_SUPPORTED",
     "Firmware supports 15 drives per SCSI bus"},
    {"ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_PHY_TO_PHY_MAP_IS_SUPPORTED",
     "PHY-to-PHY map is supported"},
    {"ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_RAID_WITH_PARITY_NOT_SUPPORTED",
     "RAID with parity not supported"},
    {"ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_SAS_ZRNT_SUPPORTED",
     "This is a SAS controller that supports ZRNT"},
    {"ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_SAS_REORDER_LUNS_SUPPORTED",
     "Reorder logical drive operation is supported"},
    {"ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_SAS_SUPPORTED",
     "Controller implements SAS changes documented in the firmware spec"},
    {"ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_SNAPSHOTS_SUPPORTED",
     "Firmware supports Snapshot commands"},
    {"ATTR_NAME_CONTROLLER_FLAG", "ATTR_VALUE_CONTROLLER_FLAG_SPLIT_MIRRORS_SUPPORTED",
     "Firmware supports basic splitting and resyncing of mirrored volumes"},
    {"ATTR_NAME_DEVICE_FLAG", "ATTR_VALUE_DEVICE_FLAG_DISK_DRIVE_PRESENT",
     "Drive Present And Operational"},
    {"ATTR_NAME_DEVICE_FLAG", "ATTR_VALUE_DEVICE_FLAG_DT_CLOCKING_MODE", "DT Clocking Mode"},
    {"ATTR_NAME_DEVICE_FLAG",
     "ATTR_VALUE_DEVICE_FLAG_MNP_SINCE_FACTORY_RECORDS_SMART_PREDICTIVE_FAILURES",
     "SMART Predictive Failure Errors Are Recorded In The Factory MP Data For This Drive"},
    {"ATTR_NAME_DEVICE_FLAG",
     "ATTR_VALUE_DEVICE_FLAG_MNP_SINCE_POWER_RECORDS_SMART_PREDICTIVE_FAILURES",
     "SMART Predictive Failure Errors Are Recorded In The Since Power MP Data For This Drive"},
    {"ATTR_NAME_DEVICE_FLAG", "ATTR_VALUE_DEVICE_FLAG_PHY_TO_PHY_MAP_IS_SUPPORTED",
     "PHY To PHY Map Is Supported"},
    {"ATTR_NAME_DEVICE_FLAG", "ATTR_VALUE_DEVICE_FLAG_QAS_IS_ENABLED", "QAS Is Enabled"},
    {"ATTR_NAME_DEVICE_FLAG", "ATTR_VALUE_DEVICE_FLAG_QAS_IS_SUPPORTED", "QAS Is Supported"},
    {"ATTR_NAME_DEVICE_FLAG", "ATTR_VALUE_DEVICE_FLAG_SMART_PREDICTIVE_FAILURE_DISABLED",
     "SMART Predictive Failure Is Disabled"},
    {"ATTR_NAME_DEVICE_FLAG", "ATTR_VALUE_DEVICE_FLAG_SMART_PREDICTIVE_FAILURE_ENABLED",
     "SMART Predictive Failure Is Enabled"},
    {"ATTR_NAME_DEVICE_FLAG", "ATTR_VALUE_DEVICE_FLAG_SMART_PREDICTIVE_FAILURE_NOT_SUPPORTED",
     "SMART Predictive Failure Not Supported"},
    {"ATTR_NAME_DEVICE_FLAG", "ATTR_VALUE_DEVICE_FLAG_SMART_PREDICTIVE_FAILURE_SUPPORTED",
     "SMART Predictive Failure Supported"},
    {"ATTR_NAME_DEVICE_FLAG", "ATTR_VALUE_DEVICE_FLAG_SMART_REPORTS_OVERHEAT",
     "Overheat Notification in SMART Log"},
    {"ATTR_NAME_DEVICE_FLAG", "ATTR_VALUE_DEVICE_FLAG_ST_CLOCKING_MODE", "ST Clocking Mode"},
    {"ATTR_NAME_DEVICE_FLAG", "ATTR_VALUE_DEVICE_FLAG_SUPPORTS_DT_AND_ST_CLOCKING",
     "DT And ST Clocking Supported"},
    {"ATTR_NAME_DEVICE_FLAG", "ATTR_VALUE_DEVICE_FLAG_SUPPORTS_ONLY_DT_CLOCKING",
     "Only DT Clocking Supported"},
    {"ATTR_NAME_DEVICE_FLAG", "ATTR_VALUE_DEVICE_FLAG_SUPPORTS_PACKETIZED_SCSI",
     "Supports Packetized SCSI"},
    {"ATTR_NAME_DEVICE_FLAG", "ATTR_VALUE_DEVICE_FLAG_SUPPORTS_SCSI_ARBITRATION_FAIRNESS",
     "SCSI Arbitration Fairness"},
    {"ATTR_NAME_DEVICE_FLAG", "ATTR_VALUE_DEVICE_FLAG_ULTRA2_SCSI_TRANSFERS_ENABLED",
     "Ultra2 SCSI Transfers Enabled"},
    {"ATTR_NAME_DEVICE_FLAG", "ATTR_VALUE_DEVICE_FLAG_ULTRA_SCSI_TRANSFERS_ENABLED",
     "Ultra SCSI Transfers Enabled"},
    {"ATTR_NAME_DEVICE_FLAG", "ATTR_VALUE_DEVICE_FLAG_WIDE_SCSI_DOWN_SHIFTED_TO_NARROW_SCSI",
     "Wide SCSI Down Shifted to Narrow SCSI"},
    {"ATTR_NAME_DEVICE_FLAG", "ATTR_VALUE_DEVICE_FLAG_WIDE_SCSI_TRANSFERS_ENABLED",
     "Wide SCSI Transfers Enabled"},
    {"ATTR_NAME_DEVICE_FLAG", "ATTR_VALUE_MISC_DRIVE_FLAGS_MASKED_SMR_HOST_AWARE",
     "Host-Aware Shingled Magnetic Recording"},
    {"ATTR_NAME_DEVICE_FLAG", "ATTR_VALUE_MISC_DRIVE_FLAGS_MASKED_SMR_HOST_MANAGED",
     "Host-Managed Shingled Magnetic Recording"},
    {"ATTR_NAME_DEVICE_FLAG", "ATTR_VALUE_MISC_DRIVE_FLAGS_MASKED_SMR_DEVICE_MANAGED",
     "Device-Managed Shingled Magnetic Recording"},
    {"ATTR_NAME_EXPAND_DISABLE_CODE", "ATTR_VALUE_EXPAND_DISABLE_CODE_RAM_ALLOCATION_FAILED",
     "RAM allocation failed"},
    {"ATTR_NAME_EXPAND_DISABLE_CODE", "ATTR_VALUE_EXPAND_DISABLE_CODE_WCXC_FATAL_CACHE_BITS",
     "WCXC fatal cache bits"},
    {"ATTR_NAME_LAST_FAILURE_REASON", "ATTR_VALUE_LAST_FAILURE_REASON_CHIM_HUNG_BUS",
     "CHIM Bus Is Hung"},
    {"ATTR_NAME_LAST_FAILURE_REASON", "ATTR_VALUE_LAST_FAILURE_REASON_CHIM_SCAN_FAILED",
     "CHIM Bus Scan Failed"},
    {"ATTR_NAME_LAST_FAILURE_REASON", "ATTR_VALUE_LAST_FAILURE_REASON_ERROR_ERASING_RIS",
     "Error Erasing RIS"},
    {"ATTR_NAME_LAST_FAILURE_REASON", "ATTR_VALUE_LAST_FAILURE_REASON_ERROR_SAVING_RIS",
     "Error Saving RIS"},
    {"ATTR_NAME_LAST_FAILURE_REASON", "ATTR_VALUE_LAST_FAILURE_REASON_INVALID_TARGET_TSH",
     "Invalid Target TSH"},
    {"ATTR_NAME_NVRAM_LOAD_STATUS", "ATTR_VALUE_NVRAM_LOAD_STATUS_NVRAM_FAILURE", "NVRAM Failure"},
    {"ATTR_NAME_STAMPED", "ATTR_VALUE_STAMPED_NO", "Not Stamped For Monitoring"},
    {"ATTR_NAME_STAMPED", "ATTR_VALUE_STAMPED_YES", "Stamped For Monitoring"},
    {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_CRITICAL", "Critical"},
    {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_INFORMATIONAL", "Informational"},
    {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_WARNING", "Warning"},
    {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_UNKNOWN_BIT_SET", "Unknown bit set"},
    {"ATTR_NAME_ADAPTER_TYPE", "ATTR_VALUE_ADAPTER_TYPE_CSMI_HBA",
     "Quorvex Smart Host Bus Adapter"},
    {"ATTR_NAME_ADAPTER_TYPE", "ATTR_VALUE_ADAPTER_TYPE_GENERIC_HBA",
     "Generic or chipset Host Bus Adapter"},
    {"ATTR_NAME_ADAPTER_TYPE", "ATTR_VALUE_ADAPTER_TYPE_NVME", "NVMe"},
    {"Survival Mode Thresholds", "sThresholdsEnabled",
     "At least one sensor has survival mode threshold enabled"},
    {"Survival Mode Thresholds", "sWarningThresholdEnabled",
     "At least one sensor has a warning survival mode threshold"},
    {"Survival Mode Thresholds", "sCriticalThresholdEnabled",
     "At least one sensor has a critical survival mode threshold"},
    {"ATTR_NAME_META_VALUE", "ATTR_VALUE_INTERFACE_PARALLEL", "Parallel SCSI"},
    {"ATTR_NAME_META_VALUE", "ATTR_VALUE_INTERFACE_SAS", "SAS"},
    {"ATTR_NAME_META_VALUE", "ATTR_VALUE_INTERFACE_SAS_LOGICAL", "SAS Logical"},
    {"ATTR_NAME_META_VALUE", "ATTR_VALUE_INTERFACE_SAS_SSD", "SAS Solid State"},
    {"ATTR_NAME_META_VALUE", "ATTR_VALUE_INTERFACE_SATA", "SATA"},
    {"ATTR_NAME_META_VALUE", "ATTR_VALUE_INTERFACE_SATA_LOGICAL", "SATA Logical"},
    {"ATTR_NAME_META_VALUE", "ATTR_VALUE_INTERFACE_SATA_SSD", "SATA Solid State"},
    {"ATTR_NAME_META_VALUE", "ATTR_VALUE_INTERFACE_NVME_HDD", "NVMe HDD"},
    {"ATTR_NAME_META_VALUE", "ATTR_VALUE_INTERFACE_NVME_HDD_4K", "NVMe 4K HDD"},
    {"ATTR_NAME_META_VALUE", "ATTR_VALUE_INTERFACE_NVME_SSD", "NVMe Solid State"},
    {"ATTR_NAME_META_VALUE", "ATTR_VALUE_INTERFACE_NVME_SSD_4K", "NVMe 4K Solid State"},
    {"ATTR_NAME_META_VALUE", "ATTR_VALUE_INTERFACE_UNKNOWN", "Unknown"},
    {"ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_SATA", "SATA"},
    {"ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_SAS", "SAS"},
    {"ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_SAS_SSD", "SAS SSD"},
    {"ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_SATA_SSD", "SATA SSD"},
    {"ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_NVME_HDD", "NVMe HDD"},
    {"ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_NVME_HDD_4K", "NVMe 4K HDD"},
    {"ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_NVME_SSD", "NVMe SSD"},
    {"ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_NVME_SSD_4K", "NVMe 4K SSD"},
    {"ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_SEP", "SEP"},
    {"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY", "Array"},
    {"ATTR_NAME_TYPE", ATTR_VALUE_TYPE_ARRAY_CONTROLLER, "ArrayController"},
    {"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_DISK_EXTENT", "DiskExtent"},
    {"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_DRIVE_CAGE", "DriveCage"},
    {"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_EVENT_LOG", "EventLog"},
    {"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_EVENT_LOG_ENTRY", "LogEntry"},
    {"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_HBA", "HBA"},
    {"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_INITIATOR", "Initiator"},
    {"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_LOGICAL_DRIVE", "LogicalDrive"},
    {"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_MOD_ROOT", "ModRoot"},
    {"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHY", "PHY"},
    {"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE", "PhysicalDrive"},
    {"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE4KN", "PhysicalDrive4Kn"},
    {"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE", "NonQuorvexPhysicalDrive"},
    {"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_SEP", "SEP"},
    {"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE", "StorageEnclosure"},
    {"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_STORAGE_SYSTEM", "StorageSystem"},
    {"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_TAPE_DRIVE", "TapeDrive"},
    {"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_EXPANDER", "Expander"},
    {"ATTR_NAME_VARIATION", "ATTR_VALUE_VARIATION_MNP_SINCE_FACTORY", "Since Factory"},
    {"ATTR_NAME_VARIATION", "ATTR_VALUE_VARIATION_MNP_SINCE_RESET", "Since Reset"},
    {"ATTR_NAME_VARIATION", "ATTR_VALUE_VARIATION_MNP_SINCE_FACTORY_CACHED",
     "Since Factory - Cached Values"},
    {"ATTR_NAME_VARIATION", "ATTR_VALUE_VARIATION_MNP_SINCE_RESET_CACHED",
     "Since Reset - Cached Values"},
    {"ATTR_NAME_VARIATION", "ATTR_VALUE_VARIATION_MNP_PARAMETER_CONTROL_CACHED", "Cached Values"},
    {"ATTR_NAME_VARIATION", "ATTR_VALUE_VARIATION_SERIAL_SCSI_DRIVE_LOG_CACHED", "Cached Values"},
    {"Pending Power Mode", "ATTR_VALUE_POWER_MODE_INVALID", "Invalid"},
    {"Pending Power Mode", "ATTR_VALUE_POWER_MODE_LOW", "Min Power"},
    {"Pending Power Mode", "ATTR_VALUE_POWER_MODE_LOW_AUTOMATED", "Balanced"},
    {"Pending Power Mode", "ATTR_VALUE_POWER_MODE_PERFORMANT", "Max Performance"},
    {"Current Power Mode", "ATTR_VALUE_POWER_MODE_INVALID", "Invalid"},
    {"Current Power Mode", "ATTR_VALUE_POWER_MODE_LOW", "Min Power"},
    {"Current Power Mode", "ATTR_VALUE_POWER_MODE_LOW_AUTOMATED", "Balanced"},
    {"Current Power Mode", "ATTR_VALUE_POWER_MODE_PERFORMANT", "Max Performance"},
    {"Default Power Mode", "ATTR_VALUE_POWER_MODE_INVALID", "Invalid"},
    {"Default Power Mode", "ATTR_VALUE_POWER_MODE_LOW", "Min Power"},
    {"Default Power Mode", "ATTR_VALUE_POWER_MODE_LOW_AUTOMATED", "Balanced"},
    {"Default Power Mode", "ATTR_VALUE_POWER_MODE_PERFORMANT", "Max Performance"},
    {"Power Mode Warning Map", "ATTR_VALUE_POWER_MODE_WARNING_REBOOT_REQUIRED_NO_REASON",
     "The controller's configured power mode requires a reboot"},
    {"Power Mode Warning Map", "ATTR_VALUE_POWER_MODE_WARNING_REBOOT_COLD_REQUIRED_NO_REASON",
     "The controller's configured power mode requires a cold boot"},
    {"Power Mode Warning Map", "ATTR_VALUE_POWER_MODE_WARNING_TEMPERATURE_TRUE",
     "The controller has crossed a critical temperature threshold and performance has been reduced "
     "to prevent damaging components"},
    {"Power Mode Warning Map", "ATTR_VALUE_POWER_MODE_WARNING_CHANGED_MODE_TRUE",
     "A new power mode was configured"},
    {"Power Mode Warning Map", "ATTR_VALUE_POWER_MODE_WARNING_CHANGED_DRIVE_TRUE",
     "Drive configuration has changed while using configuration based power settings"},
    {"Power Mode Warning Map", "ATTR_VALUE_POWER_MODE_WARNING_REBOOT_REQUIRED_POWER_SAVINGS",
     "A reboot will enable additional power savings"},
    {"Power Mode Warning Map", "ATTR_VALUE_POWER_MODE_WARNING_REBOOT_COLD_REQUIRED_POWER_SAVINGS",
     "A cold boot will enable additional power savings"},
    {"Power Mode Warning Map", "ATTR_VALUE_POWER_MODE_WARNING_REBOOT_REQUIRED_PERFORMANCE",
     "A reboot will enhance the controller's performance"},
    {"Power Mode Warning Map", "ATTR_VALUE_POWER_MODE_WARNING_REBOOT_COLD_REQUIRED_PERFORMANCE",
     "A cold boot will enhance the controller's performance"},
    {"Power Mode Warning Map", "ATTR_VALUE_POWER_MODE_WARNING_CHANGED_LOW_MODE_TRUE",
     "Power mode was changed from min mode to a valid mode because min mode is no longer "
     "supported"},
    {"ATTR_NAME_SWAPPED_CABLE_FLAG", "ATTR_VALUE_SWAPPED_CABLE_FLAG_ACL_DATA_LUN_CONFLICT",
     "LUN conflict while trying to migrate ACL data"},
    {"ATTR_NAME_SWAPPED_CABLE_FLAG", "ATTR_VALUE_SWAPPED_CABLE_FLAG_CABLES_INTERCHANGED",
     "Cables appear to be interchanged"},
    {"ATTR_NAME_SWAPPED_CABLE_FLAG", "ATTR_VALUE_SWAPPED_CABLE_FLAG_DEVICE_TABLE_OVERFLOWED",
     "The controller firmware device table is overflowed"},
    {"ATTR_NAME_SWAPPED_CABLE_FLAG", "ATTR_VALUE_SWAPPED_CABLE_FLAG_DRIVE_MOVEMENT_DETECTED",
     "Drives appear to have been rearranged"},
    {"ATTR_NAME_SWAPPED_CABLE_FLAG",
     // clang-format off
     "ATTR_VALUE_SWAPPED_CABLE_FLAG_DRIVE_MOVEMENT_OF_DRIVE_WITH_UNSUPPORTED_CONFIGURATION_INFORMATION_FORMAT",
     // clang-format on
     "Configuration information read from the attached drives is not backward-compatible with the "
     "current controller's firmware"},
    {"ATTR_NAME_SWAPPED_CABLE_FLAG",
     "ATTR_VALUE_SWAPPED_CABLE_FLAG_DRIVE_MOVEMENT_TO_CONTROLLER_WITH_FEWER_DRIVES_SUPPORTED",
     "A configured array of drives has been moved from a controller that supports more drives than "
     "the current controller supports"},
    {"ATTR_NAME_SWAPPED_CABLE_FLAG", "ATTR_VALUE_SWAPPED_CABLE_FLAG_INSUFFICIENT_ACL_RESOURCES",
     "Insufficient ACL resources while trying to migrate ACL data"},
    {"ATTR_NAME_SWAPPED_CABLE_FLAG",
     "ATTR_VALUE_SWAPPED_CABLE_FLAG_LOGICAL_DRIVE_ADDED_FROM_DRIVE_MOVEMENT",
     "Logical volumes have been added from a configured array of drives that were attached"},
    {"ATTR_NAME_SWAPPED_CABLE_FLAG",
     "ATTR_VALUE_SWAPPED_CABLE_FLAG_MAXIMUM_LOGICAL_DRIVE_COUNT_EXCEEDED_FROM_DRIVE_MOVEMENT",
     "The maximum logical volume count has been exceeded during logical volume addition (some "
     "logical volumes couldn't be added)"},
    {"ATTR_NAME_SWAPPED_CABLE_FLAG",
     "ATTR_VALUE_SWAPPED_CABLE_FLAG_PHYSICAL_DRIVE_WITH_UNSUPPORTED_RAID6_DRIVE_DETECTED",
     "A drive array which had an RAID 6 volume on it was moved to a controller that does not "
     "support RAID 6"},
    {"ATTR_NAME_SWAPPED_CABLE_FLAG", "ATTR_VALUE_SWAPPED_CABLE_FLAG_SPARE_DRIVE_SETTINGS_CLEARED",
     "Spare movement caused the spare configuration map to be cleared"},
    {"ATTR_NAME_SWAPPED_CABLE_FLAG",
     "ATTR_VALUE_SWAPPED_CABLE_FLAG_UNSUPPORTED_RAID6_DRIVE_DETECTED",
     "RAID 6 drive array configuration is detected but is not supported on this controller"},
    {"ATTR_NAME_SWAPPED_CABLE_FLAG", "ATTR_VALUE_SWAPPED_CABLE_FLAG_UNSUPPORTED_DRIVE_MOVEMENT",
     "An unsupported drive rearrangement has been attempted"},
    {"ATTR_NAME_SWAPPED_CABLE_FLAG",
     "ATTR_VALUE_SWAPPED_CABLE_FLAG_UNSUPPORTED_DRIVE_MOVEMENT_WHILE_EXPANDING",
     "Drive rearrangement is attempted while expand is running (an unsupported operation)"},
    {"ATTR_NAME_NAME", "ZARBO_LOCAL_NVRAM", "Controller NVRAM"},
    {"ATTR_NAME_NAME", "CONFIGURATION_DATA", "Quorvex Configuration Metadata"},
    {"ATTR_NAME_NAME", "GANTREL_LOCAL_NVRAM", "Controller NVRAM"},
    {"ATTR_NAME_NAME", "ERASE_STATE", "Sense Erase Progress"},
    {"ATTR_NAME_NAME", "IDENTIFY_LOGICAL_DRIVE", "Logical Drive Identification"},
    {"ATTR_NAME_NAME", "LOGICAL_DRIVE_CONFIG", "Logical Drive Configuration"},
    {"ATTR_NAME_NAME", "TOLMIRE_LOCAL_NVRAM", "Controller NVRAM"},
    {"ATTR_NAME_NAME", "MNP_PARAMETER_CONTROL", "Monitor and Performance Parameter Control"},
    {"ATTR_NAME_NAME", "MNP_STATUS", "MNP Status"},
    {"ATTR_NAME_NAME", "MIRTOK_LOCAL_NVRAM", "Controller NVRAM"},
    {"ATTR_NAME_NAME", "PERVAN_LOCAL_NVRAM", "Controller NVRAM"},
    {"ATTR_NAME_NAME", "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_8_MANUFACTURING_DATA",
     "Manufacturing Data"},
    {"ATTR_NAME_NAME", "SENSE_MNP_STATISTICS", "Monitor and Performance Statistics"},
    {"ATTR_NAME_NAME", "SENSE_MNP_VIOLATIONS", "Monitor and Performance Violations"},
    {"ATTR_NAME_NAME", "SUBSYSTEM_PARAMETERS", "SubSystem Parameters"},
    {"ATTR_NAME_NAME", "SERIAL_SCSI_PHYSICAL_DRIVE_ERROR_LOG",
     "Serial SCSI Physical Drive Error Log"},
    {"ATTR_NAME_NAME", "ORVEX_WEAR_GAUGE", "SSD Wear Gauge"},
    {"ATTR_NAME_NAME", "MIRROR_DRIVE_PAIR_INFO", "Mirror/Parity Group Information"},
    {"ATTR_NAME_NAME", "VPD_PAGE_80", "VPD Page 80 - Serial Number"},
    {"ATTR_NAME_NAME", "VPD_PAGE_83", "VPD Page 83 - Array Information"},
    {"ATTR_NAME_NAME", "SENSOR_INFO", "Sensor Information"},
    {"ATTR_NAME_NAME", "OOB_MESSAGE_INTERFACE", "OOB Message Interface"},
    {"ATTR_NAME_NAME", "bBatteryPICRev", "Battery PIC Revision"},
    {"ATTR_NAME_NAME", "bBuffer", "RIS Hex Dump"},
    {"ATTR_NAME_NAME", "bCPURev", "CPU Revision"},
    {"ATTR_NAME_NAME", "bCmdListVerification", "Command List Verification"},
    {"ATTR_NAME_NAME", "bCurrentRedMode", "Current Redundancy Mode"},
    {"ATTR_NAME_NAME", "bEPICRev", "EPIC Revision"},
    {"ATTR_NAME_NAME", "bPDPIRev", "PDPI Revision"},
    {"ATTR_NAME_NAME", "bPPCtoPCI", "PPC to PCI"},
    {"ATTR_NAME_NAME", "bPPCtoPCIBridgeStatus", "PPC to PCI Bridge Status"},
    {"ATTR_NAME_NAME", "bRedCtlrModesSupported", "Redundant Controller Modes Supported"},
    {"ATTR_NAME_NAME", "bRedCtlrStatus", "Redundant Controller Status"},
    {"ATTR_NAME_NAME", "bRedOperationFailureReason", "Redundancy Operation Failure Reason"},
    {"ATTR_NAME_NAME", "bScsiStatus", "SCSI Status"},
    {"ATTR_NAME_NAME", "bWCXCRev", "WCXC Revision"},
    {"ATTR_NAME_NAME", "bXBoardHostI2CAutorev", "XBoard Host I2C Autorev"},
    {"ATTR_NAME_NAME", "dwCurrentLunOwnership", "Current LUN Ownership"},
    {"ATTR_NAME_NAME", "dwPreferredLunOwnership", "Preferred LUN Ownership"},
    {"ATTR_NAME_NAME", "internalPortInfo", "Internal Port Info"},
    {"ATTR_NAME_NAME", "externalPortInfo", "External Port Info"},
    {"ATTR_NAME_NAME", "additionalInternalPortInfo", "Additional Internal Port Info"},
    {"ATTR_NAME_NAME", "additionalExternalPortInfo", "Additional External Port Info"},
    {"ATTR_NAME_NAME", "qwBIGTotalBlockCount", "Big Total Block Count"},
    {"ATTR_NAME_NAME", "sRAMFirmwareRev", "RAM Firmware Revision"},
    {"ATTR_NAME_NAME", "sROMFirmwareRev", "ROM Firmware Revision"},
    {"ATTR_NAME_NAME", "sROMInactiveRev", "ROM Inactive Revision"},
    {"ATTR_NAME_NAME", "wDaughterboardSizeInMB", "Cache Size In MiB"},
    {"ATTR_NAME_NAME", "dwMaximumSafeFullStripeSizeMB", "Maximum Safe Full Stripe Size MiB"},
    {"ATTR_NAME_NAME", "wTotalMemorySize", "Total Cache Memory Size"},
    {"ATTR_NAME_NAME", "wTotalAvailableMemorySize", "Total Controller Memory Size"},
    {"ATTR_NAME_NAME", "sOptionRomFWRev", "Option ROM Version"},
    {"ATTR_NAME_NAME", "wOptionRomFWBuild", "Option ROM Build"},
    {"ATTR_NAME_NAME", "sHBAFirmwareRev", "HBA Firmware Version"},
    {"ATTR_NAME_NAME", "sHBAModeOptionROMRev", "HBA Mode Option ROM Version"},
    {"ATTR_NAME_NAME", "bSenseCode", "ASC"},
    {"ATTR_NAME_NAME", "bQualifier", "ASCQ"},
    {"ATTR_NAME_NAME", "bDefaultPowerMode", "Default Power Mode"},
    {"ATTR_NAME_NAME", "dwPowerModeOperational", "Pending Power Mode"},
    {"ATTR_NAME_NAME", "dwPowerModeConfigured", "Current Power Mode"},
    {"ATTR_NAME_NAME", "trevoBackplaneInfo", "Trevo Backplane Info"},
    {"ATTR_NAME_NAME", "ubmBackplaneInfo", "UBM Backplane Info"},
};

// Filled in one go by FillReportTextTables and only read after that, which is why threads can
// share it without a lock.
struct ReportTextTables {
    // The ordered form, handed out by ElementNameTable and the source from which elementNameIndex
    // is copied.
    Common::map<std::string, std::string> elementNames;
    // Keyed by name and value joined with nothing between them: "ATTR_NAME_STAMPED" and
    // "ATTR_VALUE_STAMPED_NO" become "ATTR_NAME_STAMPEDATTR_VALUE_STAMPED_NO". The order matters,
    // because ValueTextRule finds the rows of a name as one unbroken run of keys.
    Common::map<std::string, std::string> valueTexts;
    // The element rows hashed, for the lookups of every rendered field: the ordered table's keys
    // share long prefixes ("ATTR_NAME_..."), which each comparison of a tree walk reads again.
    // (The value texts are looked up by name first: ValueTextRule.)
    std::unordered_map<std::string, std::string> elementNameIndex;
};

// Built on the first call, so it is there even for a caller that runs during static
// initialisation. The tables it returns may still be empty; a reader has to call
// FillReportTextTables first.
ReportTextTables& TheReportTextTables() {
    static ReportTextTables tables;
    return tables;
}

// This test and the two below compare plain ASCII ranges, so the locale has no say and a negative
// char simply fails, with no cast to unsigned char as the <cctype> functions need.
bool IsLowerLetter(char c) {
    return c >= 'a' && c <= 'z';
}
bool IsUpperLetter(char c) {
    return c >= 'A' && c <= 'Z';
}
bool IsDigitChar(char c) {
    return c >= '0' && c <= '9';
}
// text in lower case, into out (its room used again). The program keeps the "C" locale, where
// only A to Z have lower-case letters.
// Eight bytes a step (the report's long hexadecimal dumps pass here).
using EightBytes::kEachByte;
using EightBytes::kHighBits;
using EightBytes::Unprintables;

// The high bit of each byte of bytes that is A to Z.
std::uint64_t UpperLetters(std::uint64_t bytes) {
    // With the top bit cleared a byte is at most 0x7F, so the sums below reach at most 0x7F + 0x3F
    // = 0xBE and never carry into the neighbouring byte.
    const std::uint64_t low = bytes & ~kHighBits;
    // 0x80 - 'A' is 0x3F, so a byte's high bit comes up exactly when its low seven bits are 'A' or
    // more: '@' gives 0x7F, 'A' gives 0x80.
    const std::uint64_t fromA = low + (0x80 - 'A') * kEachByte;
    // The same with 0x25, for bytes beyond 'Z': 'Z' gives 0x7F and stays unmarked, '[' gives 0x80.
    const std::uint64_t pastZ = low + (0x80 - 'Z' - 1) * kEachByte;
    // The marks differ only from 'A' to 'Z'. 'M' (0x4D) gives 0x8C and 0x72, so one mark is set
    // and the byte counts; 'm' (0x6D) gives 0xAC and 0x92, and the two marks cancel. ~bytes drops
    // bytes that had their high bit set from the start, as 0xC1 would otherwise pass for 'A'.
    return (fromA ^ pastZ) & ~bytes & kHighBits;
}

void LowerInto(const std::string& text, std::string& out) {
    // Sized before the pointer is taken, since growing the string may move its buffer. Both loops
    // then overwrite the contents in place.
    out.resize(text.size());
    const char* from = text.data();
    char* to = out.data();
    std::size_t i = 0;
    // Goes on only while eight whole bytes are left: a text of 20 characters takes two steps here
    // and leaves four characters to the loop below.
    for (; i + 8 <= text.size(); i += 8) {
        const std::uint64_t bytes = EightBytes::Load(from + i);
        // The shift moves each mark from bit 7 to bit 5 of its own byte, and that bit is clear in
        // every capital, so the OR has the effect of adding 32: 'A' 0x41 becomes 0x61. Bytes
        // without a mark stay as they are.
        const std::uint64_t lower = bytes | UpperLetters(bytes) >> 2;  // 0x80 >> 2 == 'a' - 'A'
        std::memcpy(to + i, &lower, sizeof lower);
    }
    for (; i < text.size(); ++i)
        to[i] = IsUpperLetter(from[i]) ? static_cast<char>(from[i] - 'A' + 'a') : from[i];
}

// The length of text's first run of printable ASCII.
std::size_t PrintablePrefix(const std::string& text) {
    std::size_t end = 0;
    for (; end + 8 <= text.size(); end += 8) {
        // Eight characters are tested together; zero means that all of them are printable and the
        // search can move on.
        const std::uint64_t marked = Unprintables(EightBytes::Load(text.data() + end));
        if (marked == 0) continue;
        // The lowest marked byte is the first one in the text (bytes are loaded little-endian).
        if constexpr (std::endian::native == std::endian::little)
            return end + static_cast<std::size_t>(std::countr_zero(marked)) / 8;
        // On a machine with another byte order the lowest mark need not be the first character.
        // The loop below then goes through this block one character at a time, as it does for a
        // tail of fewer than eight.
        break;
    }
    while (end < text.size() && text[end] >= 32 && text[end] <= 126) ++end;
    // Equal to text.size() when the whole text is printable, and 0 when the first character
    // already isn't.
    return end;
}

// A dump of whole "0x.." elements joined by one separator: the summary of one repeated zero
// element, else the text in lower case, into out. Only characters inside the text are read.
void HexDumpTextInto(const std::string& text, std::string& out) {
    // Texts of up to 40 characters are never summarised. The search starts at 2 to pass the first
    // element's own "0x", so second is where the next element begins.
    const std::size_t second = text.size() > 40 ? text.find("0x", 2) : std::string::npos;
    // A position of 2 would leave room for neither a digit nor a separator between the two
    // prefixes; the test also keeps second - 3 below from wrapping round.
    if (second == std::string::npos || second < 3) return LowerInto(text, out);
    // The distance from one element to the next, separator included. In "0x00 0x00 ..." second is
    // 5, so the stride is 5 and each element has 5 - 3 = 2 digits.
    const std::size_t stride = second;
    const std::size_t digits = second - 3;
    // Only a dump whose every element has the first one's digits, all zeros, is summarised: the
    // first element is tested before the others are read.
    const auto allZeros = [&text](std::size_t at, std::size_t count) {
        // Does no bounds check of its own: the caller makes sure that at + count lies within the
        // text.
        for (std::size_t i = 0; i < count; ++i)
            if (text[at + i] != '0') return false;
        return true;
    };
    // A dump whose first element isn't zero, the usual case for real data, leaves here after a
    // look at a few characters. Elements without digits leave too, as there would be nothing to
    // compare.
    if (digits == 0 || !allZeros(2, digits)) return LowerInto(text, out);
    std::size_t count = 0;
    // at stands on the first digit of each element, just behind its "0x", and so starts at 2.
    for (std::size_t at = 2; at < text.size(); at += stride) {
        ++count;
        // The length is tested before the digits, so a last element that is cut short is not read
        // past the end of the text. It makes the whole dump go out in lower case, as does a digit
        // that isn't zero.
        if (text.size() - at < digits || !allZeros(at, digits)) return LowerInto(text, out);
    }
    // Nine elements "0x00" with blanks between them are 9 * 5 - 1 = 44 characters and become "All
    // Zeroes (9 x [0x00])". Eight are 39 characters, below the limit above, and stay a dump.
    out = "All Zeroes (" + std::to_string(count) + " x [0x" + text.substr(2, digits) + "])";
}

}  // namespace

// Cheap to call again, so each entry point calls it rather than relying on some start-up step. A
// thread that arrives during the filling waits until it is done and then sees complete tables.
void FillReportTextTables() {
    static std::once_flag once;
    // Should the filling throw, the flag stays unset and the next call runs it again from the
    // start. That does no harm: the assignments write the same texts once more, and emplace leaves
    // keys that are already there.
    std::call_once(once, [] {
        ReportTextTables& tables = TheReportTextTables();
        // Assignment through the index lets the last row win if a key occurs twice; the value
        // texts below follow the same rule.
        for (const ReportTextRow& row : kElementNameRows) tables.elementNames[row.key] = row.text;
        // The join has to match what ValueTextRule cuts apart: it strips the name from the front
        // of the key and takes the rest as the value.
        for (const ValueTextRow& row : kValueTextRows)
            tables.valueTexts[std::string(row.name) + row.value] = row.text;
        // Runs last, over the finished map. emplace would keep the first of two equal keys, but
        // here each key comes once, with its final text.
        for (auto it = tables.elementNames.Begin(); it != tables.elementNames.End(); ++it)
            tables.elementNameIndex.emplace(it->first, it->second);
    });
}

// The reference is to the shared table itself, which lasts until the program ends; const is what
// keeps callers from changing it under other threads.
const Common::map<std::string, std::string>& ElementNameTable() {
    FillReportTextTables();
    return TheReportTextTables().elementNames;
}

const Common::map<std::string, std::string>& ValueTextTable() {
    FillReportTextTables();
    return TheReportTextTables().valueTexts;
}

// A name without a row is returned unchanged, so callers need no test of their own:
// "ATTR_NAME_SIZE" gives "size", a name that isn't in the table gives itself.
std::string ElementName(const std::string& name) {
    FillReportTextTables();
    const auto& table = TheReportTextTables().elementNameIndex;
    const auto it = table.find(name);
    return it != table.end() ? it->second : name;
}

namespace {

// The words of a structure or member name, as ValueText gives them.
std::string NameWords(const std::string& value, bool structure) {
    // Structure names are constants, "LOGICAL_DRIVE_STATUS" giving "Logical Drive Status". Looking
    // for a capital as below would leave their underscores in place. A name of a single character
    // takes the member's way instead.
    if (structure && value.size() >= 2) return ConstantToWords(value, " ");
    // A member name without its type prefix ("wBlockSize" -> "Block Size").
    std::size_t upper = 0;
    while (upper < value.size() && !IsUpperLetter(value[upper])) ++upper;
    if (upper < value.size()) return SplitCamelCase(value.substr(upper));
    // Without a capital there is no type prefix to cut off, so the name is treated as a constant:
    // "port_count" gives "Port Count".
    return ConstantToWords(value, " ");
}

}  // namespace

// Gathers all rows for one name in advance, so that a later lookup needs only the value and no
// joined key. names_ marks the one attribute whose values are themselves names and can be split
// into words.
ValueTextRule::ValueTextRule(const std::string& name) : names_(name == ATTR_NAME_NAME) {
    FillReportTextTables();
    // The rows whose joined key begins with the name: a value is one of them exactly when the
    // name and the value joined are that key.
    const auto& rows = TheReportTextTables().valueTexts;
    // Keys that begin with name stand next to each other in the ordered map and lower_bound gives
    // the first, so the walk stops at the first key that doesn't fit. For "ATTR_NAME_STAMPED" the
    // parts kept are "ATTR_VALUE_STAMPED_NO" and "ATTR_VALUE_STAMPED_YES".
    for (auto it = rows.Std().lower_bound(name);
         it != rows.Std().end() && it->first.compare(0, name.size(), name) == 0; ++it)
        texts_.emplace(it->first.substr(name.size()), it->second);
}

// For callers that want a string of their own; TextInto lets a caller with many values use one
// string's room again.
std::string ValueTextRule::Text(const std::string& value, const std::string& context) const {
    std::string text;
    TextInto(value, context, text);
    return text;
}

// The sources are tried in a fixed order: a row of the table, words made from a name, a
// hexadecimal dump, and last the value itself. context counts only for names, where it tells a
// structure from a member.
void ValueTextRule::TextInto(const std::string& value, const std::string& context,
                             std::string& out) const {
    // The table comes first so that its texts win over made-up words: "bSenseCode" shows as "ASC",
    // where splitting would give "Sense Code". Names without rows skip the lookup, which matters
    // for long values.
    if (!texts_.empty()) {
        const auto it = texts_.find(value);
        if (it != texts_.end()) {
            out.assign(it->second);
            return;
        }
    }
    if (names_) {
        // The catalogue's few thousand names come again for every device: their words are kept.
        const bool structure = context == ATTR_NAME_STRUCTURE;
        thread_local std::unordered_map<std::string, std::string> words[2];
        // Two caches, because the same value reads differently by kind: "wBlockSize" is "Block
        // Size" as a member, but "Wblocksize" as a structure, where only underscores part words.
        auto& known = words[structure ? 1 : 0];
        auto found = known.find(value);
        if (found == known.end()) {
            // Keeps the cache of a thread from growing without end. Emptying it costs no more than
            // making the words again, and found is set anew right after, so no stale iterator is
            // used.
            if (known.size() > 65536) known.clear();
            found = known.emplace(value, NameWords(value, structure)).first;
        }
        // Copied out rather than handed over by reference, since a later call may clear the cache.
        out.assign(found->second);
        return;
    }
    // Every value that starts with "0x" and has something after it goes this way, a single number
    // too: "0xAB" becomes "0xab". A bare "0x" falls through to the last step.
    if (value.size() > 2 && value.compare(0, 2, "0x") == 0) return HexDumpTextInto(value, out);
    // Ends the value at its first character outside 32 to 126, which drops the zero bytes or other
    // filling behind a fixed-size text: "ABC" followed by two zero bytes shows as "ABC". A value
    // that begins with such a character comes out empty.
    out.assign(value, 0, PrintablePrefix(value));
}

// The reference stays good as long as the thread lives: an unordered_map doesn't move its elements
// when it grows, and nothing is ever erased here. It must not be kept beyond the end of the thread
// that asked for it.
const ValueTextRule& ValueTextRuleOf(const std::string& name) {
    // A report asks for a few dozen names some hundred thousand times each.
    thread_local std::unordered_map<std::string, ValueTextRule> rules;
    // Looked up before emplace, because the argument of emplace would build a whole rule, with its
    // walk over the table, even when the name is already known.
    const auto found = rules.find(name);
    if (found != rules.end()) return found->second;
    return rules.emplace(name, ValueTextRule(name)).first->second;
}

// The short form for a single value. Code that renders many values of one name can hold on to the
// rule from ValueTextRuleOf and save the lookup of the name.
std::string ValueText(const std::string& name, const std::string& value,
                      const std::string& context) {
    return ValueTextRuleOf(name).Text(value, context);
}

namespace {

// The (name, value) pair a meta value holds; empty for anything else.
Core::Attribute HeldPair(const Core::Attribute& attribute) {
    // Get gives a pointer that is null when the value holds another type, so attributes that
    // aren't meta values need no separate check. The pair is copied and doesn't depend on the
    // attribute afterwards.
    if (const auto* pair = attribute.second.Get<Core::Attribute>()) return *pair;
    return Core::Attribute(std::string(), Core::AttributeValue(std::string()));
}

}  // namespace

// The label belongs to the inner pair, not to the attribute around it. An inner name
// "ATTR_NAME_BLOCK_SIZE" loses its prefix and becomes "Block Size".
std::string AttributeLabel(const Core::Attribute& attribute) {
    return ConstantToWords(StripNamePrefix(HeldPair(attribute).first), " ");
}

// Collects what AttributeValueText needs to know about the device, so that a caller with many
// attributes of one device reads it once. A null device is allowed and leaves blockSize and type
// as MetaValueDevice sets them up.
MetaValueDevice MetaValueDeviceOf(const Common::shared_ptr<Core::Device>& device) {
    MetaValueDevice facts;
    facts.device = device;
    if (device) {
        // Without the attribute blockSize keeps its initial value. With it the text is read as a
        // decimal number up to the first character that isn't a digit; a text that has no number
        // gives 0.
        if (device->HasAttribute("ATTR_NAME_BLOCK_SIZE"))
            facts.blockSize = std::strtoull(
                device->GetAttributeString("ATTR_NAME_BLOCK_SIZE").c_str(), nullptr, 10);
        facts.type = device->GetAttributeString(ATTR_NAME_TYPE);
    }
    return facts;
}

std::string AttributeValueText(const Core::Attribute& attribute,
                               const Common::shared_ptr<Core::Device>& device) {
    // Gathers the device's facts anew on each call; for a series of attributes the overload below,
    // with facts made once, does less work.
    return AttributeValueText(attribute, MetaValueDeviceOf(device));
}

// A chain of attempts: each step either returns a text that differs from raw or leaves the value
// to the next, so the order decides which one wins. A value that ValueText has changed, even just
// by lower case or by cutting its end, gets no units.
std::string AttributeValueText(const Core::Attribute& attribute, const MetaValueDevice& device) {
    const Core::Attribute held = HeldPair(attribute);
    const std::string& name = held.first;
    const std::string raw = held.second.ToString();
    // The empty context makes a held name count as a member, not as a structure.
    const std::string text = ValueText(name, raw, std::string());
    if (text != raw) return text;
    // Only the plain value gets here, so "7200" becomes "7200 RPM", while a value with a text in
    // the table has already been returned.
    if (name == "ATTR_NAME_ROTATIONAL_SPEED") return raw + " RPM";
    // This value is a map that points to another device, so its name is shown in place of the raw
    // form. When no name is found the raw form has to do, and neither units nor word splitting are
    // tried on it.
    if (name == ATTR_NAME_ASSOCIATION) {
        const std::string associated =
            AssociatedDeviceName(held.second.ToAttributeMap(), device.device);
        return associated.empty() ? raw : associated;
    }
    // The type and block size go along because units may depend on the device and not on the value
    // alone.
    const std::string withUnits = ApplyAttributeUnits(name, raw, device.type, device.blockSize);
    if (withUnits != raw) return withUnits;
    // What is left is treated as a constant: "ATTR_VALUE_STATUS_OK" under ATTR_NAME_STATUS is cut
    // to "OK" and shown as "Ok". Digits pass unchanged, but any other text has its capitals redone
    // as well, so "Solid State" becomes "Solid state".
    return ConstantToWords(StripValuePrefix(name, raw), " ");
}

// Underscores only mark that a new word follows. Several in a row count as one, and those at
// either end leave nothing behind: "_DRIVE__CAGE_" gives "Drive Cage" with a blank as separator.
std::string ConstantToWords(const std::string& text, const std::string& separator) {
    std::string words;
    bool startsWord = true;
    for (const char c : text) {
        if (c == '_') {
            startsWord = true;
            continue;
        }
        if (startsWord) {
            // The separator is written when the next word begins, not when one ends, so none is
            // left over at the front or at the back.
            if (!words.empty()) words += separator;
            // The cast matters here and below: toupper and tolower are undefined for negative
            // values, which a plain char above 127 can have.
            words += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            startsWord = false;
        } else {
            words += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        }
    }
    return words;
}

// Blanks go where a small letter is followed by something else, before the last capital of a run
// that a small letter follows, and between a digit and a small letter. "RAMFirmwareRev" becomes
// "RAM Firmware Rev" and "Page80info" becomes "Page 80 info".
std::string SplitCamelCase(const std::string& text) {
    // Below two characters there is no pair to compare, and back() at the end needs at least one
    // character.
    if (text.size() < 2) return text;
    std::string out;
    // Looks at each pair of neighbours and writes the left one, so a blank can be put before or
    // after it.
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char prev = text[i - 1];
        const char cur = text[i];
        // Sets a blank before the capital that opens a word after a run of capitals: in
        // "RAMFirmware" it falls between 'M' and 'F'. Digits are left out, or "Page80info" would
        // turn into "Page 8 0 info". The test of out.back() avoids a second blank where the rule
        // below has just written one, as before the 'R' of "Rev".
        if (!IsLowerLetter(prev) && !IsDigitChar(prev) && IsLowerLetter(cur) && i >= 2 &&
            !out.empty() && out.back() != ' ')
            out += ' ';
        out += prev;
        if ((IsLowerLetter(prev) && !IsLowerLetter(cur)) ||
            (IsDigitChar(prev) && IsLowerLetter(cur))) {
            out += ' ';
        }
    }
    // The loop writes only left neighbours, so the last character is still due.
    out += text.back();
    return out;
}

std::string StripNamePrefix(const std::string& name) {
    static const std::string kPrefix = "ATTR_NAME_";
    // compare stops at the end of a shorter name and then reports a difference, so no length test
    // is needed. A name that is nothing but the prefix gives an empty string.
    return name.compare(0, kPrefix.size(), kPrefix) == 0 ? name.substr(kPrefix.size()) : name;
}

// Cuts by length alone and relies on the value repeating the name's stem: "ATTR_NAME_STATUS" has
// 16 characters, so "ATTR_VALUE_STATUS_OK" loses 18 and leaves "OK". The length test keeps substr
// within the value, since a start beyond the end would throw; a value that is too short or has no
// such prefix comes back whole.
std::string StripValuePrefix(const std::string& name, const std::string& value) {
    if (name.compare(0, 10, "ATTR_NAME_") == 0 && value.compare(0, 11, "ATTR_VALUE_") == 0 &&
        value.size() >= name.size() + 2)
        // "ATTR_VALUE_" is one character longer than "ATTR_NAME_": the stem and its underscore
        // end name.size() + 2 characters in.
        return value.substr(name.size() + 2);
    return value;
}

}  // namespace KVTSDL_PRIVATE
