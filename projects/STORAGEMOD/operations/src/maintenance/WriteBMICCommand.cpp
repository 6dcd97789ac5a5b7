#include "STORAGEMOD/operations/src/maintenance/WriteBMICCommand.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

WriteBMICCommand::WriteBMICCommand() : Core::DeviceOperation(7) {}

WriteBMICCommand::~WriteBMICCommand() = default;

Core::OperationReturn WriteBMICCommand::visit(Core::Device&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
