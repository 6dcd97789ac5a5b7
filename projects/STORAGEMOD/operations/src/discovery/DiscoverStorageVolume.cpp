#include "STORAGEMOD/operations/src/discovery/DiscoverStorageVolume.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

DiscoverStorageVolume::DiscoverStorageVolume() : Core::DeviceOperation(7) {}

DiscoverStorageVolume::~DiscoverStorageVolume() = default;

Core::OperationReturn DiscoverStorageVolume::visit(Schema::ArrayController&) {
    return NotYetBuilt(*this);
}

Core::OperationReturn DiscoverStorageVolume::visit(Schema::HostBusAdapter&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
