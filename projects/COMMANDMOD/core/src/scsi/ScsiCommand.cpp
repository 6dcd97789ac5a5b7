#include "COMMANDMOD/core/src/scsi/ScsiCommand.h"

#include "COMMANDMOD/core/src/transport/Transports.h"
#include "SYSMOD/core/src/text/HexText.h"

ScsiCommand::ScsiCommand() = default;
ScsiCommand::~ScsiCommand() = default;

bool ScsiCommand::Send(SCSIDevice& device) {
    return device.SendScsi(*this) && request_.scsiStatus == 0;
}

std::uint32_t ScsiCommand::RequiredLength() const {
    return 0;
}

void ScsiCommand::ClearAnswer() {
    ClearAnswerOf(request_);
}

bool ScsiCommand::Execute(SCSIDevice& device) {
    ResetStatus();
    std::uint8_t sense[kCommandSenseSize] = {};
    request_.sense = sense;
    request_.senseLength = kCommandSenseSize;
    request_.timeout = timeout_;
    // Answers of an earlier execution must not pass for this one's.
    request_.lowLevelStatus = 0;
    request_.commandStatus = 0;
    request_.scsiStatus = 0;

    const bool sent = Send(device);
    const std::uint32_t senseLength = request_.senseLength;
    // The sense buffer ends with this call.
    request_.sense = nullptr;
    request_.senseLength = 0;
    return RecordAnswer(sent, request_.lowLevelStatus, request_.commandStatus, request_.scsiStatus,
                        sense, senseLength, SenseFormat::Any);
}

std::string FormatHexBytes(const std::uint8_t* bytes, std::size_t count, const char* separator) {
    return Interface::SysMod::HexBytesText(bytes, count, separator ? separator : "");
}

std::uint64_t ByteSwap64(std::uint64_t value) {
    return __builtin_bswap64(value);
}
