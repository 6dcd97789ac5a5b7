// The operation lists and pages of the per-type views that the operation menus and commands call:
// the unassigned-drive selection and the cache nodes.
// - EnumerateUnassignedDrivesOperations: the erase, stop-erase and enable-erased operations on
//   all drives (two or more, each offering the single-drive operation), the two create
//   operations that can take the selection as one array, and the blink, in this order.
// - GetUnassignedDrivesOperationDetails: the blink's page with the selected drives as targets;
//   for an accepted create or erase operation, the page of its submission of the selected ids
//   ("STR_MSG_SEL_PDRIVES_FOR_ARRAY", "a|b|c") with the master as target; otherwise an empty page.
// (views/UnassignedDriveSelection.cpp.)
// - EnumerateControllerCacheOperations: of the master device (the controller), in this order,
//   each it offers: manage array accelerator, recover cache module, create caching array.
// - EnumerateCacheManagerOperations: the same; then, only when the controller does not offer to
//   create a caching array, of its first caching array: create caching logical drive when offered
//   and delete caching array when the array offers its deletion.
#pragma once

#include <string>

#include "COMMON/inc/Containers.h"
#include "browser/src/ValueTypes.h"
#include "browser/src/operations/OperationDetails.h"

namespace KVTSAL {

void EnumerateUnassignedDrivesOperations(Common::vector<Operation>& operations);
OperationDetailsHandle GetUnassignedDrivesOperationDetails(const std::string& operationId);
void EnumerateControllerCacheOperations(Common::vector<Operation>& operations);
// The controller's own cache operations the two lists above take, in their order.
bool IsControllerCacheOperation(const std::string& operationId);
void EnumerateCacheManagerOperations(Common::vector<Operation>& operations);

}  // namespace KVTSAL
