// The handler's factory (a table of page ids with a class of their own), constructor and its two
// request flows (building a page, executing one).

#include "COMMON/src/SecretText.h"
#include "LIBKVTCOMMON/src/services/OperationPerformer.h"
#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"
#include "browser/src/BrowserKeys.h"
#include "browser/src/SALConstants.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/handlers/ControlRules.h"
#include "browser/src/handlers/HandlerHelpers.h"
#include "browser/src/handlers/HandlerSubclasses.h"
#include "browser/src/handlers/ShownValues.h"
#include "browser/src/operations/BlinkDeviceHandler.h"
#include "browser/src/operations/OFAValidateHandler.h"
#include "browser/src/operations/OperationHandler.h"
#include "browser/src/operations/TargetIdentity.h"

namespace KVTSAL {

namespace {

SALOperationHandler::Factory& HandlerFactory() {
    static SALOperationHandler::Factory factory;
    return factory;
}

struct SharedOperationName {
    const char* pageId;
    const char* operationName;
};

constexpr SharedOperationName kSharedOperationNames[] = {
    {"OPERATION_WRITE_DELETE_CACHING_ARRAY", "OPERATION_WRITE_DELETE_ARRAY"},
    {"OPERATION_WRITE_DELETE_CACHING_LOGICAL_DRIVE", "OPERATION_WRITE_DELETE_LOGICAL_DRIVE"},
    {"OPERATION_WRITE_SET_ENCRYPTION_REKEY_CONTROLLER", "OPERATION_WRITE_SET_ENCRYPTION_REKEY"},
    {"OPERATION_WRITE_DISABLE_ZL_SSD_BRISKLANE",
     "OPERATION_WRITE_MANAGE_LOGICAL_DRIVE_ACCELERATION"},
    {"OPERATION_WRITE_ENABLE_ZL_SSD_BRISKLANE",
     "OPERATION_WRITE_MANAGE_LOGICAL_DRIVE_ACCELERATION"},
    {"OPERATION_WRITE_SET_ENCRYPTION_LOCK_FIRMWARE",
     "OPERATION_WRITE_SET_ENCRYPTION_FIRMWARE_LOCK"},
    {"OPERATION_WRITE_SET_ENCRYPTION_UNLOCK_FIRMWARE",
     "OPERATION_WRITE_SET_ENCRYPTION_FIRMWARE_LOCK"},
    {"OPERATION_WRITE_SET_ENCRYPTION_SUSPEND_BOOT_PASSWORD",
     "OPERATION_WRITE_SET_ENCRYPTION_BOOT_PASSWORD_STATE"},
    {"OPERATION_WRITE_SET_ENCRYPTION_RESUME_BOOT_PASSWORD",
     "OPERATION_WRITE_SET_ENCRYPTION_BOOT_PASSWORD_STATE"},
    {"OPERATION_WRITE_SET_ENCRYPTION_MODE_ENABLE_ENCRYPTION",
     "OPERATION_WRITE_SET_ENCRYPTION_MODE_ENABLE"},
    {"OPERATION_WRITE_SET_ENCRYPTION_MODE_DISABLE_ENCRYPTION",
     "OPERATION_WRITE_SET_ENCRYPTION_MODE_ENABLE"},
    {"OPERATION_WRITE_SET_ENCRYPTION_MODE_MIXED_VOLS_ALLOW",
     "OPERATION_WRITE_SET_ENCRYPTION_MODE_MIXED_VOLS"},
    {"OPERATION_WRITE_SET_ENCRYPTION_MODE_MIXED_VOLS_DISALLOW",
     "OPERATION_WRITE_SET_ENCRYPTION_MODE_MIXED_VOLS"},
    {"OPERATION_WRITE_SET_ENCRYPTION_PASSWORDS_CRYPTO", "OPERATION_WRITE_SET_ENCRYPTION_PASSWORDS"},
    {"OPERATION_WRITE_SET_ENCRYPTION_PASSWORDS_USER", "OPERATION_WRITE_SET_ENCRYPTION_PASSWORDS"},
    {"OPERATION_WRITE_SET_ENCRYPTION_ENABLE_CONTROLLER_PASSWORD_SKIP",
     "OPERATION_WRITE_SET_ENCRYPTION_CONTROLLER_PASSWORD_SKIP"},
    {"OPERATION_WRITE_SET_ENCRYPTION_DISABLE_CONTROLLER_PASSWORD_SKIP",
     "OPERATION_WRITE_SET_ENCRYPTION_CONTROLLER_PASSWORD_SKIP"},
    {"OPERATION_WRITE_ENABLE_QUORVEX", "OPERATION_WRITE_SET_HBA_MODE"},
    {"OPERATION_WRITE_ENABLE_QUORVEX_CANCEL", "OPERATION_WRITE_SET_HBA_MODE"},
    {"OPERATION_WRITE_ENABLE_HBA", "OPERATION_WRITE_SET_HBA_MODE"},
    {"OPERATION_WRITE_ENABLE_HBA_CANCEL", "OPERATION_WRITE_SET_HBA_MODE"},
    {"OPERATION_WRITE_ENABLE_HBA_RAID", "OPERATION_WRITE_SET_HBA_MODE"},
    {"OPERATION_WRITE_ENABLE_HBA_RAID_CANCEL", "OPERATION_WRITE_SET_HBA_MODE"},
    {"OPERATION_WRITE_ENABLE_RAID", "OPERATION_WRITE_SET_HBA_MODE"},
    {"OPERATION_WRITE_ENABLE_RAID_CANCEL", "OPERATION_WRITE_SET_HBA_MODE"},
    {"OPERATION_WRITE_ERASE_DRIVES", "OPERATION_WRITE_ERASE_DRIVE"},
    {"OPERATION_WRITE_ENABLE_ERASED_DRIVES", "OPERATION_WRITE_ENABLE_ERASED_DRIVE"},
    {"OPERATION_WRITE_STOP_DRIVES_ERASE", "OPERATION_WRITE_STOP_DRIVE_ERASE"},
};

template <class Handler>
SALOperationHandler::Handle MakeHandler(const std::string& operationId) {
    return SALOperationHandler::Handle(new Handler(operationId));
}

// The two classes of one page each, whose constructors name it.
template <class Handler>
SALOperationHandler::Handle MakeOnePageHandler(const std::string&) {
    return SALOperationHandler::Handle(new Handler);
}

// The page ids with a class of their own; every other id gets the base class.
const SALOperationHandler::HandlerRow kHandlerRows[] = {
    {OPERATION_WRITE_DEVICE_BLINK, &MakeHandler<SALBlinkDeviceHandler>},
    {OPERATION_WRITE_MANAGE_IDENTIFICATION_LEDS, &MakeHandler<SALBlinkDeviceHandler>},
    {kApplicationSettings, &MakeOnePageHandler<SALApplicationSettingsHandler>},
    {kControllerFirmwareFlash, &MakeOnePageHandler<SALOFAValidateHandler>},
    {"OPERATION_WRITE_CREATE_ARRAY", &MakeHandler<SALCreateArrayOperationHandler>},
    {"OPERATION_WRITE_CREATE_ARRAY_AND_RAID0", &MakeHandler<SALCreateArrayOperationHandler>},
    {"OPERATION_WRITE_CREATE_BOOT_CONNECTOR_ARRAY", &MakeHandler<SALCreateArrayOperationHandler>},
    {"OPERATION_WRITE_CREATE_LOGICAL_DRIVE", &MakeHandler<SALCreateLogicalDriveHandler>},
    {"OPERATION_WRITE_CREATE_CACHING_ARRAY", &MakeHandler<SALCreateCacheArrayHandler>},
    {"OPERATION_WRITE_CREATE_CACHING_LOGICAL_DRIVE", &MakeHandler<SALCreateCacheLunHandler>},
    {"OPERATION_WRITE_MANAGE_SPARE_DRIVE", &MakeHandler<SALSpareManageOperationHandler>},
    {"OPERATION_WRITE_MANAGE_ARRAY_ACCELERATOR", &MakeHandler<SALManageArrayAcceleratorHandler>},
    {"OPERATION_WRITE_DELETE_LOGICAL_DRIVE", &MakeHandler<SALDeleteLogicalDriveHandler>},
    {"OPERATION_WRITE_DELETE_CACHING_LOGICAL_DRIVE", &MakeHandler<SALDeleteLogicalDriveHandler>},
    {"OPERATION_WRITE_JOIN_ARRAY", &MakeHandler<SALJoinArrayOperationHandler>},
    {"OPERATION_WRITE_ERASE_DRIVES", &MakeHandler<SALEraseDrivesHandler>},
    {"OPERATION_WRITE_ENABLE_ERASED_DRIVES", &MakeHandler<SALErasingDrivesHandler>},
    {"OPERATION_WRITE_STOP_DRIVES_ERASE", &MakeHandler<SALErasingDrivesHandler>},
    {"OPERATION_WRITE_SET_ALL_PORTS_MODE", &MakeHandler<SALSetAllPortsModeHandler>},
    {"OPERATION_WRITE_SET_ALL_PORTS_PHY_LIMIT", &MakeHandler<SALSetAllPortsPhyLimitHandler>},
    {"OPERATION_WRITE_SET_ALL_BACKPLANE_DISCOVERY_PROTOCOL",
     &MakeHandler<SALSetAllBackplaneDiscoveryProtocoHandler>},
};

// Pages that no library operation of their name stands behind: built without a capability.
bool IsPageWithoutOperation(const std::string& id) {
    return IsOneOfIds(
        id, {"OPERATION_WRITE_SET_ENCRYPTION_MANAGE_PASSWORDS",
             "OPERATION_WRITE_MANAGE_IDENTIFICATION_LEDS", "OPERATION_WRITE_ERASE_DRIVES",
             "OPERATION_WRITE_ENABLE_ERASED_DRIVES", "OPERATION_WRITE_STOP_DRIVES_ERASE",
             "OPERATION_WRITE_SET_ALL_PORTS_MODE", "OPERATION_WRITE_SET_ALL_PORTS_PHY_LIMIT",
             "OPERATION_WRITE_SET_ALL_BACKPLANE_DISCOVERY_PROTOCOL",
             "OPERATION_WRITE_APPLICATION_SETTINGS"});
}

// The first caching array below a controller; any other device stands for itself.
Core::DevicePtr CachingArrayOf(const Core::DevicePtr& device) {
    if (!device || !device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER))
        return device;
    for (const Core::DevicePtr& array : DevicesBelow(device, ATTR_VALUE_TYPE_ARRAY))
        if (Schema::IsCacheArray(array)) return array;
    return Core::DevicePtr();
}

}  // namespace

