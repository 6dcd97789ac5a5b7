// The page notes' step and the rows of creating, clearing, deleting, spares, caches, erasing and
// the identify LEDs.

#include "browser/src/handlers/PageMessages.h"

#include <cstdint>

#include "COMMON/src/TextHelpers.h"
#include "LIBKVTCOMMON/src/services/CapacityTexts.h"
#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/DeviceAssociation.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/handlers/HandlerHelpers.h"
#include "browser/src/operations/OperationHandler.h"
#include "browser/src/views/DisplayText.h"

namespace KVTSAL {

namespace {

// 502 GiB and 2 TiB in KiB: beyond them some systems cannot address a new logical drive whole.
constexpr std::int64_t kAbove502GiB = 526385152;
// In KiB this is 2 * 1024 * 1024 * 1024 = 2147483648, one more than a signed 32-bit integer can
// hold, so both the constant and the free space compared with it stay 64-bit.
constexpr std::int64_t kAbove2TiB = 2147483648;

// Adds at most one warning: a freeze lock already in force hides the pending one, because the
// second test is an else branch. An empty pointer or a device that is not an array controller adds
// nothing, so callers may pass whatever device they have.
void AddSanitizeLockNotes(const Core::DevicePtr& controller, MessageList& messages) {
    if (!NoteDeviceIs(controller, ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) return;
    if (NoteDeviceIs(controller, "ATTR_NAME_SANITIZE_LOCK", "ATTR_VALUE_SANITIZE_LOCK_FREEZE"))
        AddNote(messages, "WARNING", "STR_NOTE_SANITIZE_LOCK_FREEZE");
    else if (NoteDeviceIs(controller, "ATTR_NAME_PENDING_SANITIZE_LOCK",
                          "ATTR_VALUE_PENDING_SANITIZE_LOCK_FREEZE"))
        AddNote(messages, "WARNING", "STR_NOTE_PENDING_SANITIZE_LOCK_FREEZE");
}

// Returns a reference to the global selection, not a copy, so the rows below read the selection as
// it stands while the page is built. The pages that act on several drives depend on it, since
// their context carries a single device.
const IdList& NoteSelection() {
    return KVTSAL_PRIVATE::Globals().SelectedDeviceIds;
}

// Rows that always show the same messages, in order.
constexpr FixedNoteRow kFixedRows[] = {
    {"OPERATION_WRITE_CLEAR_RIS", "CONFIRMNOTE", "STR_WARNING_CLEAR_RIS_QUESTION"},
    {"OPERATION_WRITE_DELETE_CACHING_ARRAY", "CONFIRMCRITICAL", "STR_WARNING_DELETE_LUMBREL_ARRAY"},
    {"OPERATION_WRITE_DELETE_CACHING_ARRAY", "CONFIRMNOTE",
     "STR_WARNING_DELETE_LUMBREL_ARRAY_QUESTION"},
    {"OPERATION_WRITE_SET_DRIVE_WRITE_CACHE", "WARNING", "STR_NOTE_DRIVE_WRITE_CACHE"},
    {"OPERATION_WRITE_STOP_DRIVE_ERASE", "CONFIRMNOTE", "STR_WARNING_ERASE_STOP_DRIVE_QUESTION"},
    {"OPERATION_WRITE_STOP_DRIVES_ERASE", "CONFIRMNOTE", "STR_WARNING_ERASE_STOP_DRIVES_QUESTION"},
    {"OPERATION_WRITE_ENABLE_ERASED_DRIVE", "CONFIRM", "STR_WARNING_ERASE_ENABLE_ERASED_DRIVE"},
    {"OPERATION_WRITE_ENABLE_ERASED_DRIVE", "CONFIRMNOTE",
     "STR_WARNING_ERASE_ENABLE_ERASED_DRIVE_QUESTION"},
    {"OPERATION_WRITE_ENABLE_ERASED_DRIVES", "CONFIRM", "STR_WARNING_ERASE_ENABLE_ERASED_DRIVES"},
    {"OPERATION_WRITE_ENABLE_ERASED_DRIVES", "CONFIRMNOTE",
     "STR_WARNING_ERASE_ENABLE_ERASED_DRIVES_QUESTION"},
    {"OPERATION_WRITE_REENABLE_LOGICAL_DRIVE", "CONFIRM", "STR_WARNING_REENABLE_LDRIVE"},
    {"OPERATION_WRITE_REENABLE_LOGICAL_DRIVE", "CONFIRMNOTE",
     "STR_WARNING_REENABLE_LDRIVE_QUESTION"},
    {"OPERATION_WRITE_CREATE_CACHING_ARRAY", "NOTE", "STR_NOTE_SELECT_DRIVES_FOR_LUMBREL"},
    {"OPERATION_WRITE_CREATE_CACHING_ARRAY", "NOTE", "STR_NOTE_LUMBREL_ARRAY_NO_LD"},
    {"OPERATION_WRITE_CREATE_CACHING_ARRAY", "NOTE",
     "STR_NOTE_ENABLE_LUMBREL_AFTER_CACHE_CREATION"},
    {"OPERATION_WRITE_CREATE_CACHING_LOGICAL_DRIVE", "NOTE",
     "STR_NOTE_LUMBREL_PERFORMACE_IMPROVEMENT"},
    {"OPERATION_WRITE_CREATE_CACHING_LOGICAL_DRIVE", "NOTE",
     "STR_NOTE_MODIFY_SSD_CACHING_WRITEBACK"},
    {"OPERATION_WRITE_CREATE_CACHING_LOGICAL_DRIVE", "NOTE",
     "STR_NOTE_MODIFY_SSD_CACHING_WRITEBACK_RAID_0"},
    // The key reads WARNING but the page shows it as a note.
    {"OPERATION_WRITE_REMOVE_ARRAY_GAPS", "NOTE", "STR_WARNING_REMOVE_ARRAY_GAPS"},
    {"OPERATION_WRITE_ENABLE_ZL_SSD_BRISKLANE", "NOTE", "STR_NOTE_KESTOR"},
    {"OPERATION_WRITE_SET_ENCRYPTION_LOGOUT", "CONFIRMNOTE",
     "STR_WARNING_ENCRYPTION_LOGOUT_QUESTION"},
};

// The alignment note is unconditional; the others follow in a fixed order and do not exclude each
// other, so one page can show all five.
void AddCreateLogicalDriveMessages(const MessageContext& c, MessageList& messages) {
    AddNote(messages, "NOTE", "STR_NOTE_LD_ALIGNMENT");
    const std::int64_t free =
        Common::ParseInt64Value(NoteDeviceText(c.device, "ATTR_NAME_FREE_KB"));
    // Both limits are strict and they add up. With 1073741824 KiB (1 TiB) free only the first note
    // appears, with 3221225472 KiB (3 TiB) both do, and with exactly 526385152 KiB neither does.
    if (free > kAbove502GiB) AddNote(messages, "NOTE", "STR_NOTE_ABOVE_502GB");
    if (free > kAbove2TiB) AddNote(messages, "NOTE", "STR_NOTE_ABOVE_2TB");
    // This looks at the selected drives, not at the page's device, whose free space was tested
    // above.
    if (AnyExposedToOS(NoteSelection()))
        AddNote(messages, "WARNING", "STR_NOTE_DRIVE_EXPOSED_TO_OS");
    if (c.page.HasControl("ATTR_NAME_MANAGED_SED_ENCRYPTION_ENABLE", false))
        AddNote(messages, "NOTE", "STR_NOTE_MANAGED_SED_ENCRYPTION_ENABLE");
}

// The spare settings are read from the parent of the page's device. Without a parent every
// conditional note drops out and the general spare note alone remains.
void AddManageSpareMessages(const MessageContext& c, MessageList& messages) {
    const Core::DevicePtr parent = NoteParentOf(c.device);
    // Here the predictive mode is already on, so the page repeats the two texts that the spare
    // mode page shows before turning it on.
    if (NoteDeviceIs(parent, "ATTR_NAME_PREDICTIVE_SPARE_REBUILD",
                     "ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED")) {
        AddNote(messages, "WARNING", "STR_WARNING_ENABLE_PSA_MODE");
        AddNote(messages, "NOTE", "STR_NOTE_ENABLE_PSA_MODE");
        // The count covers what lies below the parent, not just the page's own device, so a
        // logical drive in a neighbouring array is enough to suppress this warning. The parent
        // cannot be empty here, because the enclosing test has already read an attribute from it.
        if (LogicalDrivesBelow(parent) == 0)
            AddNote(messages, "WARNING", "STR_WARNING_DISABLE_PSA_MODE_EXIT_ZEM");
    }
    // Unlike PassesMultiPathTest, this asks for the attribute alone and does not check that the
    // parent is an array controller.
    if (NoteDeviceHas(parent, "ATTR_NAME_MULTI_PATH_SUPPORTED")) AddMixedPathNote(messages);
    AddNote(messages, "NOTE", "STR_NOTE_WASTE_PD");
    // When the spares take over is the controller's setting, not the array's: the page says
    // which it is and where it changes.
    if (NoteDeviceHas(parent, "ATTR_NAME_PREDICTIVE_SPARE_REBUILD"))
        AddNote(messages, "NOTE",
                NoteDeviceIs(parent, "ATTR_NAME_PREDICTIVE_SPARE_REBUILD",
                             "ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED")
                    ? "STR_NOTE_SPARE_ACTIVATION_PREDICTIVE"
                    : "STR_NOTE_SPARE_ACTIVATION_FAILURE");
}

// The notes describe the change away from the current mode: a controller with the mode disabled
// gets the texts about enabling it, and the reverse. Any other mode text adds nothing, and so does
// a device that is not an array controller.
void AddSpareModeMessages(const MessageContext& c, MessageList& messages) {
    if (!NoteDeviceIs(c.device, ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) return;
    const std::string mode = NoteDeviceText(c.device, "ATTR_NAME_PREDICTIVE_SPARE_REBUILD");
    if (mode == "ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_DISABLED") {
        AddNote(messages, "WARNING", "STR_WARNING_ENABLE_PSA_MODE");
        AddNote(messages, "NOTE", "STR_NOTE_ENABLE_PSA_MODE");
    } else if (mode == "ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED") {
        AddNote(messages, "WARNING", "STR_WARNING_DISABLE_PSA_MODE");
        AddNote(messages, "WARNING", "STR_WARNING_DISABLE_PSA_MODE_REBUILDS_COMPELTE");
    }
}

// What deleting device loses, one line each, each device named by its label: a logical drive with
// its size, and its array when it holds no other; for a controller or an array, every logical
// drive below it and every array that holds none.
void AddLossMessages(const Core::DevicePtr& device, MessageList& messages) {
    // Callers pass the context's device unchecked, so an empty pointer has to end here, before the
    // type test below uses it.
    if (!device) return;
    // The lines are gathered first so that they form a single critical note instead of one note
    // per lost device.
    Common::vector<std::string> lines;
    // Builds one line from a text key, the marker LABEL and the device's unique id, for example
    // "STR_WARNING_LOSES_ARRAY|LABEL|" followed by the id. The lambda appends to the local list by
    // reference, so it must not outlive this call.
    const auto lose = [&lines](const char* key, const Core::DevicePtr& lost, std::string size) {
        std::string line =
            std::string(key) + "|LABEL|" + lost->GetAttributeString(ATTR_NAME_UNIQUE_ID);
        // The size becomes one further parameter and passes through Param so that it cannot add
        // separators of its own. Array lines pass an empty size and end after the id, without a
        // trailing separator.
        if (!size.empty()) line += "|" + Param(size);
        lines.PushBack(std::move(line));
    };
    if (device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_LOGICAL_DRIVE)) {
        lose("STR_WARNING_LOSES_LOGICAL_DRIVE", device, GetLogicalDriveSizeText(device));
        const Core::DevicePtr array = NoteParentOf(device);
        // The logical drive is still in the tree while the page is shown, so a count of 1 means it
        // is the last one in its array and the array goes with it. With two drives the count is 2
        // and the array is not mentioned.
        if (array && array->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY) &&
            DevicesBelow(array, ATTR_VALUE_TYPE_LOGICAL_DRIVE).Size() == 1)
            lose("STR_WARNING_LOSES_ARRAY_TOO", array, std::string());
    } else {
        // Logical drives are reached through their arrays, which keeps the lines of one array
        // together.
        for (const Core::DevicePtr& array : DevicesBelow(device, ATTR_VALUE_TYPE_ARRAY)) {
            const Core::DeviceList drives = DevicesBelow(array, ATTR_VALUE_TYPE_LOGICAL_DRIVE);
            // An array gets its own line only when it is empty; otherwise its drives stand for it.
            // A controller with one array of two logical drives and one empty array gives three
            // lines.
            if (drives.Empty()) lose("STR_WARNING_LOSES_ARRAY", array, std::string());
            for (const Core::DevicePtr& drive : drives)
                lose("STR_WARNING_LOSES_LOGICAL_DRIVE", drive, GetLogicalDriveSizeText(drive));
        }
    }
    // With nothing to lose no note is added, so the page does not show an empty critical box.
    if (!lines.Empty()) AddNote(messages, "CONFIRMCRITICAL", std::move(lines));
}

// Builds the critical note first, then the list of losses, then the question, so the user reads
// the consequences before being asked to confirm. The general warning and the question appear even
// without a device.
void AddClearConfigurationMessages(const MessageContext& c, MessageList& messages) {
    Common::vector<std::string> lines;
    lines.PushBack("STR_WARNING_CLEAR_CONFIG_1");
    lines.PushBack("STR_WARNING_CLEAR_CONFIG_2");
    lines.PushBack("STR_WARNING_CLEAR_CONFIG_3");
    if (c.device) {
        // Searches downwards from the device for logical drives whose status is SED-locked. One
        // match is enough for the fourth line, and the number found does not matter.
        Core::DeviceFinder finder(c.device);
        finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_LOGICAL_DRIVE));
        finder.AddAttribute(ATTR_NAME_STATUS, Core::AttributeValue("ATTR_VALUE_STATUS_SED_LOCKED"));
        Core::DeviceList locked;
        finder.FindAll(locked, Core::DeviceFinder::DIRECTION_DOWN);
        if (!locked.Empty()) lines.PushBack("STR_WARNING_CLEAR_CONFIG_4");
    }
    AddNote(messages, "CONFIRMCRITICAL", std::move(lines));
    AddLossMessages(c.device, messages);
    AddNote(messages, "CONFIRMNOTE", "STR_WARNING_CLEAR_CONFIG_QUESTION");
}

