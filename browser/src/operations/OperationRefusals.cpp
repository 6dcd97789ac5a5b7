#include "browser/src/operations/OperationRefusals.h"

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "browser/src/SALConstants.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/operations/BlinkDeviceHandler.h"
#include "browser/src/operations/OfferedOperations.h"
#include "browser/src/operations/OperationCommands.h"
#include "browser/src/operations/OperationHandler.h"
#include "browser/src/operations/TargetIdentity.h"

namespace KVTSAL {

namespace {

using DeviceHandle = Common::shared_ptr<Core::Device>;

// The last refusal handed out; executing it runs nothing.
OperationDetailsHandle& LastRefusal() {
    static auto* refusal = new OperationDetailsHandle();
    return *refusal;
}

// Empty when the selection offers operationId, else the reason it does not.
std::string RefusalReason(const std::string& operationId) {
    // The application's settings belong to no device: nothing to offer them, nothing to lock.
    if (operationId == kApplicationSettings) return std::string();
    KVTSAL_PRIVATE::_SALGlobals& globals = KVTSAL_PRIVATE::Globals();
    bool targetOffers = false;
    bool targetBlinks = false;
    std::string recorded;
    for (const std::string& id : globals.operationTargets) {
        const DeviceHandle device = globals.deviceManager.FindDevice(id);
        if (!device) continue;
        targetOffers = targetOffers || device->HasOperation(operationId);
        targetBlinks = targetBlinks || device->HasOperation(OPERATION_WRITE_DEVICE_BLINK);
        if (!recorded.empty()) continue;
        if (const Common::shared_ptr<Core::AttributeSource> record =
                device->GetUnavailableOperation(operationId))
            recorded = record->GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON);
    }
    const DeviceHandle master = globals.deviceManager.GetMasterDevice();
    const bool lockedElsewhere = master && !globals.deviceManager.AcquireDeviceLock(master, false);
    // A device that cannot blink says so whoever holds its controller.
    if (IsIdentifyOperation(operationId) && !targetBlinks)
        return recorded.empty() ? kErrorIdentifyNotSupported : recorded;
    if (lockedElsewhere) return kErrorControllerInUse;
    if (targetOffers) return std::string();
    for (const Operation& operation : EnumerateOperations())
        if (operation.Name == operationId) return std::string();
    // A device's own refusal record is the handler's to answer: its error page, or the login
    // page when the controller's encryption login timed out.
    return recorded.empty() ? kErrorOperationNotOffered : std::string();
}

}  // namespace

OperationDetailsHandle GetOfferedOperationDetails(const std::string& operationId,
                                                  const std::string& deviceId,
                                                  const std::string& identity) {
    if (!identity.empty()) {
        const std::string changed = DeviceIdentityRefusal(deviceId, identity);
        if (!changed.empty()) {
            OperationDetailsHandle page = StaleDevicePage(operationId, changed);
            KVTSAL_PRIVATE::Globals().currentOperationPage = page;
            LastRefusal() = page;
            return page;
        }
    }
    return GetOfferedOperationDetails(operationId);
}

OperationDetailsHandle GetOfferedOperationDetails(const std::string& operationId) {
    SetOperationTargets(operationId);
    const std::string reason = RefusalReason(operationId);
    if (reason.empty()) return GetOperationDetails(operationId);
    OperationDetailsHandle page(new OperationDetails(operationId));
    page->Notes.PushBack(OperationMessage("ERROR", reason));
    page->Buttons.PushBack(OperationButton("STR_DISMISS", true, kActionDismiss));
    KVTSAL_PRIVATE::Globals().currentOperationPage = page;
    LastRefusal() = page;
    return page;
}

OperationDetailsHandle ExecuteOfferedOperation(const NameValueList& values) {
    const OperationDetailsHandle current = KVTSAL_PRIVATE::Globals().currentOperationPage;
    if (current && current.Get() == LastRefusal().Get()) return current;
    return ExecuteOperation(values);
}

}  // namespace KVTSAL
