#include "STORAGEMOD/operations/src/discovery/DiscoverRemoteVolumes.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

DiscoverRemoteVolumes::DiscoverRemoteVolumes() : Core::DeviceOperation(7) {}

DiscoverRemoteVolumes::~DiscoverRemoteVolumes() = default;

Core::OperationReturn DiscoverRemoteVolumes::visit(Schema::ArrayController&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
