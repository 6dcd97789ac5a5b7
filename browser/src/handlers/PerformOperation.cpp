// Performing an accepted page through the frame every write shares (KVTCOMMON::
// OperationPerformer): the page's device manager holds the controller lock and reenumerates around
// the run; a failure becomes the error page whose lines explain it.

#include <cmath>

#include "COMMON/src/TextHelpers.h"
#include "CONFIGMOD/operations/src/ConfigKeys.h"
#include "CONFIGMOD/operations/src/create/CreateKeys.h"
#include "LIBKVTCOMMON/src/services/OperationPerformer.h"
#include "LIBKVTCOMMON/src/services/WriteOutcome.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/OperationReturn.h"
#include "browser/src/SALConstants.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/handlers/ControlRules.h"
#include "browser/src/handlers/HandlerHelpers.h"
#include "browser/src/handlers/HandlerSubclasses.h"
#include "browser/src/operations/OperationCommands.h"
#include "browser/src/operations/OperationHandler.h"
#include "browser/src/operations/TargetIdentity.h"

namespace KVTSAL {

namespace {

using Lines = Common::vector<std::string>;

constexpr const char* kUnknownError = KVTCOMMON::kUnknownFailureReason;
constexpr char kDeleteArray[] = "OPERATION_WRITE_DELETE_ARRAY";
// The logical drives a failed creation left on the controller (numbers, comma-separated).
// Those it made and deleted again.

// An array planned in the tree alone leaves it. Its delete runs in the frame; an array whose
// delete is not offered or refused is one the controller never held, and it leaves the tree all
// the same.
void DeletePlannedArray(const Core::DevicePtr& array) {
    PagePerformer performer;
    const KVTCOMMON::PerformResult run = performer.Perform(
        KVTCOMMON::PerformRequest{array, kDeleteArray, {}, {}, KVTCOMMON::PickOf(array)});
    if (run.outcome != KVTCOMMON::PerformResult::Outcome::Succeeded &&
        KVTCOMMON::ForgetArrayMadeInTreeAlone(array))
        KVTSAL_PRIVATE::Globals().deviceManager.ReenumerateAfterOperation(
            array, kDeleteArray, KVTCOMMON::Reread::InFull);
}

// An array of the tree that holds no logical drive: one planned, the controller never held it.
bool ArrayHoldsNoLogicalDrive(const Core::DevicePtr& array) {
    return array && array->IsValid() &&
           array->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY) &&
           DevicesBelow(array, ATTR_VALUE_TYPE_LOGICAL_DRIVE).Empty();
}

// A failed creation must not leave behind the empty array this dialogue made; any other array
// (one the user had before, or one that still holds a logical drive) stays. True when the array
// went.
bool DeleteEmptyCreatedArray(const Core::DevicePtr& array) {
    KVTSAL_PRIVATE::_SALGlobals& globals = KVTSAL_PRIVATE::Globals();
    if (!array || globals.arrayCreatedInDialogue.empty() ||
        array->GetAttributeString(ATTR_NAME_UNIQUE_ID) != globals.arrayCreatedInDialogue ||
        !ArrayHoldsNoLogicalDrive(array))
        return false;
    globals.arrayCreatedInDialogue.clear();
    DeletePlannedArray(array);
    return true;
}

// The array a create-array page just made, by the number the operation answered: a failed
// logical drive on it later may delete it again as this dialogue's own.
void RememberCreatedArray(const Core::DevicePtr& controller, const Core::OperationReturn& result) {
    KVTSAL_PRIVATE::_SALGlobals& globals = KVTSAL_PRIVATE::Globals();
    globals.arrayCreatedInDialogue.clear();
    if (!controller || !result.HasAttribute(ATTR_NAME_ARRAY_NUMBER)) return;
    const std::string number = result.GetAttributeString(ATTR_NAME_ARRAY_NUMBER);
    for (const Core::DevicePtr& array : DevicesBelow(controller, ATTR_VALUE_TYPE_ARRAY))
        if (array && array->GetAttributeString(ATTR_NAME_ARRAY_NUMBER) == number) {
            globals.arrayCreatedInDialogue = array->GetAttributeString(ATTR_NAME_UNIQUE_ID);
            return;
        }
}

// What a failed write had done before it failed (the lines the console prints too).
void AddWhatWasDone(const std::string& operationId, const Core::DevicePtr& device,
                    const Core::OperationReturn& result, Lines& messages, bool& arrayDeleted) {
    for (const std::string& line : KVTCOMMON::WhatAWriteDid(result)) messages.PushBack(line);
    if (operationId != "OPERATION_WRITE_CREATE_LOGICAL_DRIVE") return;
    // A drive the controller made before a later step failed is named above, whether it went
    // again or stayed (a retry would then make a second one): the tree must be read again. A
    // creation that leaves nothing leaves no array of its own.
    if (result.HasAttribute(ATTR_NAME_LOGICAL_DRIVES_CREATED)) {
        arrayDeleted = true;
        return;
    }
    if (!arrayDeleted) arrayDeleted = DeleteEmptyCreatedArray(device);
    if (result.HasAttribute(ATTR_NAME_LOGICAL_DRIVES_TAKEN_BACK)) arrayDeleted = true;
}

std::string AttributeOf(const Core::DevicePtr& device, const char* name) {
    return device ? device->GetAttributeString(name) : std::string();
}

bool DeviceHasAttribute(const Core::DevicePtr& device, const char* name) {
    return device && device->HasAttribute(name);
}

bool DeviceOfType(const Core::DevicePtr& device, const char* type) {
    return device && device->AttributeEquals(ATTR_NAME_TYPE, type);
}

}  // namespace

