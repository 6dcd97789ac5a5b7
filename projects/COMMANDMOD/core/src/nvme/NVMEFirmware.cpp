#include "COMMANDMOD/core/src/nvme/NVMEFirmware.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "COMMON/src/ByteOrder.h"
#include "platform/src/DeviceIo.h"
#include "platform/src/IoControlCodes.h"
#include "platform/src/Services.h"
#include "platform/src/WinIoLayouts.h"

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

namespace {

namespace L = Platform::Layout;

constexpr std::uint32_t kSystemTimeoutSeconds = 30;

// SRB_IO_CONTROL and FIRMWARE_REQUEST_BLOCK of a request of `size` bytes.
void PutFirmwareHeader(std::vector<std::uint8_t>& packet, std::uint32_t function,
                       std::uint32_t flags, std::uint32_t dataLength) {
    L::SrbIoControl header{};
    header.headerLength = 28;
    std::memcpy(header.signature, L::kSignatureFirmware, 8);
    header.timeout = kSystemTimeoutSeconds;
    header.controlCode = Platform::MiniportCode::kFirmware;
    header.length = static_cast<std::uint32_t>(packet.size() - 28);
    L::Store(packet.data(), 0, header);
    L::FirmwareRequestBlock request{};
    request.version = 1;
    request.size = sizeof(L::FirmwareRequestBlock);
    request.function = function;
    request.flags = flags;
    request.dataBufferOffset = L::kFirmwareDataOffset;
    request.dataBufferLength = dataLength;
    L::Store(packet.data(), L::kFirmwareRequestOffset, request);
}

// Sends one request on an open handle and answers the driver's ReturnCode; a failed I/O control
// answers nullopt.
std::optional<std::uint32_t> SendFirmwareRequest(Platform::Handle handle,
                                                 std::vector<std::uint8_t>& packet) {
    std::uint32_t returned = 0;
    std::uint32_t error = 0;
    const auto size = static_cast<std::uint32_t>(packet.size());
    if (!Platform::Services::GetDeviceIo().IoControl(handle, Platform::IoControl::kScsiMiniport,
                                                     packet.data(), size, packet.data(), size,
                                                     returned, error))
        return std::nullopt;
    return L::Load<L::SrbIoControl>(packet.data(), 0).returnCode;
}

// The open handle of a device path, closed with the object.
class OpenDevice {
public:
    explicit OpenDevice(const std::string& path)
        : result_(Platform::Services::GetDeviceIo().Open(path, Platform::Access::ReadWrite)) {}
    ~OpenDevice() {
        if (result_.IsOpen()) Platform::Services::GetDeviceIo().Close(result_.handle);
    }
    OpenDevice(const OpenDevice&) = delete;
    OpenDevice& operator=(const OpenDevice&) = delete;
    const Platform::OpenResult& Result() const { return result_; }

private:
    Platform::OpenResult result_;
};

}  // namespace

WindowsSDK10NVMEFirmwareDownload::WindowsSDK10NVMEFirmwareDownload(std::string devicePath,
                                                                   const std::uint8_t* image,
                                                                   std::uint32_t dwords,
                                                                   std::uint32_t chunkDwords)
    : NVMEFirmwareDownload(image, dwords, chunkDwords),
      devicePath_(std::move(devicePath)),
      image_(image),
      dwords_(dwords),
      chunkDwords_(chunkDwords == 0 ? 2 : chunkDwords) {}

WindowsSDK10NVMEFirmwareDownload::~WindowsSDK10NVMEFirmwareDownload() = default;

bool WindowsSDK10NVMEFirmwareDownload::Send(NVMEDevice&) {
    if (DownloadPass(L::kFirmwareFlagFirstSegment, L::kFirmwareFlagLastSegment)) return true;
    return DownloadPass(0, 0);
}

bool WindowsSDK10NVMEFirmwareDownload::DownloadPass(std::uint32_t firstFlag,
                                                    std::uint32_t lastFlag) {
    request_.lowLevelStatus = 0;
    request_.status = 0;
    const OpenDevice device(devicePath_);
    if (!device.Result().IsOpen()) return false;
    const std::uint32_t area = chunkDwords_ * 4;
    const std::uint32_t segment = area / 8 * 8;
    std::vector<std::uint8_t> packet(L::kFirmwareImageOffset + area);
    const std::uint64_t total = std::uint64_t{dwords_} * 4;
    for (std::uint64_t offset = 0; offset < total;) {
        const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(segment, total - offset));
        // The last segment carries the last-segment flag instead of the first-segment one, so a
        // one-segment image is flagged controller and last only.
        std::uint32_t flags = L::kFirmwareFlagController;
        if (offset + n == total)
            flags |= lastFlag;
        else if (offset == 0)
            flags |= firstFlag;
        std::fill(packet.begin(), packet.end(), 0);
        PutFirmwareHeader(packet, L::kFirmwareFunctionDownload, flags, area + 24);
        L::StorageFirmwareDownload download{};
        download.version = 1;
        download.size = sizeof(L::StorageFirmwareDownload);
        download.offset = offset;
        download.bufferSize = n;
        L::Store(packet.data(), L::kFirmwareDataOffset, download);
        std::memcpy(packet.data() + L::kFirmwareImageOffset, image_ + offset, n);
        if (SendFirmwareRequest(device.Result().handle, packet) != L::kFirmwareStatusSuccess)
            return false;
        offset += n;
    }
    return true;
}

WindowsSDK10NVMEFirmwareCommit::WindowsSDK10NVMEFirmwareCommit(std::string devicePath,
                                                               std::uint32_t slot,
                                                               std::uint32_t timeoutSeconds)
    : NVMEFirmwareCommit(256, slot, timeoutSeconds),
      devicePath_(std::move(devicePath)),
      slot_(slot) {}

WindowsSDK10NVMEFirmwareCommit::~WindowsSDK10NVMEFirmwareCommit() = default;

bool WindowsSDK10NVMEFirmwareCommit::Send(NVMEDevice&) {
    request_.lowLevelStatus = 0;
    request_.status = 0;
    const OpenDevice device(devicePath_);
    if (!device.Result().IsOpen()) return false;
    std::vector<std::uint8_t> packet(L::kFirmwareDataOffset + sizeof(L::StorageFirmwareActivate));
    PutFirmwareHeader(packet, L::kFirmwareFunctionActivate, L::kFirmwareFlagController,
                      sizeof(L::StorageFirmwareActivate));
    L::StorageFirmwareActivate activate{};
    activate.version = 1;
    activate.size = sizeof(L::StorageFirmwareActivate);
    activate.slotToActivate = static_cast<std::uint8_t>(slot_);
    L::Store(packet.data(), L::kFirmwareDataOffset, activate);
    const std::optional<std::uint32_t> code = SendFirmwareRequest(device.Result().handle, packet);
    // The drive took the image but needs a reset to run it: status code type 1, code 11h.
    if (code == L::kFirmwareStatusPowerCycleRequired) request_.status = kStatusResetRequired;
    return code == L::kFirmwareStatusSuccess;
}
