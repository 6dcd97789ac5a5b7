// The devices an operation page was built for, as they were: each target's id with the instance
// number of the device object it named (Core::Device::GetInstanceNumber). A page or request that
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
// - DeviceIdentityRefusal: the same test for one id and the instance number a page was given for
//   it (IdentityOf); an instance text that is no number never matches.
//
// Thread-safety: as the device manager (one request at a time).
#pragma once

#include <string>

namespace KVTSAL {

inline constexpr char kErrorDeviceChanged[] = "STR_ERROR_DEVICE_CHANGED";
inline constexpr char kErrorDeviceGone[] = "STR_ERROR_DEVICE_NO_LONGER_VALID";

void RecordOperationTargets();
std::string ChangedTargetsReason();
// The decimal instance number of the device id names now; empty when it names none.
std::string IdentityOf(const std::string& id);
std::string DeviceIdentityRefusal(const std::string& id, const std::string& instance);

}  // namespace KVTSAL
