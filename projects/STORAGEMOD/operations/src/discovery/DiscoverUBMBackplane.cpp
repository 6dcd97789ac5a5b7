#include "STORAGEMOD/operations/src/discovery/DiscoverUBMBackplane.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

DiscoverUBMBackplane::DiscoverUBMBackplane() : Core::DeviceOperation(7) {}

DiscoverUBMBackplane::~DiscoverUBMBackplane() = default;

Core::OperationReturn DiscoverUBMBackplane::visit(Schema::SEP&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
