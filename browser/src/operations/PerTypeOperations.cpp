#include "browser/src/operations/PerTypeOperations.h"

namespace KVTSAL {

void EnumerateUnassignedDrivesOperations(Common::vector<Operation>&) {}

OperationDetailsHandle GetUnassignedDrivesOperationDetails(const std::string& operationId) {
    return OperationDetailsHandle(new OperationDetails(operationId));
}

void EnumerateControllerCacheOperations(Common::vector<Operation>&) {}

void EnumerateCacheManagerOperations(Common::vector<Operation>&) {}

}  // namespace KVTSAL