// Chooses between two pairs of warning and question, depending on whether the array still holds a
// logical drive. The list of losses belongs to the first pair alone.
void AddDeleteArrayMessages(const MessageContext& c, MessageList& messages) {
    bool holdsLogicalDrive = false;
    // Looks at direct children only and stops at the first logical drive, since the wording
    // depends on there being one and not on how many. Empty child pointers are skipped, and
    // without a device the flag stays false.
    if (c.device)
        for (auto it = c.device->ChildrenBegin(); it != c.device->ChildrenEnd(); ++it)
            if (*it && (*it)->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_LOGICAL_DRIVE)) {
                holdsLogicalDrive = true;
                break;
            }
    if (holdsLogicalDrive) {
        AddNote(messages, "CONFIRMCRITICAL", "STR_WARNING_DELETE_ARRAY");
        AddLossMessages(c.device, messages);
        AddNote(messages, "CONFIRMNOTE", "STR_WARNING_DELETE_ARRAY_QUESTION");
    } else {
        AddNote(messages, "CONFIRMCRITICAL", "STR_WARNING_DELETE_ARRAY_NO_LOGICAL_DRIVE");
        AddNote(messages, "CONFIRMNOTE", "STR_WARNING_DELETE_ARRAY_NO_LOGICAL_DRIVE_QUESTION");
    }
}

