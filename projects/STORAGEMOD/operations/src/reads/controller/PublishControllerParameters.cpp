#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"

namespace Operations {

void PublishControllerParameters(Schema::ArrayController&, const IdentifyData&,
                                 const ControllerParametersData&, const SubsystemData&,
                                 const FeaturePageData&, bool) {}

}  // namespace Operations
