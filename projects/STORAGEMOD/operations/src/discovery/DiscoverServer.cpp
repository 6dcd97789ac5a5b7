#include "STORAGEMOD/operations/src/discovery/DiscoverServer.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

DiscoverServer::DiscoverServer() : Core::DeviceOperation(7) {}

DiscoverServer::~DiscoverServer() = default;

Core::OperationReturn DiscoverServer::visit(Schema::ModRoot&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
