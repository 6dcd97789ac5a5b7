#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"

namespace Operations {

void PublishMNPDelay(Schema::ArrayController&, const IdentifyData&, const MnpStatusData&) {}

}  // namespace Operations
