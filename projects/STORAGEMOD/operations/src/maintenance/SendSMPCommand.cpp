#include "STORAGEMOD/operations/src/maintenance/SendSMPCommand.h"

#include "STORAGEMOD/operations/src/NotYetBuilt.h"

namespace Operations {

SendSMPCommand::SendSMPCommand() : Core::DeviceOperation(0) {}

SendSMPCommand::~SendSMPCommand() = default;

Core::OperationReturn SendSMPCommand::visit(Schema::Expander&) {
    return NotYetBuilt(*this);
}

}  // namespace Operations