bool DropPlannedArray(const std::string& arrayId) {
    const Core::DevicePtr array = KVTSAL_PRIVATE::Globals().deviceManager.FindDevice(arrayId);
    if (!ArrayHoldsNoLogicalDrive(array) ||
        array->GetAttributeString(ATTR_NAME_UNIQUE_ID) != arrayId)
        return false;
    DeletePlannedArray(array);
    return true;
}

std::string LockoutMinutes(const std::string& seconds) {
    const float minutes = static_cast<float>(Common::ParseInt64Value(seconds)) / 60.0f;
    return std::to_string(static_cast<std::int64_t>(std::ceil(minutes)));
}

void AddEncryptionLoginFailureMessages(Lines& messages, const std::string& reason,
                                       const NameValueList& pairs) {
    if (reason != "ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_PASSWORD" &&
        reason != "ATTR_VALUE_OPERATION_FAILURE_REASON_LOGIN_ATTEMPTS_EXCEEDED") {
        messages.PushBack(reason);
        return;
    }
    std::string role;
    for (const auto& pair : pairs) {
        if (pair.first == "ATTR_NAME_ENCRYPTION_MYROLE") {
            role = pair.second;
            break;
        }
        if (pair.first == "ATTR_NAME_ENCRYPTION_PASSWORD") {
            role = "ATTR_VALUE_ENCRYPTION_MYROLE_CRYPTO";
            break;
        }
    }
    const Core::DevicePtr master = KVTSAL_PRIVATE::Globals().deviceManager.GetMasterDevice();
    std::string attempts;
    std::string lockout;
    if (role == "ATTR_VALUE_ENCRYPTION_MYROLE_CRYPTO") {
        attempts =
            AttributeOf(master, "ATTR_NAME_ENCRYPTION_PASSWORD_UNLOCK_ATTEMPTS_REMAINING_CRYPTO");
        lockout = AttributeOf(master, "ATTR_NAME_ENCRYPTION_LOCKOUT_SECONDS_REMAINING_CRYPTO");
    } else if (role == "ATTR_VALUE_ENCRYPTION_MYROLE_USER") {
        attempts =
            AttributeOf(master, "ATTR_NAME_ENCRYPTION_PASSWORD_UNLOCK_ATTEMPTS_REMAINING_USER");
        lockout = AttributeOf(master, "ATTR_NAME_ENCRYPTION_LOCKOUT_SECONDS_REMAINING_USER");
    }
    if (attempts.empty()) {
        messages.PushBack(reason);
    } else if (attempts != "0") {
        messages.PushBack(reason);
        messages.PushBack("STR_ENCRYPTION_LOGIN_ATTEMP_REMAIN|" + attempts);
    } else {
        messages.PushBack("STR_ENCRYPTION_LOGIN_LOCKED_OUT|" + LockoutMinutes(lockout));
    }
}

