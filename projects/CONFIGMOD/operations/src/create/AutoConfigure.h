// What the operations that configure free storage in one step share: the
// configure-unassigned-drives operation (ConfigureUnassigned.cpp), the configure-unused-space
// operation (ConfigureUnusedSpace.cpp) and auto-configuration (AutoConfigure.cpp). Each drives
// other operations of the device tree (array creation, spares, logical-drive creation) and
// reenumerates between steps so that the next step sees what the last one made.
//
// Thread-safety: callers hold the tree mutex of the device they work on (operations run under it).
#pragma once

#include <cstdint>
#include <string>

#include "CONFIGMOD/operations/src/create/CreateKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "VELDMOD/core/src/OperationReturn.h"

#define KVT_AUTO_CONFIGURE_KEY(key) inline constexpr char key[] = #key;
KVT_AUTO_CONFIGURE_KEY(ATTR_NAME_ASSIGN_SPARE)
KVT_AUTO_CONFIGURE_KEY(ATTR_VALUE_ASSIGN_SPARE_TRUE)
KVT_AUTO_CONFIGURE_KEY(ATTR_VALUE_ASSIGN_SPARE_FALSE)
#undef KVT_AUTO_CONFIGURE_KEY

namespace Operations {

// The RAID text that lets configure-unused-space take the default level of each pass.
inline constexpr char kAnyRaidLevel[] = "Any";

// Replaces every entry of name on operation with one absolute (action 8) entry of value: the
// operation's own SetAttribute keeps an entry of the same name with another value, and the first
// entry is the one read.
void ReplaceAbsoluteParameter(Core::DeviceOperation& operation, const std::string& name,
                              const std::string& value);

// Reenumerates device with the plain predicate; false when a read did not answer
// (Core::ReadsAnswered over every result: an optional read that failed is no failure).
bool ReenumerateEverything(const Common::shared_ptr<Core::Device>& device);

// The fewest drives a level needs (RAID 0 1, 1 2, 1E 3, 5 3, 10 4, 6 4, 50 6, 51 6, 60 8, 61 8);
// any other text 1.
std::uint16_t GetRaidMinimumDrives(const std::string& level);

// The level offered by default for a longest run of n equal drives (1: RAID 0, 2: RAID 1, 3: RAID
// 5 where permitted, 4 and more: RAID 6 with dual parity, else RAID 0); without parity RAID a
// parity choice becomes RAID 1 below four drives, RAID 10 from four.
std::string SelectDefaultRaidLevel(std::uint16_t n, bool dualParity, bool parityRaid,
                                   bool raid5Allowed);

}  // namespace Operations
