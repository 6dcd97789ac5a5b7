// Stand-ins for the builders whose views have not landed: empty pages.

#include "browser/src/views/DetailsBuilders.h"

namespace KVTSAL {

DetailsPage BuildCacheManagerDetails(DetailsDevice, std::int32_t) {
    return DetailsPage();
}
DetailsPage BuildControllerCacheDetails(DetailsDevice, std::int32_t) {
    return DetailsPage();
}
DetailsPage BuildPhysicalDriveDetails(DetailsDevice, std::int32_t) {
    return DetailsPage();
}

}  // namespace KVTSAL
