#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"

namespace Operations {

void PublishMinimumStripSizes(Schema::ArrayController&, const IdentifyData&) {}

}  // namespace Operations
