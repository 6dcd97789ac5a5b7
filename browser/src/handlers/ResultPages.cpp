// The result page of a successful operation: its success note, status, return device, the SSD
// cache read's figures, one Dismiss button, every device list refreshed; after a login that stood
// in for another operation, that operation's page.

#include <cmath>
#include <cstdlib>

#include "COMMON/src/TextHelpers.h"
#include "LIBKVTCOMMON/src/services/WriteOutcome.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/WriteEffect.h"
#include "browser/src/SALConstants.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/handlers/HandlerHelpers.h"
#include "browser/src/operations/OperationHandler.h"

namespace KVTSAL {

namespace {

// Pairs a key with the text shown for it. PowerModeNote reuses the type for its warnings, where
// operationId holds a warning value instead of an operation's id.
struct SuccessNote {
    const char* operationId;
    const char* note;
};

// BuildResultPage compares the whole id with each row and does not stop at a match, so of two rows
// with one id the later would win; keep the ids unique. A row here also keeps the operation out of
// the branches that work out a note from the device or the submission, so an operation with such a
// branch must not be listed.
constexpr SuccessNote kSuccessNotes[] = {
    {"OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS", "STR_CONTROLLER_SETTING_SUCCESS"},
    {"OPERATION_WRITE_MANAGE_ADVANCED_CONTROLLER_PARAMETERS",
     "STR_ADVANCED_CONTROLLER_SETTING_SUCCESS"},
    {"OPERATION_WRITE_CLEAR_CONFIGURATION", "STR_CLEAR_CONTROLLER_SETTING_SUCCESS"},
    {"OPERATION_WRITE_SET_BOOT_VOLUME", "STR_SET_BOOT_VOLUME_SUCCESS"},
    {"OPERATION_WRITE_ENABLE_QUORVEX", "STR_ENABLE_QUORVEX_SUCCESS"},
    {"OPERATION_WRITE_ENABLE_QUORVEX_CANCEL", "STR_ENABLE_QUORVEX_CANCEL_SUCCESS"},
    {"OPERATION_WRITE_ENABLE_RAID", "STR_ENABLE_RAID_SUCCESS"},
    {"OPERATION_WRITE_ENABLE_RAID_CANCEL", "STR_ENABLE_RAID_CANCEL_SUCCESS"},
    {"OPERATION_WRITE_ENABLE_HBA", "STR_ENABLE_HBA_SUCCESS"},
    {"OPERATION_WRITE_ENABLE_HBA_CANCEL", "STR_ENABLE_HBA_CANCEL_SUCCESS"},
    {"OPERATION_WRITE_ENABLE_HBA_RAID", "STR_ENABLE_HBA_RAID_SUCCESS"},
    {"OPERATION_WRITE_ENABLE_HBA_RAID_CANCEL", "STR_ENABLE_HBA_RAID_CANCEL_SUCCESS"},
    {"OPERATION_WRITE_CLEAR_RIS", "STR_CLEAR_RIS_SUCCESS"},
    {"OPERATION_WRITE_DELETE_ARRAY", "STR_DELETE_ARRAY_SUCCESS"},
    {"OPERATION_WRITE_DELETE_LOGICAL_DRIVE", "STR_DELETE_LOGICAL_DRIVE_SUCCESS"},
    {"OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE", "STR_MIGRATE_LOGICAL_DRIVE_SUCCESS"},
    {"OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME", "STR_SET_LOGICAL_DRIVE_NAME_SUCCESS"},
    {"OPERATION_WRITE_SET_SPARE_MODE", "STR_SET_SPARE_MODE_SUCCESS"},
    {"OPERATION_WRITE_ERASE_DRIVE", "STR_MSG_ERASE_STARTED"},
    {"OPERATION_WRITE_STOP_DRIVE_ERASE", "STR_MSG_STOP_DRIVE_ERASE_SUCCESS"},
    {"OPERATION_WRITE_ENABLE_ERASED_DRIVE", "STR_MSG_ENABLE_ERASED_DRIVE_SUCCESS"},
    {"OPERATION_WRITE_EXPAND_ARRAY", "STR_EXPAND_ARRAY_SUCCESS"},
    {"OPERATION_WRITE_MANAGE_ARRAY_ACCELERATOR", "STR_MANAGE_ARRAY_ACCELERATOR_SUCCESS"},
    {"OPERATION_WRITE_DELETE_CACHING_LOGICAL_DRIVE", "STR_DELETE_CACHING_LOGICAL_DRIVE_SUCCESS"},
    {"OPERATION_WRITE_DELETE_CACHING_ARRAY", "STR_DELETE_CACHING_ARRAY_SUCCESS"},
    {"OPERATION_WRITE_DISABLE_ZL_SSD_BRISKLANE", "STR_DISABLE_ZL_SSD_BRISKLANE_SUCCESS"},
    {"OPERATION_WRITE_ENABLE_ZL_SSD_BRISKLANE", "STR_ENABLE_ZL_SSD_BRISKLANE_SUCCESS"},
    {"OPERATION_WRITE_MODIFY_SSD_CACHING_PARAMETERS", "STR_MODIFY_SSD_CACHING_PARAMETERS_SUCCESS"},
    {"OPERATION_WRITE_SET_PORT_PHY_LIMIT", "STR_SET_PORT_PHY_LIMIT_SUCCESS"},
    {"OPERATION_READ_REFRESH_SED_SECURITY_STATUS", "STR_REFRESH_SED_SECURITY_STATUS_SUCCESS"},
    // The encryption set-up and the managed-SED writes say what they did (kChosenNotes for
    // those whose words depend on the choice made).
    {"OPERATION_WRITE_SET_ENCRYPTION_MODE", "STR_SET_ENCRYPTION_MODE_SUCCESS"},
    {"OPERATION_MANAGED_SED_DISABLE", "STR_MANAGED_SED_DISABLE_SUCCESS"},
    {"OPERATION_MANAGED_SED_CHANGE_MASTER_KEY", "STR_MANAGED_SED_CHANGE_MASTER_KEY_SUCCESS"},
    {"OPERATION_MANAGED_SED_CHANGE_MASTER_KEY_ID", "STR_MANAGED_SED_CHANGE_MASTER_KEY_ID_SUCCESS"},
    {"OPERATION_MANAGED_SED_REVERT_WITH_PSID", "STR_MANAGED_SED_REVERT_WITH_PSID_SUCCESS"},
};

// The managed-SED writes whose result note depends on what was chosen: the key manager, the
// controller password's action, one drive or several.
struct ChosenNote {
    // Several rows may share one id; they are then told apart by name and value.
    const char* operationId;
    const char* name;   // the submitted value that chooses; empty: the page's device type
    const char* value;  // that value (or device type); empty: any other
    const char* note;
};

// ChosenResultNote takes the first row that fits, so the row with an empty value must come last
// among those of its operation. With the remote key manager submitted,
// OPERATION_MANAGED_SED_ENABLE stops at its first row; with another manager it falls to the
// second. In the opposite order the remote note would never show.
constexpr ChosenNote kChosenNotes[] = {
    {"OPERATION_MANAGED_SED_ENABLE", "ATTR_NAME_MANAGED_SED_KEY_MANAGER_MODE",
     "ATTR_VALUE_MANAGED_SED_KEY_MANAGER_MODE_REMOTE", "STR_MANAGED_SED_ENABLE_REMOTE_SUCCESS"},
    {"OPERATION_MANAGED_SED_ENABLE", "", "", "STR_MANAGED_SED_ENABLE_SUCCESS"},
    {"OPERATION_MANAGED_SED_ADAPTER_PASSWORD", "ATTR_NAME_CONTROLLER_PASSWORD_OPERATION",
     "ATTR_VALUE_CONTROLLER_PASSWORD_OPERATION_DELETE_PASSWORD",
     "STR_MANAGED_SED_CONTROLLER_PASSWORD_DELETE_SUCCESS"},
    {"OPERATION_MANAGED_SED_ADAPTER_PASSWORD", "ATTR_NAME_CONTROLLER_PASSWORD_OPERATION",
     "ATTR_VALUE_CONTROLLER_PASSWORD_OPERATION_UNLOCK",
     "STR_MANAGED_SED_CONTROLLER_PASSWORD_UNLOCK_SUCCESS"},
    {"OPERATION_MANAGED_SED_ADAPTER_PASSWORD", "", "",
     "STR_MANAGED_SED_CONTROLLER_PASSWORD_SET_SUCCESS"},
    {"OPERATION_MANAGED_SED_TAKE_OWNERSHIP", "", ATTR_VALUE_TYPE_PHYSICAL_DRIVE,
     "STR_MANAGED_SED_TAKE_OWNERSHIP_SUCCESS_PD"},
    {"OPERATION_MANAGED_SED_TAKE_OWNERSHIP", "", "", "STR_MANAGED_SED_TAKE_OWNERSHIP_SUCCESS"},
    {"OPERATION_MANAGED_SED_REVERT_KWEX_OWNED", "", ATTR_VALUE_TYPE_PHYSICAL_DRIVE,
     "STR_MANAGED_SED_REVERT_KWEX_OWNED_SUCCESS_PD"},
    {"OPERATION_MANAGED_SED_REVERT_KWEX_OWNED", "", "",
     "STR_MANAGED_SED_REVERT_KWEX_OWNED_SUCCESS"},
    {"OPERATION_MANAGED_SED_IMPORT_FOREIGN_DRIVE", "", ATTR_VALUE_TYPE_PHYSICAL_DRIVE,
     "STR_MANAGED_SED_IMPORT_FOREIGN_DRIVE_SUCCESS_PD"},
    {"OPERATION_MANAGED_SED_IMPORT_FOREIGN_DRIVE", "", "",
     "STR_MANAGED_SED_IMPORT_FOREIGN_DRIVE_SUCCESS"},
};

// Operations that get no general STR_EXECUTE_SUCCESS note. Their page keeps the status it came
// with, unless a line about what the write did is added later. An id found in no table and no
// branch gets the general note, so a new operation that should stay silent has to be added here.
const char* const kWithoutNote[] = {
    "OPERATION_WRITE_SET_ENCRYPTION_MODE_DISABLE_ENCRYPTION",
    "OPERATION_WRITE_SET_ENCRYPTION_MODE_ENABLE_ENCRYPTION",
    "OPERATION_WRITE_SET_ENCRYPTION_MODE_MIXED_VOLS_DISALLOW",
    "OPERATION_WRITE_SET_ENCRYPTION_MODE_MIXED_VOLS_ALLOW",
    "OPERATION_WRITE_SET_ENCRYPTION_BOOT_PASSWORD",
    "OPERATION_WRITE_SET_ENCRYPTION_BOOT_PASSWORD_REMOVE",
    "OPERATION_WRITE_SET_ENCRYPTION_RESUME_BOOT_PASSWORD",
    "OPERATION_WRITE_SET_ENCRYPTION_SUSPEND_BOOT_PASSWORD",
    "OPERATION_WRITE_SET_ENCRYPTION_LOGIN",
    "OPERATION_WRITE_SET_ENCRYPTION_LOGOUT",
    "OPERATION_WRITE_SET_ENCRYPTION_MODE_KEY_MANAGER",
    "OPERATION_WRITE_SET_ENCRYPTION_MODE_KEY_NAME",
    "OPERATION_WRITE_SET_ENCRYPTION_LOCAL_KEK_CACHE",
    "OPERATION_WRITE_SET_ENCRYPTION_UNLOCK_VOLUMES",
    "OPERATION_WRITE_SET_ENCRYPTION_FOREIGN_LOCAL_KEY_IMPORT",
    "OPERATION_WRITE_SET_ENCRYPTION_REKEY_CONTROLLER",
    "OPERATION_WRITE_SET_ENCRYPTION_RESCAN_KEYS",
    "OPERATION_WRITE_SET_ENCRYPTION_RECOVER_PASSWORD",
    "OPERATION_WRITE_SET_ENCRYPTION_RECOVERY_PARAMS",
    "OPERATION_WRITE_SET_ENCRYPTION_PASSWORDS_CRYPTO",
    "OPERATION_WRITE_SET_ENCRYPTION_PASSWORDS_USER",
    "OPERATION_WRITE_SET_ENCRYPTION_RETURN_TO_FACTORY_MODE",
    "OPERATION_WRITE_SET_ENCRYPTION_PASSWORDS",
    "OPERATION_WRITE_SET_ENCRYPTION_ENABLE_CONTROLLER_PASSWORD_SKIP",
    "OPERATION_WRITE_SET_ENCRYPTION_DISABLE_CONTROLLER_PASSWORD_SKIP",
    "OPERATION_WRITE_SET_ENCRYPTION_UNLOCK_FIRMWARE",
    "OPERATION_WRITE_SET_ENCRYPTION_LOCK_FIRMWARE",
    "OPERATION_WRITE_APPLICATION_SETTINGS"};

// After these operations the page returns to the device id ending in ":EM" rather than to the
// selected device itself. The table is independent of the note tables: an id may stand in both.
const char* const kReturnToEncryptionManager[] = {
    "OPERATION_WRITE_SET_ENCRYPTION_LOGIN",
    "OPERATION_WRITE_SET_ENCRYPTION_LOGOUT",
    "OPERATION_WRITE_SET_ENCRYPTION_MODE",
    "OPERATION_WRITE_SET_ENCRYPTION_KEK",
    "OPERATION_WRITE_SET_ENCRYPTION_FIRMWARE_LOCK",
    "OPERATION_WRITE_SET_ENCRYPTION_RETURN_TO_FACTORY_MODE",
    "OPERATION_WRITE_SET_ENCRYPTION_LOCAL_KEK_CACHE",
    "OPERATION_WRITE_SET_ENCRYPTION_BOOT_PASSWORD_REMOVE",
    "OPERATION_WRITE_SET_ENCRYPTION_BOOT_PASSWORD",
    "OPERATION_WRITE_SET_ENCRYPTION_BOOT_PASSWORD_STATE",
    "OPERATION_MANAGED_SED_ENABLE",
    "OPERATION_MANAGED_SED_DISABLE",
    "OPERATION_MANAGED_SED_ADAPTER_PASSWORD",
    "OPERATION_MANAGED_SED_CHANGE_MASTER_KEY",
    "OPERATION_MANAGED_SED_CHANGE_MASTER_KEY_ID"};

// N is deduced from the array, so a table can grow without a length kept beside it. The comparison
// is of the whole id, which matters because some ids begin with another one, such as
// OPERATION_WRITE_SET_ENCRYPTION_MODE and OPERATION_WRITE_SET_ENCRYPTION_MODE_KEY_NAME.
template <std::size_t N>
bool InTable(const std::string& id, const char* const (&table)[N]) {
    for (const char* entry : table)
        if (id == entry) return true;
    return false;
}

// Looks for the reason in two places: first the controller's reboot status list, used only when
// the controller supports reboot reasons, then the single power mode warning attribute. When
// neither gives a reason the plain success note is returned, so the result is never empty.
std::string PowerModeNote(Core::Device& device) {
    if (device.IsAttributeTrue("ATTR_NAME_CONTROLLER_SUPPORTS_REBOOT_REASONS") &&
        (device.AttributeListContains(ATTR_NAME_CONTROLLER_REBOOT_STATUS,
                                      ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_POWER_MODE) ||
         device.AttributeListContains(
             ATTR_NAME_CONTROLLER_REBOOT_STATUS,
             ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_POWER_MODE_SAVINGS) ||
         device.AttributeListContains(
             ATTR_NAME_CONTROLLER_REBOOT_STATUS,
             ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_POWER_MODE_PERFORMANCE))) {
        // Starts with the general reason and replaces it by a more exact one. The savings reason
        // is tested first, so it wins if the list holds both savings and performance.
        std::string reason = "ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_POWER_MODE2";
        if (device.AttributeListContains(
                ATTR_NAME_CONTROLLER_REBOOT_STATUS,
                ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_POWER_MODE_SAVINGS))
            reason = "ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_POWER_MODE_SAVINGS2";
        else if (device.AttributeListContains(
                     ATTR_NAME_CONTROLLER_REBOOT_STATUS,
                     ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_POWER_MODE_PERFORMANCE))
            reason = "ATTR_VALUE_CONTROLLER_REBOOT_STATUS_REQUIRED_POWER_MODE_PERFORMANCE2";
        const bool cold = device.IsAttributeTrue("ATTR_NAME_CONTROLLER_COLD_REBOOT_REQUIRED");
        const std::string boot = cold ? "STR_BOOT_TYPE_COLD" : "STR_BOOT_TYPE_WARM";
        // The bars separate the template's key from its two arguments. A cold reboot for power
        // savings gives STR_BOOT_POWER_MODE_SUCCESS_TEMPLATE, then STR_BOOT_TYPE_COLD, then the
        // reason ending in SAVINGS2.
        return "STR_BOOT_POWER_MODE_SUCCESS_TEMPLATE|" + boot + "|" + reason;
    }
    // Here the kind of reboot and the reason are already joined in one warning value, so each
    // combination has its own finished note and no template is filled in.
    static const SuccessNote kWarnings[] = {
        {"ATTR_VALUE_POWER_MODE_WARNING_REBOOT_REQUIRED_NO_REASON",
         "STR_SET_POWER_MODE_SUCCESS_REBOOT_NO_REASON"},
        {"ATTR_VALUE_POWER_MODE_WARNING_REBOOT_REQUIRED_POWER_SAVINGS",
         "STR_SET_POWER_MODE_SUCCESS_REBOOT_POWER_SAVINGS"},
        {"ATTR_VALUE_POWER_MODE_WARNING_REBOOT_REQUIRED_PERFORMANCE",
         "STR_SET_POWER_MODE_SUCCESS_REBOOT_REQUIRED_PERFORMANCE"},
        {"ATTR_VALUE_POWER_MODE_WARNING_REBOOT_COLD_REQUIRED_NO_REASON",
         "STR_SET_POWER_MODE_SUCCESS_REBOOT_COLD_NO_REASON"},
        {"ATTR_VALUE_POWER_MODE_WARNING_REBOOT_COLD_REQUIRED_POWER_SAVINGS",
         "STR_SET_POWER_MODE_SUCCESS_REBOOT_COLD_POWER_SAVINGS"},
        {"ATTR_VALUE_POWER_MODE_WARNING_REBOOT_COLD_REQUIRED_PERFORMANCE",
         "STR_SET_POWER_MODE_SUCCESS_REBOOT_COLD_REQUIRED_PERFORMANCE"}};
    const std::string warning = device.GetAttributeString("ATTR_NAME_POWER_MODE_WARNING_REBOOT");
    // A device without the attribute, or with a value not in the table, falls through to the plain
    // note below.
    for (const SuccessNote& row : kWarnings)
        if (device.HasAttribute("ATTR_NAME_POWER_MODE_WARNING_REBOOT") &&
            warning == row.operationId)
            return row.note;
    return "STR_SET_POWER_MODE_SUCCESS";
}

// (name, text) pairs of the cache read: hits, misses and the rate rounded to a whole percent.
void AddCacheFigures(const Core::OperationReturn& result, const char* hits, const char* misses,
                     const char* rate, NameValueList& figures) {
    using Pair = Common::pair<std::string, std::string>;
    // Hits and misses that the read did not return are left out of the list, while the rate below
    // gets an entry in either case.
    if (result.HasAttribute(hits)) figures.PushBack(Pair(hits, result.GetAttributeString(hits)));
    if (result.HasAttribute(misses))
        figures.PushBack(Pair(misses, result.GetAttributeString(misses)));
    // Without a rate the entry is a bare "0" with no percent sign, which differs from the "0%" of
    // a rate that was read as zero.
    if (!result.HasAttribute(rate)) {
        figures.PushBack(Pair(rate, "0"));
        return;
    }
    // strtod reads the leading number and yields 0 when there is none, so a text that is not a
    // number ends up as "0%" and raises no error.
    const double value = std::strtod(result.GetAttributeString(rate).c_str(), nullptr);
    // Adding 0.5 before floor rounds halves up: 87.4 becomes 87.9 and then "87%", 87.5 becomes
    // 88.0 and then "88%". The cast drops the decimals that to_string would print for a double.
    figures.PushBack(
        Pair(rate, std::to_string(static_cast<std::int64_t>(std::floor(value + 0.5))) + "%"));
}

// The note of a write kChosenNotes holds, by what the submission chose or the page's device;
// empty for any other write.
std::string ChosenResultNote(const std::string& id, const NameValueList& submitted,
                             const Common::shared_ptr<Core::Device>& device) {
    for (const ChosenNote& row : kChosenNotes) {
        if (id != row.operationId) continue;
        // The catch-all row of an operation. It is tested before the name, because such a row has
        // an empty name too and would otherwise be taken for a device type test.
        if (*row.value == '\0') return row.note;
        // An empty name with a value means that the page's device type decides. Without a device
        // the row does not fit and the search goes on to the catch-all row.
        if (*row.name == '\0') {
            if (device && device->AttributeEquals(ATTR_NAME_TYPE, row.value)) return row.note;
            continue;
        }
        // The choice may stand anywhere among the submitted values; name and value must both match
        // in the same pair.
        for (const auto& pair : submitted)
            if (pair.first == row.name && pair.second == row.value) return row.note;
    }
    return std::string();
}

}  // namespace

// Fills the given page in place and does nothing when there is none. The steps build on each
// other: the note and its status come first, then the return device, which for some operations
// also replaces the status, then the figures, the button and the refresh of the lists. Device and
// SubmittedValues are those of the operation that has just run.
void SALOperationHandler::BuildResultPage(Core::OperationReturn result,
                                          OperationDetailsHandle page) {
    if (!page) return;
    const Common::vector<std::string>& targets = KVTSAL_PRIVATE::Globals().OperationDeviceIds;
    // The first target stands for the whole selection as the place to return to; with no targets
    // it is empty.
    const std::string selected = targets.Empty() ? std::string() : targets[0];
    // The pages of several drives report each drive's run as the drive operation's own page.
    const std::string& id = IsOneOfIds(operationId_, {"OPERATION_WRITE_ERASE_DRIVES",
                                                      "OPERATION_WRITE_ENABLE_ERASED_DRIVES",
                                                      "OPERATION_WRITE_STOP_DRIVES_ERASE"})
                                ? OperationName
                                : operationId_;

    // A named operation here is the one the login stood in for. Its own page then replaces the
    // result page, and none of the notes below are made.
    const Operation pending = GetOperationId();
    if (!pending.Name.empty()) {
        Handle next = Create(pending.Name);
        page->CopyFrom(next->GetOperationDetails());
        // Return device and status are set after the copy, so that the copied page's own values do
        // not take their place.
        page->ReturnDevice = selected;
        page->Status = "ExecutedWithNewPage";
        // This branch returns early and never reaches the refresh at the end of the method, so it
        // has to ask for it here.
        page->InvalidateAllDeviceTypes();
        return;
    }

    // An empty note means that no fixed note is shown. The branches below rely on this when they
    // have nothing certain to say.
    std::string note;
    std::string noteType = "NOTE";
    bool found = false;
    // A write that says what it did (nothing, or what its choice made) is shown by those words
    // below, never by the operation's fixed ones.
    const bool saysWhatItDid = !Core::WhatWasDoneLine(result).empty();
    for (const SuccessNote& row : kSuccessNotes)
        if (id == row.operationId) {
            note = row.note;
            found = true;
        }
    // Comes before the other branches, so for such a write none of them runs, not even the device
    // refresh of the cache module recovery. The words themselves are added further down from
    // WhatAWriteDid.
    if (saysWhatItDid) {
        note.clear();
    } else if (found) {
        // An empty name removes the label (the operation allows it): not "renamed".
        if (id == "OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME") {
            // Stays false both when the name was submitted empty and when it was not submitted at
            // all; either way the note speaks of a cleared name.
            bool named = false;
            for (const auto& pair : SubmittedValues)
                named =
                    named || (pair.first == "ATTR_NAME_LOGICAL_DRIVE_NAME" && !pair.second.empty());
            if (!named) note = "STR_CLEAR_LOGICAL_DRIVE_NAME_SUCCESS";
        }
    } else if (id == "OPERATION_WRITE_SET_POWER_MODE") {
        // Without a device there is nothing to read the reboot reason from, and the page gets no
        // fixed note.
        if (Device) note = PowerModeNote(*Device);
    } else if (id == "OPERATION_WRITE_CREATE_ARRAY_AND_RAID0") {
        // The note depends on the number of arrays, so a result that carries no count leaves it
        // empty.
        if (result.HasAttribute("ATTR_NAME_ARRAYS_CREATED_COUNT")) {
            std::uint64_t count = 0;
            Common::ParseUInt64(count, result.GetAttributeString("ATTR_NAME_ARRAYS_CREATED_COUNT"));
            // A count of 1 has its own sentence. Any other count is passed as an argument after
            // the bar, so 3 gives STR_CREATE_MULTIPLE_ARRAYS_AND_RAID0_SUCCESS|3.
            note = count == 1 ? std::string("STR_CREATE_SINGLE_ARRAY_AND_RAID0_SUCCESS")
                              : "STR_CREATE_MULTIPLE_ARRAYS_AND_RAID0_SUCCESS|" +
                                    Common::UInt64ToDecimal(count);
        }
    } else if (id == "OPERATION_WRITE_SET_ENCRYPTION_DRIVE_OPTIONS") {
        // The device is tested for null first; without one the general success note is used.
        note = Device && Device->AttributeEquals(
                             "ATTR_NAME_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE",
                             "ATTR_VALUE_LOGICAL_DRIVE_ENCRYPTION_DATA_KEYS_VOLATILE_TRUE")
                   ? "STR_MSG_VOLATILE_ENABLED_SUCCESS"
                   : "STR_EXECUTE_SUCCESS";
    } else if (id == "OPERATION_WRITE_RECOVER_CACHE_MODULE") {
        note = "STR_SET_RECOVER_CACHE_MODULE_SUCCESS";
        if (Device) {
            // The state code has to be read after the recovery. Without the refresh the test below
            // could see the value from before the operation.
            Device->Refresh();
            if (Device->AttributeEquals(
                    "ATTR_NAME_CACHE_STATE_DISABLE_CODE",
                    "ATTR_VALUE_CACHE_STATE_DISABLE_CODE_FAILURE_CLEARED_REQUIRES_REBOOT")) {
                // The cleared failure still needs a reboot to take effect, so both the words and
                // the type change: this is the one branch that shows its note as a warning.
                note = "STR_SET_RECOVER_CACHE_MODULE_SUCCESS_WITH_REBOOT";
                noteType = "WARNING";
            }
        }
    } else if (const std::string chosen = ChosenResultNote(id, SubmittedValues, Device);
               !chosen.empty()) {
        note = chosen;
    } else if (!InTable(id, kWithoutNote)) {
        // The general note for an operation that has no row, no branch and no chosen note, and is
        // not listed as silent.
        note = "STR_EXECUTE_SUCCESS";
    }
    // The page may already hold notes, so the list is emptied before this result's notes are
    // added.
    page->Notes.Clear();
    // The status changes only together with a note. With an empty note the page keeps the status
    // it had, until one of the later steps sets another.
    if (!note.empty()) {
        page->Notes.PushBack(OperationMessage(noteType, note));
        page->Status = "ExecutedWithMessage";
    }
    // A new firmware that waits for its activation is named, as the console names it.
    if (id == "OPERATION_WRITE_FLASH_ARRAY_CONTROLLER_FIRMWARE")
        for (const std::string& line :
             KVTCOMMON::FirmwareBankLines(KVTCOMMON::FirmwareBanksOf(Device), true)) {
            // These lines follow the success note rather than replace it, and set the status
            // themselves because there may be no success note before them.
            page->Notes.PushBack(OperationMessage("NOTE", line));
            page->Status = "ExecutedWithMessage";
        }
    // What it did besides what was asked (the controller's defaults before its last logical drive
    // went), in the words the console says it.
    for (const std::string& line : KVTCOMMON::WhatAWriteDid(result)) {
        page->Notes.PushBack(OperationMessage("NOTE", line));
        page->Status = "ExecutedWithMessage";
    }

    // Comes after the notes on purpose: the status set here replaces ExecutedWithMessage, while
    // the notes already added stay on the page. The return device is emptied, since after a
    // deletion the selected device may no longer exist.
    if (IsOneOfIds(id, {"OPERATION_WRITE_DELETE_LOGICAL_DRIVE",
                        "OPERATION_WRITE_DELETE_CACHING_LOGICAL_DRIVE",
                        "OPERATION_WRITE_DELETE_ARRAY", "OPERATION_WRITE_DELETE_CACHING_ARRAY",
                        "OPERATION_WRITE_ERASE_DRIVE", "OPERATION_WRITE_EXPAND_ARRAY"})) {
        page->Status = "ExecutedDelete";
        page->ReturnDevice.clear();
    } else if (id == "OPERATION_WRITE_MANAGE_ARRAY_ACCELERATOR") {
        const std::size_t n = selected.size();
        // Swaps the last three characters, so an id "x:CM" returns to "x:CC" and any other id
        // returns to itself. The length test must come first: with fewer than three characters n -
        // 3 would wrap round and compare would throw.
        page->ReturnDevice = n >= 3 && selected.compare(n - 3, 3, ":CM") == 0
                                 ? selected.substr(0, n - 3) + ":CC"
                                 : selected;
    } else if (InTable(id, kReturnToEncryptionManager) ||
               (id == "OPERATION_MANAGED_SED_TAKE_OWNERSHIP" && Device &&
                Device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER))) {
        // A page opened below the encryption manager returns to it, not to a node below it.
        const bool manager =
            selected.size() >= 3 && selected.compare(selected.size() - 3, 3, ":EM") == 0;
        // The suffix is added only when it is not there yet: "x" becomes "x:EM", and "x:EM" stays
        // as it is instead of becoming "x:EM:EM".
        page->ReturnDevice = manager ? selected : selected + ":EM";
    } else {
        page->ReturnDevice = selected;
    }

