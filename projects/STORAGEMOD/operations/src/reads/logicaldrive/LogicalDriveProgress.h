// Rebuild and expansion progress of a logical drive, shared by the logical-drive read and the
// expand and rebuild progress read.
//
// The blocks left are dwBlocksLeftToRecover, or qwBigBlocksLeftToRecover when the 32-bit field has
// all bits set and the 64-bit one is not 0. A percentage done is (total - left) x 100 / total in
// double precision. A total of 0 has no percentage, and blocks left above the total count as the
// total (0 percent), so neither "inf", "nan" nor a wrapped difference is ever published. The
// fault-tolerance percentage of a rebuild with K drives for fault tolerance and H drives being
// rebuilt is (100 / K) x (K - H) + rebuild / K, only when K is not 0 and H is at most K.
//
// Thread-safety: stateless.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMON/inc/CopyPtr.h"
#include "VELDMOD/core/src/AttributeSource.h"

namespace Operations::Progress {

using StatusData = Common::copy_ptr<SenseLogicalDriveStatusTrait::Structure>;

std::uint64_t BlocksLeft(const StatusData& status);
std::optional<double> PercentDone(std::uint64_t total, std::uint64_t left);
std::optional<double> FaultTolerancePercent(std::uint16_t drivesForFaultTolerance,
                                            std::uint64_t drivesRebuilding, double rebuild);
// "%f" of the value; empty text (not published) for none.
std::string Text(const std::optional<double>& percent);
// Sets the attribute unless its text is empty (the reads' publishing rule).
void Publish(Core::AttributeSubscriber& target, const char* name, const std::string& text);

}  // namespace Operations::Progress