bool PagePerformer::LockController(const Core::DevicePtr&) {
    // The page's commands take the master device's lock when they list its operations and again
    // before an execution; here only a lock another process holds refuses the run.
    KVTSAL_PRIVATE::_SALDeviceManager& manager = KVTSAL_PRIVATE::Globals().deviceManager;
    const Core::DevicePtr master = manager.GetMasterDevice();
    return !master || manager.AcquireDeviceLock(master, false);
}

void PagePerformer::ReenumerateBefore(const Core::DevicePtr& device) {
    if (reenumerateBefore_)
        KVTSAL_PRIVATE::Globals().deviceManager.ReenumerateBeforeOperation(device);
}

void PagePerformer::ReenumerateAfter(const Core::DevicePtr& device,
                                     const std::string& operationName, const Core::OperationReturn&,
                                     KVTCOMMON::Reread reread) {
    KVTSAL_PRIVATE::Globals().deviceManager.ReenumerateAfterOperation(device, operationName,
                                                                      reread);
}

OperationDetailsHandle SALOperationHandler::NotOfferedPage(
    const KVTCOMMON::OperationAvailability& availability, const std::string& logoutAction,
    std::int32_t phase) const {
    using Kind = KVTCOMMON::OperationAvailability::Kind;
    switch (availability.kind) {
        case Kind::Reason:
            // A controller whose encryption login timed out asks for the login first (the login
            // itself never sends the user there); a logout on a controller that is not logged
            // in is told apart.
            if (availability.reason == ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_LOGIN_TIMEOUT &&
                DeviceOfType(Device, ATTR_VALUE_TYPE_ARRAY_CONTROLLER) &&
                operationId_ != kEncryptionLogin)
                return LoginPage({"STR_ENCRYPTION_LOGIN_TIMEOUT_AND_RELOGIN"});
            if (operationId_ == KVTCOMMON::kEncryptionLogoutOperation &&
                availability.reason == ATTR_VALUE_UNAVAILABLE_REASON_ENCRYPTION_NOT_LOGGED_IN)
                return ErrorPage({"STR_ENCRYPTION_LOGIN_TIMEOUT_AND_LOGOUT"}, logoutAction, phase);
            return ErrorPage({availability.reason}, kActionDismiss, phase);
        case Kind::DeviceGone:
            return ErrorPage({kErrorDeviceGone}, kActionDismiss, phase);
        case Kind::DeviceChanged: {
            // What changed: the form's own words, else what is no longer as recorded.
            std::string reason = availability.reason;
            if (reason.empty()) reason = PickChangeReason(Device, TargetPick());
            return ErrorPage({reason.empty() ? std::string(kErrorDeviceChanged) : reason},
                             kActionDismiss, phase);
        }
        case Kind::NoRecord:
        case Kind::Offered:
            break;
    }
    return ErrorPage({"STR_ERROR_OPERATION_NO_LONGER_SUPPORTED"}, kActionDismiss, phase);
}

