// Common::Compression checksums: CRC-32 (the zip polynomial) and Adler-32, the same values as
// zlib's crc32 and adler32 give, in fewer instructions over long runs of bytes (the report
// archive sums some tens of megabytes). The running value is passed in and answered, as zlib's
// functions do: start from Crc32Start() and Adler32Start().
#pragma once

#include <cstddef>
#include <cstdint>

namespace Common::Compression {

constexpr std::uint32_t Crc32Start() {
    return 0;
}
constexpr std::uint32_t Adler32Start() {
    return 1;
}

std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t length);
std::uint32_t Adler32(std::uint32_t adler, const void* data, std::size_t length);

}  // namespace Common::Compression
