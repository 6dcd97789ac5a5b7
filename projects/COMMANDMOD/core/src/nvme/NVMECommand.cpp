#include "COMMANDMOD/core/src/nvme/NVMECommand.h"

#include "COMMANDMOD/core/src/transport/Transports.h"

NVMECommand::NVMECommand() = default;
NVMECommand::~NVMECommand() = default;

void NVMECommand::Complete() {}

bool NVMECommand::Send(NVMEDevice& device) {
    return device.SendNvme(*this);
}

bool NVMECommand::Execute(NVMEDevice& device) {
    request_.timeout = timeout_;
    const bool sent = Send(device);
    if (sent) Complete();
    return sent;
}
