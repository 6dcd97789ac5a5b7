// Controller activities: the long background tasks (expansion, rebuild, erase, parity
// initialisation) read from the devices' attributes, with their overlay icon and message.
//
// GetControllerActivities walks the master device's subtree (each device before its children,
// not below a controller-cache entry ":CC"); CollectActivities does the same from any device,
// recursively or for the device alone. A task's completion is its percentage cut down to
// hundredths ("45.678" gives "45.67").
//
// Thread-safety: one request at a time, as the device manager.
#pragma once

#include <string>

#include "COMMON/inc/Containers.h"
#include "COMMON/inc/SharedPtr.h"
#include "browser/src/ValueTypes.h"

namespace Core {
class Device;
}

namespace KVTSAL {

inline constexpr char kTaskExpansion[] = "SALTaskTypeExpansion";
inline constexpr char kTaskRebuild[] = "SALTaskTypeRebuild";
inline constexpr char kTaskErasing[] = "SALTaskTypeErasing";
inline constexpr char kTaskInitialization[] = "SALTaskTypeInitialization";

Common::vector<ActiveTask> GetControllerActivities();
void CollectActivities(const std::string& id, const Common::shared_ptr<Core::Device>& device,
                       Common::vector<ActiveTask>& tasks, bool recursive);
void AddDeviceActivity(const std::string& id, const Common::shared_ptr<Core::Device>& device,
                       Common::vector<ActiveTask>& tasks);
void SetCompletionPercentage(ActiveTask& task, const std::string& percentage);
std::string GetActivityOverlayIcon(const ActiveTask& task);
// "STR_MSG_DEVICE_..." + "|LABEL|" + id (+ "|" + percentage); empty for an unknown type.
std::string GetActivityMessage(const ActiveTask& task);

}  // namespace KVTSAL