// Gathers the conditional warnings into one critical note, which is followed by the losses and the
// question.
void AddDeleteLogicalDriveMessages(const MessageContext& c, MessageList& messages) {
    const Core::DevicePtr parent = NoteParentOf(c.device);
    // Both values are compared as integers, not as text. The drive's own number comes from the
    // drive, while the number of the last deletable one is kept on its parent.
    const int number = Common::StringToInt(NoteDeviceText(c.device, "ATTR_NAME_DRIVE_NUMBER"));
    const int last =
        Common::StringToInt(NoteDeviceText(parent, "ATTR_NAME_LAST_DELETEABLE_LOGICAL_DRIVE"));
    Common::vector<std::string> lines;
    lines.PushBack("STR_WARNING_DELETE_LOGICAL_DRIVE");
    if (number != last) lines.PushBack("STR_WARNING_DELETE_LOGICAL_DRIVE_NOT_LAST");
    // Applies when a RAID 0 drive is deleted and its parent has exactly one logical drive of
    // another level. A parent with one RAID 5 and two RAID 0 drives gets the line when a RAID 0
    // drive goes; with two RAID 5 drives, or when the RAID 5 drive itself is deleted, it does not.
    if (NoteDeviceIs(c.device, ATTR_NAME_RAID, "ATTR_VALUE_RAID_0") && parent &&
        CountNonRaid0LogicalDrives(parent) == 1 &&
        CountLogicalDrivesWithRaid(parent, "ATTR_VALUE_RAID_0") >= 1)
        lines.PushBack("STR_WARNING_DELETE_LD_SPARE");
    AddNote(messages, "CONFIRMCRITICAL", std::move(lines));
    AddLossMessages(c.device, messages);
    AddNote(messages, "CONFIRMNOTE", "STR_WARNING_DELETE_LOGICAL_DRIVE_QUESTION");
}

