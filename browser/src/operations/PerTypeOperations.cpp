#include "browser/src/operations/PerTypeOperations.h"

namespace KVTSAL {

void EnumerateControllerCacheOperations(Common::vector<Operation>&) {}

void EnumerateCacheManagerOperations(Common::vector<Operation>&) {}

}  // namespace KVTSAL
