#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"

namespace Operations {

void PublishConfigurationSummary(Schema::ArrayController&) {}

}  // namespace Operations