    // Emptied for every operation, so that figures already on the page cannot show up with a
    // result that has none.
    page->ReturnAttributes.Clear();
    if (id == "OPERATION_READ_SSD_CACHE_STATS") {
        AddCacheFigures(result, "ATTR_NAME_READ_CACHE_HITS", "ATTR_NAME_READ_CACHE_MISSES_TOTAL",
                        "ATTR_NAME_READ_CACHE_HIT_RATE", page->ReturnAttributes);
        // The write cache figures follow the read cache figures in the same list; the attribute
        // names keep them apart.
        AddCacheFigures(result, "ATTR_NAME_WRITE_CACHE_HITS", "ATTR_NAME_WRITE_CACHE_MISSES_TOTAL",
                        "ATTR_NAME_WRITE_CACHE_HIT_RATE", page->ReturnAttributes);
    }

    // The buttons the page had before, such as those of the operation's form, must not stay on a
    // finished result.
    page->Buttons.Clear();
    page->Buttons.PushBack(OperationButton("STR_DISMISS", true, kActionDismiss));
    // Reading the cache figures changes no device, so the lists are kept. The other operations may
    // have changed any of them, so all are read again.
    if (id != "OPERATION_READ_SSD_CACHE_STATS") page->InvalidateAllDeviceTypes();
}

}  // namespace KVTSAL
