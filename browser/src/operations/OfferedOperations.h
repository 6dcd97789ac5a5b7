// Which operations the browser offers for the selection, in the order the page shows them.
//
// - EnumerateOperations: empty while another process holds the master controller's lock (the
//   call takes the lock otherwise); one selected id: that device's list; then, for a selection of
//   only unassigned drives, the unassigned-drive entries, else for only arrays the delete-several
//   -arrays entry; nothing selected: OPERATION_WRITE_CREATE_ARRAY when the master device offers
//   it. Logs event 6 in every case.
// - ClassifySelection: bit 1 every id is an unassigned drive, bit 2 every id is an array (of the
//   operation targets with the flag, else of the selected ids); ids without a device are skipped
//   but still counted in the total.
// - EnumerateRefusedOperations: for one selected device, the write operations its list would show
//   (the same exclusion set) that its filters refused at their last pass, in the device's record
//   order, each with the refusal's reason, comment and fix advice; empty for any other selection
//   and while another process holds the controller.
// - A device's own list keeps its on-request operations and OPERATION_READ_STORAGE_SYSTEM_INFO,
//   in the device's order, less an exclusion set per list; controllers add the all-ports and
//   mode-switch entries, arrays swap their acceleration entry. The encryption manager lists its
//   log-in or log-out, the encryption dashboard's actions and the controller's other encryption
//   operations, nothing else of the controller's (its debug commands stay off the page), and
//   refuses only encryption operations.
//
// Thread-safety: as the device manager (one request at a time).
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
