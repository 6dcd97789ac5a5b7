#include "STORAGEMOD/operations/src/discovery/DiscoverDriveCage.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

DiscoverDriveCage::DiscoverDriveCage() : Core::DeviceOperation(7) {}

DiscoverDriveCage::~DiscoverDriveCage() = default;

Core::OperationReturn DiscoverDriveCage::visit(Schema::StorageEnclosure&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
