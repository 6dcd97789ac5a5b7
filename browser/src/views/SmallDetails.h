// The smaller details views: SSD cache statistics rows of a logical drive, and (through
// DetailsBuilders.h) the pages of partitions, storage enclosures, UBM backplanes and tape drives.
//
// AddSsdCacheStatisticsRows runs the drive's statistics read on the request thread (nothing is
// kept) and appends its counters; a hit rate shows as a whole percentage ("87.5" gives "88%"), an
// absent one as "0". It answers whether the drive offers the read, whatever the read's result.
//
// Thread-safety: one request at a time, as the device manager.
#pragma once

#include "COMMON/inc/SharedPtr.h"
#include "browser/src/views/DetailsPage.h"

namespace Core {
class Device;
}

namespace KVTSAL {

bool AddSsdCacheStatisticsRows(Common::shared_ptr<Core::Device> logicalDrive,
                               DetailsSection& section);

}  // namespace KVTSAL
