#include "COMMANDMOD/core/src/atacmds/ATACommand.h"

#include <cstring>

#include "COMMANDMOD/core/src/transport/Transports.h"

ATACommand::ATACommand() = default;
ATACommand::~ATACommand() = default;

void ATACommand::Complete() {}

bool ATACommand::Send(ATADevice& device) { return device.SendAta(*this); }

bool ATACommand::Execute(ATADevice& device) {
    std::memset(resultRegisters_, 0, sizeof resultRegisters_);
    request_.timeout = timeout_;
    const bool sent = Send(device);
    if (sent) Complete();
    std::memcpy(resultRegisters_, request_.returnRegisters, sizeof resultRegisters_);
    return sent;
}
