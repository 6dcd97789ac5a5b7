#include "STORAGEMOD/operations/src/discovery/DiscoverHostBusAdapter.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

DiscoverHostBusAdapter::DiscoverHostBusAdapter() : Core::DeviceOperation(7) {}

DiscoverHostBusAdapter::~DiscoverHostBusAdapter() = default;

Core::OperationReturn DiscoverHostBusAdapter::visit(Schema::ModRoot&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
