#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"

namespace Operations {

void PublishSubsystemInformation(Schema::ArrayController&, const SubsystemData&) {}

}  // namespace Operations
