#include "STORAGEMOD/operations/src/discovery/DiscoverLogicalDrive.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

DiscoverLogicalDrive::DiscoverLogicalDrive() : Core::DeviceOperation(7) {}

DiscoverLogicalDrive::~DiscoverLogicalDrive() = default;

Core::OperationReturn DiscoverLogicalDrive::visit(Schema::Array&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
