// The page notes of joining arrays, controller encryption (local and remote key management, boot
// password), controller-managed self-encrypting drives, controller modes, ports, backplanes,
// caches, power and the drive write cache policy.

#include <string>

#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/handlers/HandlerHelpers.h"
#include "browser/src/handlers/PageMessages.h"
#include "browser/src/views/DisplayText.h"

namespace KVTSAL {

namespace {

// Rows that always show the same messages, in order.
constexpr FixedNoteRow kSettingsRows[] = {
    {"OPERATION_WRITE_ALIGN_LOGICAL_DRIVES", "CONFIRMNOTE", "STR_WARNING_ALIGN_LOGICAL_DRIVES_1"},
    {"OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME", "NOTE", "STR_NOTE_LOGICAL_DRIVE_NAME"},
    {"OPERATION_WRITE_SET_SPLIT_READCACHE", "NOTE", "STR_NOTE_READ_CACHE_MEMORY"},
    {"OPERATION_WRITE_SET_SPLIT_READCACHE", "NOTE", "STR_NOTE_REBOOT_REQUIRED"},
    {"OPERATION_WRITE_SET_SPLIT_READCACHE", "NOTE", "STR_NOTE_SPLITCACHE_READ_LINUX"},
    {"OPERATION_WRITE_SET_BOOT_VOLUME", "NOTE", "HELP_NOTE_OPERATION_LEGACY_BIOS_ONLY"},
    {"OPERATION_WRITE_SET_ENCRYPTION_RESCAN_KEYS", "NOTE", "STR_NOTE_SET_ENCRYPTION_RESCAN_KEYS"},
    {"OPERATION_WRITE_SET_ENCRYPTION_RECOVERY_PARAMS", "NOTE",
     "STR_NOTE_SET_ENCRYPTION_RECOVERY_PARAMS_QUESTION"},
    {"OPERATION_WRITE_SET_ENCRYPTION_RECOVERY_PARAMS", "NOTE",
     "STR_NOTE_SET_ENCRYPTION_RECOVERY_PARAMS_ANSWER"},
    {"OPERATION_WRITE_SET_ENCRYPTION_CRYPTO_ERASE", "CONFIRMCRITICAL",
     "STR_WARNING_ENCRYPTION_CRYPTO_ERASE"},
    {"OPERATION_WRITE_SET_ENCRYPTION_CRYPTO_ERASE", "CONFIRMNOTE",
     "STR_WARNING_ENCRYPTION_CRYPTO_ERASE_QUESTION"},
    {"OPERATION_WRITE_SET_ENCRYPTION_FOREIGN_LOCAL_KEY_IMPORT", "NOTE",
     "STR_NOTE_ENCRYPTION_FOREIGN_LOCAL_KEY_IMPORT"},
    {"OPERATION_WRITE_SET_ENCRYPTION_LOCK_FIRMWARE", "NOTE", "STR_NOTE_ENCRYPTION_LOCK_FIRMWARE"},
    {"OPERATION_WRITE_SET_ENCRYPTION_LOCK_FIRMWARE", "CONFIRMNOTE",
     "STR_CONFIRM_ENCRYPTION_LOCK_FIRMWARE"},
    {"OPERATION_WRITE_SET_ENCRYPTION_UNLOCK_FIRMWARE", "WARNING",
     "STR_NOTE_ENCRYPTION_UNLOCK_FIRMWARE"},
    {"OPERATION_WRITE_SET_ENCRYPTION_UNLOCK_FIRMWARE", "CONFIRMNOTE",
     "STR_CONFIRM_ENCRYPTION_UNLOCK_FIRMWARE"},
    {"OPERATION_WRITE_SET_ENCRYPTION_SUSPEND_BOOT_PASSWORD", "NOTE",
     "STR_NOTE_ENCRYPTION_SUSPENDED_BOOT_PASSWORD"},
    {"OPERATION_WRITE_SET_ENCRYPTION_SUSPEND_BOOT_PASSWORD", "CONFIRMNOTE",
     "STR_CONFIRM_ENCRYPTION_SUSPENDED_BOOT_PASSWORD"},
    {"OPERATION_WRITE_SET_ENCRYPTION_RESUME_BOOT_PASSWORD", "CONFIRMNOTE",
     "STR_NOTE_ENCRYPTION_RESUME_BOOT_PASSWORD"},
    {"OPERATION_WRITE_SET_ENCRYPTION_MODE_DISABLE_ENCRYPTION", "WARNING",
     "STR_NOTE_ENCRYPTION_DISABLE_ENCRYPTION_EXISTING_VOLUMES"},
    {"OPERATION_WRITE_SET_ENCRYPTION_MODE_DISABLE_ENCRYPTION", "WARNING",
     "STR_NOTE_ENCRYPTION_DISABLE_ENCRYPTION_NEW_VOLUMES"},
    {"OPERATION_WRITE_SET_ENCRYPTION_MODE_DISABLE_ENCRYPTION", "CONFIRMNOTE",
     "STR_CONFIRMATION_ENCRYPTION_DISABLE_ENCRYPTION"},
    {"OPERATION_WRITE_SET_ENCRYPTION_MODE_MIXED_VOLS_ALLOW", "NOTE",
     "STR_NOTE_ENCRYPTION_MIXED_VOLS_ALLOW"},
    {"OPERATION_WRITE_SET_ENCRYPTION_MODE_MIXED_VOLS_ALLOW", "CONFIRMNOTE",
     "STR_CONFIRMATION_ENCRYPTION_MIXED_VOLS_ALLOW"},
    {"OPERATION_WRITE_SET_ENCRYPTION_MODE_MIXED_VOLS_DISALLOW", "NOTE",
     "STR_NOTE_ENCRYPTION_MIXED_VOLS_DISALLOW"},
    {"OPERATION_WRITE_SET_ENCRYPTION_MODE_MIXED_VOLS_DISALLOW", "CONFIRMNOTE",
     "STR_CONFIRMATION_ENCRYPTION_MIXED_VOLS_DISALLOW"},
    {"OPERATION_WRITE_SET_ENCRYPTION_ENABLE_CONTROLLER_PASSWORD_SKIP", "NOTE",
     "STR_NOTE_SET_ENCRYPTION_ENABLE_CONTROLLER_PASSWORD_SKIP"},
    {"OPERATION_WRITE_SET_ENCRYPTION_ENABLE_CONTROLLER_PASSWORD_SKIP", "CONFIRMNOTE",
     "STR_CONFIRM_ENCRYPTION_ENABLE_CONTROLLER_PASSWORD_SKIP"},
    {"OPERATION_WRITE_SET_ENCRYPTION_DISABLE_CONTROLLER_PASSWORD_SKIP", "NOTE",
     "STR_NOTE_SET_ENCRYPTION_DISABLE_CONTROLLER_PASSWORD_SKIP"},
    {"OPERATION_WRITE_SET_ENCRYPTION_DISABLE_CONTROLLER_PASSWORD_SKIP", "CONFIRMNOTE",
     "STR_CONFIRM_ENCRYPTION_DISABLE_CONTROLLER_PASSWORD_SKIP"},
    {"OPERATION_WRITE_SET_ENCRYPTION_VOLATILE_KEY_ACTION", "NOTE",
     "STR_NOTE_SET_ENCRYPTION_VOLATILE_KEY_ACTION"},
    {"OPERATION_MANAGED_SED_DISABLE", "CONFIRMCRITICAL", "STR_NOTE_MANAGED_SED_DISABLE"},
    {"OPERATION_MANAGED_SED_DISABLE", "CONFIRMNOTE", "STR_CONFIRMATION_MANAGED_SED_DISABLE"},
    {"OPERATION_MANAGED_SED_REVERT_WITH_PSID", "CONFIRMNOTE",
     "STR_NOTE_MANAGED_SED_REVERT_WITH_PSID"},
    {"OPERATION_WRITE_ENABLE_QUORVEX", "CONFIRM", "STR_NOTE_ENABLE_QUORVEX"},
    {"OPERATION_WRITE_ENABLE_QUORVEX", "CONFIRMNOTE", "STR_CONFIRM_CONTINUE"},
    {"OPERATION_WRITE_ENABLE_QUORVEX_CANCEL", "CONFIRM", "STR_NOTE_ENABLE_QUORVEX_CANCEL"},
    {"OPERATION_WRITE_ENABLE_QUORVEX_CANCEL", "CONFIRMNOTE", "STR_CONFIRM_CONTINUE"},
    {"OPERATION_WRITE_ENABLE_RAID", "CONFIRM", "STR_NOTE_ENABLE_RAID"},
    {"OPERATION_WRITE_ENABLE_RAID", "CONFIRMNOTE", "STR_CONFIRM_CONTINUE"},
    {"OPERATION_WRITE_ENABLE_RAID_CANCEL", "CONFIRM", "STR_NOTE_ENABLE_RAID_CANCEL"},
    {"OPERATION_WRITE_ENABLE_RAID_CANCEL", "CONFIRMNOTE", "STR_CONFIRM_CONTINUE"},
    {"OPERATION_WRITE_ENABLE_HBA", "CONFIRM", "STR_NOTE_ENABLE_HBA"},
    {"OPERATION_WRITE_ENABLE_HBA", "CONFIRMNOTE", "STR_CONFIRM_CONTINUE"},
    {"OPERATION_WRITE_ENABLE_HBA_CANCEL", "CONFIRM", "STR_NOTE_ENABLE_HBA_CANCEL"},
    {"OPERATION_WRITE_ENABLE_HBA_CANCEL", "CONFIRMNOTE", "STR_CONFIRM_CONTINUE"},
    {"OPERATION_WRITE_ENABLE_HBA_RAID", "CONFIRM", "STR_NOTE_ENABLE_HBA_RAID"},
    {"OPERATION_WRITE_ENABLE_HBA_RAID", "CONFIRMNOTE", "STR_CONFIRM_CONTINUE"},
    {"OPERATION_WRITE_ENABLE_HBA_RAID_CANCEL", "CONFIRM", "STR_NOTE_ENABLE_HBA_RAID_CANCEL"},
    {"OPERATION_WRITE_ENABLE_HBA_RAID_CANCEL", "CONFIRMNOTE", "STR_CONFIRM_CONTINUE"},
    {"OPERATION_WRITE_SET_BOOT_CONTROLLER", "WARNING", "STR_WARNING_SET_BOOT_CONTROLLER"},
    {"OPERATION_WRITE_SET_POWER_MODE", "NOTE", "STR_NOTE_SET_POWER_MODE_CHANGE_REBOOT"},
    {"OPERATION_WRITE_SET_POWER_MODE", "NOTE", "STR_NOTE_SET_POWER_MODE_CONFIG_CHANGE_REBOOT"},
    {"OPERATION_WRITE_RECOVER_CACHE_MODULE", "WARNING", "STR_WARNING_RECOVER_CACHE_MODULE"},
    {"OPERATION_WRITE_RECOVER_CACHE_MODULE", "CONFIRMNOTE",
     "STR_WARNING_RECOVER_CACHE_MODULE_QUESTION"},
    {"OPERATION_WRITE_SET_BACKPLANE_DISCOVERY_PROTOCOL", "NOTE",
     "STR_NOTE_SET_BACKPLANE_DISCOVERY_PROTOCOL"},
    {"OPERATION_WRITE_SET_ALL_BACKPLANE_DISCOVERY_PROTOCOL", "NOTE",
     "STR_NOTE_SET_ALL_BACKPLANE_DISCOVERY_PROTOCOL"},
    {"OPERATION_WRITE_RESET_CONTROLLER", "CONFIRMCRITICAL", "STR_WARNING_RESET_CONTROLLER"},
    {"OPERATION_WRITE_SET_SANITIZE_LOCK", "WARNING", "STR_WARNING_SET_SANITIZE_LOCK"},
};

// "min|max" of a control's MINIMUM_VALUE and MAXIMUM_VALUE (empty texts when absent).
std::string SettingsLimits(const OperationControl* control) {
    // A null control still yields the separator, so text built as key plus limits always carries
    // two fields. With a minimum of 8 and a maximum of 32 the result is "8|32"; a control without
    // either attribute gives "|", the same as no control at all.
    if (!control) return "|";
    return control->GetOperationAttribute("MINIMUM_VALUE") + "|" +
           control->GetOperationAttribute("MAXIMUM_VALUE");
}

// The limits of the first child control under the entry of that value (the last such entry).
std::string SettingsEntryLimits(const OperationControl* control, const char* value) {
    // Starts as the "no limits" form, so a null control, an unknown value or an entry without
    // children all give two empty fields.
    std::string limits = "|";
    if (!control) return limits;
    // There is no break, so a later match overwrites an earlier one: two entries of the same value
    // with limits "1|16" and "1|64" give "1|64". A matching entry without children is passed over
    // and does not reset limits found before it. Only child 0 is read, so the limits must sit on
    // the first child control.
    for (const auto& entry : control->ValuesAndChildren)
        if (entry.first == value && !entry.second.Empty())
            limits = SettingsLimits(&entry.second[0]);
    return limits;
}

// Searches the controls of the current page. The result can be null, so callers test it or pass it
// to the limit helpers, which accept null.
const OperationControl* SettingsControl(const MessageContext& c, const char* name, bool anywhere) {
    return FindOperationControl(name, c.page.Controls, anywhere);
}

// The two notes belong together: the first states the length limits of the key name, the second
// follows it. The limits must already be in "min|max" form, because they are appended as they are:
// "1|64" gives "STR_NOTE_SET_ENCRYPTION_KEK|1|64".
void AddKekNotes(MessageList& messages, const std::string& limits) {
    AddNote(messages, "NOTE", "STR_NOTE_SET_ENCRYPTION_KEK|" + limits);
    AddNote(messages, "NOTE", "STR_NOTE_SET_ENCRYPTION_KEK_RECORD");
}

// Both conditions are needed: the controller supports UEFI key management and its standalone mode
// is reported as off. Support alone is not enough, since the notes behind this test concern remote
// key management.
bool UefiKmsRemote(const Core::DevicePtr& device) {
    return NoteDeviceTrue(device, "ATTR_NAME_ENCRYPTION_FEATURE_UEFI_KMS_SUPPORTED") &&
           NoteDeviceFalse(device, "ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED");
}

// Builds the notes for the first encryption setup in a fixed order: one-button setup, password
// rules, remote management, then key name limits. The first three parts are independent of each
// other; the last one depends on which of the local and remote modes are enabled and on the page
// having a standalone mode control.
void AddEncryptionSetupMessages(const MessageContext& c, MessageList& messages) {
    const Core::DevicePtr& d = c.device;
    // The test is for "not reported false", so the note is left out only when the express feature
    // is explicitly off. The remote and local tests further down work the same way.
    if (!NoteDeviceFalse(d, "ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_LOCAL_EXPRESS")) {
        AddNote(messages, "NOTE", "STR_NOTE_SET_ENCRYPTION_ONE_BUTTON");
        const OperationControl* setup =
            SettingsControl(c, "ATTR_NAME_ENCRYPTION_SETUP_TYPE", false);
        // FindValue gives a negative result when the value is not among the choices. A page with
        // no setup type control is treated like one that does not offer the automatic setup, and
        // both get the extra note.
        if (!setup || setup->FindValue("ATTR_VALUE_ENCRYPTION_SETUP_TYPE_AUTO") < 0)
            AddNote(messages, "NOTE", "STR_NOTE_SET_ENCRYPTION_ONE_BUTTON_CANNOT_ENCODE");
    }
    // The password rules are shown only while no crypto officer password has been set, and only
    // when the page has a field for a new one, because the limits in the text come from that
    // field.
    if (NoteDeviceIs(d, "ATTR_NAME_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET",
                     "ATTR_VALUE_ENCRYPTION_CRYPTO_OFFICER_PASSWORD_SET_FALSE"))
        if (const OperationControl* password = SettingsControl(c, "ATTR_NAME_NEW_PASSWORD", true))
            AddPasswordRulesNote(messages,
                                 "STR_NOTE_SET_ENCRYPTION_PASSWORD_1|" + SettingsLimits(password));
    // These two flags are true only when the mode is reported as off. Together they select one of
    // the three key name variants at the end, so they are read once and kept.
    const bool remoteOff = NoteDeviceFalse(d, "ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_REMOTE_MODE");
    const bool localOff = NoteDeviceFalse(d, "ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_LOCAL_MODE");
    if (!remoteOff)
        AddNote(messages, "NOTE",
                NoteDeviceTrue(d, "ATTR_NAME_ENCRYPTION_FEATURE_UEFI_KMS_SUPPORTED")
                    ? "STR_NOTE_SET_ENCRYPTION_REMOTE_MANAGEMENT_MODE_UEFI_KMS"
                    : "STR_NOTE_SET_ENCRYPTION_REMOTE_MANAGEMENT_MODE");
    // The limits for both modes hang below this one control: its TRUE entry leads to the local key
    // name field, its FALSE entry to the remote one.
    const OperationControl* standalone =
        SettingsControl(c, "ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED", true);
    // With both modes off there is no key name to describe, and without the control there are no
    // limits to read. Returning here also means that below this line at most one of the two flags
    // is true.
    if ((localOff && remoteOff) || !standalone) return;
    const std::string local =
        SettingsEntryLimits(standalone, "ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_TRUE");
    const std::string remote =
        SettingsEntryLimits(standalone, "ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_FALSE");
    // Only the local mode is left here, as the case of both being off has already returned, so the
    // local limits are the right ones.
    if (remoteOff) {
        AddKekNotes(messages, local);
    } else if (localOff) {
        // Only the remote mode is left, so its limits are used.
        AddKekNotes(messages, remote);
    } else {
        // Both modes are possible, so one note carries both ranges, local first: "1|32" and "1|64"
        // become the four fields "1|32|1|64". The order is part of the text's contract.
        // AddKekNotes takes a single range, which is why the second note of its pair is added here
        // by hand.
        AddNote(messages, "NOTE", "STR_NOTE_SET_ENCRYPTION_KEK_BOTH_MODE|" + local + "|" + remote);
        AddNote(messages, "NOTE", "STR_NOTE_SET_ENCRYPTION_KEK_RECORD");
    }
}

// The warning comes first and the confirmation question last, with the optional key name and
// remote management notes between them. Whatever the page and device hold, those two outer
// messages are added.
void AddEnableEncryptionMessages(const MessageContext& c, MessageList& messages) {
    AddNote(messages, "WARNING", "STR_NOTE_ENCRYPTION_ENABLE_ENCRYPTION");
    const OperationControl* enabled = SettingsControl(c, "ATTR_NAME_ENCRYPTION_ENABLED", false);
    // Both emptiness tests guard an index: this one the first value entry, the one below its first
    // child.
    if (enabled && !enabled->ValuesAndChildren.Empty()) {
        const OperationControlList& children = enabled->ValuesAndChildren[0].second;
        // Only the first child of the first entry is considered, and only if it is the key name
        // field. Any other control there would supply limits that do not belong to a key name, so
        // the notes are then left out.
        if (!children.Empty() && children[0].Name == "ATTR_NAME_KEK_NAME")
            AddKekNotes(messages, SettingsLimits(&children[0]));
    }
    // Unlike the setup page, this note needs standalone mode to be reported as off, not merely
    // UEFI key management to be supported.
    if (UefiKmsRemote(c.device))
        AddNote(messages, "NOTE", "STR_NOTE_SET_ENCRYPTION_REMOTE_MANAGEMENT_MODE_UEFI_KMS");
    // The question is added last so that it follows the notes it refers to.
    AddNote(messages, "CONFIRMNOTE", "STR_NOTE_ENCRYPTION_ENABLE_ENCRYPTION_CONFIRM");
}

// Describes the mode the user would switch to, not the one in force. The limits are therefore
// taken from the entry opposite to the control's current value.
void AddKeyManagerMessages(const MessageContext& c, MessageList& messages) {
    // This check is what the code below relies on: the pointer looked up next is used without a
    // null test of its own.
    if (!c.page.HasControl("ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED", false)) return;
    const OperationControl* standalone =
        SettingsControl(c, "ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED", true);
    std::string limits;
    // The current value is local, so the change leads to remote management: the remote notes are
    // added and the limits come from the FALSE entry.
    if (standalone->GetCurrentValue() == "ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_TRUE") {
        AddNote(messages, "NOTE", "STR_NOTE_SET_ENCRYPTION_REMOTE_MANAGEMENT_MODE");
        // Here the UEFI note is added to the general remote note. On the setup page the two texts
        // are alternatives.
        if (NoteDeviceTrue(c.device, "ATTR_NAME_ENCRYPTION_FEATURE_UEFI_KMS_SUPPORTED"))
            AddNote(messages, "NOTE", "STR_NOTE_SET_ENCRYPTION_REMOTE_MANAGEMENT_MODE_UEFI_KMS");
        limits =
            SettingsEntryLimits(standalone, "ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_FALSE");
    } else {
        // The current value is anything but local, so the change leads to the local key manager
        // and the limits come from the TRUE entry. No remote notes apply.
        limits =
            SettingsEntryLimits(standalone, "ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_TRUE");
    }
    // Reached from both branches. If the chosen entry has no child control, limits is "|" and the
    // note is still added with two empty fields.
    AddKekNotes(messages, limits);
}

// Data can be preserved when the master device holds devices and the first selected device's
// encode capability offers to preserve it.
bool EncodeCanPreserveData() {
    // Two independent questions are answered in turn, each ending in false as soon as it fails:
    // whether anything sits below the master device, and whether the first selected device's
    // encode operation offers a TRUE value for preserving data. The answer only selects the
    // wording of the encode note.
    const Core::DevicePtr master = NoteMasterDevice();
    if (!master) return false;
    Core::DeviceFinder below(master);
    Core::DeviceList found;
    below.FindAll(found, Core::DeviceFinder::DIRECTION_DOWN);
    // The master itself does not count. Comparing the raw pointers leaves it out, so a result
    // holding nothing but the master is treated like an empty one.
    bool others = false;
    for (const Core::DevicePtr& device : found)
        if (device.Get() != master.Get()) others = true;
    if (!others) return false;
    // The selection is shared state from the globals, not part of the message context. Only its
    // first id is looked at, so with several devices selected the first one decides for all of
    // them.
    const IdList& selected = KVTSAL_PRIVATE::Globals().SelectedDeviceIds;
    if (selected.Empty()) return false;
    const Core::DevicePtr first = NoteFindDevice(selected[0]);
    // The operation is asked for only after the device has confirmed that it has it.
    if (!first || !first->HasOperation("OPERATION_WRITE_SET_ENCRYPTION_ENCODE")) return false;
    const Common::shared_ptr<Core::DeviceOperation> encode =
        first->GetOperation("OPERATION_WRITE_SET_ENCRYPTION_ENCODE");
    // A null operation is turned into an empty capability, so the single test on root below covers
    // both cases.
    const NoteCapability root = encode ? encode->GetCapability(first) : NoteCapability();
    if (!root) return false;
    for (auto parameter = root->ChildrenBegin(); parameter != root->ChildrenEnd(); ++parameter) {
        // Null parameters are skipped before the break at the end of the loop body is reached, so
        // the one examined is the first that is not null, not necessarily the one in position 0.
        if (!*parameter) continue;
        for (auto it = (*parameter)->ChildrenBegin(); it != (*parameter)->ChildrenEnd(); ++it)
            if (*it && (*it)->AttributeEquals("ATTR_NAME_ENCRYPTION_ENCODE_PRESERVE_DATA",
                                              "ATTR_VALUE_ENCRYPTION_ENCODE_PRESERVE_DATA_TRUE"))
                return true;
        break;  // only the first parameter of the capability is looked at
    }
    // Reached when the capability has no usable parameter, or when none of the examined
    // parameter's children carries the TRUE value.
    return false;
}

// Shared by the pages that enable managed drives and that change the controller password. Without
// a field for a new controller password nothing is added, since the warning and the limits both
// concern that field.
void AddControllerPasswordNotes(const MessageContext& c, MessageList& messages) {
    if (const OperationControl* password =
            SettingsControl(c, "ATTR_NAME_MANAGED_SED_NEW_CONTROLLER_PASSWORD", true)) {
        AddNote(messages, "WARNING", "STR_NOTE_SET_BOOT_PASSWORD");
        AddPasswordRulesNote(messages, "STR_NOTE_SET_ENCRYPTION_PASSWORD_1_SED_CONTROLLER|" +
                                           SettingsLimits(password));
    }
}

// Adds the master key rules with the limits of the new key field; a page without that field gets
// nothing. The text key differs from the one for controller passwords, so the two helpers are not
// interchangeable.
void AddMasterKeyNotes(const MessageContext& c, MessageList& messages) {
    if (const OperationControl* key =
            SettingsControl(c, "ATTR_NAME_MANAGED_SED_NEW_MASTER_KEY", true))
        AddPasswordRulesNote(messages,
                             "STR_NOTE_SET_ENCRYPTION_PASSWORD_1_SED|" + SettingsLimits(key));
}

// The identifier has its own limits and a plain note instead of the password rules. It is kept
// apart from AddMasterKeyNotes because one page changes the identifier alone.
void AddMasterKeyIdentifierNote(const MessageContext& c, MessageList& messages) {
    if (const OperationControl* identifier =
            SettingsControl(c, "ATTR_NAME_MANAGED_SED_MASTER_KEY_IDENTIFIER", true))
        AddNote(
            messages, "NOTE",
            "STR_NOTE_SET_ENCRYPTION_SED_MASTER_KEY_IDENTIFICATION|" + SettingsLimits(identifier));
}

// Notes that depend on what the device is: controller, array or drive keys.
void AddByDeviceType(const Core::DevicePtr& device, MessageList& messages, const char* controller,
                     const char* array, const char* drive) {
    // At most one note is added, as the branches exclude each other. A null text means that this
    // device type has no note for the operation, and a device of any other type gets nothing.
    if (NoteDeviceIs(device, ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
        if (controller) AddNote(messages, "NOTE", controller);
    } else if (NoteDeviceIs(device, ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY)) {
        if (array) AddNote(messages, "NOTE", array);
    } else if (NoteDeviceIs(device, ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PHYSICAL_DRIVE)) {
        if (drive) AddNote(messages, "NOTE", drive);
    }
}

// Serves both port pages. The flag selects the wording for all ports and also forces the HBA
// warning, because no single port's mode can then speak for the rest.
void AddPortModeMessages(const MessageContext& c, MessageList& messages, bool allPorts) {
    AddNote(messages, "NOTE", "STR_NOTE_SET_PORT_MODE");
    // Whether the mode can change at run time is asked of the master device, not of the selected
    // port. Anything but a reported true leads to the reboot note.
    if (!NoteDeviceTrue(NoteMasterDevice(), "ATTR_NAME_CONNECTOR_MODE_RUNTIME_CHANGE_SUPPORTED"))
        AddNote(messages, "NOTE",
                allPorts ? "STR_NOTE_SET_PORTS_MODE_REBOOT" : "STR_NOTE_SET_PORT_MODE_REBOOT");
    AddNote(messages, "NOTE", "STR_NOTE_HBA_MODE_UNAVAILABLE_WITH_LUN");
    // For a single port the warning is dropped when that port is already in the mode compared
    // here. For all ports the first condition is true, so the device is not consulted and the
    // warning is added.
    if (allPorts || !NoteDeviceIs(c.device, "ATTR_NAME_PORT_MODE", "ATTR_VALUE_PORT_MODE_QUORVEX"))
        AddNote(messages, "WARNING", "STR_WARNING_SET_PORT_MODE_HBA");
}

// The general warning is unconditional; the notes after it follow the policy fields the page
// really shows. Configured drives have their own note, while unconfigured and HBA drives share one
// text with a changing parameter.
void AddWriteCachePolicyMessages(const MessageContext& c, MessageList& messages) {
    AddNote(messages, "WARNING", "STR_WARNING_MANAGE_DRIVE_WRITE_CACHE_POLICY");
    if (c.page.HasControl("ATTR_NAME_DRIVE_WRITE_CACHE_POLICY_CONFIGURED", false)) {
        AddNote(messages, "NOTE", "STR_NOTE_MANAGE_DRIVE_WRITE_CACHE_POLICY_CONFIGURED_DRIVE");
        // Nested on purpose: the "unchanged" choice belongs to the configured drive policy and is
        // not mentioned when that field is missing.
        if (NoteDeviceTrue(c.device, "ATTR_NAME_DWC_UNCHANGED_SUPPORTED"))
            AddNote(messages, "NOTE",
                    "STR_NOTE_MANAGE_DRIVE_WRITE_CACHE_POLICY_CONFIGURED_DRIVE_UNCHANGED");
    }
    const bool unconfigured =
        c.page.HasControl("ATTR_NAME_DRIVE_WRITE_CACHE_POLICY_UNCONFIGURED", true);
    const bool hba = c.page.HasControl("ATTR_NAME_DRIVE_WRITE_CACHE_POLICY_HBA", true);
    // The combined case has to be tested first. If either single test came before it, a page with
    // both fields would name only one kind of drive. The part after the separator is itself a text
    // key that names the drives.
    if (unconfigured && hba)
        AddNote(
            messages, "NOTE",
            "STR_NOTE_MANAGE_DRIVE_WRITE_CACHE_POLICY_OTHER_DRIVE|STR_DRIVE_UNCONFIGURED_OR_HBA");
    else if (unconfigured)
        AddNote(messages, "NOTE",
                "STR_NOTE_MANAGE_DRIVE_WRITE_CACHE_POLICY_OTHER_DRIVE|STR_DRIVE_UNCONFIGURED");
    else if (hba)
        AddNote(messages, "NOTE",
                "STR_NOTE_MANAGE_DRIVE_WRITE_CACHE_POLICY_OTHER_DRIVE|STR_DRIVE_HBA");
}

// The general write-back note is added before any lookup, so it appears even when there is no
// master device. The second note needs the cached logical drive to be found and to be RAID 0.
void AddCachingParameterMessages(const MessageContext& c, MessageList& messages) {
    AddNote(messages, "NOTE", "STR_NOTE_MODIFY_SSD_CACHING_WRITEBACK");
    const Core::DevicePtr master = NoteMasterDevice();
    if (!master) return;
    Core::DeviceFinder finder(master);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_LOGICAL_DRIVE));
    // The cache device stores the number of the drive it serves as text, so it is converted before
    // it can serve as a numeric search value: "3" looks for the logical drive with number 3.
    // Together with the type attribute this narrows the search to that drive.
    finder.AddAttribute(
        "ATTR_NAME_DRIVE_NUMBER",
        Core::AttributeValue(Common::StringToInt(NoteDeviceText(c.device, "ATTR_NAME_CACHE_LUN"))));
    if (NoteDeviceIs(finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN), ATTR_NAME_RAID,
                     "ATTR_VALUE_RAID_0"))
        AddNote(messages, "NOTE", "STR_NOTE_MODIFY_SSD_CACHING_WRITEBACK_RAID_0");
}

}  // namespace

