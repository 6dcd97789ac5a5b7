// The simulated controllers' firmware image format, and a builder of images for tests and
// benchmarks: "SIMFW1" (6 bytes), kind (1: 'C' an array controller's), flags (1: bit 0 a hardware
// security update), model (32, NUL-padded), version (4, "2.10"), payload length (4, little-endian),
// the payload, then the CRC-32 of every byte before it (4, little-endian). Stateless.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sim {

struct FirmwareImage {
    char kind = 'C';
    bool securityUpdate = false;
    std::string model;
    std::string version;
};

inline constexpr std::size_t kFirmwareImageHeader = 48;

// A well-formed image of `payload` bytes (a fixed byte pattern).
std::vector<std::uint8_t> BuildFirmwareImage(const FirmwareImage& image, std::size_t payload);
// The same with one payload byte changed after the CRC was taken.
std::vector<std::uint8_t> BuildCorruptFirmwareImage(const FirmwareImage& image,
                                                    std::size_t payload);
// The image's header when its magic, its lengths and its CRC hold; otherwise none.
std::optional<FirmwareImage> ParseFirmwareImage(const std::vector<std::uint8_t>& bytes);

// An image taken in pieces (a collect buffer): what ParseFirmwareImage needs of it (its header,
// its length, the CRC of its bytes so far and its last four bytes), never the bytes themselves,
// so a large image costs no memory.
class FirmwareImageDigest {
public:
    void Append(const std::uint8_t* data, std::size_t size);
    void Clear() { *this = FirmwareImageDigest(); }
    std::uint64_t Size() const { return size_; }
    // ParseFirmwareImage of the bytes appended since the last Clear.
    std::optional<FirmwareImage> Parse() const;

private:
    std::vector<std::uint8_t> head_;  // the first kFirmwareImageHeader bytes
    std::uint8_t tail_[4] = {};       // the last bytes (tailSize_ of them), not yet in crc_
    std::size_t tailSize_ = 0;
    std::uint32_t crc_ = 0;  // of every byte but the tail
    std::uint64_t size_ = 0;
};

}  // namespace sim
