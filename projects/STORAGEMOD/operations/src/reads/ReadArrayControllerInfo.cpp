#include "STORAGEMOD/operations/src/reads/ReadArrayControllerInfo.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

ReadArrayControllerInfo::ReadArrayControllerInfo() : Core::DeviceOperation(15) {}

ReadArrayControllerInfo::~ReadArrayControllerInfo() = default;

Core::OperationReturn ReadArrayControllerInfo::visit(Schema::ArrayController&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