// Returns true when the id is handled here, even if its branch adds no message, and false when it
// is unknown, so the result says who owns the id and not whether messages exist.
bool AddSettingsMessages(const MessageContext& c, MessageList& messages) {
    const std::string& id = c.id;
    const Core::DevicePtr& d = c.device;
    // The table is consulted first and ends the call on a match. An operation is therefore
    // described either by rows or by a branch below; giving a branch's id a row as well would keep
    // that branch from running.
    if (AddFixedNoteRows(kSettingsRows, id, messages)) return true;
    if (id == "OPERATION_WRITE_JOIN_ARRAY") {
        // The array joined with is the selector's default; without it the note is left out.
        const OperationControl* other = SettingsControl(c, ATTR_NAME_UNIQUE_ID, false);
        const Core::DevicePtr joined =
            other ? NoteFindDevice(other->GetDefaultValue()) : Core::DevicePtr();
        if (joined)
            AddNote(messages, "NOTE",
                    "STR_NOTE_ARRAY_RESYNC|" + Param(NoteDeviceText(d, "ATTR_NAME_ARRAY_LABEL")) +
                        "|" + Param(joined->GetAttributeString("ATTR_NAME_ARRAY_LABEL")));
    } else if (id == "OPERATION_WRITE_MODIFY_SSD_CACHING_PARAMETERS") {
        AddCachingParameterMessages(c, messages);
    } else if (id == "OPERATION_WRITE_SET_ENCRYPTION_RETURN_TO_FACTORY_MODE") {
        // A key name field on the page selects the full warning; without one the text for the case
        // of no encrypted logical drives is used. One of the two is added in either case.
        AddNote(messages, "WARNING",
                c.page.HasControl("ATTR_NAME_KEK_NAME", false)
                    ? "STR_NOTE_RETURN_TO_FACTORY_MODE"
                    : "STR_NOTE_RETURN_TO_FACTORY_MODE_NO_ENCRYPTED_LUN");
    } else if (id == "OPERATION_WRITE_SET_ENCRYPTION_BOOT_PASSWORD") {
        AddNote(messages, "WARNING", "STR_NOTE_SET_BOOT_PASSWORD");
        if (const OperationControl* password = SettingsControl(c, "ATTR_NAME_NEW_PASSWORD", false))
            AddNote(messages, "NOTE",
                    "STR_NOTE_SET_CONTROLLER_PASSWORD|" + SettingsLimits(password));
    } else if (IsOneOfIds(id, {"OPERATION_WRITE_SET_ENCRYPTION_REKEY",
                               "OPERATION_WRITE_SET_ENCRYPTION_REKEY_CONTROLLER"})) {
        // Both rekey operations share this branch, and the wording follows the device type, not
        // the id: any device that is not a controller gets the logical drive text.
        AddNote(messages, "NOTE",
                NoteDeviceIs(d, ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)
                    ? "STR_NOTE_SET_ENCRYPTION_REKEY_CONTROLLER"
                    : "STR_NOTE_SET_ENCRYPTION_REKEY_LUN");
    } else if (id == "OPERATION_WRITE_SET_ENCRYPTION_KEK") {
        if (const OperationControl* name = SettingsControl(c, "ATTR_NAME_KEK_NAME", false))
            AddKekNotes(messages, SettingsLimits(name));
    } else if (id == "OPERATION_WRITE_SET_ENCRYPTION_BOOT_PASSWORD_REMOVE") {
        // The same removal is shown as critical while the controller is locked and as an ordinary
        // confirmation otherwise. The closing question is common to both.
        if (NoteDeviceIs(d, "ATTR_NAME_ENCRYPTION_CONTROLLER_LOCKED",
                         "ATTR_VALUE_ENCRYPTION_CONTROLLER_LOCKED_TRUE"))
            AddNote(messages, "CONFIRMCRITICAL",
                    "STR_NOTE_SET_ENCRYPTION_BOOT_PASSWORD_REMOVE_LOCKED");
        else
            AddNote(messages, "CONFIRM", "STR_NOTE_SET_ENCRYPTION_BOOT_PASSWORD_REMOVE");
        AddNote(messages, "CONFIRMNOTE", "STR_CONFIRMATION_SET_ENCRYPTION_BOOT_PASSWORD_REMOVE");
    } else if (id == "OPERATION_WRITE_SET_ENCRYPTION_MODE") {
        AddEncryptionSetupMessages(c, messages);
    } else if (id == "OPERATION_WRITE_SET_ENCRYPTION_MODE_ENABLE_ENCRYPTION") {
        AddEnableEncryptionMessages(c, messages);
    } else if (id == "OPERATION_WRITE_SET_ENCRYPTION_MODE_KEY_MANAGER") {
        AddKeyManagerMessages(c, messages);
    } else if (id == "OPERATION_WRITE_SET_ENCRYPTION_MODE_KEY_NAME") {
        // The UEFI note is nested inside the test for the key name field, so it appears only
        // together with the key name notes.
        if (const OperationControl* name = SettingsControl(c, "ATTR_NAME_KEK_NAME", false)) {
            AddKekNotes(messages, SettingsLimits(name));
            if (UefiKmsRemote(d)) AddNote(messages, "NOTE", "STR_NOTE_SET_ENCRYPTION_KEK_UEFI_KMS");
        }
    } else if (id == "OPERATION_WRITE_SET_ENCRYPTION_UNLOCK_VOLUMES") {
        // The presence test comes first, so the count is parsed only when the device has it. A
        // missing count and a count of 0 both lead to the "no volumes" text.
        AddNote(messages, "NOTE",
                NoteDeviceHas(d, "ATTR_NAME_ENCRYPTED_DATA_LOGICAL_DRIVE_COUNT") &&
                        Common::ParseUInt16Value(
                            NoteDeviceText(d, "ATTR_NAME_ENCRYPTED_DATA_LOGICAL_DRIVE_COUNT")) != 0
                    ? "STR_NOTE_SET_ENCRYPTION_UNLOCK_VOLUMES"
                    : "STR_NOTE_SET_ENCRYPTION_UNLOCK_VOLUMES_NO_VOLUMES");
    } else if (id == "OPERATION_WRITE_SET_ENCRYPTION_ENCODE") {
        AddNote(messages, "NOTE",
                EncodeCanPreserveData() ? "STR_NOTE_SET_ENCRYPTION_ENCODE"
                                        : "STR_NOTE_SET_ENCRYPTION_ENCODE_NO_DATA_PRESERVATION");
    } else if (id == "OPERATION_WRITE_SET_ENCRYPTION_DRIVE_OPTIONS") {
        AddNote(messages, "NOTE", "STR_NOTE_SET_ENCRYPTION_DRIVE_OPTIONS");
        // The key management mode is read from the master device, since the selected device here
        // need not be the controller. Only an explicit FALSE gives the remote text; everything
        // else counts as local.
        AddNote(messages, "NOTE",
                NoteDeviceIs(NoteMasterDevice(), "ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED",
                             "ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_FALSE")
                    ? "STR_NOTE_SET_ENCRYPTION_DRIVE_OPTIONS_REMOTE"
                    : "STR_NOTE_SET_ENCRYPTION_DRIVE_OPTIONS_LOCAL");
    } else if (id == "OPERATION_WRITE_SET_ENCRYPTION_LOCAL_KEK_CACHE") {
        // Only a cache reported as persistent gets the first text; any other state gets the
        // second.
        AddNote(messages, "NOTE",
                NoteDeviceIs(d, "ATTR_NAME_ENCRYPTION_LOCAL_KEY_CACHE_PERSISTENT",
                             "ATTR_VALUE_ENCRYPTION_LOCAL_KEY_CACHE_PERSISTENT_TRUE")
                    ? "STR_NOTE_SET_ENCRYPTION_LOCAL_KEK_CACHE1"
                    : "STR_NOTE_SET_ENCRYPTION_LOCAL_KEK_CACHE2");
    } else if (id == "OPERATION_MANAGED_SED_ENABLE") {
        // The remote management note is left out only when the remote mode is reported as off.
        if (!NoteDeviceFalse(d, "ATTR_NAME_ENCRYPTION_FEATURE_ENABLED_REMOTE_MODE"))
            AddNote(messages, "NOTE", "STR_NOTE_SET_ENCRYPTION_REMOTE_MANAGEMENT_MODE");
        // Each helper checks for its own field, so the page may hold any subset of the three and
        // the notes still come out in this order: master key, identifier, controller password.
        AddMasterKeyNotes(c, messages);
        AddMasterKeyIdentifierNote(c, messages);
        AddControllerPasswordNotes(c, messages);
    } else if (id == "OPERATION_MANAGED_SED_ADAPTER_PASSWORD") {
        AddControllerPasswordNotes(c, messages);
        const OperationControl* operation =
            SettingsControl(c, "ATTR_NAME_CONTROLLER_PASSWORD_OPERATION", true);
        // The removal note makes sense only where deleting the password is among the offered
        // choices; a result of 0 or more means the value was found. The wording then depends on
        // whether the controller is still waiting for its password.
        if (operation &&
            operation->FindValue("ATTR_VALUE_CONTROLLER_PASSWORD_OPERATION_DELETE_PASSWORD") >= 0)
            AddNote(
                messages, "NOTE",
                NoteDeviceTrue(d, "ATTR_NAME_CONTROLLER_MANAGED_SED_WAITING_ON_CONTROLLER_PASSWORD")
                    ? "STR_NOTE_SET_ENCRYPTION_BOOT_PASSWORD_REMOVE_LOCKED_SED"
                    : "STR_NOTE_SET_ENCRYPTION_BOOT_PASSWORD_REMOVE_SED");
    } else if (id == "OPERATION_MANAGED_SED_CHANGE_MASTER_KEY") {
        AddMasterKeyNotes(c, messages);
        AddMasterKeyIdentifierNote(c, messages);
    } else if (id == "OPERATION_MANAGED_SED_CHANGE_MASTER_KEY_ID") {
        AddMasterKeyIdentifierNote(c, messages);
    } else if (id == "OPERATION_READ_REFRESH_SED_SECURITY_STATUS") {
        // Only a physical drive gets the question. For other devices the id still counts as
        // handled and the function returns true without a message.
        if (NoteDeviceIs(d, ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PHYSICAL_DRIVE))
            AddNote(messages, "CONFIRMNOTE",
                    "STR_WARNING_READ_REFRESH_SED_SECURITY_STATUS_QUESTION");
    } else if (id == "OPERATION_MANAGED_SED_TAKE_OWNERSHIP") {
        // Arrays have no text for this operation, hence the null argument; an array adds no note.
        AddByDeviceType(d, messages, "STR_NOTE_SED_TAKE_OWNERSHIP", nullptr,
                        "STR_NOTE_SED_TAKE_OWNERSHIP_PD");
    } else if (id == "OPERATION_MANAGED_SED_REVERT_KWEX_OWNED") {
        AddByDeviceType(d, messages, "STR_NOTE_SED_REVERT_KWEX_OWNED", nullptr,
                        "STR_NOTE_SED_REVERT_KWEX_OWNED_PD");
    } else if (id == "OPERATION_MANAGED_SED_IMPORT_FOREIGN_DRIVE") {
        // AddByDeviceType already ignores other types, but the remote note after it has no type
        // test of its own. This outer condition keeps that note from appearing alone, for instance
        // on a physical drive.
        if (NoteDeviceIs(d, ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER) ||
            NoteDeviceIs(d, ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY)) {
            AddByDeviceType(d, messages, "STR_NOTE_SED_IMPORT_FOREIGN_DRIVE",
                            "STR_NOTE_SED_IMPORT_FOREIGN_DRIVE_ARRAY", nullptr);
            AddNote(messages, "NOTE", "STR_NOTE_SED_IMPORT_FOREIGN_DRIVE_REMOTE");
        }
    } else if (id == "OPERATION_WRITE_SET_PORT_MODE") {
        AddPortModeMessages(c, messages, false);
    } else if (id == "OPERATION_WRITE_SET_ALL_PORTS_MODE") {
        AddPortModeMessages(c, messages, true);
    } else if (id == "OPERATION_WRITE_MANAGE_DRIVE_WRITE_CACHE_POLICY") {
        AddWriteCachePolicyMessages(c, messages);
    } else {
        // Neither the table nor a branch knows this id. No message has been added at this point,
        // so the caller gets its list back as it was.
        return false;
    }
    return true;
}

}  // namespace KVTSAL