// This page has its own wording and does not list losses through AddLossMessages; the parent's
// label is named here instead.
void AddDeleteCachingLogicalDriveMessages(const MessageContext& c, MessageList& messages) {
    const Core::DevicePtr parent = NoteParentOf(c.device);
    AddNote(messages, "CONFIRMCRITICAL", "STR_WARNING_DISABLE_LUMBREL");
    // The drive being deleted is still counted, so 1 means no other remains below the parent. The
    // second critical note carries the parent's label as its parameter, passed through Param
    // because it is device text.
    if (parent && LogicalDrivesBelow(parent) == 1)
        AddNote(messages, "CONFIRMCRITICAL",
                "STR_WARNING_DELETE_LAST_CACHE_LUN|" +
                    Param(NoteDeviceText(parent, "ATTR_NAME_ARRAY_LABEL")));
    AddNote(messages, "CONFIRMNOTE", "STR_WARNING_DISABLE_LUMBREL_QUESTION");
}

// Warnings about the sanitize method come first, then the lock state, the general erase notes and
// finally the exposure warning.
void AddEraseDriveMessages(const MessageContext& c, MessageList& messages) {
    // Two conditions must hold: sanitize support is enabled for the program and the drive itself
    // reports it. Either one missing leaves out both warnings.
    if (IsSanitizeSupportEnabled() &&
        NoteDeviceTrue(c.device, "ATTR_NAME_SANITIZE_ERASE_SUPPORTED")) {
        AddNote(messages, "WARNING", "STR_NOTE_ERASE_SANITIZE");
        AddNote(messages, "WARNING", "STR_NOTE_ERASE_SANITIZE_RESTRICTED_OEM");
    }
    // The freeze lock is an attribute of the controller, not of the drive, so the owning
    // controller is looked up first. The lookup is skipped without a device.
    if (c.device) AddSanitizeLockNotes(KVTCOMMON::FindOwningController(c.device), messages);
    AddNote(messages, "NOTE", "STR_NOTE_ERASE");
    AddNote(messages, "NOTE", "STR_NOTE_ERASE_UPD");
    // The boot test is nested, so at most one of the two warnings appears, and a boot target that
    // is not exposed to the operating system gets neither.
    if (NoteDeviceIs(c.device, "ATTR_NAME_DRIVE_EXPOSED_TO_OS",
                     "ATTR_VALUE_DRIVE_EXPOSED_TO_OS_TRUE"))
        AddNote(messages, "WARNING",
                NoteDeviceIs(c.device, "ATTR_NAME_BOOT_TARGET", "ATTR_VALUE_BOOT_TARGET_TRUE")
                    ? "STR_NOTE_ERASE_EXPOSED_TO_OS_BOOT_DRIVE"
                    : "STR_NOTE_ERASE_EXPOSED_TO_OS");
}

