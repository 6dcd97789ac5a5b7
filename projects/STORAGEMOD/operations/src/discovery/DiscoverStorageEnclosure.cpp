#include "STORAGEMOD/operations/src/discovery/DiscoverStorageEnclosure.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

DiscoverStorageEnclosure::DiscoverStorageEnclosure() : Core::DeviceOperation(7) {}

DiscoverStorageEnclosure::~DiscoverStorageEnclosure() = default;

Core::OperationReturn DiscoverStorageEnclosure::visit(Schema::ArrayController&) {
    return NotYetBuilt(*this);
}

Core::OperationReturn DiscoverStorageEnclosure::visit(Schema::HostBusAdapter&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
