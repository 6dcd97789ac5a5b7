#include "COMMANDMOD/core/src/nvme/NVMEIdentify.h"

#include <cstring>

#include "COMMANDMOD/core/src/scsi/ScsiCommand.h"
#include "COMMON/src/ByteOrder.h"
#include "COMMON/src/TextHelpers.h"

NVMEIdentify::NVMEIdentify(std::uint32_t namespaceId, std::uint32_t cns)
    : data_(std::uint64_t{kSize}) {
    std::memset(data_.Get(), kFill, kSize);
    request_.direction = Interface::SysMod::Command::kDirectionIn;
    request_.command[0] = kOpcode;
    std::memcpy(request_.command + 4, &namespaceId, 4);
    const std::uint32_t length = kSize;
    std::memcpy(request_.command + 36, &length, 4);
    std::memcpy(request_.command + 40, &cns, 4);
    request_.buffer = data_.Get();
    request_.length = kSize;
}

NVMEIdentify::~NVMEIdentify() = default;

bool NVMEIdentify::Send(NVMEDevice& device) {
    const auto address = reinterpret_cast<std::uintptr_t>(data_.Get());
    const std::uint64_t pointer = address;
    std::memcpy(request_.command + 24, &pointer, 8);
    request_.buffer = data_.Get();
    request_.length = kSize;
    return NVMECommand::Send(device);
}

std::string NVMEIdentify::Text(std::uint32_t offset, std::uint32_t length) const {
    return Common::Trim(std::string(reinterpret_cast<const char*>(data_.Get() + offset), length));
}

NVMEIdentifyController::NVMEIdentifyController() : NVMEIdentify(0, 1) {}

NVMEIdentifyNamespace::NVMEIdentifyNamespace(std::uint32_t namespaceId)
    : NVMEIdentify(namespaceId, 0) {}

std::uint32_t NVMEIdentifyNamespace::GetBlockSize() const {
    const std::uint32_t format = GetData()[26] & 0x0F;
    const std::uint32_t lbads = (Common::GetLe32(Bytes(), 128 + 4 * format) >> 16) & 0xFF;
    return lbads < 32 ? (1u << lbads) : 0;
}

std::string NVMEIdentifyNamespace::GetUniqueIdentifierHex() const {
    return FormatHexBytes(GetData() + 120, 8, "");
}
