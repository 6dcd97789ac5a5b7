#include "STORAGEMOD/operations/src/reads/ReadDeviceLEDInfo.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

ReadDeviceLEDInfo::ReadDeviceLEDInfo() : Core::DeviceOperation(7) {}

ReadDeviceLEDInfo::~ReadDeviceLEDInfo() = default;

Core::OperationReturn ReadDeviceLEDInfo::visit(Schema::ArrayController&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
