#include "STORAGEMOD/operations/src/discovery/DiscoverPhy.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

DiscoverPhy::DiscoverPhy() : Core::DeviceOperation(7) {}

DiscoverPhy::~DiscoverPhy() = default;

Core::OperationReturn DiscoverPhy::visit(Schema::Expander&) {
    return NotYetBuilt(*this);
}

Core::OperationReturn DiscoverPhy::visit(Schema::PhysicalDrive&) {
    return NotYetBuilt(*this);
}

Core::OperationReturn DiscoverPhy::visit(Schema::SEP&) {
    return NotYetBuilt(*this);
}

Core::OperationReturn DiscoverPhy::visit(Schema::TapeDrive&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
