/*
 * Fills a page with whatever stands in the way of activating firmware on the selected controller.
 * CheckFirmwareActivation takes the master device, has FindActivationObstacles collect the
 * findings and stores them as the page's return attributes, with notes beside them. The checks go
 * from attributes already at hand to a validation request sent to the controller, and the first
 * obstacle among the attributes ends them before that request. The findings live in one object for
 * the length of a call, so no state passes from one check to the next call. The page's handler
 * adds no controls and a single button that closes it.
 */
#include <string>

#include "FLASHMOD/operations/src/FlashKeys.h"
#include "LIBKVTCOMMON/src/services/EscapedText.h"
#include "LIBKVTCOMMON/src/services/OperationPerformer.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "browser/src/PlainPerformer.h"
#include "browser/src/SALGlobals.h"
#include "browser/src/handlers/HandlerHelpers.h"
#include "browser/src/operations/OFAValidateHandler.h"

namespace KVTSAL {

namespace {

// The activation states in which nothing is under way.
bool IsActivationIdle(const std::string& status) {
    // A failed, aborted or delayed attempt counts as idle, so it does not keep the validation from
    // being run. A status that is not listed here counts as under way.
    return IsOneOfIds(
        status, {"ATTR_VALUE_OFA_STATUS_NOT_RUNNING",
                 "ATTR_VALUE_OFA_STATUS_NOT_RUNNING_LAST_ATTEMPT_FAILED",
                 "ATTR_VALUE_OFA_STATUS_NOT_ENABLED", "ATTR_VALUE_OFA_STATUS_INITIATE_DELAYING",
                 "ATTR_VALUE_OFA_STATUS_NOT_RUNNING_LAST_ATTEMPT_ABORTED"});
}

// Collects findings as name and text pairs. The running number keeps the names apart: the first is
// the prefix followed by 0, the second the prefix followed by 1.
class ActivationFindings {
public:
    void Record(const std::string& text) {
        list_.PushBack(Common::pair<std::string, std::string>(
            kValidateResultPrefix + std::to_string(count_++), text));
    }
    // Gives out the list itself, so a caller can add an entry under a name of its own without
    // using up a number.
    NameValueList& List() { return list_; }

private:
    NameValueList list_;
    int count_ = 0;
};

// The findings of a validation run's answer.
void RecordValidation(const Core::OperationReturn& result, ActivationFindings& findings) {
    // An answer without a status says nothing about the outcome, so it is reported as an unknown
    // error instead of passing as no obstacle.
    if (!result.HasAttribute(ATTR_NAME_STATUS)) {
        findings.Record("ATTR_VALUE_OPERATION_FAILURE_REASON_UNKNOWN_ERROR");
    } else if (result.GetStatus() == "ATTR_VALUE_STATUS_SUCCESS") {
        // Success means that the validation ran, not that the way is clear: the answer may still
        // list reasons, and each becomes a finding of its own. An empty list adds none.
        for (const Core::AttributeValue& reason :
             result.GetAttribute(ATTR_NAME_VALIDATE_FAILURE_REASON).ToAttributeList())
            findings.Record(reason.ToString());
    } else if (result.HasAttribute("ATTR_NAME_OPERATION_FAILURE_REASON")) {
        findings.Record(result.GetAttributeString("ATTR_NAME_OPERATION_FAILURE_REASON"));
    } else {
        const std::string status = result.GetStatus();
        // A bare failure is replaced by the unknown-error text; another status is shown as it
        // came.
        findings.Record(status == "ATTR_VALUE_STATUS_FAILURE"
                            ? std::string("ATTR_VALUE_OPERATION_FAILURE_REASON_UNKNOWN_ERROR")
                            : status);
    }
}

// Each check returns after its finding because the later ones rest on it. For example, a
// controller without support is not also reported as lacking the driver.
void FindActivationObstacles(const Common::shared_ptr<Core::Device>& controller,
                             ActivationFindings& findings) {
    // No selected controller (it went away): nothing could be asked, and the page says why.
    if (!controller) {
        findings.Record("STR_ERROR_DEVICE_NO_LONGER_VALID");
        return;
    }
    if (!controller->IsAttributeTrue(ATTR_NAME_CONTROLLER_OFA_SUPPORTED)) {
        findings.Record("ATTR_VALUE_VALIDATE_FAILURE_REASON_OFA_NOT_SUPPORTED");
        return;
    }
    if (!controller->IsAttributeTrue(ATTR_NAME_CONTROLLER_OFA_ENABLED)) {
        findings.Record("ATTR_VALUE_VALIDATE_FAILURE_REASON_DRIVER_NOT_LOADED");
        return;
    }
    // A controller that reports no activation status passes this check; only a reported status can
    // stop it.
    if (controller->HasAttribute(ATTR_NAME_OFA_STATUS) &&
        !IsActivationIdle(controller->GetAttributeString(ATTR_NAME_OFA_STATUS))) {
        findings.Record("ATTR_VALUE_UNAVAILABLE_REASON_OFA_ACTIVE");
        return;
    }
    if (!controller->HasOperation(kControllerFirmwareFlash)) {
        findings.Record("STR_ERROR_OPERATION_NO_LONGER_SUPPORTED");
        return;
    }
    // The validation only asks the controller: the page holds the lock it needs, and the tree
    // stays as it is.
    KVTCOMMON::PerformRequest request;
    request.device = controller;
    request.operationName = kControllerFirmwareFlash;
    // The operation is the one that flashes; this command value makes the request a validation.
    request.values.PushBack({ATTR_NAME_CMD, ATTR_VALUE_CMD_OFA_VALIDATE});
    const KVTCOMMON::PerformResult run = KVTSAL_PRIVATE::PlainPerformer().Perform(request);
    using Kind = KVTCOMMON::OperationAvailability::Kind;
    // Once the request has run, its own answer is recorded. If it was not run, the availability
    // explains why: a missing or changed device first, then the reason given, and a general text
    // when there is none.
    if (run.outcome != KVTCOMMON::PerformResult::Outcome::NotRun)
        RecordValidation(run.result, findings);
    else if (run.availability.kind == Kind::DeviceGone ||
             run.availability.kind == Kind::DeviceChanged)
        findings.Record("STR_ERROR_DEVICE_NO_LONGER_VALID");
    else if (!run.availability.reason.empty())
        findings.Record(run.availability.reason);
    else
        findings.Record("STR_ERROR_OPERATION_NO_LONGER_SUPPORTED");
}

}  // namespace

OperationControlList SALOFAValidateHandler::GetControls(CapabilityHandle) {
    return OperationControlList();
}

// There is nothing to confirm, so the closing button is the only one and also the default.
Common::vector<OperationButton> SALOFAValidateHandler::GetButtons() {
    Common::vector<OperationButton> buttons;
    buttons.PushBack(OperationButton("STR_CLOSE", true, "Dismiss"));
    return buttons;
}

void CheckFirmwareActivation(OperationDetails& page) {
    const Common::shared_ptr<Core::Device> controller =
        KVTSAL_PRIVATE::Globals().deviceManager.GetMasterDevice();
    ActivationFindings findings;
    // Added before the checks so that the pending version leads the list, under its own attribute
    // name. The controller may be null here; the call below records that case.
    if (controller && controller->HasAttribute(ATTR_NAME_FIRMWARE_VERSION_PENDING))
        findings.List().PushBack(Common::pair<std::string, std::string>(
            ATTR_NAME_FIRMWARE_VERSION_PENDING,
            controller->GetAttributeString(ATTR_NAME_FIRMWARE_VERSION_PENDING)));
    FindActivationObstacles(controller, findings);
    page.Status = "DisplayValidateDetails";
    page.ReturnAttributes = findings.List();
    // Notes already on the page are dropped, so filling it again does not repeat them.
    page.Notes.Clear();
    page.Notes.PushBack(OperationMessage("NOTE", "STR_NOTE_OFA_VALIDATE_FIRMWARE"));
    // The page flashes nothing (it has no button to): the console does, and says so here with
    // the words to type for this controller.
    const std::string slot = controller && controller->HasAttribute(ATTR_NAME_SLOT)
                                 ? controller->GetAttributeString(ATTR_NAME_SLOT)
                                 : std::string("N");
    // The slot follows the bar as the parameter of the message. Without a controller or a slot
    // attribute the letter N takes its place, so the sentence still reads as a pattern to type.
    page.Notes.PushBack(
        OperationMessage("NOTE", "STR_NOTE_FIRMWARE_FLASHED_AT_CONSOLE|" + Param(slot)));
}

}  // namespace KVTSAL
