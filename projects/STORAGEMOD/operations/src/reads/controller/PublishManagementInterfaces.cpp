#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"

namespace Operations {

void PublishManagementInterfaces(Schema::ArrayController&) {}

}  // namespace Operations
