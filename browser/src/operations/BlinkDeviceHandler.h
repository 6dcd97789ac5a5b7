// KVTSAL::SALBlinkDeviceHandler: the identify pages (OPERATION_WRITE_DEVICE_BLINK and
// OPERATION_WRITE_MANAGE_IDENTIFICATION_LEDS). The page offers the durations the identify-LED
// manager knows (until the user leaves the controller, until kvt ends, one, four or twenty-four
// hours); a controller adds a drive choice, an array a choice of drive kinds, and a controller
// whose drives are already identifying puts all that under an on/off choice, so the page can also
// switch the LEDs off. Executing hands the chosen devices and duration to the LED manager; the
// result page says what blinks for how long (a drive or an array by name, else how many), when
// the LEDs are off, when the choice follows the drives' roles, and when a blink failed or none ran.
// Thread-safety: none; one request at a time.
#pragma once

#include <cstdint>
#include <string>

#include "COMMON/inc/Containers.h"
#include "COMMON/inc/SharedPtr.h"
#include "VELDMOD/core/src/Device.h"
#include "browser/src/operations/OperationHandler.h"

namespace KVTSAL {

inline constexpr char kIdentifyLeds[] = "ATTR_NAME_CONTROL_IDENTIFICATION_LEDS";
inline constexpr char kIdentifyLedsOn[] = "ATTR_VALUE_CONTROL_IDENTIFICATION_LEDS_ON";
inline constexpr char kIdentifyLedsOff[] = "ATTR_VALUE_CONTROL_IDENTIFICATION_LEDS_OFF";
inline constexpr char kIdentifyDuration[] = "ATTR_NAME_CONTROL_IDENTIFICATION_LEDS_DURATION";
inline constexpr char kIdentifySet[] = "ATTR_NAME_CONTROL_IDENTIFICATION_LEDS_SET";
inline constexpr char kIdentifySelectDrives[] =
    "ATTR_NAME_CONTROL_IDENTIFICATION_LEDS_SELECT_DRIVES";
// The result page's note when no blink reached a device or one failed.
inline constexpr char kErrorIdentifyFailed[] = "STR_ERROR_IDENTIFY_FAILED";

class SALBlinkDeviceHandler : public SALOperationHandler {
public:
    explicit SALBlinkDeviceHandler(std::string operationId)
        : SALOperationHandler(std::move(operationId)) {}

    OperationDetailsHandle GetOperationDetails() override;
    OperationDetailsHandle ExecuteOperation(const NameValueList& values) override;

    // The duration control, and the drive or kind choice of a controller or array.
    static void GetIdentifyControls(const Common::shared_ptr<Core::Device>& device,
                                    OperationControlList& controls);
};

bool IsIdentifyOperation(const std::string& operationId);

// Appends the drives of the kinds in mask (bits of GetIdentifiableDriveKinds; 255: the operation
// targets themselves) below a controller or array.
void CollectIdentifyDevices(const Common::shared_ptr<Core::Device>& device,
                            Common::list<Common::shared_ptr<Core::Device>>& devices,
                            std::uint32_t mask);

}  // namespace KVTSAL
