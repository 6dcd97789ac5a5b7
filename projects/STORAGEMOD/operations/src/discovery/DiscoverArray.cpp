#include "STORAGEMOD/operations/src/discovery/DiscoverArray.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

DiscoverArray::DiscoverArray() : Core::DeviceOperation(7) {}

DiscoverArray::~DiscoverArray() = default;

Core::OperationReturn DiscoverArray::visit(Schema::ArrayController&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
