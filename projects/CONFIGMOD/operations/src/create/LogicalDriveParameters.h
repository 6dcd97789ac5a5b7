// The parameter tree of a new logical drive on an array (OPERATION_WRITE_CREATE_LOGICAL_DRIVE's
// capability): visibility, the RAID levels the drives allow with parity-group counts, stripe sizes,
// sector geometries, size ranges, volume counts, parity options, name. Built from the device model
// on every call; nothing is sent.
// Levels and stripe sizes come from the controller's OPERATION_READ_ARRAY_CONTROLLER_INFO
// capability, filtered by drive count, the safe full-stripe and NVMe stripe limits and free space.
// Inputs never read are made safe: block size 0 counts as 512, an alignment below a block as one
// block, a level leaving no data drive is not offered.
// Thread-safety: reads the tree under the caller's tree mutex.
#pragma once

#include <cstdint>

#include "COMMON/inc/SharedPtr.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/Device.h"

namespace Operations {

// What the geometry step reads of the array and controller.
struct LogicalDriveSizeInputs {
    std::uint16_t blockSize = 512;
    std::uint64_t freeBlocks = 0;
    std::uint64_t alignmentBlocks = 1;
    bool largeVolumes = false;
    std::uint16_t sizeStripe = 512;
    std::uint64_t volumeLimit = 0;
    std::uint64_t logicalDriveCount = 0;
};

// The whole tree for array below controller; controllerRaid is the controller's ATTR_NAME_RAID
// class (empty: no level offered).
Common::shared_ptr<Core::Capability> BuildCreateLogicalDriveCapability(
    Schema::Array& array, Common::shared_ptr<Core::Device> controller,
    Common::shared_ptr<Core::Capability> controllerRaid);

// The ATTR_NAME_RAID class (maybe without instances).
Common::shared_ptr<Core::Capability> PublishRaidLevels(
    Schema::Array& array, Common::shared_ptr<Core::Device> controller,
    Common::shared_ptr<Core::Capability> controllerRaid);

// For n drives of which d carry data: the block-tree and KiB-tree ATTR_NAME_SECTORS classes.
void PublishSectorGeometries(std::uint16_t n, std::uint16_t d, const LogicalDriveSizeInputs& in,
                             Common::shared_ptr<Core::Capability>& blockTree,
                             Common::shared_ptr<Core::Capability>& kbTree);

// Most volumes of at least 32640 blocks (raised to the alignment) in largest, within the
// controller's remaining logical-drive slots.
std::uint64_t MostVolumes(std::uint64_t largest, std::uint64_t alignmentBlocks,
                          std::uint64_t volumeLimit, std::uint64_t logicalDriveCount);

// The options beside the RAID subtree. The plaintext-volume choice needs a current login whose
// role carries kPlaintextVolumePermission, else asks for a password (and, when a user password
// exists, the role it belongs to).
inline constexpr std::uint32_t kPlaintextVolumePermission = 64;
void PublishEncryptionOptions(Common::shared_ptr<Core::Device> controller,
                              Schema::ArrayController& controllerObject,
                              const Common::shared_ptr<Core::Capability>& root);
// An SSD array without logical drives on a controller that supports the optimisation.
bool IsOverprovisioningOptimizationAllowed(Schema::Array& array,
                                           Common::shared_ptr<Core::Device> controller);
void PublishOverprovisioningOption(bool offer, bool enabledByDefault,
                                   const Common::shared_ptr<Core::Capability>& root);
void PublishArrayAcceleratorOption(Core::Device& array, Core::Device& controller,
                                   const Common::shared_ptr<Core::Capability>& root);
// A self-encrypting drive the controller can manage (Opal or Enterprise, owned by nobody else).
bool IsDriveManagedSEDCapable(Common::shared_ptr<Core::Device> drive);
// Offered for an empty array whose data and spare drives are all capable and of one kind.
void PublishManagedSEDOption(const Common::shared_ptr<Core::Capability>& root,
                             Common::shared_ptr<Core::Device> controller,
                             Common::shared_ptr<Core::Device> array);

}  // namespace Operations
