// Fields of a LOGICAL_DRIVE_CONFIG (1024 bytes, little-endian) that every configuration operation
// reads or fills the same way: the drive parameter table with its checksum, the two time stamps,
// the data-distribution text, and the choice between the 512-byte and 4096-byte forms of the
// block-0 routines. The 64-bit data offset and block counts and the configuration-version stamp are
// members of Schema::LogicalDrive (LogicalDrive.h); the structure's drive and spare maps are
// LogicalDriveConfigDataDriveMap and LogicalDriveConfigSpareDriveMap (DriveMap.h).
//
// Thread-safety: pure functions on the caller's buffers; the time stamps read the platform clock.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

#include "COMMANDMOD/core/src/bmic/BmicBuffers.h"
#include "COMMON/inc/CopyPtr.h"

class BMICDevice;

// Bytes of a DRIVE_PARAM_TABLE.
inline constexpr std::uint64_t kDriveParamTableSize = 16;

// Fills a 16-byte DRIVE_PARAM_TABLE: cylinders and landing zone, heads, sectors per track, no
// write precompensation (FFFFh), drive control 8 above 8 heads, and the checksum that makes the 16
// bytes sum to 0; the other bytes keep what they held.
void FillDiskParameterTable(std::uint8_t* table, std::uint8_t heads, std::uint8_t sectorsPerTrack,
                            std::uint16_t cylinders);
// The local time now (platform clock) packed with value's low 6 bits on top: seconds 0-5, minutes
// 6-11, hours 12-16, day 17-21, month from 0 22-25, value 26-31.
std::uint32_t MakeConfigTimestamp(std::uint16_t value);
std::uint32_t MakeConfigTimestamp(const std::tm& local, std::uint16_t value);
// The local time now to the minute: minutes 0-5, hours 6-10, day 11-15, month from 1 16-19, year
// 20-31.
void MakeBackupTimestamp(std::uint32_t& stamp);
std::uint32_t MakeBackupTimestamp(const std::tm& local);
// ATTR_VALUE_DATA_DISTRIBUTION_MODE_* of bDataDistributionMode.
std::string DataDistributionModeText(std::uint8_t mode);
// Stamps dwSignature into block 0's disk signature / clears block 0's first wBlockSize bytes, with
// the 512-byte or 4096-byte commands as wBlockSize says; any other block size does nothing. The
// stamp answers false when block 0 could not be read or written.
bool StampDiskSignature(BMICDevice& transport, const std::uint16_t& driveNumber, bool flag,
                        const Common::copy_ptr<_LOGICAL_DRIVE_CONFIG>& config);
void ClearFirstBlock(BMICDevice& transport, const std::uint16_t& driveNumber,
                     const Common::copy_ptr<_LOGICAL_DRIVE_CONFIG>& config);