// The counterpart for several drives: drive properties come from the selection, and one matching
// drive is enough to show a warning.
void AddEraseDrivesMessages(const MessageContext& c, MessageList& messages) {
    if (IsSanitizeSupportEnabled() && AnySanitizeEraseSupported(NoteSelection())) {
        AddNote(messages, "WARNING", "STR_NOTE_ERASE_SANITIZE");
        AddNote(messages, "WARNING", "STR_NOTE_ERASE_SANITIZE_RESTRICTED_OEM");
    }
    // The page's device is passed straight in without looking up an owner, so the lock notes
    // appear when that device is itself the array controller.
    AddSanitizeLockNotes(c.device, messages);
    AddNote(messages, "NOTE", "STR_NOTE_ERASE");
    AddNote(messages, "NOTE", "STR_NOTE_ERASE_MUL_UPD");
    if (AnyExposedToOS(NoteSelection()))
        AddNote(messages, "WARNING", "STR_NOTE_ERASE_MUL_EXPOSED_TO_OS");
    // Tested separately from the exposure above, so a selection can show both warnings, unlike the
    // page for a single drive.
    if (AnyBootTarget(NoteSelection()))
        AddNote(messages, "WARNING", "STR_NOTE_ERASE_MUL_BOOT_DRIVE");
}

