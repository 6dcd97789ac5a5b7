// The questions a selection of several drives asks of its master controller: can one create
// operation take all selected drives as one array (and if not, why), can every selected drive be
// blinked, does one erase operation apply to every selected drive.
//
// - CanCreateArrayFromSelection: each selected drive is looked for in the operation's capability
//   (its ATTR_NAME_UNIQUE_ID); the path of the node offering it, less the id, is its group
//   (groupPath is overwritten with the first drive's). Answers false with a reason:
//   kReasonIncompatibleDrives (groups differ), kReasonCannotUseDrive (a drive not offered),
//   kReasonIncompatiblePortTypes (a drive not offered and the drives on different boot
//   connectors), kReasonExceedMaxDrives (more drives than the maximum of the first drive's
//   interface node; a maximum below 1 or none never limits), kReasonOperationNotAvailable (the
//   master does not offer the operation, or nothing is selected). An id naming no device is
//   skipped. The reason is left alone when the answer is true.
// - CanBlinkSelection: at least one selected id, each a device below the master offering
//   OPERATION_WRITE_DEVICE_BLINK; else kReasonOperationNotAvailable.
// - CanEraseSelection: more than one selected id, operationName one of the three single-drive
//   erase operations, each id a device below the master offering it; else
//   kReasonOperationNotAvailable.
// - FindCapabilityPath: the path ("ROOT|...") of the first node below capability carrying the
//   attribute with that text; empty when none.
// - ReasonKey: the text key shown for a reason.
//
// Thread-safety: as the device manager (one request at a time).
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
