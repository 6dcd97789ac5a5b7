#include "COMMANDMOD/core/src/scsi/CdbCommand.h"

#include <algorithm>
#include <cstring>

#include "COMMANDMOD/core/src/transport/Transports.h"
#include "COMMON/src/ByteOrder.h"

CdbCommand::CdbCommand(std::initializer_list<std::uint8_t> cdb, std::uint32_t direction,
                       void* buffer, std::uint32_t length) {
    SetCdb(cdb);
    SetTransfer(direction, buffer, length);
}

CdbCommand::~CdbCommand() = default;

void CdbCommand::SetCdb(std::initializer_list<std::uint8_t> cdb) {
    std::memset(cdb_, 0, sizeof cdb_);
    cdbLength_ = 0;
    for (std::uint8_t byte : cdb) {
        if (cdbLength_ == kMaxCdbLength) break;
        cdb_[cdbLength_++] = byte;
    }
}

void CdbCommand::SetTransfer(std::uint32_t direction, void* buffer, std::uint32_t length) {
    direction_ = direction;
    buffer_ = static_cast<std::uint8_t*>(buffer);
    length_ = length;
}

bool CdbCommand::SendCdb(SCSIDevice& device) {
    request_.cdb = cdb_;
    request_.cdbLength = cdbLength_;
    request_.direction = direction_;
    request_.buffer = buffer_;
    request_.length = length_;
    ClearAnswer();
    if (!device.SendScsi(*this) || request_.scsiStatus != 0) return false;
    if (IsShortRead(direction_, request_.length, RequiredLength())) {
        request_.lowLevelStatus = kShortTransfer;
        return false;
    }
    return true;
}

bool CdbCommand::Refuse() {
    request_.lowLevelStatus = kCommandRefused;
    return false;
}

bool CdbCommand::Send(SCSIDevice& device) {
    if (refused_) return Refuse();
    const bool ok = SendCdb(device);
    if (ok) Complete();
    return ok;
}

std::uint32_t CdbCommand::StatedPageLength(std::uint32_t header, std::size_t offset,
                                           unsigned width) const {
    const std::uint32_t asked = buffer_ == nullptr ? 0 : length_;
    if (request_.length < header || asked < header) return std::min(header, asked);
    const std::span<const std::uint8_t> reply(buffer_, asked);
    const std::uint64_t stated =
        Common::ReadInteger(reply, offset, width, std::endian::big).value_or(0);
    return static_cast<std::uint32_t>(std::min<std::uint64_t>(header + stated, asked));
}

void CdbCommand::ReplyFieldToHostOrder(std::size_t offset, unsigned width) {
    const std::span<std::uint8_t> reply(buffer_, buffer_ == nullptr ? 0 : length_);
    if (const auto value = Common::ReadInteger(reply, offset, width, std::endian::big))
        Common::WriteInteger(reply, offset, width, std::endian::native, *value);
}
