// The operation page and its parts: OperationMessage (a note), OperationButton, OperationControl
// (an input, with child controls per value) and OperationDetails (the page, held by
// Common::shared_ptr); field names are the JSON member names the protocol writes (PendingOperation
// is never written). Copies are deep; names and values compare exactly. AddOperationAttribute joins
// a repeated name's values with "|"; SetOperationAttribute changes only an existing entry;
// GetOperationAttribute reads a name's first entry. FindOperationControl tries a list's own
// controls before any child list, at every depth, finding removed ones too. RemoveControl and
// SetControlDisplayType touch the top level only, SetControlRemoved and SetControlLabel every
// match, SetControlTypeByName each list's first. EscapeOperationValue: "%" to "%25", then "|" to
// "%7C". InvalidateAllDeviceTypes: the twenty browser type names but "TypePhysicalDevices".
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "COMMON/inc/Containers.h"
#include "COMMON/inc/SharedPtr.h"
#include "COMMON/src/SecretText.h"
#include "browser/src/ValueTypes.h"

namespace KVTSAL {

struct OperationMessage {
    OperationMessage() = default;
    OperationMessage(std::string noteType, std::string line) : NoteType(std::move(noteType)) {
        NoteContent.PushBack(std::move(line));
    }
    OperationMessage(std::string noteType, Common::vector<std::string> lines)
        : NoteType(std::move(noteType)), NoteContent(std::move(lines)) {}
    std::string NoteType;
    Common::vector<std::string> NoteContent;
};

struct OperationButton {
    OperationButton() = default;
    OperationButton(std::string label, bool defaultButton, std::string action)
        : Action(std::move(action)), Label(std::move(label)), DefaultButton(defaultButton) {}
    OperationButton(std::string label, bool defaultButton, std::string action,
                    std::string operation)
        : Action(std::move(action)),
          Operation(std::move(operation)),
          Label(std::move(label)),
          DefaultButton(defaultButton) {}
    std::string Action;
    std::string Operation;
    std::string Label;
    bool DefaultButton = false;
    Common::vector<OperationMessage> ButtonNotes;
};

struct OperationControl;
using OperationControlList = Common::vector<OperationControl>;

struct OperationControl {
    std::string Name;
    std::string Label;
    std::string DisplayType = "NORMAL";
    bool Removed = false;
    bool ValueOptional = false;
    NameValueList OperationAttributes;
    Common::vector<std::string> Values;
    Common::vector<Common::pair<std::string, Common::vector<OperationMessage>>> DynamicNotes;
    Common::vector<Common::pair<std::string, OperationControlList>> ValuesAndChildren;
    DeviceFilter Filter;

    void AddOperationAttribute(const std::string& name, std::string value);
    void AppendOperationAttribute(const std::string& name, std::string value);
    void SetOperationAttribute(const std::string& name, std::string value);
    std::string GetOperationAttribute(const std::string& name) const;
    std::string GetDefaultValue() const { return GetOperationAttribute("DEFAULT_VALUE"); }
    std::string GetCurrentValue() const { return GetOperationAttribute("CURRENT_VALUE"); }
    void SetControlType(const std::string& type);
    std::int64_t FindValue(const std::string& value) const;
    void RemoveValue(const std::string& value);
    OperationControlList GetChildControls(const std::string& value) const;
    void AddValueWithChildren(const std::string& value, const OperationControlList& children);
    // Values holds exactly one entry.
    static bool HasSingleValue(const OperationControl& control);
};

bool ContainsOperationControl(const std::string& name, const OperationControlList& controls,
                              bool searchChildren);
// A pointer into controls (changed in place through it); null when none matches.
OperationControl* FindOperationControl(const std::string& name, OperationControlList& controls,
                                       bool searchChildren);

// What one control of a page's form showed as the page was built (handlers/ShownValues.h).
struct ShownControlValue {
    std::string path;   // the control's name, after its parent's name and start value
    std::string label;  // the label the page shows it under
    std::string type;   // CONTROL_TYPE
    std::string dataType;
    std::string unit;   // VALUE_UNIT
    std::string value;  // the start value; a multiple choice's values "|"-joined, sorted
};

class OperationDetails {
public:
    explicit OperationDetails(std::string operationId, std::int32_t phase = 0)
        : Name(std::move(operationId)), Phase(phase) {}

    std::string DisplayType = "NORMAL";
    std::string Name;
    std::string Status;
    std::int32_t Phase = 0;
    Common::vector<OperationMessage> Notes;
    OperationControlList Controls;
    Common::vector<OperationButton> Buttons;
    std::string ReturnDevice;
    Common::vector<OperationMessage> ValidationNotes;
    Common::vector<std::string> InvalidateTypes;
    NameValueList GUIParams;
    // The secrets of a submission the page asked to confirm, held in memory only until the
    // confirmation (which then need not send them again) or the page's end, wiped as they go;
    // never written to a reply, a log or a file.
    struct HeldSecret {
        HeldSecret(std::string held, Common::SecretText secret)
            : name(std::move(held)), value(std::move(secret)) {}
        // A copy of the page holds a copy of its own, wiped as it goes.
        HeldSecret(const HeldSecret& other) : name(other.name), value(other.value.Text()) {}
        HeldSecret& operator=(const HeldSecret& other) {
            name = other.name;
            value.Assign(other.value.Text());
            return *this;
        }
        HeldSecret(HeldSecret&&) = default;
        HeldSecret& operator=(HeldSecret&&) = default;

        std::string name;
        Common::SecretText value;
    };
    Common::vector<HeldSecret> HeldSecrets;
    NameValueList ReturnAttributes;
    std::string PendingOperation;
    // What its form showed of the device when built, for the check before its write; never
    // written to a reply.
    Common::vector<ShownControlValue> Shown;

    void SetNotes(const Common::vector<OperationMessage>& notes) { Notes = notes; }
    void SetValidationNotes(const Common::vector<OperationMessage>& notes) {
        ValidationNotes = notes;
    }
    void SetStatus(const std::string& status) { Status = status; }
    std::string GetPendingOperation() const { return PendingOperation; }

    bool HasControl(const std::string& name, bool searchChildren) const {
        return ContainsOperationControl(name, Controls, searchChildren);
    }
    OperationControl* FindControl(const std::string& name, bool searchChildren) {
        return FindOperationControl(name, Controls, searchChildren);
    }
    bool RemoveControl(const std::string& name);
    static void SetControlRemoved(const std::string& name, bool removed,
                                  OperationControlList& controls);
    static void SetControlLabel(const std::string& name, const std::string& label,
                                OperationControlList& controls);
    static void SetControlTypeByName(const std::string& name, const std::string& type,
                                     OperationControlList& controls);
    void SetControlDisplayType(const std::string& name, const std::string& displayType);

    void InvalidateAllDeviceTypes();
    // The control of that name (children searched too) with a single value becomes "HIDDEN".
    static void HideIfSingleValue(Common::shared_ptr<OperationDetails> page,
                                  const std::string& name);
    void CopyFrom(Common::shared_ptr<OperationDetails> other);
};

using OperationDetailsHandle = Common::shared_ptr<OperationDetails>;

std::string EscapeOperationValue(const std::string& text);

}  // namespace KVTSAL
