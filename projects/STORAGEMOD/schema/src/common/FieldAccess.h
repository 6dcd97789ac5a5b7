// Little-endian fields of controller structures held in byte buffers, read and written at byte
// offsets with the buffer's real length as the bound: a field that does not lie wholly inside the
// buffer reads as 0 and is not written.
//
// Thread-safety: no state; safe on the caller's own buffers.
#pragma once

#include <cstdint>

namespace Schema::Field {

// Whether [offset, offset + width) lies inside length bytes.
constexpr bool Inside(std::uint64_t length, std::uint64_t offset, std::uint64_t width) {
    return offset <= length && width <= length - offset;
}

// The width-byte little-endian value at offset; 0 outside the buffer (or for a null buffer).
inline std::uint64_t Read(const std::uint8_t* bytes, std::uint64_t length, std::uint64_t offset,
                          unsigned width) {
    if (bytes == nullptr || width > 8 || !Inside(length, offset, width)) return 0;
    std::uint64_t value = 0;
    for (unsigned i = 0; i < width; ++i) value |= std::uint64_t{bytes[offset + i]} << (8 * i);
    return value;
}
inline std::uint8_t Read8(const std::uint8_t* b, std::uint64_t n, std::uint64_t at) {
    return static_cast<std::uint8_t>(Read(b, n, at, 1));
}
inline std::uint16_t Read16(const std::uint8_t* b, std::uint64_t n, std::uint64_t at) {
    return static_cast<std::uint16_t>(Read(b, n, at, 2));
}
inline std::uint32_t Read32(const std::uint8_t* b, std::uint64_t n, std::uint64_t at) {
    return static_cast<std::uint32_t>(Read(b, n, at, 4));
}
inline std::uint64_t Read64(const std::uint8_t* b, std::uint64_t n, std::uint64_t at) {
    return Read(b, n, at, 8);
}

// Stores the low width bytes of value little-endian at offset; false (nothing written) outside.
inline bool Write(std::uint8_t* bytes, std::uint64_t length, std::uint64_t offset, unsigned width,
                  std::uint64_t value) {
    if (bytes == nullptr || width > 8 || !Inside(length, offset, width)) return false;
    for (unsigned i = 0; i < width; ++i)
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    return true;
}

}  // namespace Schema::Field
