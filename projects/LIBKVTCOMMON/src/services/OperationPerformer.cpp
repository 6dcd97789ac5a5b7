#include "LIBKVTCOMMON/src/services/OperationPerformer.h"

#include "LIBKVTCOMMON/src/ReenumeratePredicates.h"
#include "LIBKVTCOMMON/src/services/ControllerLock.h"
#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/DeviceOperation.h"

namespace KVTCOMMON {

namespace {

constexpr char kLoginTimeoutReason[] = "ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_LOGIN_TIMEOUT";
constexpr char kNotLoggedInReason[] = "ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_NOT_LOGGED_IN";

std::string FailureReasonOfResult(const Core::OperationReturn& result) {
    if (result.HasAttribute("ATTR_NAME_OPERATION_FAILURE_REASON"))
        return result.GetAttributeString("ATTR_NAME_OPERATION_FAILURE_REASON");
    if (result.GetStatus() != "ATTR_VALUE_STATUS_FAILURE") return result.GetStatus();
    return kUnknownFailureReason;
}

PerformResult NotRun(OperationAvailability::Kind kind, std::string reason = std::string()) {
    PerformResult run;
    run.availability.kind = kind;
    run.availability.reason = std::move(reason);
    return run;
}

}  // namespace

OperationAvailability CheckOperationOffered(const Common::shared_ptr<Core::Device>& device,
                                            const std::string& operationName,
                                            const std::string& pageId) {
    using Kind = OperationAvailability::Kind;
    OperationAvailability availability;
    if (!device) {
        availability.kind = Kind::DeviceGone;
        return availability;
    }
    device->CreateOperations();
    if (device->HasOperation(operationName)) return availability;
    if (!device->HasUnavailableOperation(operationName)) {
        availability.kind = Kind::NoRecord;
        return availability;
    }
    availability.reason = device->GetUnavailableOperation(operationName)
                              ->GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON);
    // The login itself never sends the user to the login.
    if (availability.reason == kLoginTimeoutReason &&
        device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER) &&
        pageId != kEncryptionLoginOperation)
        availability.kind = Kind::LoginTimedOut;
    else if (pageId == kEncryptionLogoutOperation && availability.reason == kNotLoggedInReason)
        availability.kind = Kind::LogoutNotLoggedIn;
    else
        availability.kind = Kind::Reason;
    return availability;
}

PerformResult OperationPerformer::Perform(const PerformRequest& request) {
    using Kind = OperationAvailability::Kind;
    const Common::shared_ptr<Core::Device>& device = request.device;
    if (!device) return NotRun(Kind::DeviceGone);
    if (!LockController(device)) {
        PerformResult locked;
        locked.outcome = PerformResult::Outcome::ControllerLocked;
        return locked;
    }
    ReenumerateBefore(device);
    if (!device->IsValid()) return NotRun(Kind::DeviceGone);
    const OperationAvailability availability =
        CheckOperationOffered(device, request.operationName, request.pageId);
    if (availability.kind != Kind::Offered) return NotRun(availability.kind, availability.reason);
    const Common::shared_ptr<Core::DeviceOperation> operation =
        device->NewOperation(request.operationName);
    if (!operation) return NotRun(Kind::NoRecord);
    for (const auto& pair : request.values)
        operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, pair.first,
                                Core::AttributeValue(pair.second));
    for (const auto& pair : request.extraValues)
        operation->SetAttribute(Core::DeviceOperation::ACTION_SECOND_GROUP, pair.first,
                                Core::AttributeValue(pair.second));
    PerformResult run;
    run.result = device->PerformOperation(operation);
    ReenumerateAfter(device, request.operationName);
    if (!run.result.HasAttribute(ATTR_NAME_STATUS)) {
        run.outcome = PerformResult::Outcome::NoStatus;
    } else if (run.result.IsSuccess()) {
        run.outcome = PerformResult::Outcome::Succeeded;
    } else {
        run.outcome = PerformResult::Outcome::Failed;
        run.failureReason = FailureReasonOfResult(run.result);
    }
    return run;
}

bool OperationPerformer::LockController(const Common::shared_ptr<Core::Device>& device) {
    return AcquireControllerLock(FindOwningController(device));
}

void OperationPerformer::ReenumerateBefore(const Common::shared_ptr<Core::Device>&) {}

void OperationPerformer::ReenumerateAfter(const Common::shared_ptr<Core::Device>& device,
                                          const std::string&) {
    const Common::shared_ptr<Core::Device> controller = FindOwningController(device);
    if (!controller) return;
    Interface::StorageMod::DefaultReenumeratePredicate everything(controller);
    controller->Reenumerate(everything);
}

}  // namespace KVTCOMMON
