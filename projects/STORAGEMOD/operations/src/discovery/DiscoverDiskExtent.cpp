#include "STORAGEMOD/operations/src/discovery/DiscoverDiskExtent.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

DiscoverDiskExtent::DiscoverDiskExtent() : Core::DeviceOperation(7) {}

DiscoverDiskExtent::~DiscoverDiskExtent() = default;

Core::OperationReturn DiscoverDiskExtent::visit(Schema::StorageVolume&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
