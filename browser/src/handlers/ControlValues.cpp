// The last step of an operation page (SALOperationHandler::SetControlValues): the generic page
// made into the one operation's page. Controls are left out, relabelled, given special widgets,
// preselected or narrowed, the page made a pop-up; the controller firmware page carries the
// online activation check instead. A rule whose control is missing changes nothing.

#include <string>

#include "COMMON/src/TextHelpers.h"
#include "CONFIGMOD/operations/src/settings/SettingsKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/handlers/HandlerHelpers.h"
#include "browser/src/operations/OFAValidateHandler.h"
#include "browser/src/operations/OperationHandler.h"
#include "browser/src/views/DisplayText.h"

namespace KVTSAL {

namespace {

using ValuesPage = OperationDetails;

// False without a device, so a rule asking for a device type or value does not apply then.
bool ValuesDeviceIs(const Core::DevicePtr& device, const char* name, const char* value) {
    return device && device->AttributeEquals(name, value);
}

void ValuesOmit(ValuesPage& page, const char* name) {
    page.RemoveControl(name);
}
// Takes a list rather than the page, so a rule can clear a single branch, such as the children of
// one value.
void ValuesOmitEverywhere(OperationControlList& controls, const char* name) {
    OperationDetails::SetControlRemoved(name, true, controls);
}
void ValuesLabel(OperationControlList& controls, const char* name, const char* label) {
    OperationDetails::SetControlLabel(name, label, controls);
}
void ValuesTypeAs(OperationControlList& controls, const char* name, const char* type) {
    OperationDetails::SetControlTypeByName(name, type, controls);
}
bool ValuesHas(ValuesPage& page, const char* name) {
    return page.HasControl(name, false);
}
// Null when there is no such control, which callers test. The pointer leads into the page's lists:
// look it up again once those lists may have moved.
OperationControl* ValuesTop(ValuesPage& page, const char* name) {
    return page.FindControl(name, false);
}
OperationControl* ValuesAnywhere(ValuesPage& page, const char* name) {
    return page.FindControl(name, true);
}

// Changes how the page is shown and leaves its controls alone; rules that also drop or hide one do
// so separately.
void ValuesPopUp(ValuesPage& page) {
    page.DisplayType = "POPUP";
}

// A migration keeps the logical drive's strip unless the user picks another: every level that
// offers the drive's strip starts at it (its value is "strip|full stripe" in KiB).
void KeepCurrentStrip(OperationControlList& controls, const std::string& strip) {
    // Walks the whole tree, as each RAID level can carry its own strip control.
    for (OperationControl& control : controls) {
        if (control.Name == "ATTR_NAME_STRIPE_SIZE_KB") {
            for (std::size_t k = 0; k < control.Values.Size(); ++k) {
                const std::string& value = control.Values[k];
                // Compares the whole part before "|": strip "256" matches "256|1024" but "16" does
                // not match "160|640". A value without "|" is compared entire.
                if (value.substr(0, value.find('|')) != strip) continue;
                // An empty current value is taken as not there yet, so the pair is appended;
                // otherwise it is overwritten. Value and index are written together so that both
                // name the same entry.
                if (control.GetOperationAttribute("CURRENT_VALUE").empty()) {
                    control.AppendOperationAttribute("CURRENT_VALUE", value);
                    control.AppendOperationAttribute("CURRENT_VALUE_INDEX", std::to_string(k));
                } else {
                    control.SetOperationAttribute("CURRENT_VALUE", value);
                    control.SetOperationAttribute("CURRENT_VALUE_INDEX", std::to_string(k));
                }
                // The first match wins; a later value with the same strip is not looked at.
                break;
            }
        }
        // Goes into the children of every value, not just the chosen one, so the strip is already
        // right when the user switches level.
        for (auto& entry : control.ValuesAndChildren) KeepCurrentStrip(entry.second, strip);
    }
}

// The least size the extension takes (the drive's size rounded up to the controller's next step)
// shows as the drive's own size: the page's least is the drive's own size, so that a size typed as
// the drive shows it reads as that size, which the operation answers with nothing to change,
// never as a growth by the step.
void KeepCurrentSizeTyped(ValuesPage& page, const Core::DevicePtr& drive) {
    // Needs the control, the drive and the drive's size; without any of them the page keeps the
    // controller's minimum.
    OperationControl* size = ValuesTop(page, "ATTR_NAME_VOLUME_SIZE_KB");
    if (!size || !drive || !drive->HasAttribute("ATTR_NAME_VOLUME_SIZE_KB")) return;
    const std::string current = drive->GetAttributeString("ATTR_NAME_VOLUME_SIZE_KB");
    const std::string least = size->GetOperationAttribute("MINIMUM_VALUE");
    // The minimum is only ever lowered. A drive of 1000 with a least size of 1024 gets 1000; a
    // drive of 2048 with the same least size changes nothing.
    if (least.empty() || Common::ParseUInt64Value(current) >= Common::ParseUInt64Value(least))
        return;
    size->SetOperationAttribute("MINIMUM_VALUE", current);
    // The old minimum may also stand among the offered values. It is replaced there too, compared
    // as text, so that the list and the bound agree.
    for (std::string& value : size->Values)
        if (value == least) value = current;
}

// Pages that only become pop-ups.
constexpr const char* kPopUpPages[] = {
    "OPERATION_WRITE_CLEAR_CONFIGURATION",
    "OPERATION_WRITE_CLEAR_RIS",
    "OPERATION_WRITE_DELETE_LOGICAL_DRIVE",
    "OPERATION_WRITE_DELETE_ARRAY",
    "OPERATION_WRITE_ENABLE_ERASED_DRIVE",
    "OPERATION_WRITE_STOP_DRIVE_ERASE",
    "OPERATION_WRITE_ENABLE_ERASED_DRIVES",
    "OPERATION_WRITE_STOP_DRIVES_ERASE",
    "OPERATION_WRITE_REENABLE_LOGICAL_DRIVE",
    "OPERATION_WRITE_REMOVE_ARRAY_GAPS",
    "OPERATION_WRITE_DELETE_CACHING_ARRAY",
    "OPERATION_WRITE_DELETE_CACHING_LOGICAL_DRIVE",
    "OPERATION_WRITE_SET_ENCRYPTION_LOGOUT",
    "OPERATION_WRITE_SET_ENCRYPTION_BOOT_PASSWORD_REMOVE",
    "OPERATION_WRITE_SET_ENCRYPTION_CRYPTO_ERASE",
    "OPERATION_WRITE_SET_BOOT_CONTROLLER",
    "OPERATION_WRITE_SET_ENCRYPTION_RESCAN_KEYS",
    "OPERATION_WRITE_ALIGN_LOGICAL_DRIVES",
    "OPERATION_WRITE_SET_ENCRYPTION_UNLOCK_VOLUMES",
    "OPERATION_WRITE_RECOVER_CACHE_MODULE",
    "OPERATION_WRITE_APPLICATION_SETTINGS",
    "OPERATION_MANAGED_SED_DISABLE",
};

// Pages whose one switch is implied by the page itself: the switch is left out, the page pops up.
struct OmitAndPopUp {
    // Operation id, matched whole.
    const char* id;
    // Name of the control left out of that page.
    const char* control;
};
// Opposite operations, such as locking and unlocking the firmware, name the same control. The
// search therefore goes by operation id, and each id has one row.
constexpr OmitAndPopUp kOmitAndPopUp[] = {
    {"OPERATION_WRITE_SET_ENCRYPTION_LOCK_FIRMWARE", "ATTR_NAME_ENCRYPTION_FWLOCK_ACTION"},
    {"OPERATION_WRITE_SET_ENCRYPTION_UNLOCK_FIRMWARE", "ATTR_NAME_ENCRYPTION_FWLOCK_ACTION"},
    {"OPERATION_WRITE_SET_ENCRYPTION_SUSPEND_BOOT_PASSWORD",
     "ATTR_NAME_ENCRYPTION_BOOT_PASSWORD_ACTION"},
    {"OPERATION_WRITE_SET_ENCRYPTION_RESUME_BOOT_PASSWORD",
     "ATTR_NAME_ENCRYPTION_BOOT_PASSWORD_ACTION"},
    {"OPERATION_WRITE_SET_ENCRYPTION_MODE_DISABLE_ENCRYPTION", "ATTR_NAME_ENCRYPTION_ENABLED"},
    {"OPERATION_WRITE_SET_ENCRYPTION_MODE_MIXED_VOLS_ALLOW",
     "ATTR_NAME_ENCRYPTION_MIXED_VOLUMES_ENABLED"},
    {"OPERATION_WRITE_SET_ENCRYPTION_MODE_MIXED_VOLS_DISALLOW",
     "ATTR_NAME_ENCRYPTION_MIXED_VOLUMES_ENABLED"},
    {"OPERATION_WRITE_SET_ENCRYPTION_ENABLE_CONTROLLER_PASSWORD_SKIP",
     "ATTR_NAME_ENCRYPTION_SKIP_CONTROLLER_PASSWORD"},
    {"OPERATION_WRITE_SET_ENCRYPTION_DISABLE_CONTROLLER_PASSWORD_SKIP",
     "ATTR_NAME_ENCRYPTION_SKIP_CONTROLLER_PASSWORD"},
};

// Drive-selector labels.
struct UniqueIdLabel {
    const char* id;
    const char* label;
};
// These rows change the label only; the pages stay full pages because the user still has drives to
// pick.
constexpr UniqueIdLabel kUniqueIdLabels[] = {
    {"OPERATION_WRITE_MANAGE_DATA_DRIVES", "STR_MSG_SEL_PDRIVES"},
    {"OPERATION_WRITE_MANAGE_SPARE_DRIVE", "STR_MSG_SEL_SPARES"},
    {"OPERATION_WRITE_MOVE_ARRAY", "STR_PDRIVE_SELECT_FOR_MOVE"},
    {"OPERATION_WRITE_HEAL_ARRAY", "STR_PDRIVE_SELECT_FOR_HEAL_ARRAY"},
    {"OPERATION_WRITE_CREATE_CACHING_ARRAY", "STR_SELECT_PD_FOR_CACHE_ARRAY"},
};

// Each mode switch and its cancelling twin are treated alike.
bool IsModeSwitchPage(const std::string& id) {
    return IsOneOfIds(id,
                      {"OPERATION_WRITE_ENABLE_QUORVEX", "OPERATION_WRITE_ENABLE_QUORVEX_CANCEL",
                       "OPERATION_WRITE_ENABLE_HBA", "OPERATION_WRITE_ENABLE_HBA_CANCEL",
                       "OPERATION_WRITE_ENABLE_HBA_RAID", "OPERATION_WRITE_ENABLE_HBA_RAID_CANCEL",
                       "OPERATION_WRITE_ENABLE_RAID", "OPERATION_WRITE_ENABLE_RAID_CANCEL"});
}

// Table-driven rules; true when the id is one of them.
bool ApplySimpleRules(const std::string& id, ValuesPage& page) {
    // The first table that knows the id ends the search, and a true result also ends
    // SetControlValues. An id listed here never reaches the longer rules, so a page needing both
    // must not be put in a table.
    for (const char* popUp : kPopUpPages)
        if (id == popUp) {
            ValuesPopUp(page);
            return true;
        }
    for (const OmitAndPopUp& rule : kOmitAndPopUp)
        if (id == rule.id) {
            ValuesOmit(page, rule.control);
            ValuesPopUp(page);
            return true;
        }
    for (const UniqueIdLabel& rule : kUniqueIdLabels)
        if (id == rule.id) {
            // The label goes through the page's whole control list, since the drive selector may
            // sit below another control.
            ValuesLabel(page.Controls, ATTR_NAME_UNIQUE_ID, rule.label);
            return true;
        }
    if (IsModeSwitchPage(id)) {
        // The mode control is hidden, not left out, so it stays part of the page.
        page.SetControlDisplayType("ATTR_NAME_HBA_MODE", "HIDDEN");
        ValuesPopUp(page);
        return true;
    }
    return false;
}

// One value leaves nothing to choose. The control is hidden rather than removed, so it stays on
// the page with that value.
void HideTopIfSingle(ValuesPage& page, const char* name) {
    OperationControl* control = ValuesTop(page, name);
    if (control && OperationControl::HasSingleValue(*control)) control->DisplayType = "HIDDEN";
}

// Trims the controller settings page, then picks the widgets for the sliders that remain.
void ControllerParameters(ValuesPage& page, const Core::DevicePtr& device) {
    for (const char* name :
         {"ATTR_NAME_LOOK_FOR_MISSING_SPARES_AT_BOOT", "ATTR_NAME_NOTIFY_DRIVER_ON_EVENT",
          "ATTR_NAME_POST_PROMPT_TIMEOUT", "ATTR_NAME_RIGHT_PHYS_ENABLED"})
        ValuesOmit(page, name);
    // The extended delay replaces the plain one. Where the controller has no extended delay, the
    // plain control stays.
    if (ValuesHas(page, "ATTR_NAME_SURFACE_ANALYSIS_DELAY_EXTENDED"))
        ValuesOmit(page, "ATTR_NAME_SURFACE_ANALYSIS_DELAY");
    ValuesOmit(page, "ATTR_NAME_CACHE_RATIO_READ_PERCENT");
    ValuesTypeAs(page.Controls, "ATTR_NAME_CACHE_RATIO_READ_PERCENT", "Slider");
    // The rebuild priority becomes a vertical slider only where rapid rebuild is not reported as
    // supported; having no device counts as not reported.
    if (!ValuesDeviceIs(device, "ATTR_NAME_RAPID_REBUILD_SUPPORTED",
                        "ATTR_VALUE_RAPID_REBUILD_SUPPORTED_TRUE"))
        ValuesTypeAs(page.Controls, "ATTR_NAME_REBUILD_PRIORITY", "VertSlider");
    // Unlike the rebuild priority, this one does not depend on the device.
    ValuesTypeAs(page.Controls, "ATTR_NAME_EXPAND_PRIORITY", "VertSlider");
    ValuesTypeAs(page.Controls, "ATTR_NAME_SURFACE_ANALYSIS_DELAY_EXTENDED", "CSurfaceAnalysis");
}

// The six latency settings shown as three.
void FoldLatencySetting(OperationControl& control) {
    // Read before the values are cleared below, since the old setting decides which of the three
    // new ones is current.
    const std::string current = control.GetCurrentValue();
    // The default also catches an empty or unknown setting, so the current value is one of the
    // three in each case.
    std::string value = ATTR_VALUE_FLEXIBLE_LATENCY_SCHEDULER_SETTING_DEFAULT;
    std::string index = "0";
    // The neighbouring setting folds into this one: MIDDLE_100 is shown as LOW_250, index 1.
    if (IsOneOfIds(current, {ATTR_VALUE_FLEXIBLE_LATENCY_SCHEDULER_SETTING_LOW_250,
                             "ATTR_VALUE_FLEXIBLE_LATENCY_SCHEDULER_SETTING_MIDDLE_100"})) {
        value = ATTR_VALUE_FLEXIBLE_LATENCY_SCHEDULER_SETTING_LOW_250;
        // Everything faster folds into the third choice: AGGRESSIVE_10 is shown as MIDDLE_50,
        // index 2.
        index = "1";
    } else if (IsOneOfIds(current,
                          {ATTR_VALUE_FLEXIBLE_LATENCY_SCHEDULER_SETTING_MIDDLE_50,
                           "ATTR_VALUE_FLEXIBLE_LATENCY_SCHEDULER_SETTING_AGGRESSIVE_30",
                           "ATTR_VALUE_FLEXIBLE_LATENCY_SCHEDULER_SETTING_AGGRESSIVE_10"})) {
        value = ATTR_VALUE_FLEXIBLE_LATENCY_SCHEDULER_SETTING_MIDDLE_50;
        index = "2";
    }
    // The order of these three must match the indexes "0", "1" and "2" chosen above.
    control.Values.Clear();
    control.Values.PushBack(ATTR_VALUE_FLEXIBLE_LATENCY_SCHEDULER_SETTING_DEFAULT);
    control.Values.PushBack(ATTR_VALUE_FLEXIBLE_LATENCY_SCHEDULER_SETTING_LOW_250);
    control.Values.PushBack(ATTR_VALUE_FLEXIBLE_LATENCY_SCHEDULER_SETTING_MIDDLE_50);
    control.SetOperationAttribute("CURRENT_VALUE", value);
    control.SetOperationAttribute("CURRENT_VALUE_INDEX", index);
}

// Leaves out the settings this page does not offer, then reworks the children of the performance
// profiles. The delay can stand under a profile or at the top of the page, and both places are
// handled.
void AdvancedControllerParameters(ValuesPage& page, const Core::DevicePtr& device) {
    for (const char* name :
         {"ATTR_NAME_RAID1_WRITE_BUFFERING",
          "ATTR_NAME_SURFACE_ANALYSIS_INCONSISTENCY_EVENT_NOTIFICATION",
          "ATTR_NAME_FAIL_DRIVES_WITH_SMART_ERRORS", "ATTR_NAME_FIRMWARE_REQUEST_COALESCING",
          "ATTR_NAME_DCACHE_ERROR_HANDLING_VALUE", "ATTR_NAME_ICACHE_ERROR_HANDLING_VALUE",
          "ATTR_NAME_PCIE_MAX_READ_REQUEST_SIZE", "ATTR_NAME_PERSISTENT_LOGGING_POLICY",
          "ATTR_NAME_SPINDOWN_SPARES_POLICY"})
        ValuesOmit(page, name);
    OperationControl* profile = ValuesTop(page, "ATTR_NAME_PERFORMANCE_PROFILE");
    if (profile) {
        // Only these three profiles have their children reworked; those of other profiles keep
        // their widgets and their full list of latencies.
        for (const char* value :
             {"ATTR_VALUE_PERFORMANCE_PROFILE_DEFAULT", "ATTR_VALUE_PERFORMANCE_PROFILE_VOD",
              "ATTR_VALUE_PERFORMANCE_PROFILE_CUSTOM"})
            for (auto& entry : profile->ValuesAndChildren) {
                if (entry.first != value) continue;
                for (OperationControl& child : entry.second) {
                    // A "RangeInput" is one of the number controls of ControlRules.cpp, so a value
                    // typed here is held to the control's minimum and maximum.
                    if (child.Name == "ATTR_NAME_MNP_DELAY") {
                        child.SetControlType("RangeInput");
                        child.AddOperationAttribute("RangeLabel", "STR_NOTE_VALID_RANGE_MINUTES");
                    } else if (child.Name == "ATTR_NAME_FLEXIBLE_LATENCY_SCHEDULER_SETTING") {
                        FoldLatencySetting(child);
                    }
                }
                // The profile was found; this leaves the entry loop and goes on with the next
                // profile name.
                break;
            }
    }
    // The same widget and note for a delay that stands on its own, outside the profiles.
    if (OperationControl* delay = ValuesTop(page, "ATTR_NAME_MNP_DELAY")) {
        delay->AddOperationAttribute("RangeLabel", "STR_NOTE_VALID_RANGE_MINUTES");
        ValuesTypeAs(page.Controls, "ATTR_NAME_MNP_DELAY", "RangeInput");
    }
    profile = ValuesTop(page, "ATTR_NAME_PERFORMANCE_PROFILE");
    // The repair policy goes from every profile unless the device reports the support; having no
    // device counts as no support.
    if (profile && !(device && device->IsAttributeTrue("ATTR_NAME_IS_KPW_SUPPORTED")))
        for (auto& entry : profile->ValuesAndChildren)
            ValuesOmitEverywhere(entry.second, "ATTR_NAME_INCONSISTENCY_REPAIR_POLICY");
}

// Move and replace: the destination is a new array or one picked among the existing ones.
void DestinationSelection(ValuesPage& page, const char* typeName, const char* newArray) {
    // The page has one of two shapes. With a single destination type the drive selector is found
    // from the page's own list; with several, each type carries its own selector among its
    // children.
    OperationControl* type = ValuesTop(page, typeName);
    if (!type) return;
    // The only possible type is hidden, and the label then says what will happen.
    if (OperationControl::HasSingleValue(*type)) {
        type->DisplayType = "HIDDEN";
        if (type->Values[0] == newArray) {
            ValuesLabel(page.Controls, ATTR_NAME_UNIQUE_ID, "STR_CREATE_NEW_ARRAY");
        } else {
            ValuesLabel(page.Controls, ATTR_NAME_UNIQUE_ID, "STR_SEL_DEST_ARRAY");
            // An existing array is picked as one device, so the selector changes type. For a new
            // array it keeps its type, as several drives may go into it.
            ValuesTypeAs(page.Controls, ATTR_NAME_UNIQUE_ID, "SingleDeviceSelector");
        }
        // The children are not gone through in this case; the label and type were set from the top
        // of the page, which is where the selector is reached.
        return;
    }
    // Each branch gets its own label, so the wording follows the destination type the user picks.
    for (auto& entry : type->ValuesAndChildren) {
        if (entry.first == newArray) {
            ValuesLabel(entry.second, ATTR_NAME_UNIQUE_ID, "STR_CREATE_NEW_ARRAY");
        } else {
            ValuesLabel(entry.second, ATTR_NAME_UNIQUE_ID, "STR_SEL_DEST_ARRAY");
            ValuesTypeAs(entry.second, ATTR_NAME_UNIQUE_ID, "SingleDeviceSelector");
        }
    }
}

// The capability says how many drives stay; the page asks which to remove.
void ShrinkArray(ValuesPage& page) {
    // Turns the number of drives that may stay into the number that may be removed, for each
    // shrink type. It must run once per page: a second run would turn the figures back.
    ValuesLabel(page.Controls, ATTR_NAME_UNIQUE_ID, "STR_MSG_SEL_PDRIVE_FOR_SHRINK");
    HideTopIfSingle(page, "ATTR_NAME_SHRINK_TYPE");
    OperationControl* type = ValuesTop(page, "ATTR_NAME_SHRINK_TYPE");
    if (!type) return;
    for (auto& entry : type->ValuesAndChildren) {
        // A type without children has no selector to adjust.
        if (entry.second.Empty()) continue;
        // The selector is taken to be the first child of its type.
        OperationControl& selector = entry.second[0];
        const int offered = static_cast<int>(selector.Values.Size());
        // Both limits are read before either is written, since each new limit comes from the
        // opposite old one.
        const int lo = Common::StringToInt(selector.GetOperationAttribute("MINIMUM_SELECTION"));
        const int hi = Common::StringToInt(selector.GetOperationAttribute("MAXIMUM_SELECTION"));
        // Keeping the most means removing the fewest. With 8 drives offered and 4 to 6 that may
        // stay, the user removes at least 8 - 6 = 2 and at most 8 - 4 = 4.
        selector.SetOperationAttribute("MINIMUM_SELECTION", std::to_string(offered - hi));
        selector.SetOperationAttribute("MAXIMUM_SELECTION", std::to_string(offered - lo));
    }
}

// Chooses between three shapes of the page: caching version 1, a volume to cache with RAID levels
// below it, or RAID levels at the top.
void CreateCachingLogicalDrive(ValuesPage& page) {
    // The version is read from the master device, not from the device the page was opened on.
    const Core::DevicePtr master = KVTSAL_PRIVATE::Globals().deviceManager.GetMasterDevice();
    // Version 1 gets the single selector but no combined RAID and write policy. A missing master
    // device falls to the other branches.
    if (ValuesDeviceIs(master, "ATTR_NAME_SSD_CACHING_VERSION", "1")) {
        if (ValuesHas(page, "ATTR_NAME_PRIMARY_LUN_TO_CACHE"))
            ValuesTypeAs(page.Controls, "ATTR_NAME_PRIMARY_LUN_TO_CACHE", "SingleDeviceSelector");
    } else if (OperationControl* lun = ValuesTop(page, "ATTR_NAME_PRIMARY_LUN_TO_CACHE")) {
        // Each volume offered has its own RAID control, so each of them is combined.
        for (auto& entry : lun->ValuesAndChildren)
            for (OperationControl& child : entry.second)
                if (child.Name == ATTR_NAME_RAID) CombineRaidAndCacheWritePolicy(child);
        ValuesTypeAs(page.Controls, "ATTR_NAME_PRIMARY_LUN_TO_CACHE", "SingleDeviceSelector");
    } else if (OperationControl* raid = ValuesTop(page, ATTR_NAME_RAID)) {
        CombineRaidAndCacheWritePolicy(*raid);
    }
    // Applies to all three shapes.
    ValuesOmitEverywhere(page.Controls, "ATTR_NAME_USEABLE_BLOCKS");
}

// Two independent changes: the overprovisioning switch is preselected, and the password under the
// plaintext choice is relabelled.
void CreateLogicalDrive(ValuesPage& page) {
    OperationControl* optimisation =
        ValuesTop(page, "ATTR_NAME_OVERPROVISIONING_OPTIMIZATION_ENABLED");
    // Only a control that stands at its second value is moved. One at index "0", or without an
    // index, is left as it is.
    if (optimisation && optimisation->GetOperationAttribute("CURRENT_VALUE_INDEX") == "1") {
        optimisation->SetOperationAttribute(
            "CURRENT_VALUE", "ATTR_VALUE_OVERPROVISIONING_OPTIMIZATION_ENABLED_TRUE");
        optimisation->SetOperationAttribute(
            "DEFAULT_VALUE", "ATTR_VALUE_OVERPROVISIONING_OPTIMIZATION_ENABLED_TRUE");
        // Value and index have to move together for both the current and the default choice; index
        // "0" stands for the TRUE value just set.
        optimisation->SetOperationAttribute("CURRENT_VALUE_INDEX", "0");
        optimisation->SetOperationAttribute("DEFAULT_VALUE_INDEX", "0");
    }
    if (OperationControl* plaintext =
            ValuesTop(page, "ATTR_NAME_ENCRYPTION_CREATE_PLAINTEXT_VOLUME"))
        for (auto& entry : plaintext->ValuesAndChildren)
            if (entry.first == "ATTR_VALUE_ENCRYPTION_CREATE_PLAINTEXT_VOLUME_TRUE") {
                // Relabelled only while the first child still carries the password's own key as
                // its label; another label is kept.
                if (!entry.second.Empty() &&
                    entry.second[0].Label == "ATTR_NAME_ENCRYPTION_PASSWORD")
                    entry.second[0].Label = "STR_CRYPTO_PASSWORD";
                // Only the TRUE entry asks for the password this way, so the search ends there.
                break;
            }
}

// The partner array is fixed by the page, so its selector and the switch to expose the volume are
// hidden. They stay on the page, and a hidden control does not count as one the user sets
// (IsUserControl in ControlRules.cpp).
void JoinArray(ValuesPage& page) {
    page.SetControlDisplayType(ATTR_NAME_UNIQUE_ID, "HIDDEN");
    // What hangs below the selector is hidden too, for its first value, so that no child is left
    // showing under a hidden parent.
    if (OperationControl* other = ValuesTop(page, ATTR_NAME_UNIQUE_ID))
        if (!other->ValuesAndChildren.Empty())
            for (OperationControl& child : other->ValuesAndChildren[0].second)
                child.DisplayType = "HIDDEN";
    page.SetControlDisplayType("ATTR_NAME_EXPOSE_JOIN_VOLUME", "HIDDEN");
}

// Encryption enabled and plaintext volumes allowed, offered as one choice of three.
void EncryptionMode(ValuesPage& page) {
    OperationControl* enabled = ValuesAnywhere(page, "ATTR_NAME_ENCRYPTION_ENABLED");
    OperationControl* mixed = ValuesAnywhere(page, "ATTR_NAME_ENCRYPTION_MIXED_VOLUMES_ENABLED");
    // The choice of three needs both controls. With one missing, the page keeps the separate
    // switches.
    if (enabled && mixed) {
        // Preselects encryption without plaintext volumes, whatever was current before.
        enabled->SetOperationAttribute("CURRENT_VALUE", "STR_ENCRYPTION_ENABLED_WITHOUT_PLAINTEXT");
        enabled->SetOperationAttribute("CURRENT_VALUE_INDEX", "1");
        // The order matters: index "1" set above has to name the second entry here.
        enabled->Values.Clear();
        enabled->Values.PushBack("STR_ENCRYPTION_ENABLED_WITH_PLAINTEXT");
        enabled->Values.PushBack("STR_ENCRYPTION_ENABLED_WITHOUT_PLAINTEXT");
        enabled->Values.PushBack("STR_ENCRYPTION_DISABLED");
        // A single entry with children holds what enabling encryption asks for. It is renamed to
        // the first choice and copied to the second; the disabled choice gets no children.
        if (enabled->ValuesAndChildren.Size() == 1) {
            enabled->ValuesAndChildren[0].first = "STR_ENCRYPTION_ENABLED_WITH_PLAINTEXT";
            // A copy, not a reference: adding a value grows the very list these children live in,
            // which can move them.
            const OperationControlList children = enabled->ValuesAndChildren[0].second;
            enabled->AddValueWithChildren("STR_ENCRYPTION_ENABLED_WITHOUT_PLAINTEXT", children);
        }
        // Looked up again: the enabled control's lists may have moved the mixed one.
        if (OperationControl* m =
                ValuesAnywhere(page, "ATTR_NAME_ENCRYPTION_MIXED_VOLUMES_ENABLED"))
            m->Removed = true;
    }
    // Done whether or not the choice of three was built: a setup type with one value is not worth
    // a question.
    if (OperationControl* setup = ValuesAnywhere(page, "ATTR_NAME_ENCRYPTION_SETUP_TYPE"))
        if (OperationControl::HasSingleValue(*setup)) setup->DisplayType = "HIDDEN";
    if (OperationControl* standalone =
            ValuesAnywhere(page, "ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED"))
        if (OperationControl::HasSingleValue(*standalone)) standalone->DisplayType = "HIDDEN";
}

// The page offers only the change to the other mode, not the mode already in use.
void KeyManagerMode(ValuesPage& page) {
    OperationControl* standalone = ValuesTop(page, "ATTR_NAME_ENCRYPTION_STANDALONE_MODE_ENABLED");
    if (!standalone) return;
    // Anything but the TRUE value, an empty one included, is read as the FALSE mode.
    const bool local =
        standalone->GetCurrentValue() == "ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_TRUE";
    const char* other = local ? "ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_FALSE"
                              : "ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_TRUE";
    const char* current = local ? "ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_TRUE"
                                : "ATTR_VALUE_ENCRYPTION_STANDALONE_MODE_ENABLED_FALSE";
    // With TRUE in use, FALSE becomes the current value and TRUE is then taken out of the list;
    // with FALSE in use, the other way round.
    standalone->SetOperationAttribute("CURRENT_VALUE", other);
    standalone->RemoveValue(current);
    standalone->Label = "STR_CHANGE_KEY_MANAGEMENT_MODE_TO";
}

// A text box that shows the device's own text as its prompt.
void PromptWith(OperationControl& control, const std::string& titleKey, const std::string& hint) {
    // The hint is the device's own text and ends up in the page's markup, so it is escaped.
    // EscapeHTML works in place, hence the copy, which leaves the caller's text unchanged.
    std::string escaped = hint;
    EscapeHTML(escaped);
    control.AddOperationAttribute("HintTitle", titleKey);
    control.AddOperationAttribute("Hint", escaped);
    // A "TextBoxWithPrompt" falls under the same value rules as a plain "TextBox" in
    // ControlRules.cpp, so the change of widget does not loosen any check.
    control.SetControlType("TextBoxWithPrompt");
}

// Shows the identifier of the foreign key next to the box where the key is typed, so the user can
// tell which key is asked for.
void ImportForeignDrive(ValuesPage& page, const Core::DevicePtr& device) {
    if (ValuesHas(page, ATTR_NAME_UNIQUE_ID))
        ValuesLabel(page.Controls, ATTR_NAME_UNIQUE_ID, "STR_MSG_SEL_PDRIVES");
    // The identifiers belong to one drive, so other devices get no prompt. This also rules out a
    // null device, on which the lambda below relies.
    if (!ValuesDeviceIs(device, ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PHYSICAL_DRIVE)) return;
    // The key can be asked for as text or as hex. The text control is tried first and the hex one
    // only when it is missing, so one control at most gets the prompt.
    const auto prompt = [&](const char* control, const char* hexControl, const char* identifier) {
        if (!device->HasAttribute(identifier)) return;
        OperationControl* key = ValuesAnywhere(page, control);
        if (!key) key = ValuesAnywhere(page, hexControl);
        // The identifier's name serves twice: as the title of the hint and as the attribute its
        // text is read from.
        if (key) PromptWith(*key, identifier, device->GetAttributeString(identifier));
    };
    prompt("ATTR_NAME_MANAGED_SED_FOREIGN_MASTER_KEY",
           "ATTR_NAME_MANAGED_SED_FOREIGN_MASTER_KEY_HEX",
           "ATTR_NAME_DRIVE_MANAGED_SED_FOREIGN_MASTER_KEY_IDENTIFIER");
    prompt("ATTR_NAME_MANAGED_SED_RESET_FOREIGN_MASTER_KEY",
           "ATTR_NAME_MANAGED_SED_RESET_FOREIGN_MASTER_KEY_HEX",
           "ATTR_NAME_DRIVE_MANAGED_SED_RESET_FOREIGN_MASTER_KEY_IDENTIFIER");
}

// The last stop of SetControlValues for ids without a rule of their own there. One branch at most
// runs, and an id that matches none leaves the page as it came.
void EncryptionAndSedRules(const std::string& id, ValuesPage& page, const Core::DevicePtr& device) {
    if (id == "OPERATION_WRITE_SET_ENCRYPTION_MODE") {
        EncryptionMode(page);
    } else if (id == "OPERATION_WRITE_SET_ENCRYPTION_MODE_ENABLE_ENCRYPTION") {
        OperationControl* enabled = ValuesTop(page, "ATTR_NAME_ENCRYPTION_ENABLED");
        if (!enabled) return;
        // With children, enabling still has something to ask: the switch stays, without its FALSE
        // value and set to TRUE.
        if (!enabled->ValuesAndChildren.Empty()) {
            enabled->RemoveValue("ATTR_VALUE_ENCRYPTION_ENABLED_FALSE");
            enabled->SetOperationAttribute("CURRENT_VALUE", "ATTR_VALUE_ENCRYPTION_ENABLED_TRUE");
        } else {
            // Without children the switch is all there is and the page already implies it, so it
            // goes and the page pops up, like the rows of kOmitAndPopUp.
            ValuesOmit(page, "ATTR_NAME_ENCRYPTION_ENABLED");
            ValuesPopUp(page);
        }
    } else if (IsOneOfIds(id, {"OPERATION_WRITE_SET_ENCRYPTION_PASSWORDS_CRYPTO",
                               "OPERATION_WRITE_SET_ENCRYPTION_PASSWORDS_USER"})) {
        // Both pages come with the same list of roles; each drops the role that belongs to the
        // other.
        OperationControl* role = ValuesTop(page, "ATTR_NAME_ENCRYPTION_ROLE_TO_CHANGE");
        if (!role) return;
        if (id == "OPERATION_WRITE_SET_ENCRYPTION_PASSWORDS_CRYPTO") {
            role->RemoveValue("ATTR_VALUE_ENCRYPTION_ROLE_TO_CHANGE_USER");
        } else {
            role->RemoveValue("ATTR_VALUE_ENCRYPTION_ROLE_TO_CHANGE_CRYPTO");
            // The user page also has to move the current value, since the role it removes may be
            // the one preselected.
            role->SetOperationAttribute("CURRENT_VALUE",
                                        "ATTR_VALUE_ENCRYPTION_ROLE_TO_CHANGE_USER");
        }
    } else if (id == "OPERATION_WRITE_SET_ENCRYPTION_MODE_KEY_MANAGER") {
        KeyManagerMode(page);
    } else if (IsOneOfIds(id, {"OPERATION_WRITE_SET_ENCRYPTION_ENCODE",
                               "OPERATION_WRITE_SET_ENCRYPTION_REKEY",
                               "OPERATION_WRITE_SET_ENCRYPTION_REKEY_CONTROLLER"})) {
        // Without a role control nothing tells whose password is meant, so the label says it.
        if (ValuesHas(page, "ATTR_NAME_ENCRYPTION_PASSWORD") &&
            !ValuesHas(page, "ATTR_NAME_ENCRYPTION_MYROLE"))
            ValuesLabel(page.Controls, "ATTR_NAME_ENCRYPTION_PASSWORD", "STR_CRYPTO_PASSWORD");
        if (ValuesHas(page, ATTR_NAME_UNIQUE_ID))
            ValuesLabel(page.Controls, ATTR_NAME_UNIQUE_ID, "STR_MSG_SEL_LUN_ENCODE");
        // Nothing to fill in leaves a mere confirmation.
        if (page.Controls.Empty()) ValuesPopUp(page);
    } else if (id == "OPERATION_WRITE_SET_ENCRYPTION_RECOVER_PASSWORD") {
        if (OperationControl* answer = ValuesTop(page, "ATTR_NAME_ENCRYPTION_RECOVERY_ANSWER")) {
            // Without a device the hint is empty, but the box still turns into one with a prompt.
            std::string question =
                device ? device->GetAttributeString("ATTR_NAME_ENCRYPTION_RECOVERY_QUESTION")
                       : std::string();
            EscapeHTML(question);
            answer->AddOperationAttribute("HintTitle", "STR_FORGOT_PASSWORD_QUESTION");
            answer->AddOperationAttribute("Hint", question);
            ValuesTypeAs(page.Controls, "ATTR_NAME_ENCRYPTION_RECOVERY_ANSWER",
                         "TextBoxWithPrompt");
        }
    } else if (id == "OPERATION_WRITE_SET_ENCRYPTION_LOCAL_KEK_CACHE") {
        if (OperationControl* cache =
                ValuesTop(page, "ATTR_NAME_ENCRYPTION_LOCAL_KEK_CACHE_ENABLE"))
            for (auto& entry : cache->ValuesAndChildren)
                for (OperationControl& child : entry.second) {
                    // Stays null for the children this rule does not concern, which are then
                    // skipped.
                    const char* label = nullptr;
                    if (child.Name == "ATTR_NAME_ENCRYPTION_LOCAL_KEK_CACHE_RETRY_ATTEMPTS")
                        label = "STR_SIDENOTE_CACHE_RETRY_ATTEMPTS";
                    else if (child.Name == "ATTR_NAME_ENCRYPTION_LOCAL_KEK_CACHE_RETRY_INTERVAL")
                        label = "STR_SIDENOTE_CACHE_RETRY_INTERVAL";
                    if (!label) continue;
                    child.SetControlType("RangeInput");
                    child.AddOperationAttribute("RangeLabel", label);
                }
    } else if (id == "OPERATION_WRITE_SET_ENCRYPTION_VOLATILE_KEY_ACTION") {
        OperationControl* action = ValuesTop(page, "ATTR_NAME_VOLATILE_KEY_ACTION");
        // Without a default the first value is preselected. A control without values gets an empty
        // current value.
        if (action && action->GetDefaultValue().empty()) {
            action->AppendOperationAttribute(
                "CURRENT_VALUE", action->Values.Empty() ? std::string() : action->Values[0]);
            action->AppendOperationAttribute("CURRENT_VALUE_INDEX", "0");
        }
    } else if (id == "OPERATION_MANAGED_SED_ENABLE") {
        if (OperationControl* password =
                ValuesAnywhere(page, "ATTR_NAME_MANAGED_SED_NEW_CONTROLLER_PASSWORD")) {
            // An empty password is then accepted by the value rules too: AllowsEmpty in
            // ControlRules.cpp reads this flag.
            password->ValueOptional = true;
            password->SetOperationAttribute("EXTRA_LABEL", "STR_ENTER_EXTRA_LABEL_PASSWORD");
            password->Label = "ATTR_NAME_MANAGED_SED_NEW_CONTROLLER_PASSWORD_OPTIONAL";
        }
    } else if (id == "OPERATION_MANAGED_SED_ADAPTER_PASSWORD") {
        // Only the extra label is set here; the flag that lets the password be empty and the label
        // itself are left alone.
        if (OperationControl* password =
                ValuesAnywhere(page, "ATTR_NAME_MANAGED_SED_NEW_CONTROLLER_PASSWORD"))
            password->SetOperationAttribute("EXTRA_LABEL", "STR_ENTER_EXTRA_LABEL_PASSWORD");
    } else if (id == "OPERATION_MANAGED_SED_CHANGE_MASTER_KEY") {
        // The page asks for two keys, so each gets a label that tells the current one from the new
        // one.
        if (page.HasControl("ATTR_NAME_MANAGED_SED_MASTER_KEY", true))
            ValuesLabel(page.Controls, "ATTR_NAME_MANAGED_SED_MASTER_KEY",
                        "ATTR_NAME_MANAGED_SED_CURRENT_MASTER_KEY");
        if (page.HasControl("ATTR_NAME_MANAGED_SED_NEW_MASTER_KEY", true))
            ValuesLabel(page.Controls, "ATTR_NAME_MANAGED_SED_NEW_MASTER_KEY",
                        "ATTR_NAME_MANAGED_SED_NEW_MASTER_KEY_LABEL");
    } else if (IsOneOfIds(id, {"OPERATION_MANAGED_SED_TAKE_OWNERSHIP",
                               "OPERATION_MANAGED_SED_REVERT_KWEX_OWNED"})) {
        // On a controller the user picks the drives; on a drive the target is known and the page
        // only asks to confirm. Other devices leave the page unchanged.
        if (ValuesDeviceIs(device, ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER))
            ValuesLabel(page.Controls, ATTR_NAME_UNIQUE_ID, "STR_MSG_SEL_PDRIVES");
        else if (ValuesDeviceIs(device, ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PHYSICAL_DRIVE))
            ValuesPopUp(page);
    } else if (id == "OPERATION_MANAGED_SED_IMPORT_FOREIGN_DRIVE") {
        ImportForeignDrive(page, device);
    }
}

// A spare page's drive lists start at the array's present spares (their defaults), which are the
// list's current value too.
void MarkPresentSpares(OperationControlList& controls) {
    // Fills in the current value only where it is still empty, so a selection already there is
    // kept.
    for (OperationControl& control : controls) {
        if (control.Name == ATTR_NAME_UNIQUE_ID &&
            control.GetOperationAttribute("CONTROL_TYPE") == "DriveSelector" &&
            control.GetCurrentValue().empty()) {
            // The default can appear several times among the attributes, once per spare. Two of
            // them, "A" and "B", become "A|B"; none at all gives an empty current value.
            std::string present;
            for (const auto& [name, value] : control.OperationAttributes)
                if (name == "DEFAULT_VALUE") present += (present.empty() ? "" : "|") + value;
            control.AppendOperationAttribute("CURRENT_VALUE", present);
        }
        // Each spare type can have its own drive list below it, so all branches are visited.
        for (auto& entry : control.ValuesAndChildren) MarkPresentSpares(entry.second);
    }
}

}  // namespace

// Edits the page behind the handle in place and expects its controls to be built already. The
// rules are chosen by the operation id alone; the device only refines some of them and may be
// null.
void SALOperationHandler::SetControlValues(OperationDetailsHandle handle) {
    if (!handle) return;
    OperationDetails& page = *handle;
    const std::string& id = operationId_;
    // Has to come before the table rules: the spare page is in kUniqueIdLabels, so the next line
    // returns for it.
    if (id == "OPERATION_WRITE_MANAGE_SPARE_DRIVE") MarkPresentSpares(page.Controls);
    if (ApplySimpleRules(id, page)) return;
    if (id == "OPERATION_WRITE_CREATE_SPLIT_MIRROR_BACKUP") {
        // The drives follow from the array the page was opened on, so the selector goes and a
        // confirmation is left.
        ValuesPopUp(page);
        ValuesOmit(page, ATTR_NAME_UNIQUE_ID);
    } else if (id == "OPERATION_WRITE_SPLIT_ARRAY") {
        ValuesPopUp(page);
        ValuesOmit(page, ATTR_NAME_UNIQUE_ID);
        ValuesOmit(page, "ATTR_NAME_HIDE_BACKUP_VOLUME");
    } else if (id == "OPERATION_WRITE_SET_BOOT_VOLUME") {
        ValuesTypeAs(page.Controls, "ATTR_NAME_BOOT_VOLUME_PRECEDENCE", "BootVolumeSelector");
    } else if (IsOneOfIds(id, {"OPERATION_WRITE_ENABLE_ZL_SSD_BRISKLANE",
                               "OPERATION_WRITE_DISABLE_ZL_SSD_BRISKLANE"})) {
        ValuesOmit(page, "ATTR_NAME_ARRAY_ACCELERATOR");
        ValuesOmit(page, "ATTR_NAME_ACCELERATION_MODE");
    } else if (id == "OPERATION_WRITE_EXTEND_LOGICAL_DRIVE") {
        if (ValuesHas(page, "ATTR_NAME_USEABLE_BLOCKS"))
            ValuesOmit(page, "ATTR_NAME_USEABLE_BLOCKS");
        // Null devices and missing sizes are dealt with inside.
        KeepCurrentSizeTyped(page, Device);
    } else if (id == "OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE") {
        // The plain stripe size goes from every branch; the one in KiB remains and is preselected
        // next.
        ValuesOmitEverywhere(page.Controls, "ATTR_NAME_STRIPE_SIZE");
        // Without a known strip nothing is preselected and the page keeps the values it came with.
        if (Device && Device->HasAttribute("ATTR_NAME_STRIPE_SIZE_KB"))
            KeepCurrentStrip(page.Controls, Device->GetAttributeString("ATTR_NAME_STRIPE_SIZE_KB"));
    } else if (id == "OPERATION_WRITE_SET_BACKPLANE_DISCOVERY_PROTOCOL") {
        if (ValuesHas(page, "ATTR_NAME_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL"))
            ValuesLabel(page.Controls, "ATTR_NAME_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL",
                        "STR_LABEL_DISCOVERY_PROTOCOL");
    } else if (id == "OPERATION_READ_REFRESH_SED_SECURITY_STATUS") {
        // Opened on a drive, the target is that drive, so the choice of targets is hidden and a
        // confirmation is left. Opened elsewhere, the choice stays.
        if (ValuesDeviceIs(Device, ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PHYSICAL_DRIVE)) {
            page.SetControlDisplayType("ATTR_NAME_SED_REFRESH_TARGETS", "HIDDEN");
            ValuesPopUp(page);
        }
    } else if (id == "OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS") {
        ControllerParameters(page, Device);
    } else if (id == "OPERATION_WRITE_MANAGE_ARRAY_ACCELERATOR") {
        ValuesOmit(page, "ATTR_NAME_WAIT_FOR_CACHE_ROOM");
        ValuesLabel(page.Controls, ATTR_NAME_UNIQUE_ID, "STR_MSG_SEL_ARRAY_ACC");
        // "CacheSlider" and "BypassThresholdSlider" are both number controls in ControlRules.cpp,
        // so the values sent for them are checked as whole numbers within the control's bounds.
        ValuesTypeAs(page.Controls, "ATTR_NAME_CACHE_RATIO_READ_PERCENT", "CacheSlider");
        ValuesTypeAs(page.Controls, "ATTR_NAME_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SIZE",
                     "BypassThresholdSlider");
    } else if (id == "OPERATION_WRITE_MANAGE_ADVANCED_CONTROLLER_PARAMETERS") {
        AdvancedControllerParameters(page, Device);
    } else if (id == "OPERATION_WRITE_EXPAND_ARRAY") {
        ValuesLabel(page.Controls, ATTR_NAME_UNIQUE_ID, "STR_MSG_SEL_PDRIVES_FOR_EXPAND");
        // The label is set first for the whole page; the expand type is then hidden when there is
        // just one.
        HideTopIfSingle(page, "ATTR_NAME_EXPAND_TYPE");
    } else if (id == "OPERATION_WRITE_MOVE_LOGICAL_DRIVE") {
        // Moving and replacing share one routine; they differ in the name of the type control and
        // in the value that stands for a new array.
        DestinationSelection(page, "ATTR_NAME_MOVE_TYPE", "ATTR_VALUE_MOVE_TYPE_NEW_ARRAY");
    } else if (id == "OPERATION_WRITE_REPLACE_ARRAY") {
        DestinationSelection(page, "ATTR_NAME_REPLACE_TYPE", "ATTR_VALUE_REPLACE_TYPE_NEW_ARRAY");
    } else if (id == "OPERATION_WRITE_SHRINK_ARRAY") {
        ShrinkArray(page);
    } else if (id == "OPERATION_WRITE_CREATE_CACHING_LOGICAL_DRIVE") {
        CreateCachingLogicalDrive(page);
    } else if (id == "OPERATION_WRITE_CREATE_LOGICAL_DRIVE") {
        CreateLogicalDrive(page);
    } else if (id == "OPERATION_WRITE_JOIN_ARRAY") {
        JoinArray(page);
    } else if (id == kControllerFirmwareFlash) {
        // This page gets the online activation check in place of any change to its widgets.
        CheckFirmwareActivation(page);
    } else {
        // Takes the remaining ids, including those with no rule at all.
        EncryptionAndSedRules(id, page, Device);
    }
}

}  // namespace KVTSAL
