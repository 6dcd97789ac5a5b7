#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"

namespace Operations {

void PublishPowerAndRebootStatus(Schema::ArrayController&, const IdentifyData&) {}

}  // namespace Operations
