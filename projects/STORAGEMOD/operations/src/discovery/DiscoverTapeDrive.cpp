#include "STORAGEMOD/operations/src/discovery/DiscoverTapeDrive.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

DiscoverTapeDrive::DiscoverTapeDrive() : Core::DeviceOperation(7) {}

DiscoverTapeDrive::~DiscoverTapeDrive() = default;

Core::OperationReturn DiscoverTapeDrive::visit(Schema::ArrayController&) {
    return NotYetBuilt(*this);
}

Core::OperationReturn DiscoverTapeDrive::visit(Schema::DriveCage&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
