#include "STORAGEMOD/operations/src/maintenance/SendATACommand.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

SendATACommand::SendATACommand() : Core::DeviceOperation(0) {}

SendATACommand::~SendATACommand() = default;

Core::OperationReturn SendATACommand::visit(Core::Device&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
