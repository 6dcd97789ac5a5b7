// NVMe firmware update admin commands. NVMEFirmwareDownload (11h) sends the image in chunk-length
// pieces (NUMD = dwords - 1, OFST = dword offset), stops at the first failure; an empty image sends
// nothing and succeeds. NVMEFirmwareCommit (10h): CDW10 = slot (bits 2:0) | action (bits 4:3).
// The WindowsSDK10 pair hands the same to the system's NVMe driver (IOCTL_SCSI_MINIPORT
// "FIRMWARE"): 4096-byte pieces flagged first / last (one segment: both), the transfer repeated
// once without flags after a failure; the commit activates the slot. A failed open, I/O control or
// non-zero ReturnCode fails the request with statuses 0, except "power cycle required" (20h) on a
// commit: status word 0111h (accepted, a reset activates it).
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
