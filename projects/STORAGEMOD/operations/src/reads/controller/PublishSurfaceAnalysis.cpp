#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"

namespace Operations {

void PublishSurfaceAnalysis(Schema::ArrayController&, const IdentifyData&,
                            const SurfaceStatusData&) {}

}  // namespace Operations
