#include "STORAGEMOD/operations/src/reads/ReadArrayControllerBootableStatus.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

ReadArrayControllerBootableStatus::ReadArrayControllerBootableStatus() : Core::DeviceOperation(7) {}

ReadArrayControllerBootableStatus::~ReadArrayControllerBootableStatus() = default;

Core::OperationReturn ReadArrayControllerBootableStatus::visit(Schema::ArrayController&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
