// Rebuild and expansion progress of a logical drive, shared by the logical-drive read and the
// progress read. Blocks left are dwBlocksLeftToRecover, or qwBigBlocksLeftToRecover when the 32-bit
// field is all ones and the 64-bit one not 0. A percentage done is (total - left) x 100 / total in
// double; a total of 0 has none and blocks left above the total count as the total, so no "inf",
// "nan" or wrapped difference is published. The fault-tolerance percentage with K fault-tolerance
// drives and H rebuilding is (100 / K) x (K - H) + rebuild / K, only for K not 0 and H at most K.
// Stateless.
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
