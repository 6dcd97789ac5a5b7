/*
 * Lays out a firmware image in memory and checks one, either whole or in pieces. The builder
 * writes header, payload and then a CRC over both. Checking a whole buffer goes through the same
 * digest as a piecewise one, so both accept exactly the same images. The digest holds back the
 * last four bytes it has seen, because only the end of the data shows which bytes are the stored
 * CRC. Append may be called with pieces of any size; Parse reads the state without changing it.
 */
#include "sim/src/controller/FirmwareImage.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <span>

#include "COMMON/src/ByteOrder.h"

namespace sim {

namespace {

constexpr char kImageMagic[] = "SIMFW1";
constexpr std::size_t kImageModel = 8, kImageModelSize = 32;
constexpr std::size_t kImageVersion = 40, kImageVersionSize = 4;
constexpr std::size_t kImageLength = 44;

// crc on by the bytes; zlib takes at most 4 GiB at a time, pieces stay far below.
std::uint32_t MoreCrc(std::uint32_t crc, const std::uint8_t* bytes, std::size_t size) {
    return static_cast<std::uint32_t>(crc32(crc, bytes, static_cast<uInt>(size)));
}

std::uint32_t ImageCrc(const std::uint8_t* bytes, std::size_t size) {
    return MoreCrc(static_cast<std::uint32_t>(crc32(0L, Z_NULL, 0)), bytes, size);
}

// Text longer than the field is cut without a terminating NUL; shorter text relies on the buffer
// being zeroed beforehand.
void PutImageText(std::vector<std::uint8_t>& out, std::size_t at, std::size_t width,
                  const std::string& text) {
    std::memcpy(out.data() + at, text.data(), std::min(width, text.size()));
}

std::string ImageText(const std::vector<std::uint8_t>& in, std::size_t at, std::size_t width) {
    std::string text(reinterpret_cast<const char*>(in.data() + at), width);
    // A field filled to its width has no NUL; find then gives npos and the whole width is kept, as
    // with the four characters of "2.10".
    return text.substr(0, text.find('\0'));
}

}  // namespace

std::vector<std::uint8_t> BuildFirmwareImage(const FirmwareImage& image, std::size_t payload) {
    std::vector<std::uint8_t> out(kFirmwareImageHeader + payload + 4, 0);
    std::memcpy(out.data(), kImageMagic, 6);
    out[6] = static_cast<std::uint8_t>(image.kind);
    out[7] = image.securityUpdate ? 0x01 : 0x00;
    PutImageText(out, kImageModel, kImageModelSize, image.model);
    PutImageText(out, kImageVersion, kImageVersionSize, image.version);
    Common::PutLe32(out, kImageLength, static_cast<std::uint32_t>(payload));
    // The pattern starts 7, 38, 69 and repeats after 256 bytes.
    for (std::size_t i = 0; i < payload; ++i)
        out[kFirmwareImageHeader + i] = static_cast<std::uint8_t>((i * 31u + 7u) & 0xFF);
    const std::size_t body = kFirmwareImageHeader + payload;
    Common::PutLe32(out, body, ImageCrc(out.data(), body));
    return out;
}

std::vector<std::uint8_t> BuildCorruptFirmwareImage(const FirmwareImage& image,
                                                    std::size_t payload) {
    std::vector<std::uint8_t> out = BuildFirmwareImage(image, payload);
    // With no payload the flags byte is changed instead; the CRC covers it too.
    out[payload ? kFirmwareImageHeader : 7] ^= 0x5A;
    return out;
}

std::optional<FirmwareImage> ParseFirmwareImage(const std::vector<std::uint8_t>& bytes) {
    FirmwareImageDigest digest;
    digest.Append(bytes.data(), bytes.size());
    return digest.Parse();
}

void FirmwareImageDigest::Append(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return;
    if (size_ == 0) crc_ = static_cast<std::uint32_t>(crc32(0L, Z_NULL, 0));
    const std::size_t toHead = std::min(size, kFirmwareImageHeader - head_.size());
    head_.insert(head_.end(), data, data + toHead);
    size_ += size;
    // The tail keeps the last four bytes out of the CRC: they may be the CRC itself.
    if (size >= 4) {
        // The old tail precedes the new data, so it must enter the CRC first.
        crc_ = MoreCrc(crc_, tail_, tailSize_);
        crc_ = MoreCrc(crc_, data, size - 4);
        std::memcpy(tail_, data + size - 4, 4);
        tailSize_ = 4;
        return;
    }
    std::uint8_t joined[8];
    std::memcpy(joined, tail_, tailSize_);
    std::memcpy(joined + tailSize_, data, size);
    const std::size_t total = tailSize_ + size;
    // Example: a tail of 3 bytes and a piece of 3 make 6, so 2 go into the CRC and 4 stay as the
    // tail.
    const std::size_t out = total > 4 ? total - 4 : 0;
    crc_ = MoreCrc(crc_, joined, out);
    tailSize_ = total - out;
    std::memcpy(tail_, joined + out, tailSize_);
}

std::optional<FirmwareImage> FirmwareImageDigest::Parse() const {
    // The size test comes first: it guarantees a full header for the reads below and keeps the
    // subtraction of header and CRC from wrapping.
    if (size_ < kFirmwareImageHeader + 4 || tailSize_ != 4 ||
        std::memcmp(head_.data(), kImageMagic, 6) != 0)
        return std::nullopt;
    const std::uint32_t payload = Common::GetLe32(head_, kImageLength);
    if (size_ - kFirmwareImageHeader - 4 != payload) return std::nullopt;
    if (Common::GetLe32(std::span<const std::uint8_t>(tail_, 4), 0) != crc_) return std::nullopt;
    FirmwareImage image;
    image.kind = static_cast<char>(head_[6]);
    image.securityUpdate = (head_[7] & 0x01) != 0;
    image.model = ImageText(head_, kImageModel, kImageModelSize);
    image.version = ImageText(head_, kImageVersion, kImageVersionSize);
    return image;
}

}  // namespace sim
