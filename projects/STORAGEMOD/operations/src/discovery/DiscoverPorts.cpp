#include "STORAGEMOD/operations/src/discovery/DiscoverPorts.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

DiscoverPorts::DiscoverPorts() : Core::DeviceOperation(7) {}

DiscoverPorts::~DiscoverPorts() = default;

Core::OperationReturn DiscoverPorts::visit(Schema::ArrayController&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
