// The cache nodes of a controller whose caching can be managed: the cache manager "<id>:CM" in the
// device tree, and below it the controller cache "<id>:CC", the caching logical drives and the data
// drives of the caching arrays. Neither node is a device: the device manager's master-id table
// maps both ids to the controller (FindDevice resolves them to it).
//
// - EnumerateCacheManagerIds (PerTypeListings.h): one selected array controller that shows the
//   cache node (ShowsManagerNode "cache") lists "<id>:CM" and maps both node ids to it; a selected
//   id that already ends in ":CM" is listed as it is.
// - EnumerateCacheIds: only when exactly one id is selected, it ends in ":CM" and resolves to an
//   array controller: "<id>:CC", then the controller's caching logical drives, then the data drives
//   whose array is a caching array (search order each, registered).
// - EnumerateCachingArrayIds: the caching arrays of the controller the first selected id resolves
//   to; nothing without a selection or for another device.
// - BuildCacheSortLists: NAME "STR_SHOW"; when the list holds anything, one value "STR_ALL" with
//   one group "STR_ARRAY": a set per controller cache entry (named by its id), then a set per array
//   (named by its id, ascending byte order) holding the logical drives below it and the drives of
//   its data (else spare) association, each set one sort list "None" in list order.
// - BuildCacheManagerDetails, BuildControllerCacheDetails (DetailsBuilders.h): the nodes' pages;
//   the controller cache adds the cache memory and caching settings sections at level 3 and above.
//
// Thread-safety: as the device manager (one request at a time).
#pragma once

#include <string>

#include "COMMON/inc/Containers.h"
#include "browser/src/ValueTypes.h"

namespace KVTSAL {

void BuildCacheSortLists(const Common::vector<std::string>& ids, DeviceFilter& filter);

}  // namespace KVTSAL
