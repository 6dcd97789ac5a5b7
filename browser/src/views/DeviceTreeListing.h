// The browser's device tree: the type names offered, the ids of one type's entries below the
// selection, the tasks a device allows, the listings' shared rules. EnumerateDevices lets the
// device manager prepare (it may reenumerate), runs the listing of the type name (exact; no match
// lists nothing), logs "SAL: Devices Enumerated" and registers every id; ListDevices skips the
// preparation.
// EnumerateAllowedDeviceTasks: "SALTaskConfiguration" for a controller no other process holds, then
// "SALTaskDiagnostics". GetBrowserDeviceType: ":CM"/":EM" by suffix, else ATTR_NAME_TYPE.
// CollectChildDeviceIds: one type below a device in finder order (SSD cache devices only where
// unsupported). IsControllerInHBAMode: HBA mode, or every port in HBA mode (no ports: not).
// Nothing reports a failure: unknown names and ids give empty results. One request at a time.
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
