// The browser's device tree: the type names it offers, the ids of one type's entries below the
// selection, the tasks a device allows, and the shared rules of the per-type listings.
//
// - EnumerateAvailableDeviceTypes: the thirteen offered type names, always the same.
// - EnumerateDevices: lets the device manager prepare the listing, then runs the listing of the
//   type name (exact comparison; no match, "TypeLumbrel" included, lists nothing) and logs "SAL:
//   Devices Enumerated". Every id listed is registered with the device manager. ListDevices is
//   the same without the device manager's preparation (which may reenumerate).
// - EnumerateAllowedDeviceTasks: "SALTaskConfiguration" for a controller whose lock no other
//   process holds, then "SALTaskDiagnostics" always.
// - GetBrowserDeviceType: the browser type of an id (manager entries ":CM" and ":EM" of a
//   controller by their suffix), or the device's own ATTR_NAME_TYPE, or empty.
// - CollectChildDeviceIds: ids of the devices of one ATTR_NAME_TYPE below a device, in finder
//   order, all registered; SSD cache arrays and cache logical drives only when the controller does
//   not support them (ATTR_VALUE_STATUS_UNSUPPORTED_ON_THIS_CONTROLLER).
// - IsControllerInHBAMode: controller mode HBA, or every port below it in HBA port mode; a
//   controller without ports is not in HBA mode.
//
// Nothing reports a failure: unknown names and ids give empty results.
// Thread-safety: as the device manager (one request at a time).
#pragma once

#include <string>

#include "COMMON/inc/Containers.h"
#include "COMMON/inc/SharedPtr.h"

namespace Core {
class Device;
}

namespace KVTSAL {

Common::vector<std::string> EnumerateAvailableDeviceTypes();
Common::vector<std::string> EnumerateDevices(const std::string& typeName);
Common::vector<std::string> ListDevices(const std::string& typeName);
Common::vector<std::string> EnumerateAllowedDeviceTasks(const std::string& id);
std::string GetBrowserDeviceType(const std::string& id);
void CollectChildDeviceIds(Common::shared_ptr<Core::Device> device, const std::string& typeValue,
                           Common::vector<std::string>& ids);
bool IsControllerInHBAMode(Common::shared_ptr<Core::Device> controller);

}  // namespace KVTSAL
