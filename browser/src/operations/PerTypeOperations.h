// The operation lists and pages of the per-type views that the operation menus and commands call:
// the unassigned-drive selection and the cache nodes. Declared for their callers; the views that
// fill them are not built yet, so the lists append nothing and the page is the operation's empty
// page.
#pragma once

#include <string>

#include "COMMON/inc/Containers.h"
#include "browser/src/ValueTypes.h"
#include "browser/src/operations/OperationDetails.h"

namespace KVTSAL {

void EnumerateUnassignedDrivesOperations(Common::vector<Operation>& operations);
OperationDetailsHandle GetUnassignedDrivesOperationDetails(const std::string& operationId);
void EnumerateControllerCacheOperations(Common::vector<Operation>& operations);
void EnumerateCacheManagerOperations(Common::vector<Operation>& operations);

}  // namespace KVTSAL
