// Which physical drives may go into a new array, and the drive choice the array pages offer.
//
// - CheckDriveSEDState: one drive may join a new array (status, self-encrypting state and
//   ownership, multi-actuator). A missing attribute never refuses.
// - CollectCandidateDrives: the drives of a controller that match a device's drives (unassigned,
//   block size, drive-type key, SMR support, boot connector), failed drives removed.
// - BuildArrayDriveTypeKeys: the drive-type keys in their fixed order (protocol SATA, SAS, NVME;
//   media HDD, SSD; SED none, OPAL, ENTERPRISE; SMR none, SMR_DM (HDD on SATA/SAS only); block
//   none, 4K), cut by the managed-SED, SSD-only and 4K flags.
// - PublishDriveChoiceCapability: an ATTR_NAME_ARRAY_DRIVE class with one instance per key that
//   has at least the minimum count of eligible unassigned drives (in the reverse of the key
//   order, the first the default), each holding an ATTR_NAME_UNIQUE_ID class of those drives.
//
// Boot-connector selector: 0 only drives on the boot connector, 1 only drives off it, any other
// value no criterion.
//
// Thread-safety: reads the device tree; callers hold the tree mutex (as operations do).
#pragma once

#include <cstdint>
#include <string>

#include "COMMON/inc/Containers.h"
#include "COMMON/inc/SharedPtr.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/Device.h"

namespace Operations {

bool CheckDriveSEDState(Common::shared_ptr<Core::Device> drive, bool excludePredictiveFailure);

Common::list<Common::shared_ptr<Core::Device>> CollectCandidateDrives(
    Common::shared_ptr<Core::Device> device, bool matchDataDriveKey, bool matchBlockSize,
    bool matchSmrSupport, int bootConnectorSelector, bool unassignedOnly);

void BuildArrayDriveTypeKeys(Common::list<std::string>& keys, bool managedSedEnabled, bool ssdOnly,
                             bool allow4kWithSsdOnly);

Common::shared_ptr<Core::Capability> PublishDriveChoiceCapability(
    Common::shared_ptr<Core::Device> device, std::uint64_t minimumSizeKb,
    std::uint16_t minimumDrives, std::uint16_t maximumDrives, std::uint16_t blockSize,
    bool classOnly, int bootConnectorSelector, bool sedDrivesOnly, bool ssdOnly,
    bool allow4kWithSsdOnly);

}  // namespace Operations