void BlankSecretValues(NameValueList& pairs, OperationDetails& page) {
    for (auto& pair : pairs) {
        // A name the page has no control of (a secret's name misspelt by a script) is never
        // handed back either; only the buttons' own pairs are.
        const OperationControl* control = page.FindControl(pair.first, true);
        if (control ? IsSecretControl(*control)
                    : pair.first != "Button" && pair.first != "Operation")
            Common::WipeText(pair.second);
    }
}

std::string OperationNameOf(const std::string& operationId) {
    for (const SharedOperationName& shared : kSharedOperationNames)
        if (operationId == shared.pageId) return shared.operationName;
    return operationId;
}

SALOperationHandler::SALOperationHandler(std::string operationId)
    : operationId_(std::move(operationId)), OperationName(OperationNameOf(operationId_)) {
    KVTSAL_PRIVATE::_SALGlobals& globals = KVTSAL_PRIVATE::Globals();
    const std::string first =
        globals.OperationDeviceIds.Empty() ? std::string() : globals.OperationDeviceIds[0];
    Device = first.empty() ? Core::DevicePtr() : globals.deviceManager.FindDevice(first);
    if (IsOneOfIds(operationId_, {"OPERATION_WRITE_DELETE_CACHING_ARRAY",
                                  "OPERATION_WRITE_CREATE_CACHING_LOGICAL_DRIVE"}))
        Device = CachingArrayOf(Device);
}

