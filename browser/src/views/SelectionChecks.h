// The questions a selection of several drives asks of its master controller.
// - CanCreateArrayFromSelection: each drive is looked up in the operation's capability by unique
//   id, the offering node's path its group (groupPath gets the first's). False with a reason:
//   kReasonIncompatibleDrives (groups differ), kReasonCannotUseDrive (not offered),
//   kReasonIncompatiblePortTypes (not offered, other boot connector), kReasonExceedMaxDrives (over
//   the interface node's maximum of at least 1), kReasonOperationNotAvailable (not offered, or
//   nothing selected). Ids naming no device are skipped; the reason is untouched on true.
// - CanBlinkSelection: each id below the master offers the blink. CanEraseSelection: more than one
//   id, each offering the single-drive erase operation named. FindCapabilityPath: "ROOT|..." of the
//   first node carrying the text; empty when none. One request at a time.
#pragma once

#include <cstdint>
#include <string>

#include "COMMON/inc/SharedPtr.h"
#include "VELDMOD/core/src/Capability.h"

namespace KVTSAL {

inline constexpr std::int32_t kReasonIncompatibleDrives = 0;
inline constexpr std::int32_t kReasonCannotUseDrive = 1;
inline constexpr std::int32_t kReasonOperationNotAvailable = 2;
inline constexpr std::int32_t kReasonExceedMaxDrives = 3;
inline constexpr std::int32_t kReasonIncompatiblePortTypes = 4;

bool CanCreateArrayFromSelection(std::string& groupPath, std::int32_t* reason,
                                 std::string operationName);
bool CanBlinkSelection(std::int32_t* reason);
bool CanEraseSelection(std::int32_t* reason, const std::string& operationName);
std::string FindCapabilityPath(Common::shared_ptr<Core::Capability> capability,
                               const std::string& attributeName, const std::string& value);
const char* ReasonKey(std::int32_t reason);

}  // namespace KVTSAL