// Takes the length limits from the page's own password control, so the note states the same
// numbers that the control carries.
void AddEncryptionPasswordMessages(const MessageContext& c, MessageList& messages) {
    const OperationControl* control =
        FindOperationControl("ATTR_NAME_NEW_PASSWORD", c.page.Controls, false);
    // Without the new-password control there are no limits to state.
    if (!control) return;
    // The limits become the two parameters of the first line: a minimum of 8 and a maximum of 32
    // would give "STR_NOTE_SET_ENCRYPTION_PASSWORD_1|8|32".
    AddPasswordRulesNote(messages, "STR_NOTE_SET_ENCRYPTION_PASSWORD_1|" +
                                       control->GetOperationAttribute("MINIMUM_VALUE") + "|" +
                                       control->GetOperationAttribute("MAXIMUM_VALUE"));
}

}  // namespace

Core::DevicePtr NoteMasterDevice() {
    return KVTSAL_PRIVATE::Globals().deviceManager.GetMasterDevice();
}

Core::DevicePtr NoteFindDevice(const std::string& id) {
    return KVTSAL_PRIVATE::Globals().deviceManager.FindDevice(id);
}

bool PassesMultiPathTest(const Core::DevicePtr& device) {
    return NoteDeviceIs(device, ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER) &&
           NoteDeviceHas(device, "ATTR_NAME_MULTI_PATH_SUPPORTED");
}

