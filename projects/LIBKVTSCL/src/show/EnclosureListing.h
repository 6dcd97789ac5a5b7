// What the enclosure, backplane and SEP printers share.
// - FindDevicesBelow: every device at or below carrying all pairs, depth first; empty for an empty
//   handle.
// - SumDriveBays: the cages' ATTR_NAME_DRIVE_BAYS at or below, summed (32 bits, unsigned decimals).
// - ShowDriveInListing: a drive's one-line entry through a listing of its own (no detail, the
//   owner's controller heading copied in, an empty line before a tape drive).
// - CurrentDevice(anchor, device): device while still in the tree, else the one below anchor of the
//   same type and unique id (a reenumeration replaced it); empty when gone.
// Thread-safety: the executor's thread.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "COMMON/inc/SharedPtr.h"
#include "VELDMOD/core/src/DeviceAssociation.h"

class CShowOp;

namespace Core {
class Device;
}

namespace KVTSCL_PRIVATE {

Core::DeviceList FindDevicesBelow(const Common::shared_ptr<Core::Device>& device,
                                  const std::vector<std::pair<std::string, std::string>>& pairs);
std::uint32_t SumDriveBays(const Common::shared_ptr<Core::Device>& device);
void ShowDriveInListing(const CShowOp& owner, const Common::shared_ptr<Core::Device>& drive);
Common::shared_ptr<Core::Device> CurrentDevice(const Common::shared_ptr<Core::Device>& anchor,
                                               const Common::shared_ptr<Core::Device>& device);

}  // namespace KVTSCL_PRIVATE
