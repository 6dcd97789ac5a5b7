#include "STORAGEMOD/operations/src/discovery/DiscoverExpander.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

DiscoverExpander::DiscoverExpander() : Core::DeviceOperation(7) {}

DiscoverExpander::~DiscoverExpander() = default;

Core::OperationReturn DiscoverExpander::visit(Schema::ArrayController&) {
    return NotYetBuilt(*this);
}

Core::OperationReturn DiscoverExpander::visit(Schema::StorageEnclosure&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
