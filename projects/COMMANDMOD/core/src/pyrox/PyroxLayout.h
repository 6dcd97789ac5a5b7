// Byte layout of a drive instruction program image, shared by the builder and the dump.
//
// All offsets are from the start of the image; integers are little-endian. Constants only.
#pragma once

#include <cstdint>

namespace PyroxLayout {

inline constexpr std::uint32_t kSignature = 0x436c4272;  // "rBlC"
inline constexpr std::uint8_t kKindScsi = 0x53;          // "S"
inline constexpr std::uint8_t kKindControl = 0x43;       // "C"
inline constexpr std::uint8_t kScsiTimeout = 60;

// Header.
inline constexpr std::uint32_t kHeaderSize = 48;
inline constexpr std::uint32_t kSignatureAt = 0x00;
inline constexpr std::uint32_t kHeaderSizeAt = 0x04;
inline constexpr std::uint32_t kHeaderCrcAt = 0x08;
inline constexpr std::uint32_t kStatusOffsetAt = 0x0C;
inline constexpr std::uint32_t kStatusSizeAt = 0x10;
inline constexpr std::uint32_t kStatusCrcAt = 0x14;
inline constexpr std::uint32_t kRequestOffsetAt = 0x18;
inline constexpr std::uint32_t kRequestSizeAt = 0x1C;
inline constexpr std::uint32_t kRequestCrcAt = 0x20;
inline constexpr std::uint32_t kDataOffsetAt = 0x24;
inline constexpr std::uint32_t kDataSizeAt = 0x28;
inline constexpr std::uint32_t kDataCrcAt = 0x2C;
inline constexpr std::uint32_t kHeaderCrcFrom = 0x0C;  // the header CRC covers 0x0C..0x2F
inline constexpr std::uint32_t kHeaderCrcLength = 36;

// Status block.
inline constexpr std::uint32_t kStatusOffset = 48;
inline constexpr std::uint32_t kStatusSize = 44;
inline constexpr std::uint32_t kStatusBlockSizeAt = 0x30;
inline constexpr std::uint32_t kStatusValueAt = 0x38;
inline constexpr std::uint32_t kStatusDateAt = 0x3C;
inline constexpr std::uint32_t kStatusTimeAt = 0x40;
inline constexpr std::uint32_t kStatusRevisionAt = 0x4C;
inline constexpr std::uint32_t kStatusRevisionWidth = 4;

// Request; the instructions follow it directly.
inline constexpr std::uint32_t kRequestOffset = 92;
inline constexpr std::uint32_t kRequestFixedSize = 112;
inline constexpr std::uint32_t kRequestFixedSizeAt = 0x5C;
inline constexpr std::uint32_t kRequestFlagsAt = 0x60;
inline constexpr std::uint32_t kCreatorAt = 0x64;
inline constexpr std::uint32_t kCreatorWidth = 32;
inline constexpr std::uint32_t kTargetRevisionAt = 0x84;
inline constexpr std::uint32_t kTargetRomRevisionAt = 0x88;
inline constexpr std::uint32_t kInterfaceCodeAt = 0x8C;
inline constexpr std::uint32_t kRevisionWidth = 4;
inline constexpr std::uint32_t kModelAt = 0x90;
inline constexpr std::uint32_t kModelWidth = 8;
inline constexpr std::uint32_t kModelRestAt = 0x98;
inline constexpr std::uint32_t kModelRestWidth = 16;
inline constexpr std::uint32_t kDriveRevisionAt = 0xA8;
inline constexpr std::uint32_t kSerialAt = 0xAC;
inline constexpr std::uint32_t kSerialWidth = 20;
// Offsets of the instruction fields within the request.
inline constexpr std::uint32_t kInstructionOffsetInRequest = 0x64;
inline constexpr std::uint32_t kInstructionCountInRequest = 0x68;
inline constexpr std::uint32_t kInstructionSizeInRequest = 0x6C;

inline constexpr std::uint32_t kFixedSize = 204;  // header + status + request
inline constexpr std::uint32_t kInstructionSize = 40;

// Request flags.
inline constexpr std::uint32_t kFlagDowngrade = 0x2;
inline constexpr std::uint32_t kFlagSameRevision = 0x4;
inline constexpr std::uint32_t kFlagOption = 0x10;

}  // namespace PyroxLayout
