// Checking a page's submitted pairs before the operation runs: the confirmation exchange, the
// rules of the operations that fit no family, and what reaches the operation (only the page's own
// controls, with a choice only among the values its control offers and every other value within
// its control's rules, ControlRules.h, and a rule's fixed pairs).

#include "COMMON/inc/Containers.h"
#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/handlers/ControlRules.h"
#include "browser/src/handlers/HandlerHelpers.h"
#include "browser/src/handlers/SubmittedChecks.h"
#include "browser/src/operations/OperationHandler.h"

namespace KVTSAL {

namespace {

using SubmittedPair = Common::pair<std::string, std::string>;

bool SamePairs(const NameValueList& a, const NameValueList& b) {
    if (a.Size() != b.Size()) return false;
    for (std::size_t i = 0; i < a.Size(); ++i)
        if (a[i].first != b[i].first || a[i].second != b[i].second) return false;
    return true;
}

// The secrets the page held from the submission it asked to confirm, put back in order into the
// confirmation's empty entries of the same names.
void RestoreHeldSecrets(NameValueList& values, const OperationDetails& page) {
    std::size_t next = 0;
    for (SubmittedPair& pair : values) {
        if (!pair.second.empty() || next >= page.HeldSecrets.Size()) continue;
        if (pair.first == page.HeldSecrets[next].name)
            pair.second = page.HeldSecrets[next++].value.Text();
    }
}

// Only the page's own controls reach the operation: a name the page never offered (a hidden
// force flag, a made-up argument) is dropped.
NameValueList PageControlsOnly(const NameValueList& values, OperationDetails& page) {
    NameValueList kept;
    for (const SubmittedPair& pair : values)
        if (page.HasControl(pair.first, true)) kept.PushBack(pair);
    return kept;
}

// A display text's one parameter that stands for a device's label: "|LABEL|" and its id.
constexpr char kLabelOf[] = "|LABEL|";

// The first drive id of a drive-selector pair that the selector never offered; empty when all
// were offered.
std::string UnofferedDrive(const NameValueList& values, OperationDetails& page) {
    for (const SubmittedPair& pair : values) {
        const OperationControl* control = page.FindControl(pair.first, true);
        if (!control || control->GetOperationAttribute("CONTROL_TYPE") != "DriveSelector") continue;
        for (const std::string& id : SplitPipeList(pair.second))
            if (control->FindValue(id) < 0) return id.empty() ? std::string("|") : id;
    }
    return std::string();
}

// A drive selector submits its drives as one "id|id" value; the operations read one drive id
// per argument, so each id becomes its own pair.
NameValueList OneDrivePerPair(const NameValueList& values, OperationDetails& page) {
    NameValueList split;
    for (const SubmittedPair& pair : values) {
        const OperationControl* control = page.FindControl(pair.first, true);
        if (!control || control->GetOperationAttribute("CONTROL_TYPE") != "DriveSelector") {
            split.PushBack(pair);
            continue;
        }
        for (const std::string& id : SplitPipeList(pair.second))
            split.PushBack(SubmittedPair(pair.first, id));
    }
    return split;
}

bool OffersChoice(const OperationControl& control, const std::string& value) {
    if (control.FindValue(value) >= 0 || (value.empty() && control.ValueOptional)) return true;
    if (control.GetOperationAttribute("CONTROL_TYPE") != "CheckBox" || value.empty()) return false;
    for (const std::string& piece : SplitPipeList(value))
        if (control.FindValue(piece) < 0) return false;
    return true;
}

// The choice controls (with values) of that name anywhere in the list, in every branch: a name
// such as the strip size stands under every RAID level with values of its own.
void ChoiceControlsNamed(const OperationControlList& controls, const std::string& name,
                         Common::vector<const OperationControl*>& found) {
    for (const OperationControl& control : controls) {
        if (control.Name == name && !control.Values.Empty() &&
            IsChoiceControlType(control.GetOperationAttribute("CONTROL_TYPE")))
            found.PushBack(&control);
        for (const auto& entry : control.ValuesAndChildren)
            ChoiceControlsNamed(entry.second, name, found);
    }
}

// The label of the first submitted choice whose value no control of its name offers; empty when
// every choice is among its control's Values.
std::string UnofferedChoice(const NameValueList& values, OperationDetails& page) {
    for (const SubmittedPair& pair : values) {
        Common::vector<const OperationControl*> choices;
        ChoiceControlsNamed(page.Controls, pair.first, choices);
        bool offered = choices.Empty();
        for (const OperationControl* control : choices)
            offered = offered || OffersChoice(*control, pair.second);
        if (!offered) return choices[0]->Label.empty() ? pair.first : choices[0]->Label;
    }
    return std::string();
}

const std::string& EmptyCheckText() {
    static const std::string empty;
    return empty;
}

}  // namespace

Common::shared_ptr<Core::Device> CheckMasterDevice() {
    return KVTSAL_PRIVATE::Globals().deviceManager.GetMasterDevice();
}

Common::shared_ptr<Core::Device> CheckFindDevice(const std::string& id) {
    return KVTSAL_PRIVATE::Globals().deviceManager.FindDevice(id);
}

const std::string& SubmittedCheck::NameAt(std::size_t i) const {
    return i < Pairs.Size() ? Pairs[i].first : EmptyCheckText();
}

const std::string& SubmittedCheck::ValueAt(std::size_t i) const {
    return i < Pairs.Size() ? Pairs[i].second : EmptyCheckText();
}

std::string SubmittedCheck::FirstValue(const std::string& name) const {
    for (const SubmittedPair& pair : Pairs)
        if (pair.first == name) return pair.second;
    return std::string();
}

std::string SubmittedCheck::LastValue(const std::string& name) const {
    std::string value;
    for (const SubmittedPair& pair : Pairs)
        if (pair.first == name) value = pair.second;
    return value;
}

bool SubmittedCheck::HasPair(const std::string& name) const {
    for (const SubmittedPair& pair : Pairs)
        if (pair.first == name) return true;
    return false;
}

// An error is never turned into a mere confirmation: confirming would run the operation with the
// value the error refused.
void SubmittedCheck::Confirm(const std::string& line, const char* type) {
    Notes.PushBack(OperationMessage(type, line));
    RaiseToConfirm();
}

void SubmittedCheck::Confirm(const Common::vector<std::string>& lines, const char* type) {
    Notes.PushBack(OperationMessage(type, lines));
    RaiseToConfirm();
}

void SubmittedCheck::RaiseToConfirm() {
    if (Status != "ResubmitNeeded" && Status != "ExecutedWithError") Status = "ConfirmNeeded";
}

void SubmittedCheck::Error(const std::string& line, const char* status) {
    Notes.PushBack(OperationMessage("ERROR", line));
    Status = status;
}

void SubmittedCheck::Add(const std::string& name, const std::string& value) {
    Built = true;
    Values.PushBack(SubmittedPair(name, value));
}

void SubmittedCheck::AddIds(const IdList& ids) {
    Built = true;
    for (const std::string& id : ids) Values.PushBack(SubmittedPair(ATTR_NAME_UNIQUE_ID, id));
}

void SubmittedCheck::AddInterface(const IdList& ids) {
    const Common::shared_ptr<Core::Device> first =
        ids.Empty() ? Common::shared_ptr<Core::Device>() : CheckFindDevice(ids[0]);
    Add(ATTR_NAME_INTERFACE,
        first ? first->GetAttributeString(ATTR_NAME_INTERFACE) : std::string());
}

bool SALOperationHandler::ApplySubmittedValues(NameValueList& values, OperationDetailsHandle page) {
    SubmittedValues.Clear();
    ExtraValues.Clear();
    if (!page) return false;
    const std::string previousStatus = page->Status;
    page->ValidationNotes.Clear();

    // A confirmation counts only as the answer to the confirmation this page asked for, on the
    // very pairs it was asked for.
    bool check = true;
    if (!values.Empty() && values[values.Size() - 1].first == "Confirmed") {
        const bool yes = values[values.Size() - 1].second == "Yes";
        values.PopBack();
        if (yes && previousStatus == "ConfirmNeeded") {
            NameValueList asked = values;
            BlankSecretValues(asked, *page);
            check = !SamePairs(asked, page->GUIParams);
            // The confirmation of the very pairs asked about: a secret it leaves empty is the one
            // the asked submission held.
            if (!check) RestoreHeldSecrets(values, *page);
        }
    }
    page->HeldSecrets.Clear();

    const std::string unoffered = UnofferedDrive(values, *page);
    const NameValueList kept = PageControlsOnly(values, *page);
    const std::string unofferedChoice = UnofferedChoice(kept, *page);
    // Another operation this page runs (a confirmed cancel) takes none of the page's controls.
    const std::string brokenRule = RefuseByControlRules(kept, *page, operationId_ == page->Name);
    SubmittedCheck rule(*this, kept, check, *page);
    if (!unoffered.empty()) {
        // A drive that is there but not among those offered is named; only one that went is gone.
        const bool present =
            unoffered != "|" && KVTSAL_PRIVATE::Globals().deviceManager.FindDevice(unoffered);
        rule.Error(present ? std::string("STR_ERROR_DRIVE_NOT_OFFERED") + kLabelOf + unoffered
                           : std::string("STR_ERROR_DEVICE_NO_LONGER_VALID"),
                   "ExecutedWithError");
    } else if (!unofferedChoice.empty()) {
        // A value the page never offered (a hand-made or stale submission) runs nothing.
        rule.Error("STR_ERROR_VALUE_NOT_OFFERED|[" + unofferedChoice + "]");
    } else if (!brokenRule.empty()) {
        rule.Error(brokenRule);
    } else if (CheckCreateValues(rule) || CheckTransformValues(rule) ||
               CheckEncryptionValues(rule)) {
        // The family's rule ran.
    } else if (operationId_ == "OPERATION_WRITE_CLEAR_CONFIGURATION") {
        rule.Add("ATTR_NAME_CLEAR_CONFIGURATION_FORCED",
                 "ATTR_VALUE_CLEAR_CONFIGURATION_FORCED_TRUE");
    } else if (operationId_ == "OPERATION_WRITE_MANAGE_ADVANCED_CONTROLLER_PARAMETERS") {
        Common::map<std::string, std::string> byName;
        for (const SubmittedPair& pair : kept) byName.Insert(pair.first, pair.second);
        rule.BuildNothing();
        for (const auto& entry : byName) rule.Add(entry.first, entry.second);
    } else if (operationId_ == "OPERATION_WRITE_SET_PORT_MODE" && check) {
        const std::string requested = rule.FirstValue("ATTR_NAME_PORT_MODE");
        const std::string current =
            Device ? Device->GetAttributeString("ATTR_NAME_PORT_MODE") : std::string();
        if (requested != current && requested == "ATTR_VALUE_PORT_MODE_QUORVEX")
            rule.Confirm("STR_WARNING_SET_PORT_MODE_HBA");
    } else if (operationId_ == "OPERATION_WRITE_MANAGE_IDENTIFICATION_LEDS" && check) {
        if (Device && Device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER))
            for (const SubmittedPair& pair : kept)
                if (pair.first == "ATTR_NAME_CONTROL_IDENTIFICATION_LEDS_SELECT_DRIVES" &&
                    pair.second.empty())
                    rule.Error("STR_ERROR_SELECT_AT_LEASE_ONE_DRIVE_FOR_LED");
    } else if (operationId_ == "OPERATION_WRITE_MANAGE_DRIVE_WRITE_CACHE_POLICY" && check) {
        for (const SubmittedPair& pair : kept)
            if (pair.second == "ATTR_VALUE_ACTION_ENABLE") {
                rule.Confirm("STR_WARNING_MANAGE_DRIVE_WRITE_CACHE_POLICY");
                break;
            }
    } else if (operationId_ == "OPERATION_WRITE_APPLICATION_SETTINGS" && check) {
        rule.Confirm("STR_LANGUAGE_WARNING_SWITCH");
    }

    if (!rule.Fired()) {
        SubmittedValues = rule.Built ? rule.Values : OneDrivePerPair(kept, *page);
        return true;
    }
    if (rule.Status == "ConfirmNeeded")
        rule.Notes.PushBack(OperationMessage("CONFIRMNOTE", "STR_CONFIRM_CONTINUE"));
    page->SetValidationNotes(rule.Notes);
    page->SetStatus(rule.Status);
    return false;
}

}  // namespace KVTSAL
