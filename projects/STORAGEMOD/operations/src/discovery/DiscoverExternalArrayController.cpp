#include "STORAGEMOD/operations/src/discovery/DiscoverExternalArrayController.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

DiscoverExternalArrayController::DiscoverExternalArrayController() : Core::DeviceOperation(7) {}

DiscoverExternalArrayController::~DiscoverExternalArrayController() = default;

Core::OperationReturn DiscoverExternalArrayController::visit(Schema::ArrayController&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
