#include "COMMANDMOD/core/src/atacmds/ATACommand.h"

#include <cstring>

#include "COMMANDMOD/core/src/transport/Transports.h"
#include "SYSMOD/core/src/text/HexText.h"

ATACommand::ATACommand() = default;
ATACommand::~ATACommand() = default;

void ATACommand::Complete() {}

bool ATACommand::Send(ATADevice& device) {
    return device.SendAta(*this);
}

std::uint32_t ATACommand::RequiredLength() const {
    return 0;
}

bool ATACommand::Execute(ATADevice& device) {
    std::memset(resultRegisters_, 0, sizeof resultRegisters_);
    request_.timeout = timeout_;
    askedLength_.Restore(request_.length);
    const std::uint32_t asked = request_.length;
    bool sent = Send(device);
    askedLength_.Note(asked, request_.length);
    if (sent && IsShortRead(request_.direction, request_.length, RequiredLength())) {
        request_.lowLevelStatus = kShortTransfer;
        sent = false;
    }
    if (sent) Complete();
    std::memcpy(resultRegisters_, request_.returnRegisters, sizeof resultRegisters_);
    return sent;
}

std::string ATACommand::FormatResultRegisters() const {
    return Interface::SysMod::HexBytesText(resultRegisters_, sizeof resultRegisters_, " ");
}

std::uint16_t ATACommand::GetCountOutput() const {
    using namespace Interface::SysMod::Command;
    return static_cast<std::uint16_t>((request_.returnRegisters[kReturnCount15_8] << 8) |
                                      request_.returnRegisters[kReturnCount7_0]);
}

std::uint16_t ATACommand::GetLbaLow16() const {
    using namespace Interface::SysMod::Command;
    return static_cast<std::uint16_t>((request_.returnRegisters[kReturnLba15_8] << 8) |
                                      request_.returnRegisters[kReturnLba7_0]);
}

bool ATACommand::IsAborted() const {
    return (request_.returnRegisters[Interface::SysMod::Command::kReturnError] & 0x04) != 0;
}

bool ATACommand::HasFixedFormatSense() const {
    return request_.senseResponseCode == 0x70 || request_.senseResponseCode == 0x71;
}

bool ATACommand::CountUpperNonzero() const {
    return (request_.returnRegisters[Interface::SysMod::Command::kReturnLba47_40] & 0x40) != 0;
}
