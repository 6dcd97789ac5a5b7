/*
 * Holds submitted name and value pairs against the controls of a page and words the refusal. A
 * pair's name is looked up through the whole control tree; each match is treated as a number, as a
 * text or as neither, and a broken rule comes back as a key with its parameters, such as
 * "STR_RULE_AT_LEAST|10". An empty string means the rule is kept, at each level from the single
 * rule up to the whole submission. The lookup collects pointers into the page's own lists, so
 * those lists must not change while the pointers are in use.
 */
#include "browser/src/handlers/ControlRules.h"

#include <cstdint>
#include <limits>

#include "LIBKVTCOMMON/src/services/SecretNames.h"
#include "LIBKVTCOMMON/src/services/ValueRules.h"
#include "browser/src/handlers/HandlerHelpers.h"

namespace KVTSAL {

bool IsMaskedControlType(const std::string& type) {
    return IsOneOfIds(type, {"Password", "SetPassword", "SetPin"});
}

bool IsSecretControl(const OperationControl& control) {
    return IsMaskedControlType(control.GetOperationAttribute("CONTROL_TYPE")) ||
           KVTCOMMON::IsSecretName(control.Name);
}

// Writes value only on success. Leading zeros and "-0" pass; "+5", " 5" and "5.0" do not.
bool ParseWholeNumber(const std::string& text, std::int64_t& value) {
    // The start index doubles as the sign flag: 1 after a leading "-". Both "" (0 of 0) and "-" (1
    // of 1) then have no digit left and fail.
    std::size_t i = text.empty() || text[0] != '-' ? 0 : 1;
    if (i == text.size()) return false;
    const bool negative = i == 1;
    std::uint64_t magnitude = 0;
    // Negatives reach one further, 9223372036854775808, so that the least 64-bit value parses too.
    const std::uint64_t limit =
        static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0);
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9') return false;
        const std::uint64_t digit = static_cast<std::uint64_t>(text[i] - '0');
        // Tested before multiplying, so magnitude cannot wrap. For 9223372036854775808 without a
        // sign, the last digit 8 gives (limit - 8) / 10 = 922337203685477579, less than the
        // 922337203685477580 read so far: refused.
        if (magnitude > (limit - digit) / 10) return false;
        magnitude = magnitude * 10 + digit;
    }
    // Negated while unsigned: the magnitude of the least value does not fit a signed 64-bit
    // number, so negating after the cast would overflow.
    value =
        negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
    return true;
}

namespace {

using ControlPointers = Common::vector<const OperationControl*>;

std::string TypeOfControl(const OperationControl& control) {
    return control.GetOperationAttribute("CONTROL_TYPE");
}

// Goes by the name alone: an attribute present with an empty value counts.
bool HasControlAttribute(const OperationControl& control, const char* name) {
    for (const auto& pair : control.OperationAttributes)
        if (pair.first == name) return true;
    return false;
}

// The slider and range types are numbers whatever their DATA_TYPE; a text box becomes one only
// through it.
bool IsNumberControl(const OperationControl& control) {
    const std::string type = TypeOfControl(control);
    if (IsOneOfIds(type, {"Slider", "CacheSlider", "BypassThresholdSlider", "RangeInput",
                          "CSurfaceAnalysis", "SizeControl"}))
        return true;
    return IsOneOfIds(type, {"TextBox", "TextBoxWithPrompt"}) &&
           IsOneOfIds(control.GetOperationAttribute("DATA_TYPE"), {"Integer", "Numeric"});
}

// The number test comes first, so an "Integer" text box is not also a text.
bool IsTextControl(const OperationControl& control) {
    const std::string type = TypeOfControl(control);
    return !IsNumberControl(control) &&
           (IsOneOfIds(type, {"TextBox", "TextBoxWithPrompt", "File", "SetPinID"}) ||
            IsMaskedControlType(type));
}

// The bound of that name when the control has one that is a whole number.
bool WholeBound(const OperationControl& control, const char* name, std::int64_t& bound) {
    // A bound that is not a whole number, such as "" or "12.5", counts as no bound, and bound
    // keeps its old value.
    return HasControlAttribute(control, name) &&
           ParseWholeNumber(control.GetOperationAttribute(name), bound);
}

// Empty is allowed by the optional flag or by an empty entry among the control's own values.
bool AllowsEmpty(const OperationControl& control) {
    return control.ValueOptional || control.FindValue(std::string()) >= 0;
}

// Empty is settled first, since it would fail as a number. The bounds are inclusive: with a
// minimum of 10, "10" passes and "7" gives "STR_RULE_AT_LEAST|10".
std::string NumberRule(const OperationControl& control, const std::string& value) {
    if (value.empty() && AllowsEmpty(control)) return std::string();
    std::int64_t number = 0;
    if (!ParseWholeNumber(value, number)) return "STR_RULE_WHOLE_NUMBER";
    std::int64_t bound = 0;
    if (WholeBound(control, "MINIMUM_VALUE", bound) && number < bound)
        return "STR_RULE_AT_LEAST|" + std::to_string(bound);
    if (WholeBound(control, "MAXIMUM_VALUE", bound) && number > bound)
        return "STR_RULE_AT_MOST|" + std::to_string(bound);
    return std::string();
}

// File names and masked texts may hold more than ASCII unless ASCII_ONLY is "TRUE"; other texts
// may not.
std::string TextRule(const OperationControl& control, const std::string& value) {
    const std::string type = TypeOfControl(control);
    KVTCOMMON::TextValueRules rules;
    rules.emptyAllowed = AllowsEmpty(control);
    rules.hexOnly = control.GetOperationAttribute("HEX_ONLY") == "TRUE";
    rules.asciiOnly = control.GetOperationAttribute("ASCII_ONLY") == "TRUE" ||
                      (type != "File" && !IsMaskedControlType(type));
    // The bounds of a text are its length; a number box's are its range.
    if (control.GetOperationAttribute("DATA_TYPE") == "String" || IsMaskedControlType(type)) {
        // A missing or unreadable bound leaves the default of TextValueRules in place.
        std::int64_t bound = 0;
        if (WholeBound(control, "MAXIMUM_VALUE", bound)) rules.maximumLength = bound;
        if (WholeBound(control, "MINIMUM_VALUE", bound)) rules.minimumLength = bound;
    }
    return KVTCOMMON::BrokenTextRule(value, rules);
}

// The rule the value breaks for control; empty when it keeps them (or the control is a choice,
// checked elsewhere).
std::string BrokenRule(const OperationControl& control, const std::string& value) {
    if (IsNumberControl(control)) return NumberRule(control, value);
    if (IsTextControl(control)) return TextRule(control, value);
    return std::string();
}

// Depth first, a control before its children. A removed control hides its whole subtree. One name
// can stand under several parent values, hence a list.
void ControlsNamed(const OperationControlList& controls, const std::string& name,
                   ControlPointers& found) {
    for (const OperationControl& control : controls) {
        if (control.Removed) continue;
        if (control.Name == name) found.PushBack(&control);
        for (const auto& entry : control.ValuesAndChildren)
            ControlsNamed(entry.second, name, found);
    }
}

std::string RefusalLine(const OperationControl& control, const std::string& rule) {
    return KVTCOMMON::RefusedValueLine(control.Label.empty() ? control.Name : control.Label, rule);
}

// A control the user sees and sets on the page: its pair is what the page's own execution is
// made of.
bool IsUserControl(const OperationControl& control) {
    if (control.Removed || control.DisplayType == "HIDDEN") return false;
    const std::string type = TypeOfControl(control);
    // A choice with nothing to choose is drawn with nothing to send.
    return !(IsChoiceControlType(type) && control.Values.Empty());
}

// The page's first control the user sets, when the pairs (the page's own, PageControlsOnly) are
// none: a bare submission is not the page's, and every control would take what the operation
// fills in.
const OperationControl* UnnamedPage(const OperationControlList& controls,
                                    const NameValueList& pairs) {
    // Any pair at all settles it; otherwise only the top level is searched.
    if (!pairs.Empty()) return nullptr;
    for (const OperationControl& control : controls)
        if (IsUserControl(control)) return &control;
    return nullptr;
}

}  // namespace

