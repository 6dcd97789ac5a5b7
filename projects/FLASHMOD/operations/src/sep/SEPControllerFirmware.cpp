#include "FLASHMOD/operations/src/sep/SEPControllerFirmware.h"

#include <cstdlib>
#include <string>

#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace Operations {

bool ControllerFirmwareAllows(const Common::shared_ptr<Core::Device>& controller,
                              std::span<const SEPFirmwareRow> rows) {
    if (!controller) return false;
    const float version =
        controller->HasAttribute(ATTR_NAME_FIRMWARE_VERSION)
            ? std::strtof(controller->GetAttributeString(ATTR_NAME_FIRMWARE_VERSION).c_str(),
                          nullptr)
            : 0.0f;
    for (const SEPFirmwareRow& row : rows)
        if (controller->AttributeEquals(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY, row.family) &&
            version >= row.minimum)
            return true;
    return false;
}

Common::shared_ptr<Core::Device> SEPArrayController(
    const Common::shared_ptr<Core::Device>& adapter) {
    if (!adapter) return Common::shared_ptr<Core::Device>();
    Core::DeviceFinder finder(adapter);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_ARRAY_CONTROLLER));
    return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

}  // namespace Operations
