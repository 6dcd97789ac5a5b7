// Request records that the command objects fill and the transport carries: one BMIC (controller)
// command and one SCSI command. Plain records, embedded by value in a command and handed to the
// transport by reference; the transport writes the status fields and the caller's data and sense
// buffers, nothing else. Direction codes: 0 data from the device, 2 to the device, 4 both ways,
// 5 no data.
#pragma once

#include <cstdint>

namespace Interface::SysMod::Command {

inline constexpr std::uint32_t kDirectionIn = 0;
inline constexpr std::uint32_t kDirectionOut = 2;
inline constexpr std::uint32_t kDirectionBoth = 4;
inline constexpr std::uint32_t kDirectionNone = 5;

struct BMICRequest {
  std::uint32_t direction = 0;
  std::uint32_t timeout = 0;            // seconds
  std::uint8_t opcode = 0;              // CDB byte 6
  std::uint32_t parameter = 0;          // CDB bytes 2-5, most significant first
  std::uint16_t unit = 0;               // low byte: unit byte (CDB 1); high byte: index byte (CDB 9)
  std::uint8_t* buffer = nullptr;
  std::uint32_t length = 0;             // buffer size in bytes
  std::uint32_t lowLevelStatus = 0;     // written: 0 or the operating-system error
  std::uint16_t commandStatus = 0;      // written: controller command status
  std::uint8_t scsiStatus = 0;          // written
  std::uint8_t* sense = nullptr;
  std::uint32_t senseLength = 0;
  std::uint32_t blockCount = 0;         // when not 0 the CDB transfer length counts blocks

  std::uint8_t UnitByte() const { return static_cast<std::uint8_t>(unit & 0xFF); }
  std::uint8_t IndexByte() const { return static_cast<std::uint8_t>(unit >> 8); }
};

struct SCSIRequest {
  std::uint32_t direction = 0;
  std::uint32_t timeout = 0;            // seconds
  const std::uint8_t* cdb = nullptr;
  std::uint8_t cdbLength = 0;
  std::uint8_t* buffer = nullptr;
  std::uint32_t length = 0;             // in: buffer size; some paths write the bytes moved
  std::uint32_t lowLevelStatus = 0;     // written
  std::uint16_t commandStatus = 0;      // written: controller command status, 0 on other paths
  std::uint8_t scsiStatus = 0;          // written
  std::uint8_t* sense = nullptr;
  std::uint32_t senseLength = 0;        // in: sense buffer size; some paths lower it
};

}  // namespace Interface::SysMod::Command
