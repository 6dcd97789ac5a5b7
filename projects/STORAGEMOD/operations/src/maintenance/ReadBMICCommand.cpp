#include "STORAGEMOD/operations/src/maintenance/ReadBMICCommand.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

ReadBMICCommand::ReadBMICCommand() : Core::DeviceOperation(0) {}

ReadBMICCommand::~ReadBMICCommand() = default;

Core::OperationReturn ReadBMICCommand::visit(Core::Device&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
