// The controls of an operation page, built from the operation's capability: one control per
// parameter class, its values from the class's instances (with child controls per value), the
// widget chosen from the instance type, range and cardinality; drive selectors over the drives of
// every interface; the combined RAID and cache-write-policy choice of the create pages.

#include <algorithm>
#include <vector>

#include "COMMON/src/TextHelpers.h"
#include "LIBKVTCOMMON/src/services/SecretNames.h"
#include "STORAGEMOD/schema/src/array/RaidGeometry.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/handlers/HandlerHelpers.h"
#include "browser/src/operations/DriveFilterGroups.h"
#include "browser/src/operations/OperationHandler.h"
#include "browser/src/views/SortListBuilders.h"

namespace KVTSAL {

namespace {

using ControlCapability = Common::shared_ptr<Core::Capability>;

// The RAID level and parity-group count the stripe sizes below a RAID instance are read with
// (one request at a time, so one pair serves the process).
struct RememberedRaid {
    // Empty until a RAID instance has been walked; while it is empty, FullStripeOf gives no
    // answer.
    std::string level;
    // Belongs to the level above and goes back to 0 when another level is remembered.
    int parityGroups = 0;
    // The data drives of the page's array (the logical drive's own): the full stripe a strip
    // gives at a level.
    std::uint16_t dataDrives = 0;
};

RememberedRaid& Remembered() {
    // Created at the first call and kept for the life of the process, so GetControls and the
    // helpers it calls share it without passing it along.
    static RememberedRaid remembered;
    return remembered;
}

bool EndsWithText(const std::string& text, const char* tail) {
    const std::string t(tail);
    // The length is tested first: the difference of two unsigned sizes would wrap around for a
    // text shorter than the tail.
    return text.size() >= t.size() && text.compare(text.size() - t.size(), t.size(), t) == 0;
}

// Turns the instance type of a parameter class into the page's data type. Strings are split by
// name: the listed delays, sizes, counts and times become integers, the rest stay text.
std::string DataTypeOf(const std::string& instanceType, const std::string& attributeName) {
    if (instanceType == "ATTR_VALUE_INSTANCE_TYPE_NUMERIC") return "Numeric";
    if (instanceType == "ATTR_VALUE_INSTANCE_TYPE_DEVICE") return "DeviceID";
    if (instanceType == "ATTR_VALUE_INSTANCE_TYPE_FILE") return "File";
    if (instanceType == "ATTR_VALUE_INSTANCE_TYPE_TIME") return "Time";
    if (instanceType == "ATTR_VALUE_INSTANCE_TYPE_LINK") return "Link";
    if (instanceType == "ATTR_VALUE_INSTANCE_TYPE_BLOCK") return "Block";
    // A type that is not known here is passed on unchanged, and ControlTypeOf then handles it in
    // its last line.
    if (instanceType != "ATTR_VALUE_INSTANCE_TYPE_STRING") return instanceType;
    return IsOneOfIds(attributeName, {"ATTR_NAME_MNP_DELAY", "ATTR_NAME_SURFACE_ANALYSIS_DELAY",
                                      "ATTR_NAME_CACHE_LINE_SIZE",
                                      "ATTR_NAME_ENCRYPTION_LOCAL_KEK_CACHE_RETRY_ATTEMPTS",
                                      "ATTR_NAME_ENCRYPTION_LOCAL_KEK_CACHE_RETRY_INTERVAL",
                                      "ATTR_NAME_ENCRYPTION_LOCAL_KEK_CACHE_EXPIRATION_TIME"})
               ? "Integer"
               : "String";
}

// Chooses the widget from three facts: the data type, whether the range is open (a value to enter)
// or closed (values to pick from), and whether one or several values are taken. An empty answer
// means no widget was found; TypeTheControl fills that in for sizes.
std::string ControlTypeOf(const std::string& dataType, bool open, bool single,
                          const std::string& name) {
    if (dataType == "String") {
        // A closed list needs no look at the name: one choice gives radio buttons, several give
        // check boxes.
        if (!open) return single ? "Radio" : "CheckBox";
        // For open text the name decides between fields that set a new secret, fields that ask for
        // an existing one, and a plain text box.
        if (IsOneOfIds(name, {"ATTR_NAME_MANAGED_SED_NEW_MASTER_KEY",
                              "ATTR_NAME_MANAGED_SED_NEW_CONTROLLER_PASSWORD"}))
            return "SetPin";
        if (IsOneOfIds(name, {"ATTR_NAME_CURRENT_PASSWORD", "ATTR_NAME_ENCRYPTION_BOOT_PASSWORD",
                              "ATTR_NAME_OLD_PASSWORD", "ATTR_NAME_ENCRYPTION_PASSWORD",
                              "ATTR_NAME_MANAGED_SED_MASTER_KEY",
                              "ATTR_NAME_MANAGED_SED_CONTROLLER_PASSWORD"}))
            return "Password";
        if (name == "ATTR_NAME_NEW_PASSWORD") return "SetPassword";
        if (name == "ATTR_NAME_MANAGED_SED_MASTER_KEY_IDENTIFIER") return "SetPinID";
        return "TextBox";
    }
    if (dataType == "Numeric" || dataType == "Time")
        return open ? "Slider" : (single ? "Radio" : "CheckBox");
    if (dataType == "DeviceID") return open ? "" : "DriveSelector";
    // Only an open, single size is settled here. A closed one comes back empty, because its widget
    // depends on bounds that this function does not see.
    if (dataType == "Block") return open && single ? "SizeControl" : "";
    if (dataType == "File") return "File";
    // Integers, links and unknown types end here and are treated like plain text or a plain
    // choice.
    return open ? "TextBox" : (single ? "Radio" : "CheckBox");
}

// A size parameter's name says its unit: ..._KB in KiB, else in blocks.
bool InKib(const std::string& name) {
    // The underscore before the unit is required too: ATTR_NAME_STRIPE_SIZE_KB matches, a name
    // ending in XKB does not. The size test keeps the index of the third character from the end
    // within the name.
    return EndsWithText(name, "KB") && name.size() > 2 && name[name.size() - 3] == '_';
}

// A size parameter of a closed range: a size within its bounds when the operation gives them (in
// KiB a size control, in blocks a number), else a choice among the sizes offered.
std::string ClosedBlockControlType(const OperationControl& control, bool single,
                                   const std::string& name) {
    // Several sizes can only be ticked off, so the bounds do not matter in that case.
    if (!single) return "CheckBox";
    // Both bounds must be present. They are read from the control, so the attributes of the class
    // must have been copied to it before this runs.
    const bool bounded = !control.GetOperationAttribute("MINIMUM_VALUE").empty() &&
                         !control.GetOperationAttribute("MAXIMUM_VALUE").empty();
    if (!bounded) return "Radio";
    return InKib(name) ? "SizeControl" : "RangeInput";
}

// The control's widget appended as its "CONTROL_TYPE" and answered; a size in KiB also gets its
// unit ("VALUE_UNIT"), for the page to show beside the number the operation takes.
std::string TypeTheControl(OperationControl& control, const std::string& dataType, bool open,
                           bool single, const std::string& name) {
    // The general choice comes first and the special cases for strips and closed sizes correct it,
    // so their order matters. For example, a closed single size in KiB with both bounds first gets
    // an empty type and then becomes a size control.
    std::string type = ControlTypeOf(dataType, open, single, name);
    // The strips come as text, but the table works with numbers. GetControls has already stored
    // String as the data type, so it is set anew here instead of appended.
    if (dataType == "String" && !open && single && name == "ATTR_NAME_STRIPE_SIZE_KB") {
        type = "SelectTable";
        control.SetOperationAttribute("DATA_TYPE", "Integer");
    }
    if (dataType == "Block" && type.empty()) type = ClosedBlockControlType(control, single, name);
    if (dataType == "Block" && InKib(name))
        control.AppendOperationAttribute("VALUE_UNIT", "STR_KIB");
    control.AppendOperationAttribute("CONTROL_TYPE", type);
    return type;
}

// Remembers the RAID level and parity groups an instance names, for the strips below it.
void RememberRaid(const std::string& name, const std::string& text) {
    // Called for every instance of every class; names other than these two change nothing.
    RememberedRaid& raid = Remembered();
    if (name == ATTR_NAME_RAID) {
        raid.level = text;
        // A new level starts without parity groups, so the count of the level before it is not
        // used for its strips.
        raid.parityGroups = 0;
    } else if (name == "ATTR_NAME_PARITY_GROUP_COUNT") {
        raid.parityGroups = Common::StringToInt(text);
    }
}

// The full stripe in KiB a strip (text) gives at the remembered level; empty without a level.
std::string FullStripeOf(const std::string& name, const std::string& text) {
    const RememberedRaid& raid = Remembered();
    // Only strips have a full stripe, and only once a level is known.
    if (name != "ATTR_NAME_STRIPE_SIZE_KB" || raid.level.empty()) return std::string();
    const std::int64_t stripe = Common::ParseInt64Value(text);
    // The full stripe is the strip times the data drives of one parity group: a strip of 256 with
    // 3 data drives in the group gives 768.
    std::int64_t perGroup = RaidDataDrivesPerGroup(raid.dataDrives, raid.level,
                                                   static_cast<std::uint16_t>(raid.parityGroups));
    // Without a drive count a parity level would go below zero drives.
    if (perGroup < 0) perGroup = 0;
    // When the drive count is held at zero, the answer is the text "0" and not an empty one, so
    // the caller still adds it to the control.
    return std::to_string(stripe * perGroup);
}

// In these operations GetControls looks at the plain text boxes for fields limited to ASCII or
// hexadecimal characters.
const char* const kKeyEntryOperations[] = {"OPERATION_WRITE_SET_ENCRYPTION_MODE_KEY_MANAGER",
                                           "OPERATION_WRITE_SET_ENCRYPTION_MODE_KEY_NAME",
                                           "OPERATION_WRITE_SET_ENCRYPTION_MODE",
                                           "OPERATION_WRITE_SET_ENCRYPTION_MODE_ENABLE_ENCRYPTION",
                                           "OPERATION_WRITE_SET_ENCRYPTION_RECOVERY_PARAMS",
                                           "OPERATION_MANAGED_SED_ADAPTER_PASSWORD",
                                           "OPERATION_MANAGED_SED_REVERT_WITH_PSID",
                                           "OPERATION_MANAGED_SED_IMPORT_FOREIGN_DRIVE"};

bool IsKeyEntryOperation(const std::string& id) {
    return std::any_of(std::begin(kKeyEntryOperations), std::end(kKeyEntryOperations),
                       [&](const char* candidate) { return id == candidate; });
}

// The data drives of the array a logical drive or array belongs to; 0 for other devices.
std::uint16_t PageArrayDataDrives(const Common::shared_ptr<Core::Device>& device) {
    // A logical drive leads to its owning array; another device is taken as it is and counts only
    // if it is an array itself. A null device gives 0.
    const Common::shared_ptr<Core::Device> array =
        device && device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_LOGICAL_DRIVE)
            ? Schema::FindOwningArray(device)
            : device;
    return array && array->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY)
               ? DataDriveCountOf(array)
               : 0;
}

}  // namespace

