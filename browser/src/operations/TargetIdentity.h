// The devices an operation page was built for, as they were: each target's id with the instance
// number of the device object it named (KVTCOMMON::InstanceNumberOf). A page or request that
// names a device which has gone, or whose id now names another device (an array re-lettered
// after another was deleted) or which now carries another id, is refused with the reason instead
// of acting on whatever the id names now.
//
// - RecordOperationTargets: remembers the current operation targets as they resolve now; called
//   whenever the targets are renewed (a page opened) and after each submission (whose
//   reenumeration may have made new devices the targets).
// - ChangedTargetsReason: empty while every remembered target still resolves to the same object
//   under the same id; else kErrorDeviceChanged, or "STR_ERROR_DEVICE_NO_LONGER_VALID" for a
//   target that is gone.
// - PickedTarget: the device as the targets were recorded (its pick for the shared perform frame):
//   its id now, with the instance number recorded under that id, else its own.
// - DeviceIdentityRefusal: the same test for one id and the instance number a page was given for
//   it (IdentityOf); an instance text that is no number never matches.
//
// Thread-safety: as the device manager (one request at a time).
#pragma once

#include <string>

#include "COMMON/inc/SharedPtr.h"
#include "LIBKVTCOMMON/src/services/OperationPerformer.h"
#include "VELDMOD/core/src/Device.h"
#include "browser/src/operations/OperationDetails.h"

namespace KVTSAL {

inline constexpr char kErrorDeviceChanged[] = "STR_ERROR_DEVICE_CHANGED";
inline constexpr char kErrorDeviceGone[] = "STR_ERROR_DEVICE_NO_LONGER_VALID";

void RecordOperationTargets();
std::string ChangedTargetsReason();
KVTCOMMON::PickedDevice PickedTarget(const Common::shared_ptr<Core::Device>& device);
// The decimal instance number of the device id names now; empty when it names none.
std::string IdentityOf(const std::string& id);
std::string DeviceIdentityRefusal(const std::string& id, const std::string& instance);
// The answer for a page or submission refused so: nothing runs; the reason as an "ERROR" note,
// one Dismiss button, "ExecutedWithError", every device type invalidated (the listings are read
// again).
OperationDetailsHandle StaleDevicePage(const std::string& operationId, const std::string& reason);

}  // namespace KVTSAL
