// The devices an operation page was built for, as they were: each target's pick (the id with the
// instance number of its device object, the volumes it holds and the drives it lies on,
// KVTCOMMON::PickOf). A page or request naming a device that went, whose id now names another
// device (a re-lettered array), that now carries another id, holds another volume (a logical drive
// deleted and made again on the same drives) or lies on other drives is refused with the reason
// instead of acting on what the id names now.
// - RecordOperationTargets: remembers the targets as they resolve now, whenever they are renewed
//   and after each submission (RecordedOperationTargets / RestoreOperationTargets keep them with a
//   page's dialogue). ChangedTargetsReason: empty while every target is as recorded, else the key
//   of what changed. PickedTarget: the device as recorded, for the shared perform frame.
#pragma once

#include <string>
#include <vector>

#include "COMMON/inc/SharedPtr.h"
#include "LIBKVTCOMMON/src/services/OperationPerformer.h"
#include "VELDMOD/core/src/Device.h"
#include "browser/src/operations/OperationDetails.h"

namespace KVTSAL {

inline constexpr char kErrorDeviceChanged[] = "STR_ERROR_DEVICE_CHANGED";
inline constexpr char kErrorDeviceGone[] = "STR_ERROR_DEVICE_NO_LONGER_VALID";
inline constexpr char kErrorDeviceVolumesChanged[] = "STR_ERROR_DEVICE_VOLUMES_CHANGED";
inline constexpr char kErrorDeviceDrivesChanged[] = "STR_ERROR_DEVICE_DRIVES_CHANGED";

using TargetRecords = std::vector<KVTCOMMON::PickedDevice>;

void RecordOperationTargets();
TargetRecords RecordedOperationTargets();
void RestoreOperationTargets(TargetRecords records);
std::string ChangedTargetsReason();
KVTCOMMON::PickedDevice PickedTarget(const Common::shared_ptr<Core::Device>& device);
// The pick of the array a write acts on in place of drive, a recorded target and the array's only
// logical drive (deleting the last one deletes the array): the array as it is now, holding that
// drive's volume and lying on its drives as recorded.
KVTCOMMON::PickedDevice PickedArrayOfTarget(const Common::shared_ptr<Core::Device>& array,
                                            const Common::shared_ptr<Core::Device>& drive);
// The refusal key of a pick against the device as it is (empty while it is the device picked).
std::string PickChangeReason(const Common::shared_ptr<Core::Device>& device,
                             const KVTCOMMON::PickedDevice& picked);
// The decimal instance number of the device id names now; empty when it names none.
std::string IdentityOf(const std::string& id);
// The same test for one id and its page's instance number (a non-number never matches).
std::string DeviceIdentityRefusal(const std::string& id, const std::string& instance);
// The answer for a page or submission refused so: nothing runs; the reason as an "ERROR" note,
// one Dismiss button, "ExecutedWithError", every device type invalidated (the listings are read
// again).
OperationDetailsHandle StaleDevicePage(const std::string& operationId, const std::string& reason);

}  // namespace KVTSAL
