#include "LIBKVTCOMMON/src/services/SurfaceDelay.h"

#include "STORAGEMOD/operations/src/reads/controller/ControllerReadKeys.h"
#include "VELDMOD/core/src/Device.h"

namespace KVTCOMMON {

std::optional<std::uint64_t> SurfaceDelayTenths(const Core::Device& controller) {
    if (controller.HasAttribute(ATTR_NAME_SURFACE_ANALYSIS_DELAY_EXTENDED))
        return controller.GetAttributeAsUInt64(ATTR_NAME_SURFACE_ANALYSIS_DELAY_EXTENDED);
    if (controller.HasAttribute(ATTR_NAME_SURFACE_ANALYSIS_DELAY))
        return controller.GetAttributeAsUInt64(ATTR_NAME_SURFACE_ANALYSIS_DELAY) * 10;
    return std::nullopt;
}

std::string SecondsText(std::uint64_t tenths) {
    const std::string whole = std::to_string(tenths / 10);
    return tenths % 10 == 0 ? whole : whole + "." + std::to_string(tenths % 10);
}

}  // namespace KVTCOMMON