// Makes one control per parameter class in two passes: the attributes of the class settle the
// name, type and limits, then its instances give the values. An instance can have classes of its
// own, and the function calls itself to turn those into the child controls of that value. A null
// capability gives an empty list.
OperationControlList SALOperationHandler::GetControls(CapabilityHandle capability) {
    OperationControlList controls;
    if (!capability) return controls;
    // Set on each call, nested ones included, always from the same device, so the strips below a
    // level find the drive count in place.
    Remembered().dataDrives = PageArrayDataDrives(Device);
    for (auto it = capability->ChildrenBegin(); it != capability->ChildrenEnd(); ++it) {
        const ControlCapability& capabilityClass = *it;
        if (!capabilityClass) continue;
        OperationControl control;
        std::string name;
        std::string dataType;
        bool open = false;
        bool single = true;
        bool selector = false;
        // The loop stops as soon as the class proves to be a drive selector, since its name and
        // limits come from a level further down.
        for (auto a = capabilityClass->AttributesBegin();
             a != capabilityClass->AttributesEnd() && !selector; ++a) {
            const std::string& key = a->first;
            const std::string value = a->second.ToString();
            if (key == ATTR_NAME_ATTRIBUTE_NAME) {
                // The instances of such a class are interfaces, not values, so the usual reading
                // of instances below does not fit it.
                if (value == ATTR_NAME_INTERFACE || value == "ATTR_NAME_ARRAY_DRIVE") {
                    SALOperationHandler::GetDriveSelector(capabilityClass, control);
                    selector = true;
                    continue;
                }
                name = value;
                control.Name = value;
                control.Label = value;
            } else if (key == "ATTR_NAME_INSTANCE_RANGE") {
                // Without this attribute the range counts as closed, and without a cardinality the
                // class counts as single.
                open = value == "ATTR_VALUE_INSTANCE_RANGE_OPEN";
            } else if (key == "ATTR_NAME_CARDINALITY") {
                single = value == "ATTR_VALUE_CARDINALITY_SINGLE";
                control.AppendOperationAttribute("CARDINALITY", single ? "Single" : "Multiple");
            } else if (key == "ATTR_NAME_INSTANCE_TYPE") {
                // The name read so far is passed on, so the integer parameters are recognised only
                // if the class's name comes before its instance type.
                dataType = DataTypeOf(value, name);
                control.AppendOperationAttribute("DATA_TYPE", dataType);
            } else if (key == "ATTR_NAME_MAXIMUM_VALUE") {
                control.AppendOperationAttribute("MAXIMUM_VALUE", value);
            } else if (key == "ATTR_NAME_MINIMUM_VALUE") {
                control.AppendOperationAttribute("MINIMUM_VALUE", value);
            } else if (key == "ATTR_NAME_CARDINALITY_MULTIPLE_MAXIMUM") {
                control.AppendOperationAttribute("MAXIMUM_SELECTION", value);
            } else if (key == "ATTR_NAME_CARDINALITY_MULTIPLE_MINIMUM") {
                control.AppendOperationAttribute("MINIMUM_SELECTION", value);
            } else if (EndsWithText(key, "_INCREMENT")) {
                control.AppendOperationAttribute("INCREMENT", value);
            } else if (key != "ATTR_NAME_ACTION") {
                // An attribute without a meaning here goes to the control under its own key; the
                // action is the one left out.
                control.AppendOperationAttribute(key, value);
            }
        }
        if (selector) {
            controls.PushBack(control);
            continue;
        }
        // The widget can be chosen only now, when the range, cardinality and bounds of the class
        // have all been read.
        const std::string type = TypeTheControl(control, dataType, open, single, name);

        std::size_t index = 0;
        for (auto i = capabilityClass->ChildrenBegin(); i != capabilityClass->ChildrenEnd();
             ++i, ++index) {
            const ControlCapability& instance = *i;
            if (!instance) continue;
            std::string text;
            bool isDefault = false;
            bool isCurrent = false;
            for (auto a = instance->AttributesBegin(); a != instance->AttributesEnd(); ++a) {
                const std::string value = a->second.ToString();
                if (a->first == "ATTR_NAME_DEFAULT_VALUE" &&
                    value == "ATTR_VALUE_DEFAULT_VALUE_TRUE")
                    isDefault = true;
                else if (a->first == "ATTR_NAME_CURRENT_VALUE" &&
                         value == "ATTR_VALUE_CURRENT_VALUE_TRUE")
                    isCurrent = true;
                // An instance carries its value under the name of its class, so a class without a
                // name yields empty values.
                if (!name.empty() && a->first == name) text = value;
            }
            // A value is what the operation takes; what the page shows beside it (the full
            // stripe of a strip, the unit of a size) travels in attributes of its own.
            RememberRaid(name, text);
            // The level must be remembered before the strips are reached. That works because a
            // RAID instance is recorded just above, and its nested classes are walked further down
            // in the same round.
            const std::string fullStripe = FullStripeOf(name, text);
            if (!fullStripe.empty()) control.AddOperationAttribute("FULL_STRIPE_SIZES", fullStripe);
            if (isDefault) {
                control.AddOperationAttribute("DEFAULT_VALUE", text);
                control.AddOperationAttribute("DEFAULT_VALUE_INDEX", std::to_string(index));
            }
            if (isCurrent) {
                control.AddOperationAttribute("CURRENT_VALUE", text);
                control.AddOperationAttribute("CURRENT_VALUE_INDEX", std::to_string(index));
            }
            // An open parameter that may be 0 may also be left blank on the page.
            if (open && control.GetOperationAttribute("MINIMUM_VALUE") == "0")
                control.ValueOptional = true;
            control.Values.PushBack(text);
            // The qualified call stays with this implementation even when a derived handler has a
            // GetControls of its own. Without nested classes it returns an empty list, which ends
            // the recursion.
            const OperationControlList children = SALOperationHandler::GetControls(instance);
            if (!children.Empty()) control.AddValueWithChildren(text, children);
        }

        if (type == "DriveSelector") {
            // These operations show their devices without a filter. The test for an empty list
            // also protects the reading of the first value below.
            if (IsOneOfIds(
                    operationId_,
                    {"OPERATION_WRITE_MANAGE_ARRAY_ACCELERATOR", "OPERATION_WRITE_HEAL_ARRAY",
                     "OPERATION_WRITE_CREATE_CACHING_LOGICAL_DRIVE", "OPERATION_WRITE_JOIN_ARRAY",
                     "OPERATION_WRITE_SET_ENCRYPTION_ENCODE"}) ||
                control.Values.Empty()) {
                control.AppendOperationAttribute("USE_INTERFACE_FILTER", "No");
            } else {
                // The first device stands for the whole list: its type picks the filter for
                // logical drives or for arrays. If it is gone or of another type, no filter is
                // used.
                const Common::shared_ptr<Core::Device> first =
                    KVTSAL_PRIVATE::Globals().deviceManager.FindDevice(control.Values[0]);
                const std::string firstType =
                    first ? first->GetAttributeString(ATTR_NAME_TYPE) : std::string();
                if (firstType == ATTR_VALUE_TYPE_LOGICAL_DRIVE) {
                    BuildLogicalDriveTypeFilter(control.Values, control.Filter);
                    control.AppendOperationAttribute("USE_INTERFACE_FILTER", "Yes");
                } else if (firstType == ATTR_VALUE_TYPE_ARRAY) {
                    BuildArrayTypeFilter(control.Values, control.Filter);
                    control.AppendOperationAttribute("USE_INTERFACE_FILTER", "Yes");
                } else {
                    control.AppendOperationAttribute("USE_INTERFACE_FILTER", "No");
                }
            }
        }
        // Fields that set a new secret accept ASCII only. The password type tells the boot
        // password, which belongs to the controller, from those of a user.
        if (IsOneOfIds(type, {"SetPassword", "SetPin", "SetPinID"})) {
            control.AppendOperationAttribute("ASCII_ONLY", "TRUE");
            control.AppendOperationAttribute(
                "PASSWORD_TYPE", operationId_ == "OPERATION_WRITE_SET_ENCRYPTION_BOOT_PASSWORD"
                                     ? "CONTROLLER"
                                     : "USER");
        } else if (type == "TextBox" && IsKeyEntryOperation(operationId_)) {
            // Only the named fields are limited; other text boxes of these operations take what is
            // typed. The hexadecimal form of the foreign master key has its own rule in place of
            // ASCII.
            if (IsOneOfIds(
                    name, {"ATTR_NAME_ENCRYPTION_RECOVERY_QUESTION",
                           "ATTR_NAME_ENCRYPTION_RECOVERY_ANSWER", "ATTR_NAME_KEK_NAME",
                           "ATTR_NAME_MASTER_KEY", "ATTR_NAME_MANAGED_SED_MASTER_KEY",
                           "ATTR_NAME_MANAGED_SED_FOREIGN_MASTER_KEY", "ATTR_NAME_MANAGED_SED_PSID",
                           "ATTR_NAME_MANAGED_SED_RESET_FOREIGN_MASTER_KEY",
                           "ATTR_NAME_MANAGED_SED_CONTROLLER_PASSWORD"}))
                control.AppendOperationAttribute("ASCII_ONLY", "TRUE");
            else if (name == "ATTR_NAME_MANAGED_SED_FOREIGN_MASTER_KEY_HEX")
                control.AppendOperationAttribute("HEX_ONLY", "TRUE");
        }
        // Fields that set a password or a PIN get a second label; an identifier field gets none.
        if (type == "SetPassword")
            control.AppendOperationAttribute("EXTRA_LABEL", "STR_ENTER_EXTRA_LABEL_PASSWORD");
        else if (type == "SetPin")
            control.AppendOperationAttribute("EXTRA_LABEL", "STR_ENTER_EXTRA_LABEL_PIN");
        // A text box that takes a secret (a master key, a PSID, a recovery answer) is drawn
        // masked as the password controls are: the one list of secret names says which.
        if (IsOneOfIds(type, {"TextBox", "TextBoxWithPrompt"}) && KVTCOMMON::IsSecretName(name))
            control.AppendOperationAttribute("SECRET", "TRUE");
        controls.PushBack(control);
    }
    return controls;
}