bool IsChoiceControlType(const std::string& type) {
    return IsOneOfIds(type, {"Radio", "CheckBox", "Dropdown", "Toggle", "SelectTable", "VertSlider",
                             "RadioDevices", "SingleDeviceSelector", "BootVolumeSelector"});
}

// A pair passes when one control of its name accepts it, as the pair does not say which branch it
// came from: 50 passes if one asks for at least 100 and another for at least 10.
std::string RefuseByControlRules(const NameValueList& pairs, OperationDetails& page,
                                 bool ownExecution) {
    for (const auto& pair : pairs) {
        ControlPointers controls;
        ControlsNamed(page.Controls, pair.first, controls);
        std::string firstRule;
        const OperationControl* firstControl = nullptr;
        // A name without a control passes. So when kept stays false, at least one control was
        // tried and firstControl is set.
        bool kept = controls.Empty();
        for (const OperationControl* control : controls) {
            const std::string rule = BrokenRule(*control, pair.second);
            if (rule.empty()) {
                kept = true;
                break;
            }
            if (!firstControl) {
                firstControl = control;
                firstRule = rule;
            }
        }
        if (!kept) return RefusalLine(*firstControl, firstRule);
    }
    if (ownExecution)
        if (const OperationControl* missing = UnnamedPage(page.Controls, pairs))
            return RefusalLine(*missing, "STR_RULE_REQUIRED");
    return std::string();
}

// Only the first control of the argument's name counts; the loop ends after one turn.
std::string ArgumentRefusalLine(const OperationDetails* page, const std::string& argument,
                                const std::string& status) {
    std::string label = argument;
    std::string rule = status == "ATTR_VALUE_STATUS_ARGUMENT_MISSING" ? "STR_RULE_REQUIRED"
                                                                      : "STR_RULE_NOT_ACCEPTED";
    ControlPointers controls;
    if (page) ControlsNamed(page->Controls, argument, controls);
    for (const OperationControl* found : controls) {
        const OperationControl& control = *found;
        if (!control.Label.empty()) label = control.Label;
        // A range needs both bounds: 1 and 30 give "STR_RULE_RANGE|1|30". With one missing, or the
        // argument itself missing, the rule drawn from the status stays.
        std::int64_t least = 0, most = 0;
        if (rule != "STR_RULE_REQUIRED" && IsNumberControl(control) &&
            WholeBound(control, "MINIMUM_VALUE", least) &&
            WholeBound(control, "MAXIMUM_VALUE", most))
            rule = "STR_RULE_RANGE|" + std::to_string(least) + "|" + std::to_string(most);
        break;
    }
    return "STR_ERROR_ARGUMENT_REFUSED|[" + label + "]|[" + rule + "]";
}

}  // namespace KVTSAL
