// The configuration record (RIS) a controller with logical drives keeps on each of its drives:
// big-endian, byte 0 the drive's entry, 4 CRC-32 over the bytes from 8 up to the end offset at
// 24, 8 "VQRD_RIS", 16 the format, 0x1060 the creating controller's 16-byte id (its serial number,
// NUL-padded), 0x2020 the event count, 0x2022 the oldest event's slot, from 0x2024 the
// ring of 128 44-byte events, from 16437 the box and bay of every entry (28 bytes apart), and the
// drive's index in the last two bytes. The CRC leaves the last two bytes out, so records of one
// controller differ only in byte 0 and those two.
//
// Thread-safety: call under the machine's lock (it writes the drives' media).
#pragma once

#include <cstdint>
#include <vector>

#include "sim/src/Model.h"

namespace sim {

// Bytes of a record the controller places itself, and the blocks they take.
inline constexpr std::uint32_t kConfigurationRecordBytes = 32768;
std::uint32_t ConfigurationRecordBlocks(std::uint32_t blockSize);

// The record of the drive at `entry` of c's drives, `bytes` long.
std::vector<std::uint8_t> BuildConfigurationRecord(const Controller& c, std::size_t entry,
                                                   std::size_t bytes);

// On a controller with logical drives: places a record at the end of each drive whose place was not
// configured, then writes every drive's record (risBlocks blocks at risStart) into its media.
void WriteConfigurationRecords(Controller& c);

}  // namespace sim