// Walks three levels: the interfaces, the drive classes below each, and the drives below those.
// The drives of all interfaces end up in one list of values, and the filter groups are built from
// it at the end.
void SALOperationHandler::GetDriveSelector(CapabilityHandle capabilityClass,
                                           OperationControl& control) {
    // Set before the null test, so a missing class still gives a control that is a drive selector,
    // only without drives.
    control.AppendOperationAttribute("CONTROL_TYPE", "DriveSelector");
    control.AppendOperationAttribute("DATA_TYPE", "DeviceID");
    control.AppendOperationAttribute("USE_INTERFACE_FILTER", "Yes");
    if (!capabilityClass) return;
    std::string driveName;
    std::size_t index = 0;
    for (auto i = capabilityClass->ChildrenBegin(); i != capabilityClass->ChildrenEnd();
         ++i, ++index) {
        if (!*i) continue;
        for (auto c = (*i)->ChildrenBegin(); c != (*i)->ChildrenEnd(); ++c) {
            const ControlCapability& drives = *c;
            if (!drives) continue;
            // Name, cardinality and limits are read below the first interface and not repeated for
            // the others. The name found there is also the attribute under which the drives of
            // every later interface are read.
            if (index == 0) {
                for (auto a = drives->AttributesBegin(); a != drives->AttributesEnd(); ++a) {
                    const std::string value = a->second.ToString();
                    if (a->first == ATTR_NAME_ATTRIBUTE_NAME) {
                        driveName = value;
                        control.Name = value;
                        control.Label = value;
                    } else if (a->first == "ATTR_NAME_CARDINALITY") {
                        control.AppendOperationAttribute(
                            "CARDINALITY",
                            value == "ATTR_VALUE_CARDINALITY_SINGLE" ? "Single" : "Multiple");
                    } else if (a->first == "ATTR_NAME_CARDINALITY_MULTIPLE_MAXIMUM") {
                        control.AppendOperationAttribute("MAXIMUM_SELECTION", value);
                    } else if (a->first == "ATTR_NAME_CARDINALITY_MULTIPLE_MINIMUM") {
                        control.AppendOperationAttribute("MINIMUM_SELECTION", value);
                    } else if (EndsWithText(a->first, "_INCREMENT")) {
                        control.AppendOperationAttribute("INCREMENT", value);
                    }
                }
            }
            for (auto d = drives->ChildrenBegin(); d != drives->ChildrenEnd(); ++d) {
                if (!*d) continue;
                // The value is the drive's id as stored under the name found above, so the name
                // must be known before the drives are walked.
                const std::string value = (*d)->GetAttributeString(driveName);
                if ((*d)->AttributeEquals("ATTR_NAME_DEFAULT_VALUE",
                                          "ATTR_VALUE_DEFAULT_VALUE_TRUE"))
                    control.AppendOperationAttribute("DEFAULT_VALUE", value);
                control.Values.PushBack(value);
            }
        }
    }
    // Comes last because the filter is built over the finished list of values.
    BuildDriveFilterGroups(control.Values, capabilityClass, control.Filter);
}

