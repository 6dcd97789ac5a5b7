#include "LIBKVTSCL/src/perform/PerformOp.h"

#include <string>

#include "LIBKVTCOMMON/src/ReenumeratePredicates.h"
#include "LIBKVTCOMMON/src/services/ControllerLock.h"
#include "LIBKVTCOMMON/src/services/OperationPerformer.h"
#include "LIBKVTCOMMON/src/services/OwningController.h"
#include "LIBKVTSCL/src/perform/CMFacade.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "VELDMOD/core/src/WriteEffect.h"

bool CPerformOp::Perform(Common::shared_ptr<Core::Device> /*device*/,
                         Common::shared_ptr<Core::DeviceOperation>& /*operation*/) {
    return false;
}

void CPerformOp::Run(Common::shared_ptr<Core::Device> device, const OutcomeNote& note) {
    Common::shared_ptr<Core::DeviceOperation> operation;
    if (!Perform(device, operation)) return;
    Core::OperationReturn outcome = KVTSCL_PRIVATE::PerformChosenOperation(device, operation);
    if (note) note(outcome);
    CMFacade(printer_).PrintOperationReturn(outcome);
}

void CPerformOp::RunForTarget(const KVTSCL_PRIVATE::TargetEntry& entry) {
    Run(entry.first);
}

namespace {

// The run of one request through the frame, as PerformChosenOperation says.
Core::OperationReturn PerformRequested(KVTCOMMON::PerformRequest& request) {
    const Common::shared_ptr<Core::Device>& device = request.device;
    // The device as the command found it: one that a reenumeration replaced or renamed before the
    // run is not acted on.
    request.picked = KVTCOMMON::PickOf(device);

    const Common::shared_ptr<Core::Device> controller = KVTCOMMON::FindOwningController(device);
    const bool heldBefore = KVTCOMMON::IsControllerLockHeld(controller);
    KVTCOMMON::OperationPerformer performer;
    const KVTCOMMON::PerformResult run = performer.Perform(request);
    // A lock the command held before stays held; one taken for this run only is freed.
    if (!heldBefore) KVTCOMMON::ReleaseControllerLock(controller);
    // A step refused before it ran is followed by no reread of the frame's, while another request
    // may just have changed the controller: it is read again, so the console shows what it holds.
    // (An array made in this tree alone is kept by a reread: the create takes back its own.)
    if (!run.ran && controller && controller->IsValid() &&
        controller->HasAttribute("ATTR_NAME_CONTROLLER_NAME")) {
        KVTCOMMON::DeferredReenumeratePredicate everything;
        controller->Reenumerate(everything);
    }

    using Outcome = KVTCOMMON::PerformResult::Outcome;
    using Kind = KVTCOMMON::OperationAvailability::Kind;
    switch (run.outcome) {
        case Outcome::NoStatus:
        case Outcome::Succeeded:
        case Outcome::Failed:
            return run.result;
        case Outcome::ControllerLocked:
        case Outcome::NotRun:
            break;
    }
    // Refused before the run: nothing was sent.
    Core::OperationReturn refused("ATTR_VALUE_STATUS_FAILURE");
    if (run.outcome == Outcome::NotRun &&
        (run.availability.kind == Kind::DeviceGone || run.availability.kind == Kind::DeviceChanged))
        refused = Core::OperationReturn("ATTR_VALUE_STATUS_DEVICE_DELETED");
    else if (run.outcome == Outcome::NotRun && !run.availability.reason.empty())
        refused.SetAttributeFromString("ATTR_NAME_OPERATION_FAILURE_REASON",
                                       run.availability.reason);
    Core::StampWriteEffect(refused, Core::WriteEffect::RefusedBeforeSending);
    return refused;
}

}  // namespace

namespace KVTSCL_PRIVATE {

Core::OperationReturn PerformChosenOperation(
    const Common::shared_ptr<Core::Device>& device,
    const Common::shared_ptr<Core::DeviceOperation>& operation) {
    if (!operation) return Core::OperationReturn("ATTR_VALUE_STATUS_FAILURE");
    KVTCOMMON::PerformRequest request;
    request.device = device;
    request.operationName = operation->GetNameText();
    for (auto it = operation->AttributesBegin(); it != operation->AttributesEnd(); ++it) {
        const std::string value = it->second.second.ToString();
        if (it->first == Core::DeviceOperation::ACTION_ABSOLUTE)
            request.values.PushBack(
                Common::pair<std::string, std::string>(it->second.first, value));
        else if (it->first == Core::DeviceOperation::ACTION_SECOND_GROUP)
            request.extraValues.PushBack(
                Common::pair<std::string, std::string>(it->second.first, value));
        else
            request.taggedValues.push_back({it->first, it->second.first, value});
    }
    // The shared object keeps no argument: the run gets its own object with these values.
    operation->ClearAttributes();
    return PerformRequested(request);
}

Core::OperationReturn PerformOperationNamed(const Common::shared_ptr<Core::Device>& device,
                                            const std::string& operationName,
                                            const AttributePairs& values) {
    KVTCOMMON::PerformRequest request;
    request.device = device;
    request.operationName = operationName;
    for (const auto& pair : values) request.values.PushBack(pair);
    return PerformRequested(request);
}

}  // namespace KVTSCL_PRIVATE
