#include "STORAGEMOD/operations/src/discovery/DiscoverSensors.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

DiscoverSensors::DiscoverSensors() : Core::DeviceOperation(7) {}

DiscoverSensors::~DiscoverSensors() = default;

Core::OperationReturn DiscoverSensors::visit(Schema::ArrayController&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
