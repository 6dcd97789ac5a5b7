#include "STORAGEMOD/operations/src/discovery/DiscoverPhysicalDrive.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

DiscoverPhysicalDrive::DiscoverPhysicalDrive() : Core::DeviceOperation(7) {}

DiscoverPhysicalDrive::~DiscoverPhysicalDrive() = default;

Core::OperationReturn DiscoverPhysicalDrive::visit(Schema::ArrayController&) {
    return NotYetBuilt(*this);
}

Core::OperationReturn DiscoverPhysicalDrive::visit(Schema::DriveCage&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
