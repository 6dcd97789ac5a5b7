// The controller firmware a SEP flash or reset needs: rows of a controller model (its
// ATTR_NAME_CONTROLLER_NAME) or a firmware family and the lowest ATTR_NAME_FIRMWARE_VERSION it
// needs (0: any), tried in order. The version is read as a decimal number (0 when absent) and
// passes when it is at least the row's; names and family texts compare exactly.
//
// Thread-safety: pure.
#pragma once

#include <span>

#include "COMMON/inc/SharedPtr.h"

namespace Core {
class Device;
}

namespace Operations {

struct SEPFirmwareRow {
    const char* attribute;  // ATTR_NAME_CONTROLLER_NAME or ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY
    const char* value;
    float minimum;
};

// The firmware that can flash a SEP, and the part of it that can reset one.
std::span<const SEPFirmwareRow> SEPFlashFirmware();
std::span<const SEPFirmwareRow> SEPResetFirmware();

// Whether some row allows the controller; an empty handle is allowed by none.
bool ControllerFirmwareAllows(const Common::shared_ptr<Core::Device>& controller,
                              std::span<const SEPFirmwareRow> rows);

// The first array controller at or below the adapter.
Common::shared_ptr<Core::Device> SEPArrayController(
    const Common::shared_ptr<Core::Device>& adapter);

}  // namespace Operations
