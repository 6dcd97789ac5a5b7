#include "STORAGEMOD/operations/src/reads/RequeryPhysicalDevice.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

RequeryPhysicalDevice::RequeryPhysicalDevice() : Core::DeviceOperation(7) {}

RequeryPhysicalDevice::~RequeryPhysicalDevice() = default;

Core::OperationReturn RequeryPhysicalDevice::visit(Schema::ArrayController&) {
    return NotYetBuilt(*this);
}

Core::OperationReturn RequeryPhysicalDevice::visit(Schema::SEP&) {
    return NotYetBuilt(*this);
}

Core::OperationReturn RequeryPhysicalDevice::visit(Schema::Expander&) {
    return NotYetBuilt(*this);
}

Core::OperationReturn RequeryPhysicalDevice::visit(Schema::PhysicalDrive&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
