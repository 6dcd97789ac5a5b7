// The devices an operation page was built for, as they were: each target's id with the instance
// number of its device object (KVTCOMMON::InstanceNumberOf). A page or request naming a device that
// went, whose id now names another device (a re-lettered array) or that now carries another id is
// refused with the reason instead of acting on what the id names now.
// - RecordOperationTargets: remembers the targets as they resolve now, whenever they are renewed
//   and after each submission. ChangedTargetsReason: empty while every target resolves to the same
//   object under the same id; else kErrorDeviceChanged, or "STR_ERROR_DEVICE_NO_LONGER_VALID" for
//   one gone. PickedTarget: the device as recorded, for the shared perform frame.
//   DeviceIdentityRefusal: the same test for one id and its page's instance number (a non-number
//   never matches). Thread-safety: as the device manager (one request at a time).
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
