// The operation lists and pages of the per-type views: the unassigned-drive selection
// (views/UnassignedDriveSelection.cpp) and the cache nodes.
// - EnumerateUnassignedDrivesOperations: erase, stop-erase and enable-erased on all drives (two or
//   more, each offering the single-drive operation), the two creates that can take the selection as
//   one array, and the blink.
// - GetUnassignedDrivesOperationDetails: the blink's page on the selected drives; for an accepted
//   create or erase the page of its submission of the selected ids with the master as target; else
//   an empty page. EnumerateControllerCacheOperations: what the controller offers of manage
//   accelerator, recover cache module, create caching array. EnumerateCacheManagerOperations adds,
//   when it cannot create a caching array, its first caching array's create and delete operations.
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
