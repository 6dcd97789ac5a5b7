#include "STORAGEMOD/operations/src/maintenance/WriteDeviceBlink.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

WriteDeviceBlink::WriteDeviceBlink() : Core::DeviceOperation(7) {}

WriteDeviceBlink::~WriteDeviceBlink() = default;

Core::OperationReturn WriteDeviceBlink::visit(Schema::ArrayController&) {
    return NotYetBuilt(*this);
}

Core::OperationReturn WriteDeviceBlink::visit(Schema::Array&) {
    return NotYetBuilt(*this);
}

Core::OperationReturn WriteDeviceBlink::visit(Schema::DriveCage&) {
    return NotYetBuilt(*this);
}

Core::OperationReturn WriteDeviceBlink::visit(Schema::LogicalDrive&) {
    return NotYetBuilt(*this);
}

Core::OperationReturn WriteDeviceBlink::visit(Schema::PhysicalDrive&) {
    return NotYetBuilt(*this);
}

Core::OperationReturn WriteDeviceBlink::visit(Schema::StorageEnclosure&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
