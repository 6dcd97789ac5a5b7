#include "STORAGEMOD/operations/src/discovery/DiscoverParityGroup.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

DiscoverParityGroup::DiscoverParityGroup() : Core::DeviceOperation(7) {}

DiscoverParityGroup::~DiscoverParityGroup() = default;

Core::OperationReturn DiscoverParityGroup::visit(Schema::LogicalDrive&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
