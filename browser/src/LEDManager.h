// KVTSAL_PRIVATE::_SALLEDManager: the identify-LED requests of the browser and their durations, per
// controller. SetIdentificationLEDs blinks the listed devices below the current (master) device, or
// the current device for an empty list, with OPERATION_WRITE_DEVICE_BLINK (ATTR_NAME_CONCATENATE
// true after the first device; result ignored, a device without it skipped) and records the option
// under the current device's id.
// Durations: off sends 0; default (86400) stops at a master change (Reset(false)) and at shutdown;
// until-exit (86400) at shutdown (Reset(true)); 1, 4 and 24 hours are left to the devices.
// The destructor switches nothing off (it runs at unload, after the transports are gone).
// Thread-safety: none; requests come from the request thread one at a time, shutdown after the
// server stopped.
#pragma once

#include <string>

#include "COMMON/inc/Containers.h"
#include "COMMON/inc/SharedPtr.h"

namespace Core {
class Device;
}

namespace KVTSAL_PRIVATE {

class _SALLEDManager {
public:
    enum LEDManagerDurationOption {
        LEDDurationOff = 0,
        LEDDurationDefault = 1,
        LEDDurationTerminate = 2,
        LEDDurationTime1 = 3,
        LEDDurationTime4 = 4,
        LEDDurationTime24 = 5,
    };

    _SALLEDManager() = default;
    virtual ~_SALLEDManager() = default;
    _SALLEDManager(const _SALLEDManager&) = delete;
    _SALLEDManager& operator=(const _SALLEDManager&) = delete;

    // True when at least one blink request was sent and every one sent succeeded.
    bool SetIdentificationLEDs(Common::list<Common::shared_ptr<Core::Device>>& devices,
                               LEDManagerDurationOption option);
    // The devices the last SetIdentificationLEDs blinked, in its order (the current device for an
    // empty list); none after switching off.
    const Common::list<Common::shared_ptr<Core::Device>>& LastBlinked() const { return blinked_; }
    // all: switch off every controller still holding option 1 or 2; else only the current
    // device's option 1.
    void Reset(bool all);

    // The master device, handed over at each master change.
    void SetCurrentDevice(Common::shared_ptr<Core::Device> device) { current_ = device; }
    Common::shared_ptr<Core::Device> GetCurrentDevice() const { return current_; }
    // The recorded option of a controller's unique id; LEDDurationOff when none.
    LEDManagerDurationOption GetRecordedOption(const std::string& uniqueId) const;
    bool IsActive() const { return active_; }

private:
    static constexpr int kBlinkSkipped = 0;  // the device does not offer the blink
    static constexpr int kBlinkDone = 1;
    static constexpr int kBlinkFailed = 2;
    // Whether at least one device was blinked and none failed.
    bool BlinkDevices(const Common::list<Common::shared_ptr<Core::Device>>& devices, int interval);
    int BlinkDevice(Common::shared_ptr<Core::Device> device, bool concatenate, int interval);
    void SwitchOffDevice(const std::string& uniqueId);

    bool active_ = false;
    Common::shared_ptr<Core::Device> current_;
    Common::list<Common::shared_ptr<Core::Device>> blinked_;
    Common::map<std::string, LEDManagerDurationOption> durations_;
};

}  // namespace KVTSAL_PRIVATE
