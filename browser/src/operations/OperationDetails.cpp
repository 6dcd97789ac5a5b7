/*
 * Looks up and edits the ordered lists an operation page is made of: attributes, values, and
 * controls that nest through a child list per value. Lookups scan from the front and nothing
 * enforces unique names, so insertion order decides which of two equal entries a reader sees. The
 * functions that work on a whole tree take a control list as a parameter and call themselves on
 * the child lists. A miss is not an error: it gives an empty result, -1, null, false or no change.
 */
#include "browser/src/operations/OperationDetails.h"

#include "browser/src/SALConstants.h"

namespace KVTSAL {

// Adding "A" and then "B" under one name leaves a single entry "A|B". The value goes in unescaped,
// so a "|" inside it reads like the joiner unless the caller ran EscapeOperationValue on it first.
void OperationControl::AddOperationAttribute(const std::string& name, std::string value) {
    for (auto& entry : OperationAttributes) {
        if (entry.first == name) {
            entry.second += "|" + value;
            return;
        }
    }
    OperationAttributes.PushBack(Common::pair<std::string, std::string>(name, value));
}

// Does no search, so a name already present gets a second entry. GetOperationAttribute,
// SetOperationAttribute and AddOperationAttribute all stop at the first one and never reach the
// later one.
void OperationControl::AppendOperationAttribute(const std::string& name, std::string value) {
    OperationAttributes.PushBack(Common::pair<std::string, std::string>(name, value));
}

void OperationControl::SetOperationAttribute(const std::string& name, std::string value) {
    for (auto& entry : OperationAttributes) {
        if (entry.first == name) {
            entry.second = std::move(value);
            return;
        }
    }
}

std::string OperationControl::GetOperationAttribute(const std::string& name) const {
    for (const auto& entry : OperationAttributes)
        if (entry.first == name) return entry.second;
    // A missing name and an entry with an empty value look the same to the caller.
    return std::string();
}

// Unlike SetOperationAttribute, this adds the entry when there is none, so a control without a
// type gets one.
void OperationControl::SetControlType(const std::string& type) {
    for (auto& entry : OperationAttributes) {
        if (entry.first == "CONTROL_TYPE") {
            entry.second = type;
            return;
        }
    }
    OperationAttributes.PushBack(Common::pair<std::string, std::string>("CONTROL_TYPE", type));
}

// The zero-based position of the first equal value. The result is signed so that -1 can mean
// absent; test for that before using it as an index.
std::int64_t OperationControl::FindValue(const std::string& value) const {
    for (std::size_t i = 0; i < Values.Size(); ++i)
        if (Values[i] == value) return static_cast<std::int64_t>(i);
    return -1;
}

void OperationControl::RemoveValue(const std::string& value) {
    for (auto it = Values.begin(); it != Values.end(); ++it) {
        if (*it == value) {
            // The loop must end here because the iterator is not to be advanced after the erase.
            // One call therefore removes one occurrence, and the value's entry in
            // ValuesAndChildren stays.
            Values.Erase(it);
            return;
        }
    }
}

// Returns a copy, so edits to the result do not reach the control; use FindOperationControl to
// change a child in place. An unknown value and a value with no children both give an empty list.
OperationControlList OperationControl::GetChildControls(const std::string& value) const {
    for (const auto& entry : ValuesAndChildren)
        if (entry.first == value) return entry.second;
    return OperationControlList();
}

void OperationControl::AddValueWithChildren(const std::string& value,
                                            const OperationControlList& children) {
    // Neither adds the value to Values nor looks for an earlier entry. With two entries for one
    // value, GetChildControls returns the first, while the recursive searches walk both.
    ValuesAndChildren.PushBack(Common::pair<std::string, OperationControlList>(value, children));
}

bool ContainsOperationControl(const std::string& name, const OperationControlList& controls,
                              bool searchChildren) {
    // The search only reads; the list is not changed through the pointer.
    return FindOperationControl(name, const_cast<OperationControlList&>(controls),
                                searchChildren) != nullptr;
}

OperationControl* FindOperationControl(const std::string& name, OperationControlList& controls,
                                       bool searchChildren) {
    // This level is finished before any descent, so a control here wins over a child of the same
    // name even if that child hangs under an earlier control.
    for (OperationControl& control : controls)
        if (control.Name == name) return &control;
    if (!searchChildren) return nullptr;
    // Below this level the search goes depth first: everything under one control's values is tried
    // before the next control's children.
    for (OperationControl& control : controls)
        for (auto& entry : control.ValuesAndChildren)
            if (OperationControl* found = FindOperationControl(name, entry.second, true))
                return found;
    return nullptr;
}

bool OperationDetails::RemoveControl(const std::string& name) {
    bool matched = false;
    for (OperationControl& control : Controls) {
        if (control.Name == name) {
            // The control is only marked and keeps its place in the list, so SetControlRemoved can
            // bring it back with false. A control already marked still counts as matched.
            control.Removed = true;
            matched = true;
        }
    }
    return matched;
}

void OperationDetails::SetControlRemoved(const std::string& name, bool removed,
                                         OperationControlList& controls) {
    for (OperationControl& control : controls) {
        if (control.Name == name) control.Removed = removed;
        // Children are visited under matching controls too, since the same name may occur again
        // further down.
        for (auto& entry : control.ValuesAndChildren)
            SetControlRemoved(name, removed, entry.second);
    }
}

void OperationDetails::SetControlLabel(const std::string& name, const std::string& label,
                                       OperationControlList& controls) {
    for (OperationControl& control : controls) {
        if (control.Name == name) control.Label = label;
        for (auto& entry : control.ValuesAndChildren) SetControlLabel(name, label, entry.second);
    }
}

void OperationDetails::SetControlTypeByName(const std::string& name, const std::string& type,
                                            OperationControlList& controls) {
    for (OperationControl& control : controls) {
        if (control.Name == name) {
            control.SetControlType(type);
            // Leaves only this call. When the list is a child list, the caller's loop goes on with
            // its next one.
            return;
        }
        for (auto& entry : control.ValuesAndChildren)
            SetControlTypeByName(name, type, entry.second);
    }
}

void OperationDetails::SetControlDisplayType(const std::string& name,
                                             const std::string& displayType) {
    for (OperationControl& control : Controls)
        if (control.Name == name) control.DisplayType = displayType;
}

void OperationDetails::InvalidateAllDeviceTypes() {
    static const char* const kTypes[] = {kTypeQuorvexController,
                                         kTypeHostBusAdapter,
                                         kTypeStorageEnclosure,
                                         kTypeTapeDrive,
                                         kTypeLogicalArray,
                                         kTypeLogicalDrive,
                                         kTypeSolidStateDevice,
                                         kTypeConfiguredDrive,
                                         kTypeUnassignedDrive,
                                         kTypeAssignedDrive,
                                         kTypePhysicalDrive,
                                         kTypeLogicalDrivePartition,
                                         kTypeCacheManager,
                                         kTypeControllerCache,
                                         kTypeCache,
                                         kTypeLumbrel,
                                         kTypeLumbrelArray,
                                         kTypeEncryptionManager,
                                         kTypePort,
                                         kTypeNvmeSlotDevice};
    // Cleared first so that a second call does not double the list; types put there earlier are
    // replaced.
    InvalidateTypes.Clear();
    for (const char* type : kTypes) InvalidateTypes.PushBack(type);
}

void OperationDetails::CopyFrom(Common::shared_ptr<OperationDetails> other) {
    // A null or identical source leaves the page as it is. Otherwise every field is overwritten,
    // the name, phase, held secrets and shown values included.
    if (!other || other.Get() == this) return;
    *this = *other;
}

// One pass over the input, so the "%" of an escape just written is not escaped again: "50%|x"
// becomes "50%25%7Cx". Escaping "%" as well keeps a literal "%7C" in the text, written as "%257C",
// distinct from an escaped bar.
std::string EscapeOperationValue(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '%')
            out += "%25";
        else if (c == '|')
            out += "%7C";
        else
            out += c;
    }
    return out;
}

}  // namespace KVTSAL
