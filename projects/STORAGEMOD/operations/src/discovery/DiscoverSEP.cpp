#include "STORAGEMOD/operations/src/discovery/DiscoverSEP.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

DiscoverSEP::DiscoverSEP() : Core::DeviceOperation(7) {}

DiscoverSEP::~DiscoverSEP() = default;

Core::OperationReturn DiscoverSEP::visit(Schema::ArrayController&) {
    return NotYetBuilt(*this);
}

Core::OperationReturn DiscoverSEP::visit(Schema::StorageEnclosure&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
