#include "STORAGEMOD/operations/src/discovery/WriteAllowedControllerDiscovery.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

WriteAllowedControllerDiscovery::WriteAllowedControllerDiscovery() : Core::DeviceOperation(7) {}

WriteAllowedControllerDiscovery::~WriteAllowedControllerDiscovery() = default;

Core::OperationReturn WriteAllowedControllerDiscovery::visit(Schema::ModRoot&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
