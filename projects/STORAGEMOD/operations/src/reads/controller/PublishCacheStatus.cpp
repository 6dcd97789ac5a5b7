#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"

namespace Operations {

void PublishCacheStatus(Schema::ArrayController&, const CacheConfigStatusData&, const IdentifyData&,
                        const SubsystemData&, const FeaturePageData&, bool) {}

}  // namespace Operations
