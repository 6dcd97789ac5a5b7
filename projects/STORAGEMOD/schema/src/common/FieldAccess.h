// Little-endian fields of controller structures held in byte buffers, read and written at byte
// offsets with the buffer's real length as the bound: a field that does not lie wholly inside the
// buffer reads as 0 and is not written. The schema's one reader of structure bytes; the byte order
// itself is COMMON's (COMMON/src/ByteOrder.h), this only takes the (pointer, length) the schema
// holds its replies as.
//
// Thread-safety: no state; safe on the caller's own buffers.
#pragma once

#include <cstdint>
#include <span>

#include "COMMON/src/ByteOrder.h"

namespace Schema::Field {

// The structure's bytes; none for a null buffer.
inline std::span<const std::uint8_t> Bytes(const std::uint8_t* bytes, std::uint64_t length) {
    return bytes == nullptr ? std::span<const std::uint8_t>() : std::span(bytes, length);
}
inline std::span<std::uint8_t> Bytes(std::uint8_t* bytes, std::uint64_t length) {
    return bytes == nullptr ? std::span<std::uint8_t>() : std::span(bytes, length);
}

// Whether [offset, offset + width) lies inside length bytes.
constexpr bool Inside(std::uint64_t length, std::uint64_t offset, std::uint64_t width) {
    return offset <= length && width <= length - offset;
}

// The width-byte little-endian value at offset; 0 outside the buffer (or for a null buffer).
inline std::uint64_t Read(const std::uint8_t* bytes, std::uint64_t length, std::uint64_t offset,
                          unsigned width) {
    return Common::GetInteger(Bytes(bytes, length), offset, width, std::endian::little);
}
inline std::uint8_t Read8(const std::uint8_t* b, std::uint64_t n, std::uint64_t at) {
    return static_cast<std::uint8_t>(Read(b, n, at, 1));
}
inline std::uint16_t Read16(const std::uint8_t* b, std::uint64_t n, std::uint64_t at) {
    return Common::GetLe16(Bytes(b, n), at);
}
inline std::uint32_t Read32(const std::uint8_t* b, std::uint64_t n, std::uint64_t at) {
    return Common::GetLe32(Bytes(b, n), at);
}
inline std::uint64_t Read64(const std::uint8_t* b, std::uint64_t n, std::uint64_t at) {
    return Common::GetLe64(Bytes(b, n), at);
}

// Stores the low width bytes of value little-endian at offset; false (nothing written) outside.
inline bool Write(std::uint8_t* bytes, std::uint64_t length, std::uint64_t offset, unsigned width,
                  std::uint64_t value) {
    return Common::WriteInteger(Bytes(bytes, length), offset, width, std::endian::little, value);
}

}  // namespace Schema::Field
