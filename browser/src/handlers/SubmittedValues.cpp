// Checking a page's submitted pairs before the operation runs: the confirmation exchange, the
// rules of the operations that fit no family, and what reaches the operation (only the page's own
// controls and a rule's fixed pairs).

#include "COMMON/inc/Containers.h"
#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "browser/src/handlers/HandlerHelpers.h"
#include "browser/src/operations/OperationHandler.h"

namespace KVTSAL {

namespace {

using SubmittedPair = Common::pair<std::string, std::string>;

// The status of a refused submission: an error is never turned into a mere confirmation.
void RaiseStatus(std::string& status, const std::string& next) {
    if (next == "ConfirmNeeded" && (status == "ResubmitNeeded" || status == "ExecutedWithError"))
        return;
    status = next;
}

bool SamePairs(const NameValueList& a, const NameValueList& b) {
    if (a.Size() != b.Size()) return false;
    for (std::size_t i = 0; i < a.Size(); ++i)
        if (a[i].first != b[i].first || a[i].second != b[i].second) return false;
    return true;
}

// Only the page's own controls reach the operation: a name the page never offered (a hidden
// force flag, a made-up argument) is dropped.
NameValueList PageControlsOnly(const NameValueList& values, OperationDetails& page) {
    NameValueList kept;
    for (const SubmittedPair& pair : values)
        if (page.HasControl(pair.first, true)) kept.PushBack(pair);
    return kept;
}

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

}  // namespace

bool SALOperationHandler::ApplySubmittedValues(NameValueList& values, OperationDetailsHandle page) {
    SubmittedValues.Clear();
    ExtraValues.Clear();
    if (!page) return false;
    const std::string previousStatus = page->Status;
    page->ValidationNotes.Clear();
    Common::vector<OperationMessage> notes;
    std::string status;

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
        }
    }

    const std::string unoffered = UnofferedDrive(values, *page);
    if (!unoffered.empty()) {
        notes.PushBack(OperationMessage("ERROR", "STR_ERROR_DEVICE_NO_LONGER_VALID"));
        RaiseStatus(status, "ExecutedWithError");
    } else if (operationId_ == "OPERATION_WRITE_CLEAR_CONFIGURATION") {
        SubmittedValues.PushBack(SubmittedPair("ATTR_NAME_CLEAR_CONFIGURATION_FORCED",
                                               "ATTR_VALUE_CLEAR_CONFIGURATION_FORCED_TRUE"));
        return true;
    } else if (operationId_ == "OPERATION_WRITE_MANAGE_ADVANCED_CONTROLLER_PARAMETERS") {
        Common::map<std::string, std::string> byName;
        for (const SubmittedPair& pair : PageControlsOnly(values, *page))
            byName.Insert(pair.first, pair.second);
        for (const auto& entry : byName)
            SubmittedValues.PushBack(SubmittedPair(entry.first, entry.second));
        return true;
    } else if (operationId_ == "OPERATION_WRITE_SET_PORT_MODE" && check) {
        std::string requested;
        for (const SubmittedPair& pair : values)
            if (pair.first == "ATTR_NAME_PORT_MODE") {
                requested = pair.second;
                break;
            }
        const std::string current =
            Device ? Device->GetAttributeString("ATTR_NAME_PORT_MODE") : std::string();
        if (requested != current && requested == "ATTR_VALUE_PORT_MODE_QUORVEX") {
            notes.PushBack(OperationMessage("CONFIRM", "STR_WARNING_SET_PORT_MODE_HBA"));
            RaiseStatus(status, "ConfirmNeeded");
        }
    } else if (operationId_ == "OPERATION_WRITE_MANAGE_IDENTIFICATION_LEDS" && check) {
        if (Device && Device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER))
            for (const SubmittedPair& pair : values)
                if (pair.first == "ATTR_NAME_CONTROL_IDENTIFICATION_LEDS_SELECT_DRIVES" &&
                    pair.second.empty()) {
                    notes.PushBack(
                        OperationMessage("ERROR", "STR_ERROR_SELECT_AT_LEASE_ONE_DRIVE_FOR_LED"));
                    RaiseStatus(status, "ResubmitNeeded");
                }
    } else if (operationId_ == "OPERATION_WRITE_MANAGE_DRIVE_WRITE_CACHE_POLICY" && check) {
        for (const SubmittedPair& pair : values)
            if (pair.second == "ATTR_VALUE_ACTION_ENABLE") {
                notes.PushBack(
                    OperationMessage("CONFIRM", "STR_WARNING_MANAGE_DRIVE_WRITE_CACHE_POLICY"));
                RaiseStatus(status, "ConfirmNeeded");
                break;
            }
    } else if (operationId_ == "OPERATION_WRITE_APPLICATION_SETTINGS" && check) {
        notes.PushBack(OperationMessage("CONFIRM", "STR_LANGUAGE_WARNING_SWITCH"));
        RaiseStatus(status, "ConfirmNeeded");
    }

    if (notes.Empty()) {
        SubmittedValues = OneDrivePerPair(PageControlsOnly(values, *page), *page);
        // The stripe-size choice carries its full-stripe size after a "|": the operation takes
        // the stripe size alone.
        if (operationId_ == "OPERATION_WRITE_CREATE_LOGICAL_DRIVE")
            for (SubmittedPair& pair : SubmittedValues)
                if (pair.first == "ATTR_NAME_STRIPE_SIZE_KB")
                    pair.second = Common::Int32ToString(Common::StringToInt(pair.second));
        return true;
    }
    if (status == "ConfirmNeeded")
        notes.PushBack(OperationMessage("CONFIRMNOTE", "STR_CONFIRM_CONTINUE"));
    page->SetValidationNotes(notes);
    page->SetStatus(status);
    return false;
}

}  // namespace KVTSAL