OperationDetailsHandle SALOperationHandler::PerformOperation(std::int32_t phase) {
    using Outcome = KVTCOMMON::PerformResult::Outcome;
    PagePerformer performer;
    KVTCOMMON::PerformRequest request{Device, OperationName, SubmittedValues, ExtraValues,
                                      TargetPick()};
    request.shownStillHolds = [this] { return ShownStateChange(); };
    const KVTCOMMON::PerformResult run = performer.Perform(request);
    Lines messages;
    bool arrayDeleted = false;
    switch (run.outcome) {
        case Outcome::NotRun:
            return NotOfferedPage(run.availability, kActionDismiss, phase);
        case Outcome::ControllerLocked:
            messages.PushBack(kErrorControllerInUse);
            break;
        case Outcome::NoStatus:
            messages.PushBack("STR_ERROR_VERIFY_STATUS");
            break;
        case Outcome::Succeeded: {
            if (IsOneOfIds(operationId_, {"OPERATION_WRITE_CREATE_ARRAY",
                                          "OPERATION_WRITE_CREATE_BOOT_CONNECTOR_ARRAY",
                                          "OPERATION_WRITE_CREATE_CACHING_ARRAY"}))
                RememberCreatedArray(Device, run.result);
            // The array the dialogue made is gone: its letter may be another array's now.
            if (IsOneOfIds(operationId_, {kDeleteArray, "OPERATION_WRITE_DELETE_CACHING_ARRAY"}))
                KVTSAL_PRIVATE::Globals().arrayCreatedInDialogue.clear();
            OperationDetailsHandle page(new OperationDetails(operationId_, phase));
            page->Status = "Executed";
            BuildResultPage(run.result, page);
            return page;
        }
        case Outcome::Failed:
            // An argument the operation refused is named, with its range where the page has one.
            if (IsOneOfIds(run.failureReason, {"ATTR_VALUE_STATUS_ARGUMENT_INVALID",
                                               "ATTR_VALUE_STATUS_ARGUMENT_MISSING"}) &&
                run.result.HasAttribute(ATTR_NAME_ARGUMENT_NAME)) {
                messages.PushBack(ArgumentRefusalLine(
                    KVTSAL_PRIVATE::Globals().currentOperationPage.Get(),
                    run.result.GetAttributeString(ATTR_NAME_ARGUMENT_NAME), run.failureReason));
                break;
            }
            AddFailureMessages(messages, run.failureReason, arrayDeleted);
            AddWhatWasDone(operationId_, Device, run.result, messages, arrayDeleted);
            break;
    }
    return ErrorPage(messages, arrayDeleted ? kActionRefresh : kActionDismiss, phase);
}

