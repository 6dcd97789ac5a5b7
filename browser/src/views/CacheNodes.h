// The cache nodes of a controller whose caching can be managed: the cache manager "<id>:CM" and
// below it the controller cache "<id>:CC", the caching logical drives and the caching arrays' data
// drives. Neither node is a device: the device manager maps both ids to the controller.
// - EnumerateCacheIds: only with exactly one selected ":CM" id of an array controller: "<id>:CC",
//   the caching logical drives, then the drives of caching arrays (registered).
// - EnumerateCachingArrayIds: the caching arrays of the first selected id's controller.
// - BuildCacheSortLists: NAME "STR_SHOW", one value "STR_ALL" with group "STR_ARRAY": a set per
//   controller cache entry, then per array (ascending id) with its logical drives and data (else
//   spare) drives. BuildCacheManagerDetails, BuildControllerCacheDetails: the nodes' pages (cache
//   sections from level 3). Thread-safety: as the device manager (one request at a time).
#pragma once

#include <string>

#include "COMMON/inc/Containers.h"
#include "browser/src/ValueTypes.h"

namespace KVTSAL {

void BuildCacheSortLists(const Common::vector<std::string>& ids, DeviceFilter& filter);

}  // namespace KVTSAL