SALOperationHandler::Handle SALOperationHandler::Create(const std::string& operationId) {
    if (HandlerFactory())
        if (Handle handler = HandlerFactory()(operationId)) return handler;
    if (const HandlerRow* row = FindHandlerRow(operationId)) return row->create(operationId);
    return Handle(new SALOperationHandler(operationId));
}

const SALOperationHandler::HandlerRow* SALOperationHandler::FindHandlerRow(
    const std::string& operationId) {
    for (const HandlerRow& row : HandlerRows())
        if (operationId == row.operationId) return &row;
    return nullptr;
}

SALOperationHandler::HandlerTable SALOperationHandler::HandlerRows() {
    return {kHandlerRows, sizeof kHandlerRows / sizeof kHandlerRows[0]};
}

void SALOperationHandler::SetHandlerFactory(Factory factory) {
    HandlerFactory() = std::move(factory);
}

Operation SALOperationHandler::GetOperationId() const {
    Operation operation;
    operation.Name = ReturnOperationId;
    return operation;
}

OperationDetailsHandle SALOperationHandler::ErrorPage(const Common::vector<std::string>& lines,
                                                      const std::string& action,
                                                      std::int32_t phase) const {
    OperationDetailsHandle page(new OperationDetails(operationId_, phase));
    page->Notes.PushBack(OperationMessage("ERROR", lines));
    page->Buttons.PushBack(OperationButton("STR_DISMISS", true, action));
    page->Status = "ExecutedWithError";
    page->ReturnDevice.clear();
    page->InvalidateAllDeviceTypes();
    return page;
}

