// Which operations the browser offers for the selection, in page order. EnumerateOperations: empty
// while another process holds the master controller's lock (else it takes it); one selected id:
// that device's list, plus the unassigned-drive entries for only unassigned drives or the
// delete-several-arrays entry for only arrays; nothing selected: OPERATION_WRITE_CREATE_ARRAY when
// offered. Logs event 6. ClassifySelection: bit 1 all unassigned drives, bit 2 all arrays; ids
// without a device are skipped but counted. EnumerateRefusedOperations: for one device, the writes
// its list would show that its filters refused, with reason, comment and fix advice; empty
// otherwise or while the controller is held elsewhere. A list keeps the device's on-request
// operations less an exclusion set and any that takes a lent image and has no page of its own; the
// encryption manager lists encryption operations only.
#pragma once

#include <cstdint>
#include <string>

#include "COMMON/inc/Containers.h"
#include "browser/src/ValueTypes.h"

namespace KVTSAL {

inline constexpr std::uint32_t kSelectionUnassignedDrives = 1;
inline constexpr std::uint32_t kSelectionArrays = 2;

Common::vector<Operation> EnumerateOperations();
Common::vector<RefusedOperation> EnumerateRefusedOperations();
std::uint32_t ClassifySelection(bool operationDevices);
Common::vector<Operation> EnumerateDeviceOperations();
void EnumerateControllerOperations(Common::vector<Operation>& operations);
void EnumerateArrayOperations(Common::vector<Operation>& operations, const std::string& arrayId);

}  // namespace KVTSAL
