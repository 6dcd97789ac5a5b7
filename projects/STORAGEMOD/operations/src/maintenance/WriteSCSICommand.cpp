#include "STORAGEMOD/operations/src/maintenance/WriteSCSICommand.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

WriteSCSICommand::WriteSCSICommand() : Core::DeviceOperation(7) {}

WriteSCSICommand::~WriteSCSICommand() = default;

Core::OperationReturn WriteSCSICommand::visit(Core::Device&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