// Exactly one value counts; a control without values does not, and HideIfSingleValue leaves it
// visible.
bool OperationControl::HasSingleValue(const OperationControl& control) {
    return control.Values.Size() == 1;
}

void OperationDetails::HideIfSingleValue(Common::shared_ptr<OperationDetails> page,
                                         const std::string& name) {
    // A missing page or control is no error, and nothing is changed then. A control that is hidden
    // stays on the page with its value.
    OperationControl* control = page ? page->FindControl(name, true) : nullptr;
    if (control && OperationControl::HasSingleValue(*control)) control->DisplayType = "HIDDEN";
}

// Merges the policy choice nested below each RAID level into the level itself. A level R5 with
// policies P1 and P2 becomes the two values P1_WITH_R5 and P2_WITH_R5, each with the level's other
// child controls.
void CombineRaidAndCacheWritePolicy(OperationControl& control) {
    control.Name = "STR_RAID_AND_CACHE_WRITE_POLICY";
    control.Label = control.Name;
    // Read before the values are cleared and renamed, because the default is put together from the
    // plain level at the end.
    const std::string raidDefault = control.GetDefaultValue();
    std::string policyDefault;
    control.Values.Clear();
    // Only the entries there at the start are RAID levels; the ones appended here are
    // combinations already and are never walked.
    const std::size_t entries = control.ValuesAndChildren.Size();
    // Further combinations wait here until the loop is done: adding them at once could move the
    // entries while a reference to the children of one is still in use.
    Common::vector<Common::pair<std::string, OperationControlList>> appended;
    for (std::size_t e = 0; e < entries; ++e) {
        const std::string raid = control.ValuesAndChildren[e].first;
        OperationControlList& children = control.ValuesAndChildren[e].second;
        // The level's children without the policy, copied for each combination after the first.
        OperationControlList others;
        for (const OperationControl& child : children)
            if (child.Name != "ATTR_NAME_CACHE_WRITE_POLICY") others.PushBack(child);
        std::string first;
        for (OperationControl& child : children) {
            if (child.Name != "ATTR_NAME_CACHE_WRITE_POLICY") continue;
            policyDefault = child.GetDefaultValue();
            for (std::size_t j = 0; j < child.Values.Size(); ++j) {
                const std::string combination = child.Values[j] + "_WITH_" + raid;
                control.Values.PushBack(combination);
                // The first combination takes over the level's existing entry, where the policy
                // control stays but is marked as removed. The others get entries of their own,
                // made with the copied children.
                if (j == 0) {
                    first = combination;
                    child.Removed = true;
                } else {
                    appended.PushBack(
                        Common::pair<std::string, OperationControlList>(combination, others));
                }
            }
        }
        // A level without a policy choice keeps its own value.
        if (first.empty()) {
            control.Values.PushBack(raid);
            continue;
        }
        // The entry takes the name of its combination, so that the value and its child controls
        // are still found under the same text.
        control.ValuesAndChildren[e].first = first;
    }
    for (const auto& entry : appended) control.AddValueWithChildren(entry.first, entry.second);
    // The order is that of plain text. A combination begins with its policy, so the values are
    // grouped by policy first and by level within it.
    std::vector<std::string> sorted(control.Values.begin(), control.Values.end());
    std::sort(sorted.begin(), sorted.end());
    control.Values.Clear();
    for (const std::string& value : sorted) control.Values.PushBack(value);
    // Joined in the same order as the values above, policy first: a default policy P1 and a
    // default level R5 give P1_WITH_R5.
    control.SetOperationAttribute("DEFAULT_VALUE", policyDefault + "_WITH_" + raidDefault);
}

}  // namespace KVTSAL
