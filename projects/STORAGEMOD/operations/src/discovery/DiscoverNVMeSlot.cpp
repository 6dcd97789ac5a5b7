#include "STORAGEMOD/operations/src/discovery/DiscoverNVMeSlot.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

DiscoverNVMeSlot::DiscoverNVMeSlot() : Core::DeviceOperation(7) {}

DiscoverNVMeSlot::~DiscoverNVMeSlot() = default;

Core::OperationReturn DiscoverNVMeSlot::visit(Schema::Server&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
