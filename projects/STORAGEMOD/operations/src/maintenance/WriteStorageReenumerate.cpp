#include "STORAGEMOD/operations/src/maintenance/WriteStorageReenumerate.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

WriteStorageReenumerate::WriteStorageReenumerate() : Core::DeviceOperation(7) {}

WriteStorageReenumerate::~WriteStorageReenumerate() = default;

Core::OperationReturn WriteStorageReenumerate::visit(Core::Device&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
