#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"

namespace Operations {

void PublishManufacturingDataFormat(Schema::ArrayController&, const IdentifyData&,
                                    const FeaturePageData&, bool) {}

}  // namespace Operations
