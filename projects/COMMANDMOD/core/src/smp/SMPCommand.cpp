#include "COMMANDMOD/core/src/smp/SMPCommand.h"

#include "COMMANDMOD/core/src/transport/Transports.h"

SMPCommand::SMPCommand() = default;
SMPCommand::~SMPCommand() = default;

bool SMPCommand::Send(SCSIDevice& device) {
    return device.SendSmp(*this) && request_.lowLevelStatus == 0;
}

bool SMPCommand::Execute(SCSIDevice& device) {
    request_.lowLevelStatus = 0;
    const bool sent = Send(device);
    return request_.lowLevelStatus == 0 && sent;
}

LogicalIOCommand::LogicalIOCommand(bool write, std::uint8_t* buffer, std::uint32_t length,
                                   std::uint32_t blockSize, std::uint64_t lba) {
    request_.direction = write ? Interface::SysMod::Command::kDirectionOut
                               : Interface::SysMod::Command::kDirectionIn;
    request_.lba = lba;
    request_.buffer = buffer;
    request_.length = length;
    request_.blockSize = blockSize;
}

LogicalIOCommand::~LogicalIOCommand() = default;

bool LogicalIOCommand::Send(LogicalIODevice& device) {
    return device.Transfer(*this) && request_.status == 0;
}

bool LogicalIOCommand::Execute(LogicalIODevice& device) {
    request_.status = 0;
    const bool sent = Send(device);
    return request_.status == 0 && sent;
}