void AddMixedPathNote(MessageList& messages) {
    AddNote(messages, "NOTE", "STR_NOTE_MIXED_1P_2P_SAS_DRIVES");
}

// Answers 0 for an empty pointer, for a missing association and for an association that comes back
// empty, so callers need no checks of their own.
std::size_t DataDriveCount(const Core::DevicePtr& array) {
    if (!array || !array->HasAssociation("ASSOCIATION_DATA_DRIVE")) return 0;
    const Common::shared_ptr<Core::DeviceAssociation> data =
        array->GetAssociation("ASSOCIATION_DATA_DRIVE");
    return data ? data->DeviceCount() : 0;
}

std::size_t LogicalDrivesBelow(const Core::DevicePtr& device) {
    return DevicesBelow(device, ATTR_VALUE_TYPE_LOGICAL_DRIVE).Size();
}

// The caller supplies the first line complete with its parameters; it is added as given. The four
// rules after it are the same for every caller.
void AddPasswordRulesNote(MessageList& messages, const std::string& first) {
    Common::vector<std::string> lines;
    lines.PushBack(first);
    // Opens the list that HTML_END_UL closes below. A new rule must go between the two markers to
    // be shown as a list item.
    lines.PushBack("HTML_BEGIN_UL");
    lines.PushBack("STR_NOTE_SET_ENCRYPTION_PASSWORD_2");
    lines.PushBack("STR_NOTE_SET_ENCRYPTION_PASSWORD_3");
    lines.PushBack("STR_NOTE_SET_ENCRYPTION_PASSWORD_4");
    lines.PushBack("STR_NOTE_SET_ENCRYPTION_PASSWORD_5");
    lines.PushBack("HTML_END_UL");
    AddNote(messages, "NOTE", std::move(lines));
}

