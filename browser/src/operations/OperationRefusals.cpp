#include "browser/src/operations/OperationRefusals.h"

#include "LIBKVTCOMMON/src/services/OperationPerformer.h"
#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "browser/src/SALConstants.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/handlers/HandlerHelpers.h"
#include "browser/src/operations/BlinkDeviceHandler.h"
#include "browser/src/operations/OfferedOperations.h"
#include "browser/src/operations/OperationCommands.h"
#include "browser/src/operations/OperationHandler.h"
#include "browser/src/operations/TargetIdentity.h"

namespace KVTSAL {

namespace {

enum class Offer { Offered, HandlerAnswers, Refused };

bool ListNames(const Common::vector<Operation>& operations, const std::string& operationId) {
    for (const Operation& operation : operations)
        if (operation.Name == operationId) return true;
    return false;
}

// Whether a target, or the controller the selection belongs to (a pseudo-device such as the
// encryption manager stands for it), has operationId.
bool TargetHas(const std::string& operationId) {
    KVTSAL_PRIVATE::_SALGlobals& globals = KVTSAL_PRIVATE::Globals();
    Common::vector<Core::DevicePtr> devices;
    for (const std::string& id : globals.OperationDeviceIds)
        if (const Core::DevicePtr device = globals.deviceManager.FindDevice(id))
            devices.PushBack(device);
    if (const Core::DevicePtr master = globals.deviceManager.GetMasterDevice())
        devices.PushBack(master);
    for (const Core::DevicePtr& device : devices) {
        device->CreateOperations();
        if (device->HasOperation(operationId)) return true;
    }
    return false;
}

// Whether the selection's menus offer operationId; reason says why not.
Offer CheckOffer(const std::string& operationId, std::string& reason) {
    // The application's settings belong to no device: nothing to offer them, nothing to lock.
    if (operationId == kApplicationSettings) return Offer::Offered;
    KVTSAL_PRIVATE::_SALGlobals& globals = KVTSAL_PRIVATE::Globals();
    bool targetBlinks = false;
    std::string recorded;
    for (const std::string& id : globals.OperationDeviceIds) {
        const Core::DevicePtr device = globals.deviceManager.FindDevice(id);
        if (!device) continue;
        targetBlinks = targetBlinks || device->HasOperation(OPERATION_WRITE_DEVICE_BLINK);
        if (!recorded.empty()) continue;
        if (const Common::shared_ptr<Core::AttributeSource> record =
                device->GetUnavailableOperation(operationId))
            recorded = record->GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON);
    }
    const Core::DevicePtr master = globals.deviceManager.GetMasterDevice();
    const bool lockedElsewhere = master && !globals.deviceManager.AcquireDeviceLock(master, false);
    // A device that cannot blink says so whoever holds its controller.
    if (IsIdentifyOperation(operationId) && !targetBlinks) {
        reason = recorded.empty() ? kErrorIdentifyNotSupported : recorded;
        return Offer::Refused;
    }
    if (lockedElsewhere) {
        reason = kErrorControllerInUse;
        return Offer::Refused;
    }
    // A controller whose last read failed: the operation's need decides, before any list.
    const KVTCOMMON::UnreadVerdict unread = KVTCOMMON::JudgeAgainstUnreadController(
        globals.OperationDeviceIds.Empty()
            ? master
            : globals.deviceManager.FindDevice(globals.OperationDeviceIds[0]),
        operationId);
    if (!unread.refusal.empty()) {
        reason = unread.refusal;
        return Offer::Refused;
    }
    if (unread.runsAnyway) return Offer::Offered;
    if (ListNames(EnumerateOperations(), operationId)) return Offer::Offered;
    // The details pages' own tools: identify on every device that can blink, and the encryption
    // manager's login or logout on a controller that has it.
    if (operationId == OPERATION_WRITE_DEVICE_BLINK) return Offer::Offered;
    if (IsOneOfIds(operationId,
                   {KVTCOMMON::kEncryptionLoginOperation, KVTCOMMON::kEncryptionLogoutOperation}) &&
        TargetHas(operationId))
        return Offer::Offered;
    Common::vector<Operation> refusedWrites;
    for (const RefusedOperation& refused : EnumerateRefusedOperations())
        refusedWrites.PushBack(refused.Entry);
    if (ListNames(refusedWrites, operationId)) return Offer::HandlerAnswers;
    reason = kErrorOperationNotOffered;
    return Offer::Refused;
}

OperationDetailsHandle RefusalPage(const std::string& operationId, const std::string& reason) {
    OperationDetailsHandle page(new OperationDetails(operationId));
    page->Notes.PushBack(OperationMessage("ERROR", reason));
    page->Buttons.PushBack(OperationButton("STR_DISMISS", true, kActionDismiss));
    KVTSAL_PRIVATE::Globals().currentOperationPage = page;
    return page;
}

// A refused write's handler may answer only with its error page, or send the user to the
// encryption login first: never with a page that would run the operation.
bool AnswersWithoutRunning(const OperationDetailsHandle& page) {
    return page && (page->Status == "ExecutedWithError" ||
                    (page->Status == "ExecutedWithNewPage" && page->Name == kEncryptionLogin));
}

template <class Build>
OperationDetailsHandle OfferedPage(const std::string& operationId, bool& refused, Build build) {
    std::string reason;
    const Offer offer = CheckOffer(operationId, reason);
    refused = offer == Offer::Refused;
    if (refused) return RefusalPage(operationId, reason);
    OperationDetailsHandle page = build();
    if (offer == Offer::HandlerAnswers && !AnswersWithoutRunning(page)) {
        refused = true;
        return RefusalPage(operationId, kErrorOperationNotOffered);
    }
    return page;
}

}  // namespace

OperationDetailsHandle GetOfferedOperationDetails(const std::string& operationId, bool& refused) {
    SetOperationTargets(operationId);
    return OfferedPage(operationId, refused, [&] { return GetOperationDetails(operationId); });
}

OperationDetailsHandle GetOfferedOperationDetails(const std::string& operationId,
                                                  const std::string& deviceId,
                                                  const std::string& identity, bool& refused) {
    if (!identity.empty()) {
        const std::string changed = DeviceIdentityRefusal(deviceId, identity);
        if (!changed.empty()) {
            refused = true;
            OperationDetailsHandle page = StaleDevicePage(operationId, changed);
            KVTSAL_PRIVATE::Globals().currentOperationPage = page;
            return page;
        }
    }
    return GetOfferedOperationDetails(operationId, refused);
}

OperationDetailsHandle GetOfferedCombineOperationDetails(const std::string& operationId,
                                                         bool& refused) {
    SetOperationTargets(operationId);
    return OfferedPage(operationId, refused, [] { return ExecuteCombineOperation(); });
}

}  // namespace KVTSAL