OperationDetailsHandle SALOperationHandler::LoginPage(
    const Common::vector<std::string>& lines) const {
    Handle login = Create(kEncryptionLogin);
    login->SetOperationId(operationId_);
    OperationDetailsHandle page = login->GetOperationDetails();
    page->Notes.Clear();
    page->Notes.PushBack(OperationMessage("ERROR", lines));
    page->PendingOperation = operationId_;
    page->Status = "ExecutedWithNewPage";
    return page;
}

OperationDetailsHandle SALOperationHandler::GetOperationDetails() {
    // On a controller whose last read failed the operation's need decides before any filter: one
    // that needs the read is refused naming it, one that needs the controller only to answer (a
    // logout) opens whatever the lists say (their filters judged what the failed read left).
    const KVTCOMMON::UnreadVerdict unread =
        KVTCOMMON::JudgeAgainstUnreadController(Device, OperationName);
    if (!unread.refusal.empty()) return ErrorPage({unread.refusal}, kActionDismiss);
    if (unread.runsAnyway)
        if (const Common::shared_ptr<Core::DeviceOperation> operation =
                Core::DeviceOperationRegistration::CreateOperation(OperationName))
            return BuildOperationDetails(operation->GetCapability(Device));
    const KVTCOMMON::OperationAvailability availability =
        KVTCOMMON::CheckOperationOffered(Device, OperationName);
    if (availability.kind == KVTCOMMON::OperationAvailability::Kind::Offered) {
        const Common::shared_ptr<Core::DeviceOperation> operation =
            Device->GetOperation(OperationName);
        return BuildOperationDetails(operation->GetCapability(Device));
    }
    if (IsPageWithoutOperation(operationId_)) return BuildOperationDetails(CapabilityHandle());
    // The selection's device is gone (or never was): nothing to build a page for.
    return NotOfferedPage(availability, kActionRefresh);
}

OperationDetailsHandle SALOperationHandler::BuildOperationDetails(CapabilityHandle capability) {
    OperationDetailsHandle page(new OperationDetails(operationId_));
    page->Controls = GetControls(capability);
    page->Buttons = GetButtons();
    GetMessages(page, capability);
    SetControlValues(page);
    page->Shown = ShownValuesOf(*page);
    return page;
}

std::string SALOperationHandler::ShownStateChange() const {
    const OperationDetailsHandle current = KVTSAL_PRIVATE::Globals().currentOperationPage;
    if (!current || current->Name != operationId_ || current->Shown.Empty()) return std::string();
    // The page as it would open now, from the device as read in this write; a page that would
    // not open (the operation no longer offered) is the frame's to refuse.
    const OperationDetailsHandle now = Create(operationId_)->GetOperationDetails();
    if (!now || now->Name != operationId_ || !now->Status.empty()) return std::string();
    return ShownChange(current->Shown, now->Shown, submittedPairs_);
}

KVTCOMMON::PickedDevice SALOperationHandler::TargetPick() const {
    return PickedTarget(Device);
}

OperationDetailsHandle SALOperationHandler::ExecuteOperation(const NameValueList& values) {
    const OperationDetailsHandle current = KVTSAL_PRIVATE::Globals().currentOperationPage;
    if (!current) return ErrorPage({"STR_ERROR_OPERATION_NO_LONGER_SUPPORTED"}, kActionDismiss);
    NameValueList submitted = values;
    submittedPairs_ = values;
    if (ApplySubmittedValues(submitted, current)) return PerformOperation(current->Phase);
    return RefusedSubmission(current, submitted);
}

OperationDetailsHandle SALOperationHandler::RefusedSubmission(const OperationDetailsHandle& current,
                                                              NameValueList submitted) const {
    if (current->Status == "ExecutedWithError") {
        Common::vector<std::string> lines;
        for (const OperationMessage& note : current->ValidationNotes)
            for (const std::string& line : note.NoteContent) lines.PushBack(line);
        return ErrorPage(lines, kActionDismiss, current->Phase);
    }
    // The form comes back filled in, but never with a secret the user typed. A submission to
    // confirm keeps its secrets here, so that the confirmation does not carry them again.
    current->HeldSecrets.Clear();
    if (current->Status == "ConfirmNeeded")
        for (const auto& pair : submitted)
            if (const OperationControl* control = current->FindControl(pair.first, true))
                if (IsSecretControl(*control) && !pair.second.empty())
                    current->HeldSecrets.PushBack({pair.first, Common::SecretText(pair.second)});
    BlankSecretValues(submitted, *current);
    current->GUIParams = submitted;
    return current;
}

}  // namespace KVTSAL
