/*
 * Keeps constant text tables, the functions that search them, and the shared lookup maps with one
 * mutex. The code-to-text functions bound the code before indexing, so any 32-bit value yields an
 * entry or the unknown text. The mutex and maps are static objects inside their accessors, created
 * on the first call and returned by reference, so all callers share one object. The accessors take
 * no lock themselves.
 */
#include "STORAGEMOD/schema/src/common/LibraryConstants.h"

#include <cstring>

// The position of an entry is its code, so entries must not be moved or removed; codes 11, 15 and
// 16 hold the unknown text to keep later ones in place. A new code goes just before the end
// marker, with the count in the header raised by one: a surplus entry does not compile, and a
// missing one leaves a null pointer at the end.
const char* const CacheStateDisableCodes[kCacheStateDisableCodeCount] = {
    "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_WRONG_BOARD",
    "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_LOW_BATTERIES",
    "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_BY_COMMAND_0XC2",
    "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_LOW_RESOURCES",
    "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_ACCEL_BOARD_NOT_ATTACHED",
    "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_EXPAND_IN_PROGRESS",
    "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_GB_FW_VERSION_MISMATCH",
    "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_NO_RESPONSE_REQUIRES_REBOOT",
    "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_CACHE_SIZE_MISMATCH_REDUNDANT_ENV",
    "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_CACHE_FAILURE_OTHER_CONTROLLER_ERROR",
    "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_KPW_ENABLER_MISSING",
    "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_UNKNOWN_OR_DEPRECATED",
    "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_BRAVIK_CAPACITOR_CHARGE_IS_LOW",
    "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_BRAVIK_FLASH_MEMORY_ERASING",
    "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_FAILURE_CLEARED_REQUIRES_REBOOT",
    "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_UNKNOWN_OR_DEPRECATED",
    "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_UNKNOWN_OR_DEPRECATED",
    "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_UNRECOVERABLE_ECC_READ_ERRORS",
    "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_DATA_NOT_WRITTEN_TO_CACHE",
    "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_SET_CONFIG_ISSUED",
    "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_EXCESSIVE_ECC_ERRORS",
    "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_EXCESSIVE_ECC_ERRORS_AT_POST",
    "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_BATTERY_HOT_REMOVED",
    "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_NOT_ENOUGH_BATTERIES",
    "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_INCOMPATIBLE_CACHE_MODULE_FW",
    "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_WRONG_BACKUP_SOURCE",
    "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_BRAVIK_CAPACITOR_NOT_ATTACHED",
    "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_BRAVIK_BACKUP_OPERATION_FAILED",
    "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_BRAVIK_RESTORE_OPERATION_FAILED",
    "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_BRAVIK_HARDWARE_FAILURE",
    "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_BRAVIK_CAPACITOR_CHARGE_FAILED",
    "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_INCOMPATIBLE_CACHE_MODULE",
    "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_CHARGER_FAILED",
    "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_CABLE_TO_BACKUP_SOURCE_ERROR",
    "SENTINAL_DO_NOT_REMOVE",
};

// The last entry doubles as the answer for codes outside the table, so a new mode belongs before
// it.
const char* const PortModeNames[kPortModeNameCount] = {
    "ATTR_VALUE_PORT_MODE_QUORVEX",
    "ATTR_VALUE_PORT_MODE_HBA",
    "ATTR_VALUE_PORT_MODE_MIXED",
    "ATTR_VALUE_PORT_MODE_UNKNOWN",
};

// Follows the order of PortModeNames, so one code means the same mode in both, but the texts
// differ and are not interchangeable.
const char* const PendingPortModeNames[kPendingPortModeNameCount] = {
    "ATTR_VALUE_PENDING_PORT_MODE_QUORVEX",
    "ATTR_VALUE_PENDING_PORT_MODE_HBA",
    "ATTR_VALUE_PENDING_PORT_MODE_MIXED",
    "ATTR_VALUE_PENDING_PORT_MODE_UNKNOWN",
};

