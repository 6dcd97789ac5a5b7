#include "STORAGEMOD/operations/src/discovery/DiscoverNonQuorvexPhysicalDrive.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

DiscoverNonQuorvexPhysicalDrive::DiscoverNonQuorvexPhysicalDrive() : Core::DeviceOperation(7) {}

DiscoverNonQuorvexPhysicalDrive::~DiscoverNonQuorvexPhysicalDrive() = default;

Core::OperationReturn DiscoverNonQuorvexPhysicalDrive::visit(Schema::HostBusAdapter&) {
    return NotYetBuilt(*this);
}

Core::OperationReturn DiscoverNonQuorvexPhysicalDrive::visit(Schema::StorageEnclosure&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
