#include "STORAGEMOD/operations/src/reads/ReadPortInfo.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

ReadPortInfo::ReadPortInfo() : Core::DeviceOperation(7) {}

ReadPortInfo::~ReadPortInfo() = default;

Core::OperationReturn ReadPortInfo::visit(Schema::Port&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
