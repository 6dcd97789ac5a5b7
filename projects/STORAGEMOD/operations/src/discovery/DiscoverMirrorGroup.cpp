#include "STORAGEMOD/operations/src/discovery/DiscoverMirrorGroup.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

DiscoverMirrorGroup::DiscoverMirrorGroup() : Core::DeviceOperation(7) {}

DiscoverMirrorGroup::~DiscoverMirrorGroup() = default;

Core::OperationReturn DiscoverMirrorGroup::visit(Schema::LogicalDrive&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
