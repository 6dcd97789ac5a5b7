// I/O-control codes the library sends (the operating system's storage controls) and the control
// codes carried inside IOCTL_SCSI_MINIPORT requests (SRB_IO_CONTROL.ControlCode), as our own
// constants.
#pragma once

#include <cstdint>

namespace Platform::IoControl {

// Operating-system I/O controls.
inline constexpr std::uint32_t kScsiMiniport = 0x0004D008;
inline constexpr std::uint32_t kScsiPassThroughDirect = 0x0004D014;
inline constexpr std::uint32_t kScsiGetAddress = 0x00041018;
inline constexpr std::uint32_t kScsiRescanBus = 0x0004101C;
inline constexpr std::uint32_t kAtaPassThroughDirect = 0x0004D030;
inline constexpr std::uint32_t kStorageQueryProperty = 0x002D1400;
inline constexpr std::uint32_t kStorageGetDeviceNumber = 0x002D1080;
inline constexpr std::uint32_t kDiskGetDriveGeometry = 0x00070000;
inline constexpr std::uint32_t kDiskGetDriveLayoutEx = 0x00070050;
inline constexpr std::uint32_t kDiskGetLengthInfo = 0x0007405C;
inline constexpr std::uint32_t kVolumeGetVolumeDiskExtents = 0x00560000;

}  // namespace Platform::IoControl

namespace Platform::MiniportCode {

// Controller pass-through packet ("ZKTCISS").
inline constexpr std::uint32_t kCissPassThrough = 2;

// CSMI control codes ("CSMIALL", "ZKTCSMI", "CSMISAS").
inline constexpr std::uint32_t kCsmiGetDriverInfo = 1;
inline constexpr std::uint32_t kCsmiGetControllerConfig = 2;
inline constexpr std::uint32_t kCsmiGetControllerStatus = 3;
inline constexpr std::uint32_t kCsmiGetPhyInfo = 20;
inline constexpr std::uint32_t kCsmiSmpPassThrough = 23;
inline constexpr std::uint32_t kCsmiSspPassThrough = 24;
inline constexpr std::uint32_t kCsmiPauseBackgroundActivity = 37;
inline constexpr std::uint32_t kCsmiResumeBackgroundActivity = 38;

// SIS miniport interface ("OSTAPI").
inline constexpr std::uint32_t kOstapiPreliminaryFirst = 0x4203B;
inline constexpr std::uint32_t kOstapiPreliminaryQuery = 0x42033;
inline constexpr std::uint32_t kOstapiResetController = 0x4203F;
inline constexpr std::uint32_t kOstapiRequestBlock = 0x42260;
inline constexpr std::uint32_t kOstapiScsiPassThrough = 0x42264;

// NVMe miniport pass-through ("NvmeMini").
inline constexpr std::uint32_t kNvmePassThrough = 0xE0002000;

// The operating system's firmware requests ("FIRMWARE").
inline constexpr std::uint32_t kFirmware = 0x1B0780;

}  // namespace Platform::MiniportCode
