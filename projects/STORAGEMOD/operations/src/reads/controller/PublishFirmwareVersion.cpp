#include "STORAGEMOD/operations/src/reads/controller/ControllerPublishers.h"

namespace Operations {

void PublishFirmwareVersion(Schema::ArrayController&, const std::string&, const IdentifyData&) {}

}  // namespace Operations
