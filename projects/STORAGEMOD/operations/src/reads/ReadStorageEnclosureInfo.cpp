#include "STORAGEMOD/operations/src/reads/ReadStorageEnclosureInfo.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

ReadStorageEnclosureInfo::ReadStorageEnclosureInfo() : Core::DeviceOperation(7) {}

ReadStorageEnclosureInfo::~ReadStorageEnclosureInfo() = default;

Core::OperationReturn ReadStorageEnclosureInfo::visit(Schema::StorageEnclosure&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
