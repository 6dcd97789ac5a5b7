#include "COMMANDMOD/core/src/nvme/NVMECommand.h"

#include "COMMANDMOD/core/src/transport/Transports.h"

NVMECommand::NVMECommand() = default;
NVMECommand::~NVMECommand() = default;

void NVMECommand::Complete() {}

bool NVMECommand::Send(NVMEDevice& device) {
    return device.SendNvme(*this);
}

std::uint32_t NVMECommand::RequiredLength() const {
    return 0;
}

bool NVMECommand::Execute(NVMEDevice& device) {
    request_.timeout = timeout_;
    askedLength_.Restore(request_.length);
    const std::uint32_t asked = request_.length;
    const bool sent = Send(device);
    askedLength_.Note(asked, request_.length);
    if (!sent) return false;
    if (IsShortRead(request_.direction, request_.length, RequiredLength())) {
        request_.lowLevelStatus = kShortTransfer;
        return false;
    }
    Complete();
    return true;
}
