#include "STORAGEMOD/operations/src/discovery/DiscoverSlot.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

DiscoverSlot::DiscoverSlot() : Core::DeviceOperation(7) {}

DiscoverSlot::~DiscoverSlot() = default;

Core::OperationReturn DiscoverSlot::visit(Schema::Server&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
