// Which physical drives may go into a new array, and the drive choice the array pages offer.
// - CheckDriveSEDState: one drive may join (status, self-encrypting state and ownership,
//   multi-actuator); a missing attribute never refuses.
// - CollectCandidateDrives: the controller's drives matching a device's (unassigned, block size,
//   drive-type key, SMR, boot connector: 0 only on it, 1 only off it), failed drives removed.
// - BuildArrayDriveTypeKeys: the drive-type keys in their fixed order, cut by the managed-SED,
//   SSD-only and 4K flags.
// - PublishDriveChoiceCapability: an ATTR_NAME_ARRAY_DRIVE instance per key with at least the
//   minimum count of eligible drives (reverse key order, the first the default), each with an
//   ATTR_NAME_UNIQUE_ID class of those drives. Callers hold the tree mutex (as operations do).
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
