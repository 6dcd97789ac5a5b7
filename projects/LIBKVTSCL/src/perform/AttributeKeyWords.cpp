/*
 * Translates attribute names and attribute values into the words the command line shows for them.
 * The fixed rows and the words derived from the array drive type keys are merged into one map,
 * which is built on the first request and shared by later ones. AttributeKeyToCLIWord is the
 * lookup over that map; it settles the one key whose word depends on the device before it consults
 * the map, and hands back a key it does not find. Names and values share the same map, so a key
 * must be unique across both groups.
 */
#include "LIBKVTSCL/src/perform/AttributeKeyWords.h"

#include "COMMON/src/TextHelpers.h"
#include "CONFIGMOD/operations/src/create/ArrayDriveSelection.h"
#include "LIBKVTCOMMON/src/services/MakerIdentity.h"
#include "VELDMOD/core/src/Device.h"

namespace KVTSCL_PRIVATE {

namespace {

// This key has no row in kKeyWordRows because its word is chosen per device. A caller that reads
// AttributeKeyWordTable directly therefore does not find it and has to go through
// AttributeKeyToCLIWord.
constexpr char kAccelerationMode[] = "ATTR_NAME_ACCELERATION_MODE";
// Its length decides where the derived word starts: the prefix has 23 characters, so
// ATTR_VALUE_ARRAY_DRIVE_SAS_HDD leaves SAS_HDD, which becomes "sas_hdd". Changing the text here
// without the keys changing too would cut the words in the wrong place.
constexpr char kArrayDrivePrefix[] = "ATTR_VALUE_ARRAY_DRIVE_";

// One fixed translation. Both members are plain pointers to string literals, which live for the
// whole run and let the array of rows be a compile-time constant; a std::string member would not
// generally allow that. A new attribute normally needs just a new row, unless its word depends on
// the device or follows from the array drive prefix.
struct KeyWordRow {
    // The full attribute name or value, spelled exactly as the devices and capabilities carry it,
    // since lookups compare the whole key. If a key stood in two rows, the later row would replace
    // the earlier one while the map is filled.
    const char* key;
    // Several keys may share a word: ATTR_NAME_CACHE_FLAG and ATTR_NAME_SPLIT_MIRROR_ACTION both
    // give "action", so a key cannot be recovered from its word. Some words are display text with
    // capitals and spaces, such as "SATA SMR-DM", so code must not assume lower case or a single
    // token.
    const char* word;
};

// Attribute names, then attribute values other than ATTR_VALUE_ARRAY_DRIVE_* (those follow
// from their key: the type after the prefix in lower case).
constexpr KeyWordRow kKeyWordRows[] = {
    {"ATTR_NAME_ARRAY_ACCELERATOR", "caching"},
    {"ATTR_NAME_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SIZE", "writecachebypassthreshold"},
    {"ATTR_NAME_CACHE_FLAG", "action"},
    {"ATTR_NAME_CACHE_RATIO", "cacheratio"},
    {"ATTR_NAME_CACHE_RATIO_READ_PERCENT", "cacheratio"},
    {"ATTR_NAME_CONFIGURATION_MODE", "configurationmode"},
    {"ATTR_NAME_DEGRADED_PERFORMANCE_OPTIMIZATION", "degradedperformanceoptimization"},
    {"ATTR_NAME_DRIVE_WRITE_CACHE", "drivewritecache"},
    {"ATTR_NAME_INTERFACE", "drivetype"},
    {"ATTR_NAME_ELEVATOR_SORT", "elevatorsort"},
    {"ATTR_NAME_ERASE_PATTERN", "erasepattern"},
    {"ATTR_NAME_INCONSISTENCY_REPAIR_POLICY", "inconsistencyrepairpolicy"},
    {"ATTR_NAME_MNP_DELAY", "mnpdelay"},
    {"ATTR_NAME_POST_PROMPT_TIMEOUT", "postprompttimeout"},
    {"ATTR_NAME_EXPAND_TYPE", "modifyparitygroups"},
    {"ATTR_NAME_PARITY_GROUP_COUNT", "numberparitygroups"},
    {"ATTR_NAME_PARITY_INITIALIZATION_METHOD", "parityinitializationmethod"},
    {"ATTR_NAME_QUEUE_DEPTH", "queuedepth"},
    {"ATTR_NAME_RAID", "raid"},
    {"ATTR_NAME_ZKHRAC", "readcache"},
    {"ATTR_NAME_REBUILD_PRIORITY", "rebuildpriority"},
    {"ATTR_NAME_SECTORS", "sectors"},
    {"ATTR_NAME_STRIPE_SIZE_KB", "stripsize"},
    {"ATTR_NAME_VOLUME_SIZE_KB", "size"},
    {"ATTR_NAME_SPARE_REBUILD_MODE", "sparetype"},
    {"ATTR_NAME_CACHE_WRITE_POLICY", "writepolicy"},
    {"ATTR_NAME_MAX_LU_READ_COMMANDS", "maxlureadcmds"},
    {"ATTR_NAME_MAX_LU_WRITE_COMMANDS", "maxluwritecmds"},
    {"ATTR_NAME_SPARE_MODE", "spareactivationmode"},
    {"ATTR_NAME_ENCRYPTION_MYROLE", "user"},
    {"ATTR_NAME_ENCRYPTION_ROLE_TO_CHANGE", "user"},
    {"ATTR_NAME_ENCRYPTION_LOGIN_STATUS", "login"},
    {"ATTR_NAME_ENCRYPTION_ENABLED", "encryption"},
    {"ATTR_NAME_ENABLE_SEP_ZONING", "sepzoning"},
    {"ATTR_NAME_ENCRYPTION_BOOT_PASSWORD_ACTION", "ctrlpasswdstate"},
    {"ATTR_NAME_EXPAND_PRIORITY", "expandpriority"},
    {"ATTR_NAME_EXPANDER_MINIMUM_SCAN_DURATION_SECONDS", "expanderminimumscanduration"},
    {"ATTR_NAME_ENCRYPTION_LOCAL_KEK_CACHE_ENABLE", "masterkeycache"},
    {"ATTR_NAME_ENCRYPTION_LOCAL_KEK_CACHE_RETRY_ATTEMPTS", "retrycnt"},
    {"ATTR_NAME_ENCRYPTION_LOCAL_KEK_CACHE_RETRY_INTERVAL", "retryinterval"},
    {"ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED", "localkeymanagermode"},
    {"ATTR_NAME_ENCRYPTION_MIXED_VOLUMES_ENABLED", "mixedvolumes"},
    {"ATTR_NAME_ENCRYPTION_ENCODE_PRESERVE_DATA", "preservedata"},
    {"ATTR_NAME_SPLIT_MIRROR_ACTION", "action"},
    {"ATTR_NAME_ENCRYPTION_CREATE_PLAINTEXT_VOLUME", "plaintextvolume"},
    {"ATTR_NAME_ENCRYPTION_FWLOCK_ACTION", "fwlock"},
    {"ATTR_NAME_HBA_MODE", "hbamode"},
    {"ATTR_NAME_OVERPROVISIONING_OPTIMIZATION_ENABLED", "ssdoverprovisioningoptimization"},
    {"ATTR_NAME_POWER_MODE", "powermode"},
    {"ATTR_NAME_POWER_MODE_CONFIGURED", "powermode"},
    {"ATTR_NAME_SURVIVAL_MODE_ENABLED", "survivalmode"},
    {"ATTR_NAME_FLEXIBLE_LATENCY_SCHEDULER_SETTING", "latency"},
    {"ATTR_NAME_PORT_MODE", "portmode"},
    {"ATTR_NAME_ERASE_SANITIZE_COMPLETION_MODE", "unrestricted"},
    {"ATTR_NAME_LOOK_FOR_MISSING_SPARES_AT_BOOT", "replacemissingspares"},
    {"ATTR_NAME_RESET_CONTROLLER_TYPE", "resettype"},
    {"ATTR_NAME_SANITIZE_LOCK", "sanitizelock"},
    {"ATTR_NAME_SHINGLED_MAGNETIC_RECORDING_SUPPORT", "Shingled Magnetic Recording Support"},
    {"ATTR_NAME_DRIVE_WRITE_CACHE_POLICY_CONFIGURED", "configured"},
    {"ATTR_NAME_DRIVE_WRITE_CACHE_POLICY_UNCONFIGURED", "unconfigured"},
    {"ATTR_NAME_DRIVE_WRITE_CACHE_POLICY_HBA", "hba"},
    {"ATTR_NAME_SED_REFRESH_TARGETS", "sedrefresh"},
    {"ATTR_NAME_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL", "discoveryprotocol"},
    {"ATTR_NAME_MANAGED_SED_NEW_MASTER_KEY", "masterkey"},
    {"ATTR_NAME_MANAGED_SED_MASTER_KEY_IDENTIFIER", "masterkeyidentifier"},
    {"ATTR_NAME_MANAGED_SED_KEY_MANAGER_MODE", "localkeymanagermode"},
    {"ATTR_NAME_ARRAY_MANAGED_SED_TYPE", "Managed SED Array Type"},
    // Attribute values.
    {"ATTR_VALUE_SPARE_REBUILD_MODE_DEDICATED", "dedicated"},
    {"ATTR_VALUE_SPARE_REBUILD_MODE_ROAMING", "autoreplace"},
    {"ATTR_VALUE_ENCRYPTION_MYROLE_CRYPTO", "crypto"},
    {"ATTR_VALUE_ENCRYPTION_MYROLE_USER", "user"},
    {"ATTR_VALUE_ENCRYPTION_ROLE_TO_CHANGE_CRYPTO", "crypto"},
    {"ATTR_VALUE_ENCRYPTION_ROLE_TO_CHANGE_USER", "user"},
    {"ATTR_VALUE_ENCRYPTION_LOGIN_STATUS_CRYPTO", "crypto"},
    {"ATTR_VALUE_ENCRYPTION_LOGIN_STATUS_USER", "user"},
    {"ATTR_VALUE_CACHE_WRITE_POLICY_WRITETHROUGH", "writethrough"},
    {"ATTR_VALUE_CACHE_WRITE_POLICY_WRITEBACK", "writeback"},
    {"ATTR_VALUE_CACHE_WRITE_POLICY_UNKNOWN", "unknown"},
    {"ATTR_VALUE_POWER_MODE_INVALID", "invalid"},
    {"ATTR_VALUE_POWER_MODE_LOW", "minpower"},
    {"ATTR_VALUE_POWER_MODE_LOW_AUTOMATED", "balanced"},
    {"ATTR_VALUE_POWER_MODE_PERFORMANT", "maxperformance"},
    {"ATTR_VALUE_SURVIVAL_MODE_ENABLED_TRUE", "enable"},
    {"ATTR_VALUE_SURVIVAL_MODE_ENABLED_FALSE", "disable"},
    {"ATTR_VALUE_FLEXIBLE_LATENCY_SCHEDULER_SETTING_DEFAULT", "disable"},
    {"ATTR_VALUE_FLEXIBLE_LATENCY_SCHEDULER_SETTING_LOW_250", "low"},
    {"ATTR_VALUE_FLEXIBLE_LATENCY_SCHEDULER_SETTING_MIDDLE_100", "100"},
    {"ATTR_VALUE_FLEXIBLE_LATENCY_SCHEDULER_SETTING_MIDDLE_50", "high"},
    {"ATTR_VALUE_FLEXIBLE_LATENCY_SCHEDULER_SETTING_AGGRESSIVE_30", "30"},
    {"ATTR_VALUE_FLEXIBLE_LATENCY_SCHEDULER_SETTING_AGGRESSIVE_10", "10"},
    {"ATTR_VALUE_ENCRYPTION_SKIP_CONTROLLER_PASSWORD_FALSE", "off"},
    {"ATTR_VALUE_ENCRYPTION_SKIP_CONTROLLER_PASSWORD_TRUE", "on"},
    {"ATTR_VALUE_VOLATILE_KEY_ACTION_BACKUP", "backup"},
    {"ATTR_VALUE_VOLATILE_KEY_ACTION_RESTORE", "restore"},
    {"ATTR_VALUE_VOLATILE_KEY_ACTION_REMOVE", "remove"},
    {"ATTR_VALUE_VOLATILE_KEY_FALSE", "off"},
    {"ATTR_VALUE_VOLATILE_KEY_TRUE", "on"},
    {"ATTR_VALUE_OVERPROVISIONING_OPTIMIZATION_ENABLED_TRUE", "on"},
    {"ATTR_VALUE_OVERPROVISIONING_OPTIMIZATION_ENABLED_FALSE", "off"},
    {"ATTR_VALUE_CAPABILITY_MASK_READ_PDRIVE_CONTROLLER_INFO_ENABLE", "on"},
    {"ATTR_VALUE_CAPABILITY_MASK_READ_PDRIVE_CONTROLLER_INFO_DISABLE", "off"},
    {"ATTR_VALUE_CONTROLLER_MODE_HBA", "hba"},
    {"ATTR_VALUE_CONTROLLER_MODE_QUORVEX", "raid"},
    {"ATTR_VALUE_CONTROLLER_MODE_MIXED", "mixed"},
    {"ATTR_VALUE_PENDING_CONTROLLER_MODE_HBA", "hba"},
    {"ATTR_VALUE_PENDING_CONTROLLER_MODE_QUORVEX", "raid"},
    {"ATTR_VALUE_PENDING_CONTROLLER_MODE_MIXED", "mixed"},
    {"ATTR_VALUE_BOOT_VOLUME_PRECEDENCE_PRIMARY", "primary"},
    {"ATTR_VALUE_BOOT_VOLUME_PRECEDENCE_SECONDARY", "secondary"},
    {"ATTR_VALUE_CACHE_FLAG_FLUSH", "flushenable"},
    {"ATTR_VALUE_CACHE_FLAG_DISABLE", "flushdisable"},
    {"ATTR_VALUE_RESET_CONTROLLER_TYPE_IOP", "iop"},
    {"ATTR_VALUE_RESET_CONTROLLER_TYPE_DRIVERSOFT", "driversoft"},
    {"ATTR_VALUE_RESET_CONTROLLER_TYPE_FULL", "full"},
    {"ATTR_VALUE_ERASE_SANITIZE_COMPLETION_MODE_UNRESTRICTED", "on"},
    {"ATTR_VALUE_ERASE_SANITIZE_COMPLETION_MODE_RESTRICTED", "off"},
    {"ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_NONE", "None"},
    {"ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_DM", "SMR-DM"},
    {"ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_HA", "SMR-HA"},
    {"ATTR_VALUE_SHINGLED_MAGNETIC_RECORDING_SUPPORT_HM", "SMR-HM"},
    {"ATTR_VALUE_SED_REFRESH_TARGETS_LOCKED_ONLY", "locked"},
    {"ATTR_VALUE_SED_REFRESH_TARGETS_ALL", "all"},
    {"ATTR_VALUE_CONTROLLER_OOB_MESSAGE_INTERFACE_PBSI", "pbsi"},
    {"ATTR_VALUE_CONTROLLER_OOB_MESSAGE_INTERFACE_MCTP", "mctp"},
    {"ATTR_VALUE_CONTROLLER_OOB_MESSAGE_INTERFACE_RESET", "reset"},
    {"ATTR_VALUE_CONTROLLER_OOB_MESSAGE_INTERFACE_DISABLE", "disable"},
    {"ATTR_VALUE_PBSI_CLOCK_SPEED_DISABLED", "disable"},
    {"ATTR_VALUE_PBSI_CLOCK_SPEED_10KHZ", "10khz"},
    {"ATTR_VALUE_PBSI_CLOCK_SPEED_100KHZ", "100khz"},
    {"ATTR_VALUE_PBSI_CLOCK_SPEED_400KHZ", "400khz"},
    {"ATTR_VALUE_PBSI_CLOCK_SPEED_800KHZ", "800khz"},
    {"ATTR_VALUE_PBSI_CLOCK_STRETCH_ENABLE", "enable"},
    {"ATTR_VALUE_PBSI_CLOCK_STRETCH_DISABLE", "disable"},
    {"ATTR_VALUE_MCTP_SMBUS_DEVICE_TYPE_DEFAULT", "default"},
    {"ATTR_VALUE_MCTP_SMBUS_DEVICE_TYPE_FIXED", "fixed"},
    {"ATTR_VALUE_MCTP_SMBUS_DEVICE_TYPE_ARP", "arp"},
    {"ATTR_VALUE_MCTP_VDM_DISCOVERY_NOTIFY_ENABLE", "enable"},
    {"ATTR_VALUE_MCTP_VDM_DISCOVERY_NOTIFY_DISABLE", "disable"},
    {"ATTR_VALUE_MCTP_USE_STATIC_EIDS_ENABLE", "enable"},
    {"ATTR_VALUE_MCTP_USE_STATIC_EIDS_DISABLE", "disable"},
    {"ATTR_VALUE_MCTP_SMBUS_ENABLE", "enable"},
    {"ATTR_VALUE_MCTP_SMBUS_DISABLE", "disable"},
    {"ATTR_VALUE_OOB_ACTIVE_MESSAGING_INTERFACE_PBSI", "pbsi"},
    {"ATTR_VALUE_OOB_ACTIVE_MESSAGING_INTERFACE_MCTP", "mctp"},
    {"ATTR_VALUE_OOB_ACTIVE_MESSAGING_INTERFACE_DISABLE", "disable"},
    {"ATTR_VALUE_OOB_ACTIVE_MESSAGING_INTERFACE_UNKNOWN", "Unknown"},
    {"ATTR_VALUE_OOB_I2C_ACTIVE_PBSI_CLOCK_SPEED_DISABLED", "disable"},
    {"ATTR_VALUE_OOB_I2C_ACTIVE_PBSI_CLOCK_SPEED_10KHZ", "10khz"},
    {"ATTR_VALUE_OOB_I2C_ACTIVE_PBSI_CLOCK_SPEED_100KHZ", "100khz"},
    {"ATTR_VALUE_OOB_I2C_ACTIVE_PBSI_CLOCK_SPEED_400KHZ", "400khz"},
    {"ATTR_VALUE_OOB_I2C_ACTIVE_PBSI_CLOCK_SPEED_800KHZ", "800khz"},
    {"ATTR_VALUE_OOB_I2C_ACTIVE_PBSI_CLOCK_STRETCHING_TRUE", "enable"},
    {"ATTR_VALUE_OOB_I2C_ACTIVE_PBSI_CLOCK_STRETCHING_FALSE", "disable"},
    {"ATTR_VALUE_OOB_I2C_ACTIVE_MCTP_SMBUS_DEVICE_TYPE_DEFAULT", "default"},
    {"ATTR_VALUE_OOB_I2C_ACTIVE_MCTP_SMBUS_DEVICE_TYPE_FIXED", "fixed"},
    {"ATTR_VALUE_OOB_I2C_ACTIVE_MCTP_SMBUS_DEVICE_TYPE_ARP", "arp"},
    {"ATTR_VALUE_OOB_I2C_ACTIVE_MCTP_SMBUS_DEVICE_TYPE_UNKNOWN", "Unknown"},
    {"ATTR_VALUE_OOB_I2C_ACTIVE_MCTP_SMBUS_CHANNEL_ENABLED_TRUE", "enable"},
    {"ATTR_VALUE_OOB_I2C_ACTIVE_MCTP_SMBUS_CHANNEL_ENABLED_FALSE", "disable"},
    {"ATTR_VALUE_OOB_I2C_ACTIVE_MCTP_VDM_DISCOVERY_NOTIFY_TRUE", "enable"},
    {"ATTR_VALUE_OOB_I2C_ACTIVE_MCTP_VDM_DISCOVERY_NOTIFY_FALSE", "disable"},
    {"ATTR_VALUE_OOB_I2C_ACTIVE_MCTP_USE_STATIC_EIDS_TRUE", "enable"},
    {"ATTR_VALUE_OOB_I2C_ACTIVE_MCTP_USE_STATIC_EIDS_FALSE", "disable"},
    {"ATTR_VALUE_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL_AUTODETECT", "autodetect"},
    {"ATTR_VALUE_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL_UBM_SAS_SATA", "ubm"},
    {"ATTR_VALUE_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL_SGPIO", "sgpio"},
    {"ATTR_VALUE_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL_VPP", "vpp"},
    {"ATTR_VALUE_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL_DIRECT_ATTACH", "directattachedcable"},
    {"ATTR_VALUE_ACTION_DEFAULT", "default"},
    {"ATTR_VALUE_ACTION_ENABLE", "enable"},
    {"ATTR_VALUE_ACTION_DISABLE", "disable"},
    {"ATTR_VALUE_ACTION_UNCHANGED", "unchanged"},
    {"ATTR_VALUE_MANAGED_SED_ENCRYPTION_ENABLE_TRUE", "on"},
    {"ATTR_VALUE_MANAGED_SED_ENCRYPTION_ENABLE_FALSE", "off"},
    {"ATTR_VALUE_ARRAY_MANAGED_SED_TYPE_OPAL", "OPAL"},
    {"ATTR_VALUE_ARRAY_MANAGED_SED_TYPE_ENTERPRISE", "Enterprise"},
    {"ATTR_VALUE_PCIE_MAX_READ_REQUEST_SIZE_USE_DEFAULT", "default"},
    {"ATTR_VALUE_PCIE_MAX_READ_REQUEST_SIZE_128", "128"},
    {"ATTR_VALUE_PCIE_MAX_READ_REQUEST_SIZE_256", "256"},
    {"ATTR_VALUE_PCIE_MAX_READ_REQUEST_SIZE_512", "512"},
    {"ATTR_VALUE_PCIE_MAX_READ_REQUEST_SIZE_1024", "1024"},
    {"ATTR_VALUE_PCIE_MAX_READ_REQUEST_SIZE_2048", "2048"},
    {"ATTR_VALUE_PCIE_MAX_READ_REQUEST_SIZE_4096", "4096"},
    // Drive interfaces: the drive-type word, "_hdd" for a hard disk, the shingled ones in words.
    {"ATTR_VALUE_INTERFACE_SATA", "sata_hdd"},
    {"ATTR_VALUE_INTERFACE_SATA_4K", "sata_hdd_4k"},
    {"ATTR_VALUE_INTERFACE_SATA_SMR_DM", "SATA SMR-DM"},
    {"ATTR_VALUE_INTERFACE_SATA_SMR_DM_4K", "sata_hdd_smr_dm_4k"},
    {"ATTR_VALUE_INTERFACE_SATA_SSD", "sata_ssd"},
    {"ATTR_VALUE_INTERFACE_SATA_SSD_4K", "sata_ssd_4k"},
    {"ATTR_VALUE_INTERFACE_SAS", "sas_hdd"},
    {"ATTR_VALUE_INTERFACE_SAS_4K", "sas_hdd_4k"},
    {"ATTR_VALUE_INTERFACE_SAS_SMR_DM", "SAS SMR-DM"},
    {"ATTR_VALUE_INTERFACE_SAS_SMR_DM_4K", "sas_hdd_smr_dm_4k"},
    {"ATTR_VALUE_INTERFACE_SAS_SSD", "sas_ssd"},
    {"ATTR_VALUE_INTERFACE_SAS_SSD_4K", "sas_ssd_4k"},
    {"ATTR_VALUE_INTERFACE_NVME_HDD", "nvme_hdd"},
    {"ATTR_VALUE_INTERFACE_NVME_HDD_4K", "nvme_hdd_4k"},
    {"ATTR_VALUE_INTERFACE_NVME_SSD", "nvme_ssd"},
    {"ATTR_VALUE_INTERFACE_NVME_SSD_4K", "nvme_ssd_4k"},
};

// Fills the map in two passes: first the fixed rows, then one entry for each array drive type key
// that BuildArrayDriveTypeKeys delivers. Deriving the second group keeps the words in step with
// that list, so a drive type added there gets its word without a new row here. The map is returned
// by value and becomes the shared table in AttributeKeyWordTable.
StringMap BuildKeyWordTable() {
    StringMap table;
    // Assignment through the index inserts a new key or overwrites an existing one, so the order
    // of the rows matters only if a key is repeated.
    for (const KeyWordRow& row : kKeyWordRows) table[row.key] = row.word;
    Common::list<std::string> driveTypes;
    Operations::BuildArrayDriveTypeKeys(driveTypes, true, false, false);
    // A std::string copy of the prefix, made once before the loop, supplies the length that is cut
    // from each key.
    const std::string prefix = kArrayDrivePrefix;
    // Every delivered key is expected to begin with the prefix. The cut goes by length alone and
    // does not compare the text, and substr throws std::out_of_range for a key shorter than the
    // prefix. These entries come after the fixed rows, so a derived word would win over a row with
    // the same key.
    for (const std::string& key : driveTypes)
        table[key] = Common::ToLower(key.substr(prefix.size()));
    // At this point the map is complete; nothing in this code adds to it afterwards.
    return table;
}

}  // namespace

// Gives read access to the shared map, for callers that need to walk it or look up a key
// themselves. The reference refers to a function-local static, so it stays valid after the call
// and repeated calls yield the same object. It must not be used during static destruction, when
// the map may already be gone.
const StringMap& AttributeKeyWordTable() {
    // Initialized when control first passes here, and the language makes concurrent first calls
    // wait for that one initialization. If the build throws, the static stays uninitialized and
    // the next call tries again.
    static const StringMap table = BuildKeyWordTable();
    return table;
}

// Looks the key up and returns a string of its own, so the result does not depend on the lifetime
// of the key or the table. The same function serves names and values: BuildInvalidValueMessage
// passes it ATTR_NAME_RAID to get "raid", while ListArgumentValues passes it the values of an
// argument, such as ATTR_VALUE_CACHE_WRITE_POLICY_WRITEBACK to get "writeback".
std::string AttributeKeyToCLIWord(Common::shared_ptr<Core::Device> device, const std::string& key) {
    // This is the only branch that looks at the device; for other keys the argument has no
    // influence on the result. It has to come before the lookup, because without a row the key
    // itself would be returned and shown to the user.
    if (key == kAccelerationMode)
        return KVTCOMMON::IsVantorVendorDevice(device) ? "ssdbrisklane" : "ssdiobypass";
    const StringMap& table = AttributeKeyWordTable();
    const auto found = table.Find(key);
    // Falling back to the key lets free values pass through: a capability value "64" has no row
    // and is listed as "64". It also means that an attribute without a row appears under its raw
    // ATTR_ name, which is the sign that a row is needed.
    return found == table.End() ? key : found->second;
}

}  // namespace KVTSCL_PRIVATE
