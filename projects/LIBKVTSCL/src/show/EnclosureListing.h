// What the enclosure, backplane and SEP printers share (EnclosureShow.cpp).
//
// - FindDevicesBelow(device, pairs): every device at or below device carrying all (name, value)
//   pairs, depth first in tree order; empty for an empty handle.
// - SumDriveBays(device): the ATTR_NAME_DRIVE_BAYS of the drive cages at or below device, summed
//   (32 bits, each read as an unsigned decimal).
// - ShowDriveInListing(owner, drive): the drive's (or tape drive's) one-line entry through a
//   listing operation of its own: no detail, no controller heading of the drive's own controller
//   (the owner's remembered heading is copied in), an empty line before a tape drive.
// - CurrentDevice(anchor, device): device while it is still in the tree; else the device below
//   anchor of the same type and unique id (a reenumeration took it out of the tree and may have
//   put a new one in its place); empty when gone.
//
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
