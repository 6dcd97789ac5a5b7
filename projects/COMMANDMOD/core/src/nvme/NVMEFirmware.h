// NVMe firmware update admin commands.
//
// NVMEFirmwareDownload is Firmware Image Download (11h): the image in pieces of the chunk length
// (in dwords), each a request of its own with NUMD (CDW10) = dwords - 1 and OFST (CDW11) = the
// piece's dword offset from the image start; it stops at the first piece that fails, and an empty
// image sends nothing and succeeds. Each piece is copied into the command's own buffer, so the
// image is only read.
// NVMEFirmwareCommit is Firmware Commit (10h), no data: CDW10 = slot (bits 2:0) | action (bits
// 4:3), so action 1 with slot 2 gives 0Ah; its time-out goes into the request.
//
// The WindowsSDK10 pair hands the same work to the operating system's NVMe driver: they open the
// drive's device path and send IOCTL_SCSI_MINIPORT with the "FIRMWARE" requests. The download
// sends pieces of 4096 bytes, each with its byte Offset and BufferSize, every one flagged 1 (the
// controller), the first also 4 and the last 2 (the last-segment flag replaces the first-segment
// one: a one-segment image is flagged 3); when that pass fails the whole transfer runs once more
// without flags. The commit activates the slot (flag 1). A request fails when the open or the I/O
// control fails or the driver's ReturnCode is not 0; the low-level status and the status word
// then stay 0, except that a commit answered "power cycle required" (20h) gets the status word
// 0111h (firmware accepted, a reset activates it).
//
// Thread-safety: a command object belongs to one thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "COMMANDMOD/core/src/nvme/NVMECommand.h"

class NVMEFirmwareDownload : public NVMECommand {
public:
    static constexpr std::uint8_t kOpcode = 0x11;
    NVMEFirmwareDownload(const std::uint8_t* image, std::uint32_t dwords,
                         std::uint32_t chunkDwords);
    ~NVMEFirmwareDownload() override;
    bool Send(NVMEDevice& device) override;

private:
    const std::uint8_t* image_;
    std::uint32_t dwords_;
    std::uint32_t chunkDwords_;
    std::vector<std::uint8_t> piece_;
};

class NVMEFirmwareCommit : public NVMECommand {
public:
    static constexpr std::uint8_t kOpcode = 0x10;
    NVMEFirmwareCommit(std::uint32_t action, std::uint32_t slot, std::uint32_t timeoutSeconds);
    ~NVMEFirmwareCommit() override;
    bool Send(NVMEDevice& device) override;

private:
    std::uint32_t action_;
    std::uint32_t slot_;
    std::uint32_t timeoutSeconds_;
};

class WindowsSDK10NVMEFirmwareDownload : public NVMEFirmwareDownload {
public:
    WindowsSDK10NVMEFirmwareDownload(std::string devicePath, const std::uint8_t* image,
                                     std::uint32_t dwords, std::uint32_t chunkDwords);
    ~WindowsSDK10NVMEFirmwareDownload() override;
    bool Send(NVMEDevice& device) override;

private:
    bool DownloadPass(std::uint32_t firstFlag, std::uint32_t lastFlag);

    std::string devicePath_;
    const std::uint8_t* image_;
    std::uint32_t dwords_;
    std::uint32_t chunkDwords_;
};

class WindowsSDK10NVMEFirmwareCommit : public NVMEFirmwareCommit {
public:
    static constexpr std::uint16_t kStatusResetRequired = 0x0111;
    WindowsSDK10NVMEFirmwareCommit(std::string devicePath, std::uint32_t slot,
                                   std::uint32_t timeoutSeconds);
    ~WindowsSDK10NVMEFirmwareCommit() override;
    bool Send(NVMEDevice& device) override;

private:
    std::string devicePath_;
    std::uint32_t slot_;
};
