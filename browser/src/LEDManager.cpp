/*
 * Sends blink requests for the identify LEDs and remembers, under each controller's unique id,
 * which duration was asked for. SetIdentificationLEDs records the option and passes the list to
 * BlinkDevices, which looks each entry up below current_ and sends through BlinkDevice. Reset
 * reads the recorded options back and sends interval 0 where one is due to stop. The two sides
 * meet in active_: BlinkDevice raises it, and Reset sends nothing while it is false.
 */
#include "browser/src/LEDManager.h"

#include <algorithm>
#include <string>

#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "browser/src/BrowserKeys.h"
#include "browser/src/PlainPerformer.h"
#include "browser/src/SALGlobals.h"

namespace KVTSAL_PRIVATE {

namespace {

// The first device at or below start whose unique id is uniqueId.
Core::DevicePtr FindBelow(const Core::DevicePtr& start, const std::string& uniqueId) {
    if (!start) return Core::DevicePtr();
    Core::DeviceFinder finder(start);
    finder.AddAttribute(ATTR_NAME_UNIQUE_ID, Core::AttributeValue(uniqueId));
    return finder.FindFirst(2);
}

// The interval is in seconds: one hour gives 3600, four hours 14400. The default, until-exit and
// 24-hour options all reach the last branch and send the same 86400, so only the option kept in
// durations_ tells Reset which of them to stop.
int IntervalOf(_SALLEDManager::LEDManagerDurationOption option) {
    switch (option) {
        case _SALLEDManager::LEDDurationOff:
            return 0;
        case _SALLEDManager::LEDDurationTime1:
            return 3600;
        case _SALLEDManager::LEDDurationTime4:
            return 14400;
        default:
            return 86400;
    }
}

}  // namespace

bool _SALLEDManager::SetIdentificationLEDs(Common::list<Core::DevicePtr>& devices,
                                           LEDManagerDurationOption option) {
    blinked_.Clear();
    if (!current_) return false;
    // Keyed by the current device, not by the listed ones, and recorded before anything is sent,
    // whatever the blink then returns.
    durations_.Insert(current_->GetAttributeString(ATTR_NAME_UNIQUE_ID), option);
    // Emptying the caller's own list makes BlinkDevices address the current device itself with
    // interval 0.
    if (option == LEDDurationOff) devices.Clear();
    const bool done = BlinkDevices(devices, IntervalOf(option));
    // BlinkDevices names the current device even for a switch-off, so the list is emptied again.
    if (option == LEDDurationOff) blinked_.Clear();
    return done;
}

void _SALLEDManager::Reset(bool all) {
    blinked_.Clear();
    if (!active_) return;
    if (all) {
        for (auto& entry : durations_) {
            if (entry.second != LEDDurationDefault && entry.second != LEDDurationTerminate)
                continue;
            SwitchOffDevice(entry.first);
            entry.second = LEDDurationOff;
        }
        // Lowered only after the loop, because each switch-off goes through BlinkDevice, which can
        // raise the flag again.
        active_ = false;
        return;
    }
    if (current_) {
        auto it = durations_.Find(current_->GetAttributeString(ATTR_NAME_UNIQUE_ID));
        if (it != durations_.End() && it->second == LEDDurationDefault) {
            BlinkDevices({}, 0);
            blinked_.Clear();
            it->second = LEDDurationOff;
        }
    }
    // Recomputed from the records, since the switch-off above may have raised it. Timed options do
    // not count: with one controller on option 1 and another on option 3, the first alone keeps it
    // true.
    active_ = false;
    for (const auto& entry : durations_)
        if (entry.second == LEDDurationDefault || entry.second == LEDDurationTerminate)
            active_ = true;
}

_SALLEDManager::LEDManagerDurationOption _SALLEDManager::GetRecordedOption(
    const std::string& uniqueId) const {
    auto it = durations_.Find(uniqueId);
    return it != durations_.End() ? it->second : LEDDurationOff;
}

bool _SALLEDManager::BlinkDevices(const Common::list<Core::DevicePtr>& devices, int interval) {
    if (devices.Empty()) {
        const bool done = BlinkDevice(current_, false, interval) == kBlinkDone;
        if (done) blinked_.PushBack(current_);
        return done;
    }
    bool concatenate = false;
    bool failed = false;
    for (const Core::DevicePtr& listed : devices) {
        if (!listed) continue;
        // A listed device that is not found below current_ is passed over without counting as a
        // failure; if none is found the result is false.
        const Core::DevicePtr found =
            FindBelow(current_, listed->GetAttributeString(ATTR_NAME_UNIQUE_ID));
        if (!found) continue;
        const int blink = BlinkDevice(found, concatenate, interval);
        if (blink == kBlinkFailed) failed = true;
        // A device listed twice blinks once more but is named once.
        if (blink == kBlinkDone &&
            std::find(blinked_.Begin(), blinked_.End(), found) == blinked_.End())
            blinked_.PushBack(found);
        concatenate = true;
    }
    return concatenate && !failed;
}

int _SALLEDManager::BlinkDevice(Core::DevicePtr device, bool concatenate, int interval) {
    // Also covers a null current_, which BlinkDevices passes on unchecked for an empty list.
    if (!device || !device->HasOperation(OPERATION_WRITE_DEVICE_BLINK)) return kBlinkSkipped;
    KVTCOMMON::PerformRequest request;
    request.device = device;
    request.operationName = OPERATION_WRITE_DEVICE_BLINK;
    request.values.PushBack({ATTR_NAME_BLINK_INTERVAL, std::to_string(interval)});
    request.values.PushBack({ATTR_NAME_CONCATENATE, concatenate ? ATTR_VALUE_CONCATENATE_TRUE
                                                                : ATTR_VALUE_CONCATENATE_FALSE});
    const KVTCOMMON::PerformResult run = PlainPerformer().Perform(request);
    // A request that did not run counts as skipped, except when the device is gone: that is a
    // failure.
    if (run.outcome == KVTCOMMON::PerformResult::Outcome::NotRun &&
        run.availability.kind != KVTCOMMON::OperationAvailability::Kind::DeviceGone)
        return kBlinkSkipped;
    // Raised for a failed request too, so that a later Reset still tries to switch off.
    active_ = true;
    return run.outcome == KVTCOMMON::PerformResult::Outcome::Succeeded ? kBlinkDone : kBlinkFailed;
}

void _SALLEDManager::SwitchOffDevice(const std::string& uniqueId) {
    // Searched from the root rather than current_, as the recorded controller need not be the
    // current one.
    const Core::DevicePtr found = FindBelow(Globals().deviceManager.GetRootDevice(), uniqueId);
    if (found && found->IsValid()) BlinkDevice(found, false, 0);
}

}  // namespace KVTSAL_PRIVATE
