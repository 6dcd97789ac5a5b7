/*
 * Flattens a page's control tree into a list of start values keyed by path, then compares two such
 * lists, one as shown and one as read again, against a submission. AddShownControls walks the tree
 * and asks ShownStart for the start value, which also picks the branch to descend into.
 * ShownChange matches entries by path, finds the submitted values by the last part of that path,
 * and builds the refusal text at the first conflict. Sets are sorted both when a start value is
 * taken and when a submission is read, and the comparisons depend on that order.
 */
#include "browser/src/handlers/ShownValues.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "COMMON/src/TextHelpers.h"
#include "LIBKVTCOMMON/src/services/CapacityTexts.h"
#include "LIBKVTCOMMON/src/services/DriveLabels.h"
#include "LIBKVTCOMMON/src/services/EscapedText.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/handlers/ControlRules.h"

namespace KVTSAL {

namespace {

// A DriveSelector counts as multiple unless its CARDINALITY is exactly "Single", so any other
// value there makes it a set.
bool IsShownMultiple(const OperationControl& control) {
    const std::string type = control.GetOperationAttribute("CONTROL_TYPE");
    return type == "CheckBox" ||
           (type == "DriveSelector" && control.GetOperationAttribute("CARDINALITY") != "Single");
}

bool IsShownChoice(const OperationControl& control) {
    const std::string type = control.GetOperationAttribute("CONTROL_TYPE");
    return type == "DriveSelector" || IsChoiceControlType(type);
}

// Tells an attribute that is present but empty from one that is absent. ShownStart needs the
// difference: an empty CURRENT_VALUE on a set means nothing is selected and must not fall back to
// DEFAULT_VALUE.
bool HasShownAttribute(const OperationControl& control, const char* name) {
    for (const auto& pair : control.OperationAttributes)
        if (pair.first == name) return true;
    return false;
}

// Empty text gives no parts, but empty pieces between or after bars are kept: "a||b" gives three
// parts and "a|" gives two.
std::vector<std::string> SplitShown(const std::string& joined) {
    std::vector<std::string> parts;
    if (joined.empty()) return parts;
    std::size_t start = 0;
    for (std::size_t bar = joined.find('|'); bar != std::string::npos;
         bar = joined.find('|', start)) {
        parts.push_back(joined.substr(start, bar - start));
        start = bar + 1;
    }
    parts.push_back(joined.substr(start));
    return parts;
}

// The value the page draws the control at, as its script picks it (kvtoperation.js startValues).
std::string ShownStart(const OperationControl& control) {
    const bool multiple = IsShownMultiple(control);
    const bool closed = !control.Values.Empty() && IsShownChoice(control);
    for (const char* name : {"CURRENT_VALUE", "DEFAULT_VALUE"}) {
        if (!HasShownAttribute(control, name)) continue;
        const std::string given = control.GetOperationAttribute(name);
        std::vector<std::string> picked =
            multiple ? SplitShown(given) : std::vector<std::string>{given};
        if (closed)
            std::erase_if(picked,
                          [&](const std::string& value) { return control.FindValue(value) < 0; });
        // A single choice whose value is not among those offered moves on to the next attribute. A
        // set emptied by the same filter stands as an empty selection.
        if (!multiple && picked.empty()) continue;
        // Sorting makes the order in which the device lists a set irrelevant: "d2|d1" and "d1|d2"
        // both become "d1|d2".
        std::sort(picked.begin(), picked.end());
        std::string joined;
        for (const std::string& value : picked) joined += (joined.empty() ? "" : "|") + value;
        return joined;
    }
    return std::string();
}

void AddShownControls(const OperationControlList& controls, const std::string& prefix,
                      Common::vector<ShownControlValue>& shown) {
    for (const OperationControl& control : controls) {
        // Skipping here also skips the whole branch below the control.
        if (control.Removed || IsSecretControl(control)) continue;
        ShownControlValue entry;
        entry.path = prefix + control.Name;
        entry.label = control.Label.empty() ? control.Name : control.Label;
        entry.type = control.GetOperationAttribute("CONTROL_TYPE");
        entry.dataType = control.GetOperationAttribute("DATA_TYPE");
        entry.unit = control.GetOperationAttribute("VALUE_UNIT");
        entry.value = ShownStart(control);
        // The parent goes in before its children; ShownChange relies on this to know that a branch
        // was left before it meets the controls inside it.
        shown.PushBack(entry);
        // With control RAID starting at 5, a child Strip gets the path "RAID=5/Strip". Children
        // under other values of RAID are not listed.
        for (const auto& branch : control.ValuesAndChildren)
            if (branch.first == entry.value)
                AddShownControls(branch.second, entry.path + "=" + entry.value + "/", shown);
    }
}

bool IsShownKey(const std::string& value) {
    return value.rfind("STR_", 0) == 0 || value.rfind("ATTR_", 0) == 0 ||
           value.rfind("GUI_", 0) == 0;
}

// A drive of the page as a parameter: its location, else the label the page knows it by.
void AppendShownDevice(const std::string& id, std::string& parameters) {
    const Core::DevicePtr device = KVTSAL_PRIVATE::Globals().deviceManager.FindDevice(id);
    const std::string location = device ? GetPhysicalDriveLocationLabel(device) : std::string();
    parameters += location.empty() ? "|LABEL|" + Param(id) : "|[" + location + "]";
}

// One value as the page names it: none, devices, a size, a number in its unit, a key, a text.
std::string ShownValueText(const ShownControlValue& control, const std::string& value) {
    if (value.empty()) return "[STR_NONE]";
    if (control.type == "DriveSelector" || control.dataType == "DeviceID") {
        // Two drives give the placeholders "<0>, <1>", followed by their parameters appended in
        // the same order, so number and drive stay matched.
        std::string places, parameters;
        std::size_t n = 0;
        for (const std::string& id : SplitShown(value)) {
            places += (n == 0 ? "<" : ", <") + std::to_string(n) + ">";
            AppendShownDevice(id, parameters);
            ++n;
        }
        return "[" + places + parameters + "]";
    }
    std::int64_t number = 0;
    const bool whole = ParseWholeNumber(value, number);
    // The sign test comes before the unsigned cast, which would turn a negative number into a huge
    // one. A value of 2048 is formatted as 2048 * 1024 = 2097152 bytes.
    if (whole && control.type == "SizeControl" && control.unit == "STR_KIB" && number >= 0)
        return Param(FormatCapacityText(static_cast<std::uint64_t>(number) * 1024));
    if (whole && IsShownKey(control.unit)) return "[" + control.unit + "|" + value + "]";
    if (IsShownKey(value)) return "[" + value + "]";
    return Param(value);
}

std::string ShownLabel(const ShownControlValue& control) {
    return "[" + (IsShownKey(control.label) ? control.label : Param(control.label)) + "]";
}

// The values submitted for a control of that name, "|"-joined values split; none when the
// submission does not name it.
bool SubmittedFor(const NameValueList& submitted, const std::string& name,
                  std::vector<std::string>& values) {
    // Kept apart from the values because a pair with an empty value adds none: a set the user
    // cleared is still named, while a control absent from the submission is skipped by
    // ShownChange.
    bool named = false;
    for (const auto& pair : submitted) {
        if (pair.first != name) continue;
        named = true;
        for (const std::string& value : SplitShown(pair.second)) values.push_back(value);
    }
    std::sort(values.begin(), values.end());
    return named;
}

// Binary search, so the values must already be sorted.
bool HasShown(const std::vector<std::string>& values, const std::string& value) {
    return std::binary_search(values.begin(), values.end(), value);
}

// A multiple choice the submission left as shown in some value the device no longer holds as
// shown (a spare set where the user ticked another drive while a spare came or went).
bool UntouchedSetChanged(const std::vector<std::string>& was, const std::vector<std::string>& sent,
                         const std::vector<std::string>& is) {
    // Values found in the submission alone need no visit, since the user added them. With a,b
    // shown and a,b,c sent, a device now holding just a is a change, because b was left as shown;
    // one holding a,b,c is not.
    std::vector<std::string> all = was;
    all.insert(all.end(), is.begin(), is.end());
    for (const std::string& value : all)
        if (HasShown(was, value) == HasShown(sent, value) &&
            HasShown(is, value) != HasShown(was, value))
            return true;
    return false;
}

std::string ShownRefusal(const ShownControlValue& was, const ShownControlValue& is) {
    const bool drives = was.type == "DriveSelector";
    return std::string(drives ? kErrorShownDrivesChanged : kErrorShownValueChanged) + "|" +
           ShownLabel(was) + "|" + ShownValueText(was, was.value) + "|" +
           ShownValueText(is, is.value);
}

}  // namespace

Common::vector<ShownControlValue> ShownValuesOf(const OperationDetails& page) {
    Common::vector<ShownControlValue> shown;
    AddShownControls(page.Controls, std::string(), shown);
    return shown;
}

std::string ShownChange(const Common::vector<ShownControlValue>& shown,
                        const Common::vector<ShownControlValue>& now,
                        const NameValueList& submitted) {
    // The branches below a control the user set to another value than shown are not the ones
    // submitted.
    std::vector<std::string> leftBranches;
    for (const ShownControlValue& was : shown) {
        bool inLeftBranch = false;
        // Once the user moves RAID from 5 to 6, the prefix "RAID=" rules out "RAID=5/Strip", as a
        // submitted Strip then belongs to the branch under 6. The "=" keeps a control whose name
        // merely starts with RAID from matching.
        for (const std::string& prefix : leftBranches)
            inLeftBranch = inLeftBranch || was.path.compare(0, prefix.size(), prefix) == 0;
        std::vector<std::string> sent;
        // Without a slash, rfind gives npos and adding 1 wraps to 0, so a top-level path is taken
        // whole.
        const std::string name = was.path.substr(was.path.rfind('/') + 1);
        if (inLeftBranch || !SubmittedFor(submitted, name, sent)) continue;
        const std::vector<std::string> wasValues = SplitShown(was.value);
        const bool untouched = sent == wasValues;
        if (!untouched) leftBranches.push_back(was.path + "=");
        const ShownControlValue* is = nullptr;
        for (const ShownControlValue& candidate : now)
            if (candidate.path == was.path) is = &candidate;
        // A control that is gone blocks the submission if it was sent as shown; one the user
        // changed is passed over here.
        if (!is) {
            if (untouched) return std::string(kErrorShownControlGone) + "|" + ShownLabel(was);
            continue;
        }
        // Sets are compared member by member even after the user edited them; other types count as
        // changed just when submitted exactly as shown.
        const bool changed = was.type == "DriveSelector" || was.type == "CheckBox"
                                 ? UntouchedSetChanged(wasValues, sent, SplitShown(is->value))
                                 : untouched && is->value != was.value;
        if (changed) return ShownRefusal(was, *is);
    }
    return std::string();
}

}  // namespace KVTSAL