// There is no end entry here; a loop over the table has to stop at kNVMeFirmwareCommitActionCount.
const char* const NVMeFirmwareCommitActions[kNVMeFirmwareCommitActionCount] = {
    "ATTR_VALUE_NVME_FIRMWARE_COMMIT_ACTION_REPLACE_NO_ACTIVATE",
    "ATTR_VALUE_NVME_FIRMWARE_COMMIT_ACTION_REPLACE_ACTIVATE_ON_RESET",
    "ATTR_VALUE_NVME_FIRMWARE_COMMIT_ACTION_ACTIVATE_ON_RESET",
    "ATTR_VALUE_NVME_FIRMWARE_COMMIT_ACTION_ACTIVATE_WITHOUT_RESET",
    "ATTR_VALUE_NVME_FIRMWARE_COMMIT_ACTION_ACTIVATE",
    "ATTR_VALUE_NVME_FIRMWARE_COMMIT_ACTION_REPLACE_ACTIVATE",
};

// Placeholder model numbers of the maker's own drives (11 characters each), then the end entry.
const char* const SanitizeAllowedDriveModels[kSanitizeAllowedDriveModelCount] = {
    "KVS0480SA01", "KVS0960SA01", "KVS1920SA01", "KVS3840SA01", "KVS0400SM02",
    "KVS0800SM02", "KVS1600SM02", "KVS3200SM02", "KVN0960NV03", "KVN1920NV03",
    "KVN3840NV03", "KVN7680NV03", "KVS0240SA04", "KVS0480SA04", "KVS0960SA04",
    "KVS1920SA04", "KVN0800NV05", "KVN1600NV05", "KVN3200NV05", "",
};

namespace {
// Must match the marker in CacheStateDisableCodes letter for letter, because the search compares
// text.
constexpr char kSentinel[] = "SENTINAL_DO_NOT_REMOVE";
constexpr char kUnknownDisableCode[] = "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_UNKNOWN_OR_DEPRECATED";
}  // namespace

// Finds the marker first and accepts only codes before it: 33 gives the cable entry, while 34, the
// marker's own place, gives the unknown text. The count bounds the search too, so a table without
// a marker would not be overrun.
const char* CacheStateDisableCodeText(std::uint32_t code) {
    std::size_t marker = 0;
    while (marker < kCacheStateDisableCodeCount &&
           std::strcmp(CacheStateDisableCodes[marker], kSentinel) != 0)
        ++marker;
    return code < marker ? CacheStateDisableCodes[code] : kUnknownDisableCode;
}

const char* PendingPortModeName(std::uint32_t code) {
    // The code is unsigned, so one comparison covers the whole range: 2 is used as it is, 7
    // becomes index 3.
    return PendingPortModeNames[code < kPendingPortModeNameCount - 1
                                    ? code
                                    : kPendingPortModeNameCount - 1];
}

const char* PortModeName(std::uint32_t code) {
    return PortModeNames[code < kPortModeNameCount - 1 ? code : kPortModeNameCount - 1];
}

// The index is tested before the entry is read, and the empty entry ends the loop before it can be
// compared. The match counts case and blanks, so a padded model text does not match.
bool IsSanitizeAllowedDriveModel(const std::string& model) {
    for (std::size_t i = 0;
         i < kSanitizeAllowedDriveModelCount && SanitizeAllowedDriveModels[i][0] != '\0'; ++i)
        if (model == SanitizeAllowedDriveModels[i]) return true;
    return false;
}

// A static inside a function is created once, even when threads race to the first call, and is
// ready for callers that run during start-up.
Common::Synchronization::TableMutex& EnclosureModelNameMutex() {
    static Common::Synchronization::TableMutex mutex;
    return mutex;
}

// Only the map's creation is guarded by the language; filling and reading it need the caller's
// lock.
Common::map<std::string, std::string>& HostBusAdapterModelNames() {
    static Common::map<std::string, std::string> names;
    return names;
}

Common::map<std::string, std::string>& EnclosureSwitchModelNames() {
    static Common::map<std::string, std::string> names;
    return names;
}

Common::map<std::string, std::string>& ControllerBoardModelNames() {
    static Common::map<std::string, std::string> names;
    return names;
}

// The caller must hold EnclosureModelNameMutex before using the returned map, and for as long as
// it uses a reference to an entry.
Common::map<std::string, std::string>& EnclosureModelNames() {
    static Common::map<std::string, std::string> names;
    return names;
}

// Keys are text, so a block count must be written the same way when stored and when looked up:
// "100" and "0100" are different keys.
Common::map<std::string, std::string>& MarketingCapacityTexts() {
    static Common::map<std::string, std::string> texts;
    return texts;
}
