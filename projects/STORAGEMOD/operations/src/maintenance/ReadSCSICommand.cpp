#include "STORAGEMOD/operations/src/maintenance/ReadSCSICommand.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

ReadSCSICommand::ReadSCSICommand() : Core::DeviceOperation(0) {}

ReadSCSICommand::~ReadSCSICommand() = default;

Core::OperationReturn ReadSCSICommand::visit(Core::Device&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
