#include "STORAGEMOD/operations/src/discovery/DiscoverArrayController.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

DiscoverArrayController::DiscoverArrayController() : Core::DeviceOperation(7) {}

DiscoverArrayController::~DiscoverArrayController() = default;

Core::OperationReturn DiscoverArrayController::visit(Schema::ModRoot&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
