#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"

namespace Operations {

void PublishBackupPowerStatus(Schema::ArrayController&, const CacheConfigStatusData&) {}

}  // namespace Operations
