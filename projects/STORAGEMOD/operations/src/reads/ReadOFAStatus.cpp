#include "STORAGEMOD/operations/src/reads/ReadOFAStatus.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

ReadOFAStatus::ReadOFAStatus() : Core::DeviceOperation(15) {}

ReadOFAStatus::~ReadOFAStatus() = default;

Core::OperationReturn ReadOFAStatus::visit(Schema::ArrayController&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
