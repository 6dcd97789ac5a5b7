// KVTSAL_PRIVATE::_SALLEDManager: the identify-LED requests of the browser and the durations they
// asked for, per controller.
//
// SetIdentificationLEDs blinks the listed devices (found below the current device, the master
// device of the selection; an empty list blinks the current device) with the option's interval
// and records the option under the current device's unique id. Blinking of the default duration
// stops when the user leaves the controller (Reset(false) at a master change); blinking of the
// default and the until-exit duration stops at shutdown (Reset(true) from the library's
// teardown). Timed blinking (1, 4, 24 hours) is left to the devices.
//
// | option                | interval sent | switched off by the manager            |
// |-----------------------|---------------|----------------------------------------|
// | 0 LEDDurationOff      | 0             | (is the switching off)                 |
// | 1 LEDDurationDefault  | 86400         | at a master change, and at shutdown    |
// | 2 LEDDurationTerminate| 86400         | at shutdown                            |
// | 3 LEDDurationTime1    | 3600          | never                                  |
// | 4 LEDDurationTime4    | 14400         | never                                  |
// | 5 LEDDurationTime24   | 86400         | never                                  |
//
// A blink is OPERATION_WRITE_DEVICE_BLINK with ATTR_NAME_BLINK_INTERVAL and ATTR_NAME_CONCATENATE
// (false for the first device of a request, true for the later ones); its result is ignored and a
// device without the operation is skipped.
//
// The destructor switches nothing off: it runs when the library unloads, after the transports
// are gone; shutdown switches the LEDs off through Reset(true) while they still work.
//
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
    Common::map<std::string, LEDManagerDurationOption> durations_;
};

}  // namespace KVTSAL_PRIVATE
