// Integers of 1 to 8 bytes, little- or big-endian, read from and written to byte buffers: the one
// place integers are assembled from bytes. A field is `width` bytes (1 to 8; other widths are never
// inside) at `offset`, inside the buffer when offset + width <= size (checked without overflow).
// - ReadInteger answers the value, or std::nullopt when the field is not wholly inside.
// - GetLe16 ... GetBe64 answer the same, and 0 when not wholly inside (a short device reply reads
//   as "not reported"); use ReadInteger where a missing field must be told from a zero one.
// - WriteInteger and PutLe16 ... PutBe64 store the low `width` bytes and answer true when wholly
//   inside; otherwise they write nothing and answer false.
// A buffer is a std::span (vector, array, pointer and length); a null pointer of length 0 holds no
// field. No state: callers own their buffers.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <type_traits>

namespace Common {

// Whether width bytes at offset lie inside size bytes.
constexpr bool FieldInside(std::size_t size, std::size_t offset, std::size_t width) {
    return width >= 1 && width <= 8 && offset <= size && width <= size - offset;
}

// value with its bytes in the other order.
constexpr std::uint64_t SwapBytes64(std::uint64_t value) {
    value = (value & 0x00FF00FF00FF00FFull) << 8 | (value >> 8 & 0x00FF00FF00FF00FFull);
    value = (value & 0x0000FFFF0000FFFFull) << 16 | (value >> 16 & 0x0000FFFF0000FFFFull);
    return value << 32 | value >> 32;
}

constexpr std::optional<std::uint64_t> ReadInteger(std::span<const std::uint8_t> bytes,
                                                   std::size_t offset, unsigned width,
                                                   std::endian order) {
    if (!FieldInside(bytes.size(), offset, width)) return std::nullopt;
    if (!std::is_constant_evaluated() && width == 8) {
        // One load instead of eight (a hot path: attribute name keys, structure fields).
        std::uint64_t raw = 0;
        std::memcpy(&raw, bytes.data() + offset, 8);
        return order == std::endian::native ? raw : SwapBytes64(raw);
    }
    std::uint64_t value = 0;
    for (unsigned i = 0; i < width; ++i) {
        const unsigned at = order == std::endian::big ? i : width - 1 - i;
        value = (value << 8) | bytes[offset + at];
    }
    return value;
}

constexpr bool WriteInteger(std::span<std::uint8_t> bytes, std::size_t offset, unsigned width,
                            std::endian order, std::uint64_t value) {
    if (!FieldInside(bytes.size(), offset, width)) return false;
    for (unsigned i = 0; i < width; ++i) {
        const unsigned at = order == std::endian::little ? i : width - 1 - i;
        bytes[offset + at] = static_cast<std::uint8_t>(value >> (8 * i));
    }
    return true;
}

// ---- fixed widths: 0 for a field not wholly inside; writes answer false and store nothing ----

constexpr std::uint64_t GetInteger(std::span<const std::uint8_t> bytes, std::size_t offset,
                                   unsigned width, std::endian order) {
    return ReadInteger(bytes, offset, width, order).value_or(0);
}

constexpr std::uint16_t GetLe16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(GetInteger(b, at, 2, std::endian::little));
}
constexpr std::uint32_t GetLe24(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(GetInteger(b, at, 3, std::endian::little));
}
constexpr std::uint32_t GetLe32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(GetInteger(b, at, 4, std::endian::little));
}
constexpr std::uint64_t GetLe64(std::span<const std::uint8_t> b, std::size_t at) {
    return GetInteger(b, at, 8, std::endian::little);
}
constexpr std::uint16_t GetBe16(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint16_t>(GetInteger(b, at, 2, std::endian::big));
}
constexpr std::uint32_t GetBe24(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(GetInteger(b, at, 3, std::endian::big));
}
constexpr std::uint32_t GetBe32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(GetInteger(b, at, 4, std::endian::big));
}
constexpr std::uint64_t GetBe64(std::span<const std::uint8_t> b, std::size_t at) {
    return GetInteger(b, at, 8, std::endian::big);
}

constexpr bool PutLe16(std::span<std::uint8_t> b, std::size_t at, std::uint16_t v) {
    return WriteInteger(b, at, 2, std::endian::little, v);
}
constexpr bool PutLe24(std::span<std::uint8_t> b, std::size_t at, std::uint32_t v) {
    return WriteInteger(b, at, 3, std::endian::little, v);
}
constexpr bool PutLe32(std::span<std::uint8_t> b, std::size_t at, std::uint32_t v) {
    return WriteInteger(b, at, 4, std::endian::little, v);
}
constexpr bool PutLe64(std::span<std::uint8_t> b, std::size_t at, std::uint64_t v) {
    return WriteInteger(b, at, 8, std::endian::little, v);
}
constexpr bool PutBe16(std::span<std::uint8_t> b, std::size_t at, std::uint16_t v) {
    return WriteInteger(b, at, 2, std::endian::big, v);
}
constexpr bool PutBe24(std::span<std::uint8_t> b, std::size_t at, std::uint32_t v) {
    return WriteInteger(b, at, 3, std::endian::big, v);
}
constexpr bool PutBe32(std::span<std::uint8_t> b, std::size_t at, std::uint32_t v) {
    return WriteInteger(b, at, 4, std::endian::big, v);
}
constexpr bool PutBe64(std::span<std::uint8_t> b, std::size_t at, std::uint64_t v) {
    return WriteInteger(b, at, 8, std::endian::big, v);
}

}  // namespace Common
