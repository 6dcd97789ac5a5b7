#include "STORAGEMOD/operations/src/reads/ReadArrayInfo.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

ReadArrayInfo::ReadArrayInfo() : Core::DeviceOperation(15) {}

ReadArrayInfo::~ReadArrayInfo() = default;

Core::OperationReturn ReadArrayInfo::visit(Schema::Array&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
