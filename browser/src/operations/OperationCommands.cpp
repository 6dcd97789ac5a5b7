#include "browser/src/operations/OperationCommands.h"

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "browser/src/BrowserKeys.h"
#include "browser/src/SALConstants.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/operations/OfferedOperations.h"
#include "browser/src/operations/OperationHandler.h"
#include "browser/src/operations/PerTypeOperations.h"
#include "browser/src/operations/TargetIdentity.h"

namespace KVTSAL {

namespace {

bool IsOneOf(const std::string& id, std::initializer_list<const char*> ids) {
    for (const char* candidate : ids)
        if (id == candidate) return true;
    return false;
}

// The create and spare operations whose pages offer follow-up buttons and confirmations.
bool IsCreateOrSpare(const std::string& id) {
    return IsOneOf(id, {OPERATION_WRITE_CREATE_ARRAY, OPERATION_WRITE_CREATE_CACHING_ARRAY,
                        OPERATION_WRITE_CREATE_LOGICAL_DRIVE, OPERATION_WRITE_MANAGE_SPARE_DRIVE,
                        OPERATION_WRITE_CREATE_CACHING_LOGICAL_DRIVE,
                        OPERATION_WRITE_CREATE_BOOT_CONNECTOR_ARRAY});
}

bool IsFollowUp(const std::string& id) {
    return IsOneOf(id, {OPERATION_WRITE_CREATE_LOGICAL_DRIVE, OPERATION_WRITE_MANAGE_SPARE_DRIVE,
                        OPERATION_WRITE_CREATE_CACHING_LOGICAL_DRIVE});
}

OperationDetailsHandle FreshPage(const std::string& operationId) {
    return SALOperationHandler::Create(operationId)->GetOperationDetails();
}

// The current page (or an empty page of the id) with one "ERROR" validation note of text; the
// page's own notes, controls and buttons stay as they were.
OperationDetailsHandle Refused(const std::string& operationId, const char* text) {
    const OperationDetailsHandle current = KVTSAL_PRIVATE::Globals().currentOperationPage;
    OperationDetailsHandle page(
        new OperationDetails(current ? *current : OperationDetails(operationId)));
    page->ValidationNotes.Clear();
    page->ValidationNotes.PushBack(OperationMessage("ERROR", text));
    return page;
}

// The page's own execute button: action "Execute", no other operation named.
bool IsOwnExecute(const OperationButton& button, const OperationDetails& page) {
    return button.Action == kActionExecute &&
           (button.Operation.empty() || button.Operation == page.Name);
}

// The page is the result of a submission that ran (not a new page to fill in) and offers its
// own operation again as a follow-up.
bool IsResultPage(const OperationDetails& page) {
    if (page.Status.rfind("Executed", 0) != 0 || page.Status == "ExecutedWithNewPage") return false;
    for (const OperationButton& button : page.Buttons)
        if (IsOwnExecute(button, page)) return true;
    return false;
}

// The submission asks for the page's own operation: its execute, its id, or no button at all.
bool NamesOwnExecute(const OperationDetails& page, const NameValueList& values) {
    for (std::size_t i = 0; i < values.Size(); ++i)
        if (values[i].first == "Button")
            return values[i].second == kActionExecute || values[i].second == page.Name;
    return true;
}

// Why a submission may not run on the current page; empty when it names only buttons the page
// has. A ("Button", value) pair names the page's own execute by "Execute" or the page's id,
// anywhere in the submission; any other button only as the first pair, as only the first pair
// decides: a button that opens another operation by that operation, a confirming button by
// "ConfirmExecute" with its operation as the second pair's value. Without any pair named
// "Button" the submission is the page's own execute. A page without the button named runs
// nothing: a result page (Dismiss only) is never run again, a page of follow-up buttons never
// runs its own operation.
const char* ButtonRefusal(const OperationDetails& page, const NameValueList& values) {
    bool named = false;
    for (std::size_t i = 0; i < values.Size(); ++i) {
        if (values[i].first != "Button") continue;
        named = true;
        const std::string& value = values[i].second;
        bool offered = false;
        for (const OperationButton& button : page.Buttons) {
            if (value == kActionExecute || value == page.Name) {
                offered = offered || IsOwnExecute(button, page);
            } else if (i != 0) {
                break;
            } else if (value == kActionConfirmExecute) {
                offered = offered || (button.Action == kActionConfirmExecute && values.Size() > 1 &&
                                      button.Operation == values[1].second);
            } else {
                offered = offered || (button.Action == kActionExecute && button.Operation == value);
            }
        }
        if (!offered) return kErrorButtonNotOffered;
    }
    if (named) return nullptr;
    for (const OperationButton& button : page.Buttons)
        if (IsOwnExecute(button, page)) return nullptr;
    return kErrorButtonNotOffered;
}

// The current page has a confirming button that runs operation.
bool OffersConfirmedCancel(const std::string& operation) {
    const OperationDetailsHandle current = KVTSAL_PRIVATE::Globals().currentOperationPage;
    if (!current) return false;
    for (const OperationButton& button : current->Buttons)
        if (button.Action == kActionConfirmExecute && button.Operation == operation) return true;
    return false;
}

OperationDetailsHandle Execute(const std::string& operationId, const NameValueList& values,
                               const std::string& pending) {
    // The lock may have gone to another process since the page was opened.
    if (!KVTSAL_PRIVATE::Globals().deviceManager.AcquireDeviceLock(Core::DevicePtr(), true))
        return Refused(operationId, kErrorControllerInUse);
    SALOperationHandler::Handle handler = SALOperationHandler::Create(operationId);
    handler->SetOperationId(pending);
    return handler->ExecuteOperation(values);
}

}  // namespace

bool SetOperationTargets(const std::string& operationId) {
    KVTSAL_PRIVATE::_SALGlobals& globals = KVTSAL_PRIVATE::Globals();
    globals.currentOperationId = operationId;
    if (!globals.SelectedDeviceIds.Empty()) {
        globals.OperationDeviceIds = globals.SelectedDeviceIds;
    } else if (const Core::DevicePtr master = globals.deviceManager.GetMasterDevice()) {
        const std::string id = master->GetAttributeString(ATTR_NAME_UNIQUE_ID);
        globals.OperationDeviceIds.Clear();
        globals.OperationDeviceIds.PushBack(id);
        globals.SelectedDeviceIds.PushBack(id);
    }
    RecordOperationTargets();
    return true;
}

OperationDetailsHandle GetOperationDetails(const std::string& operationId) {
    // The handler finds its device among the targets when it is made: name them first.
    SetOperationTargets(operationId);
    OperationDetailsHandle page = SALOperationHandler::Create(operationId)->GetOperationDetails();
    KVTSAL_PRIVATE::Globals().currentOperationPage = page;
    return page;
}

bool AnswersWithFreshPage(const OperationDetails& page, const NameValueList& values) {
    return IsResultPage(page) && NamesOwnExecute(page, values);
}

OperationDetailsHandle ExecuteOperation(const NameValueList& values) {
    KVTSAL_PRIVATE::_SALGlobals& globals = KVTSAL_PRIVATE::Globals();
    const OperationDetailsHandle current = globals.currentOperationPage;
    if (!current) return OperationDetailsHandle(new OperationDetails(std::string()));
    const std::string operationId = current->Name;
    // A result page never runs its operation again: a second click, a retry after a time-out or
    // its "another one" follow-up opens a fresh page of the operation to fill in.
    if (AnswersWithFreshPage(*current, values)) {
        OperationDetailsHandle fresh = FreshPage(operationId);
        globals.currentOperationPage = fresh;
        return fresh;
    }
    if (const char* refusal = ButtonRefusal(*current, values)) {
        OperationDetailsHandle refused = Refused(operationId, refusal);
        globals.currentOperationPage = refused;
        return refused;
    }
    // Never on whatever the page's ids name now: a device that went, or an id that now names
    // another device, refuses the page.
    const std::string changed = ChangedTargetsReason();
    if (!changed.empty()) {
        OperationDetailsHandle stale = StaleDevicePage(operationId, changed);
        globals.currentOperationPage = stale;
        return stale;
    }
    OperationDetailsHandle page =
        ExecuteOperationStep(operationId, values, current->GetPendingOperation());
    globals.currentOperationPage = page;
    globals.currentOperationId = operationId;
    // The next submission is checked against the devices as this answer left them.
    RecordOperationTargets();
    return page;
}

OperationDetailsHandle ExecuteCombineOperation() {
    KVTSAL_PRIVATE::_SALGlobals& globals = KVTSAL_PRIVATE::Globals();
    OperationDetailsHandle page = GetCombineOperationDetails(globals.currentOperationId);
    globals.currentOperationPage = page;
    // The page may work on other devices than the selection (a drive's controller).
    RecordOperationTargets();
    return page;
}

void CancelOperation() {
    KVTSAL_PRIVATE::Globals().currentOperationPage.Reset();
}

OperationDetailsHandle ExecuteOperationStep(const std::string& operationId, NameValueList values,
                                            const std::string& pending) {
    const std::string name = values.Empty() ? std::string() : values[0].first;
    const std::string value = values.Empty() ? std::string() : values[0].second;
    if (IsCreateOrSpare(operationId)) {
        // The page's own id names its own execute, never a fresh page of itself.
        if (name == "Button" && IsFollowUp(value) && value != operationId) return FreshPage(value);
        if (name == "Button" && value == kActionConfirmExecute) {
            if (values.Size() < 2) {
                const OperationDetailsHandle current =
                    KVTSAL_PRIVATE::Globals().currentOperationPage;
                return current ? current
                               : OperationDetailsHandle(new OperationDetails(operationId));
            }
            const std::string confirmed = values[1].second;
            // A deletion runs only as the cancel the current page offered (the new array of
            // this dialogue, still empty), never as a made-up submission.
            if ((confirmed == "OPERATION_WRITE_DELETE_ARRAY" ||
                 confirmed == "OPERATION_WRITE_DELETE_CACHING_ARRAY") &&
                OffersConfirmedCancel(confirmed))
                return Execute(confirmed, values, pending);
            if (!IsCreateOrSpare(confirmed)) return Refused(operationId, kErrorOperationNotAllowed);
            return Execute(confirmed, values, pending);
        }
        return Execute(operationId, values, pending);
    }
    // The application's settings touch no device, so they need no controller lock.
    if (operationId == kApplicationSettings)
        return SALOperationHandler::Create(operationId)->ExecuteOperation(values);
    if (operationId == OPERATION_WRITE_ERASE_DRIVES) {
        if (name == "STR_SEL_ERASE_TYPE_GROUP0") return Execute(operationId, values, pending);
        return FreshPage(operationId);
    }
    if (IsOneOf(operationId,
                {OPERATION_WRITE_STOP_DRIVES_ERASE, OPERATION_WRITE_ENABLE_ERASED_DRIVES})) {
        if (name == "Button") return Execute(operationId, values, pending);
        return FreshPage(operationId);
    }
    const bool enable =
        IsOneOf(operationId, {OPERATION_WRITE_ENABLE_QUORVEX_CANCEL, OPERATION_WRITE_ENABLE_HBA,
                              OPERATION_WRITE_ENABLE_HBA_RAID, OPERATION_WRITE_ENABLE_RAID_CANCEL});
    const bool disable =
        IsOneOf(operationId, {OPERATION_WRITE_ENABLE_QUORVEX, OPERATION_WRITE_ENABLE_HBA_CANCEL,
                              OPERATION_WRITE_ENABLE_HBA_RAID_CANCEL, OPERATION_WRITE_ENABLE_RAID});
    if ((enable || disable) && !values.Empty())
        values[0].second = enable ? "ATTR_VALUE_HBA_MODE_ENABLE" : "ATTR_VALUE_HBA_MODE_DISABLE";
    return Execute(operationId, values, pending);
}

OperationDetailsHandle GetCombineOperationDetails(const std::string& operationId) {
    KVTSAL_PRIVATE::_SALGlobals& globals = KVTSAL_PRIVATE::Globals();
    OperationDetailsHandle page(new OperationDetails(operationId));
    const std::uint32_t kind = ClassifySelection(true);
    if ((kind & kSelectionUnassignedDrives) && operationId == OPERATION_WRITE_CREATE_ARRAY)
        return GetUnassignedDrivesOperationDetails(operationId);
    if (IsOneOf(operationId,
                {OPERATION_WRITE_CREATE_BOOT_CONNECTOR_ARRAY, OPERATION_WRITE_DEVICE_BLINK,
                 OPERATION_WRITE_ERASE_DRIVES, OPERATION_WRITE_ENABLE_ERASED_DRIVES,
                 OPERATION_WRITE_STOP_DRIVES_ERASE}))
        return GetUnassignedDrivesOperationDetails(operationId);
    if (globals.SelectedDeviceIds.Size() == 1) {
        globals.OperationDeviceIds.Clear();
        globals.OperationDeviceIds.PushBack(globals.SelectedDeviceIds[0]);
        return GetOperationDetails(operationId);
    }
    if (kind & kSelectionArrays) return GetDeleteSelectedArraysDetails(operationId);
    return page;
}

void SetFollowUpOperationButtons(OperationDetails& page, const std::string& note) {
    KVTSAL_PRIVATE::_SALGlobals& globals = KVTSAL_PRIVATE::Globals();
    page.Notes.Clear();
    page.Notes.PushBack(OperationMessage("NOTE", note));
    const std::string arrayId =
        globals.OperationDeviceIds.Empty() ? std::string() : globals.OperationDeviceIds[0];
    page.ReturnDevice = arrayId;
    Common::vector<OperationButton> buttons;
    Common::vector<Operation> operations;
    EnumerateArrayOperations(operations, arrayId);
    for (const Operation& operation : operations)
        if (IsFollowUp(operation.Name))
            buttons.PushBack(
                OperationButton(operation.Name, false, kActionExecute, operation.Name));
    bool hasLogicalDrives = false;
    if (const Core::DevicePtr array = globals.deviceManager.FindDevice(arrayId)) {
        Core::DeviceFinder finder(array);
        finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_LOGICAL_DRIVE));
        Core::DeviceList found;
        finder.FindAll(found, 2);
        hasLogicalDrives = !found.Empty();
    }
    if (hasLogicalDrives || buttons.Empty())
        buttons.PushBack(OperationButton("STR_DISMISS", true, kActionDismiss));
    page.Buttons = buttons;
}

}  // namespace KVTSAL
