// Stand-ins for the builders whose views have not landed: empty pages.

#include "browser/src/views/DetailsBuilders.h"

namespace KVTSAL {

DetailsPage BuildPhysicalDriveDetails(DetailsDevice, std::int32_t) {
    return DetailsPage();
}

}  // namespace KVTSAL
