#include "LIBKVTCOMMON/src/services/OwningController.h"

namespace KVTCOMMON {

Common::shared_ptr<Core::Device> FindOwningController(Common::shared_ptr<Core::Device> device) {
    while (device && !device->HasAttribute("ATTR_NAME_CONTROLLER_NAME") && device->HasParent()) {
        Common::shared_ptr<Core::Device> parent = device->GetParent();
        if (!parent) break;
        device = parent;
    }
    return device;
}

}  // namespace KVTCOMMON
