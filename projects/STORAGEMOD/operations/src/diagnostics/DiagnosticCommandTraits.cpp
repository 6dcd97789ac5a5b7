#include "STORAGEMOD/operations/src/diagnostics/DiagnosticCommandTraits.h"

#include "STORAGEMOD/operations/src/diagnostics/ReadDeviceDiagnosticInfo.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace Operations {

Core::FilterReturn FilterExtendedDrivemapController::Apply(
    Common::shared_ptr<Core::Device> device) {
    Core::FilterReturn answer;
    Common::shared_ptr<Core::Device> found;
    if (device) {
        Core::DeviceFinder finder(device);
        finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_ARRAY_CONTROLLER));
        found = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
    }
    const auto* controller = dynamic_cast<const Schema::ArrayController*>(found.Get());
    if (controller == nullptr || !controller->IsExtendedDriveMapSupported())
        answer.SetUnavailableReason(
            "ATTR_VALUE_UNAVAILABLE_REASON_EXTENDED_DRIVEMAP_NOT_SUPPORTED");
    return answer;
}

std::uint32_t ReadDeviceDiagnosticInfo::SwapHalfWords(std::uint32_t value) {
    return (value << 16) | (value >> 16);
}

}  // namespace Operations
