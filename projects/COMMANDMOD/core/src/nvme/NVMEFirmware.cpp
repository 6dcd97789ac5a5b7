#include "COMMANDMOD/core/src/nvme/NVMEFirmware.h"

#include <algorithm>
#include <cstring>

#include "COMMON/src/ByteOrder.h"

NVMEFirmwareDownload::NVMEFirmwareDownload(const std::uint8_t* image, std::uint32_t dwords,
                                           std::uint32_t chunkDwords)
    : image_(image), dwords_(dwords), chunkDwords_(chunkDwords == 0 ? 1 : chunkDwords) {}

NVMEFirmwareDownload::~NVMEFirmwareDownload() = default;

bool NVMEFirmwareDownload::Send(NVMEDevice& device) {
    request_.direction = Interface::SysMod::Command::kDirectionOut;
    std::memset(request_.command, 0, sizeof request_.command);
    request_.command[0] = kOpcode;
    bool ok = true;
    for (std::uint32_t done = 0; done < dwords_ && ok;) {
        const std::uint32_t n = std::min(dwords_ - done, chunkDwords_);
        piece_.assign(image_ + std::size_t{done} * 4, image_ + (std::size_t{done} + n) * 4);
        const std::uint64_t pointer = reinterpret_cast<std::uintptr_t>(piece_.data());
        std::memcpy(request_.command + 24, &pointer, 8);
        Common::PutLe32(request_.command, 36, n * 4);
        Common::PutLe32(request_.command, 40, n - 1);
        Common::PutLe32(request_.command, 44, done);
        request_.buffer = piece_.data();
        request_.length = n * 4;
        ok = NVMECommand::Send(device);
        done += n;
    }
    return ok;
}

NVMEFirmwareCommit::NVMEFirmwareCommit(std::uint32_t action, std::uint32_t slot,
                                       std::uint32_t timeoutSeconds)
    : action_(action), slot_(slot), timeoutSeconds_(timeoutSeconds) {}

NVMEFirmwareCommit::~NVMEFirmwareCommit() = default;

bool NVMEFirmwareCommit::Send(NVMEDevice& device) {
    request_.timeout = timeoutSeconds_;
    request_.direction = Interface::SysMod::Command::kDirectionNone;
    std::memset(request_.command, 0, sizeof request_.command);
    request_.command[0] = kOpcode;
    Common::PutLe32(request_.command, 40, (slot_ & 7u) | ((action_ & 3u) << 3));
    request_.buffer = nullptr;
    request_.length = 0;
    return NVMECommand::Send(device);
}