// The answer tells whether the id belongs to this group, not whether a note was added: a blink
// page without the LED control still returns true with nothing appended.
bool AddCreateAndMaintenanceMessages(const MessageContext& c, MessageList& messages) {
    const std::string& id = c.id;
    // The table is consulted first and a match ends the call, so an id listed there never reaches
    // the branches below. A page that needs both fixed and conditional notes has to have them all
    // in a branch.
    if (AddFixedNoteRows(kFixedRows, id, messages)) return true;
    if (id == "OPERATION_WRITE_CREATE_ARRAY") {
        if (PassesMultiPathTest(c.device)) AddMixedPathNote(messages);
        AddNote(messages, "NOTE", "STR_NOTE_CREATE_ARRAY");
    } else if (id == "OPERATION_WRITE_CREATE_ARRAY_AND_RAID0") {
        AddNote(messages, "NOTE", "STR_NOTE_CREATE_ARRAY_AND_RAID0");
        if (NoteDeviceTrue(c.device, "ATTR_NAME_CONTROLLER_MANAGED_SED_ENABLED"))
            AddNote(messages, "NOTE", "STR_NOTE_CREATE_ARRAY_AND_RAID0_MANAGED_SED_ENABLED");
    } else if (id == "OPERATION_WRITE_MANAGE_ARRAY_ACCELERATOR") {
        // Exactly one of the two notes is added. The special wording needs an array controller
        // that reports no backup power; every other case, a missing device included, falls back to
        // the general text.
        AddNote(messages, "NOTE",
                NoteDeviceIs(c.device, ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER) &&
                        NoteDeviceIs(c.device, "ATTR_NAME_BACKUP_POWER_TYPE",
                                     "ATTR_VALUE_BACKUP_POWER_TYPE_NONE")
                    ? "STR_NOTE_NO_BATTERY_WRITE_CACHE_WARNING_BACKUP_POWER_TYPE_NONE"
                    : "STR_NOTE_NO_BATTERY_WRITE_CACHE_WARNING");
    } else if (id == "OPERATION_WRITE_DISABLE_ZL_SSD_BRISKLANE") {
        // The adapter type is read from the parent, and a missing parent or one of another type
        // selects the general text.
        const Core::DevicePtr parent = NoteParentOf(c.device);
        AddNote(
            messages, "NOTE",
            NoteDeviceIs(parent, ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER) &&
                    NoteDeviceIs(parent, "ATTR_NAME_ADAPTER_TYPE", "ATTR_VALUE_ADAPTER_TYPE_DRAVEL")
                ? "STR_NOTE_DISABLE_KESTOR_DRAVEL"
                : "STR_NOTE_DISABLE_KESTOR");
    } else if (IsOneOfIds(id, {"OPERATION_WRITE_DEVICE_BLINK",
                               "OPERATION_WRITE_MANAGE_IDENTIFICATION_LEDS"})) {
        if (c.page.HasControl("ATTR_NAME_CONTROL_IDENTIFICATION_LEDS", false))
            AddNote(messages, "NOTE", "STR_NOTE_DEVICE_IDENTIFICATION_LEDS_PREVIOUS_WILL_BE_OFF");
    } else if (id == "OPERATION_WRITE_CREATE_LOGICAL_DRIVE") {
        AddCreateLogicalDriveMessages(c, messages);
    } else if (id == "OPERATION_WRITE_MANAGE_SPARE_DRIVE") {
        AddManageSpareMessages(c, messages);
    } else if (id == "OPERATION_WRITE_SET_SPARE_MODE") {
        AddSpareModeMessages(c, messages);
    } else if (id == "OPERATION_WRITE_CLEAR_CONFIGURATION") {
        AddClearConfigurationMessages(c, messages);
    } else if (id == "OPERATION_WRITE_DELETE_ARRAY") {
        AddDeleteArrayMessages(c, messages);
    } else if (id == "OPERATION_WRITE_DELETE_LOGICAL_DRIVE") {
        AddDeleteLogicalDriveMessages(c, messages);
    } else if (id == "OPERATION_WRITE_DELETE_CACHING_LOGICAL_DRIVE") {
        AddDeleteCachingLogicalDriveMessages(c, messages);
    } else if (id == "OPERATION_WRITE_ERASE_DRIVE") {
        AddEraseDriveMessages(c, messages);
    } else if (id == "OPERATION_WRITE_ERASE_DRIVES") {
        AddEraseDrivesMessages(c, messages);
    } else if (IsOneOfIds(id, {"OPERATION_WRITE_SET_ENCRYPTION_PASSWORDS",
                               "OPERATION_WRITE_SET_ENCRYPTION_RECOVER_PASSWORD",
                               "OPERATION_WRITE_SET_ENCRYPTION_PASSWORDS_CRYPTO",
                               "OPERATION_WRITE_SET_ENCRYPTION_PASSWORDS_USER"})) {
        AddEncryptionPasswordMessages(c, messages);
    } else {
        // Nothing has been appended at this point, so the caller can offer the same list to the
        // next group.
        return false;
    }
    return true;
}

// Tries the groups in order and stores what they collect on the page; an empty page handle ends
// the call before anything is read.
void SALOperationHandler::GetMessages(OperationDetailsHandle page, CapabilityHandle capability) {
    if (!page) return;
    MessageList messages;
    // The context holds references to the handler's operation id and to the page, so it is valid
    // only during this call and must not be stored.
    const MessageContext context{operationId_, Device, *page, capability};
    // The short-circuit stops at the first group that claims the id, so later groups cannot add to
    // its notes. The settings group comes last and its answer is not used: an id that no group
    // knows simply has no notes.
    if (!AddCreateAndMaintenanceMessages(context, messages) &&
        !AddTransformationMessages(context, messages))
        AddSettingsMessages(context, messages);
    // Runs even when the list is empty, which clears any notes the page held before.
    page->SetNotes(messages);
}

}  // namespace KVTSAL