void SALOperationHandler::AddFailureMessages(Lines& messages, const std::string& reason,
                                             bool& arrayDeleted) {
    const std::string& id = operationId_;
    const bool generic = reason == kUnknownError;
    if (IsOneOfIds(id, {kEncryptionLogin, "OPERATION_WRITE_SET_ENCRYPTION_ENCODE",
                        "OPERATION_WRITE_SET_ENCRYPTION_REKEY",
                        "OPERATION_WRITE_SET_ENCRYPTION_REKEY_CONTROLLER"})) {
        AddEncryptionLoginFailureMessages(messages, reason, SubmittedValues);
    } else if (id == "OPERATION_WRITE_SET_ENCRYPTION_UNLOCK_VOLUMES") {
        const std::string text =
            generic ? std::string("STR_ENCRYPTION_CONTROLLER_PASSWORD_LOGIN_ERROR") : reason;
        if (!DeviceHasAttribute(Device, "ATTR_NAME_ENCRYPTION_BOOT_PASSWORD_UNLOCK_ATTEMPTS")) {
            messages.PushBack(text);
            return;
        }
        const std::string attempts =
            AttributeOf(Device, "ATTR_NAME_ENCRYPTION_BOOT_PASSWORD_UNLOCK_ATTEMPTS");
        if (attempts == "0") {
            messages.PushBack("STR_ENCRYPTION_BOOT_PASSWORD_LOGIN_LOCKED_OUT");
        } else {
            messages.PushBack(text);
            messages.PushBack("STR_ENCRYPTION_BOOT_PASSWORD_LOGIN_ATTEMP_REMAIN|" + attempts);
        }
    } else if (id == "OPERATION_WRITE_SET_ENCRYPTION_RECOVER_PASSWORD") {
        const std::string text =
            generic ? std::string("STR_ENCRYPTION_RECOVER_PASSWORD_ERROR") : reason;
        const std::string attempts =
            AttributeOf(Device, "ATTR_NAME_ENCRYPTION_PASSWORD_UNLOCK_ATTEMPTS_REMAINING_CRYPTO");
        if (attempts.empty()) {
            messages.PushBack(text);
        } else if (attempts != "0") {
            messages.PushBack(text);
            messages.PushBack("STR_ENCRYPTION_LOGIN_ATTEMP_REMAIN|" + attempts);
        } else {
            messages.PushBack(
                "STR_ENCRYPTION_LOGIN_LOCKED_OUT|" +
                LockoutMinutes(
                    AttributeOf(Device, "ATTR_NAME_ENCRYPTION_LOCKOUT_SECONDS_REMAINING_CRYPTO")));
        }
    } else if (id == "OPERATION_WRITE_CREATE_LOGICAL_DRIVE" &&
               IsOneOfIds(reason, {"ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_PASSWORD",
                                   "ATTR_VALUE_OPERATION_FAILURE_REASON_ENCRYPTION_TIMEOUT"})) {
        arrayDeleted = DeleteEmptyCreatedArray(Device);
        AddEncryptionLoginFailureMessages(messages, reason, SubmittedValues);
    } else if (id == "OPERATION_WRITE_CREATE_CACHING_LOGICAL_DRIVE" && generic) {
        if (DeviceOfType(Device, ATTR_VALUE_TYPE_ARRAY))
            arrayDeleted = DeleteEmptyCreatedArray(Device);
        messages.PushBack(reason);
    } else if (id == "OPERATION_MANAGED_SED_TAKE_OWNERSHIP" && generic) {
        if (DeviceOfType(Device, ATTR_VALUE_TYPE_ARRAY_CONTROLLER))
            messages.PushBack("STR_NOTE_MANAGED_SED_TAKE_OWNERSHIP_FAILED");
        else if (DeviceOfType(Device, ATTR_VALUE_TYPE_PHYSICAL_DRIVE))
            messages.PushBack("STR_NOTE_MANAGED_SED_TAKE_OWNERSHIP_FAILED_PD");
        else
            messages.PushBack(reason);
    } else if (id == "OPERATION_MANAGED_SED_ADAPTER_PASSWORD") {
        bool unlock = false;
        for (const auto& pair : SubmittedValues)
            unlock = unlock || (pair.first == "ATTR_NAME_CONTROLLER_PASSWORD_OPERATION" &&
                                pair.second == "ATTR_VALUE_CONTROLLER_PASSWORD_OPERATION_UNLOCK");
        if (!unlock) {
            messages.PushBack(reason);
            return;
        }
        messages.PushBack(generic ? std::string("STR_ENCRYPTION_CONTROLLER_PASSWORD_LOGIN_ERROR")
                                  : reason);
        if (!DeviceHasAttribute(
                Device, ATTR_NAME_CONTROLLER_MANAGED_SED_CONTROLLER_PASSWORD_UNLOCK_ATTEMPTS_LEFT))
            return;
        const std::string attempts = AttributeOf(
            Device, ATTR_NAME_CONTROLLER_MANAGED_SED_CONTROLLER_PASSWORD_UNLOCK_ATTEMPTS_LEFT);
        messages.PushBack("STR_NOTE_MANAGED_SED_CONTROLLER_PASSWORD_UNLOCK_ATTEMPTS_LEFT|" +
                          attempts);
        if (attempts == "0" &&
            DeviceHasAttribute(Device,
                               ATTR_NAME_CONTROLLER_MANAGED_SED_CONTROLLER_PASSWORD_LOCKOUT_TIMER))
            messages.PushBack(
                "STR_NOTE_MANAGED_SED_CONTROLLER_PASSWORD_LOCKOUT_TIMER|" +
                AttributeOf(Device,
                            ATTR_NAME_CONTROLLER_MANAGED_SED_CONTROLLER_PASSWORD_LOCKOUT_TIMER));
    } else if (id == "OPERATION_MANAGED_SED_IMPORT_FOREIGN_DRIVE" && generic) {
        if (DeviceOfType(Device, ATTR_VALUE_TYPE_ARRAY_CONTROLLER))
            messages.PushBack("STR_NOTE_MANAGED_SED_IMPORT_FOREIGN_DRIVE_FAILED");
        else if (DeviceOfType(Device, ATTR_VALUE_TYPE_ARRAY))
            messages.PushBack("STR_NOTE_MANAGED_SED_IMPORT_FOREIGN_DRIVE_FAILED_ARRAY");
        else
            messages.PushBack("STR_NOTE_MANAGED_SED_IMPORT_FOREIGN_DRIVE_FAILED_PD");
    } else {
        messages.PushBack(reason);
    }
}

}  // namespace KVTSAL
