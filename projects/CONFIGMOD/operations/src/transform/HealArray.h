// What rebuilding an array onto replacement drives needs besides its operation
// (WriteHealArray, TransformOperations.h): whether a logical drive of the array is busy as the
// controller reports it, the missing-drive count its logical drives agree on, and the size rules a
// replacement drive must meet; and the failure result the repair operations give. Block counts are
// in blocks of the array's physical-drive block size.
//
// Thread-safety: reads the device tree and sends only Sense Logical Drive Status (12h); callers
// hold the tree mutex (as operations do).
#pragma once

#include <cstdint>

#include "COMMON/inc/SharedPtr.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/Filter.h"
#include "VELDMOD/core/src/OperationReturn.h"

namespace Schema {
class Array;
}

namespace Operations {

// No logical drive of the array reports (asked of the controller, 12h) a rebuild, an expansion,
// a parity initialisation or an encryption change under way; a failed sense passes the drive over.
bool NoLogicalDriveTransforming(Schema::Array& array);
// Available again, without ATTR_NAME_UNAVAILABLE_REASON (a comment stays).
void ClearUnavailableReason(Core::FilterReturn& answer);
// wMissingDriveCount, when the controller counts missing drives and every answering logical drive
// of the array reports the same count; else 0.
std::uint16_t GetMissingDriveCount(Schema::Array& array);
// The end of the last logical drive on each drive (data offset + blocks per drive of the one
// that starts last); 0 without logical drives.
std::uint64_t GetRequiredDriveBlocks(const Common::shared_ptr<Core::Device>& array);
// The fewest total blocks of a spare of the array; the largest value without spares.
std::uint64_t GetSmallestSpareBlocks(const Common::shared_ptr<Core::Device>& array);
// The drive's usable blocks (total less reserved) hold the logical drives and do not exceed the
// smallest spare of the array.
bool FitsArrayDriveSize(const Common::shared_ptr<Core::Device>& drive,
                        const Common::shared_ptr<Core::Device>& array);

}  // namespace Operations
