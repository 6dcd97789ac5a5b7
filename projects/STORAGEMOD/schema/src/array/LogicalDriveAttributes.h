// Logical-drive firmware values as the attribute texts and yes/no answers the reads, the
// configuration operations and the diagnostic decoders use: the RAID level of a configuration,
// the expansion failure reason, a transformation capability, whether a configuration needs 64-bit
// block values, and three tests of a logical drive's attributes (self-encrypting-drive trouble, an
// operating-system volume in use, two halves of a split mirror). The unit status text is
// Schema::LogicalDrive::GetStatusText and the controller's largest stripe size
// Schema::ArrayController::GetMaxStripeSizeKB. None sends a command or changes an attribute.
//
// Thread-safety: pure functions of their inputs; device attributes are read without a lock (callers
// hold the tree mutex).
#pragma once

#include <cstdint>
#include <string>

#include "COMMANDMOD/core/src/bmic/BmicBuffers.h"
#include "COMMON/inc/CopyPtr.h"
#include "COMMON/inc/SharedPtr.h"

class BMICDevice;
namespace Core {
class Device;
}

// ATTR_VALUE_RAID_* of a configuration's fault-tolerance mode (low byte of wFaultToleranceMode),
// data-distribution mode and drives consumed for fault tolerance; empty text for unknown modes.
std::string RaidLevelText(std::uint8_t faultToleranceMode, std::uint8_t distributionMode,
                          std::uint16_t drivesConsumed);
// ATTR_VALUE_EXPAND_FAILURE_REASON_* of bExpandFailure.
std::string ExpandFailureReasonText(std::uint8_t expandFailure);
// ATTR_VALUE_TRANSFORMATION_CAPABILITY_STATUS_* of one byte of pbTransformationCapabilityStatus.
std::string TransformationCapabilityStatusText(std::uint8_t status);

namespace Schema {

// The configuration needs 64-bit block values: its data offset or its per-drive block count
// (worked out from its RAID level, data drives, size and strip size) exceeds 32 bits. False when
// the drive count is not a valid layout of its level.
bool NeedsExtendedAddressing(const BMICDevice& transport,
                             const Common::copy_ptr<_LOGICAL_DRIVE_CONFIG>& config);
// ATTR_NAME_STATUS is SED locked, SED qualification in progress or SED qualification failed.
bool HasBadSedStatus(Common::shared_ptr<Core::Device> drive);
// Some device of the drive's ASSOCIATION_STORAGE_VOLUME_DEVICE reports ATTR_NAME_VOLUME_IN_USE
// true.
bool IsVolumeInUse(Common::shared_ptr<Core::Device> drive);
// a and b are the two halves of one split mirror on controller (they name each other's
// signatures and agree in size, stripe, sectors, accelerator, data offset and encryption).
bool IsSplitMirrorPair(Common::shared_ptr<Core::Device> a,
                       Common::shared_ptr<Core::Device> controller,
                       Common::shared_ptr<Core::Device> b);

}  // namespace Schema
