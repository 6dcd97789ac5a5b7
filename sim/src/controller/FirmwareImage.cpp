#include "sim/src/controller/FirmwareImage.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "COMMON/src/ByteOrder.h"

namespace sim {

namespace {

constexpr char kImageMagic[] = "SIMFW1";
constexpr std::size_t kImageModel = 8, kImageModelSize = 32;
constexpr std::size_t kImageVersion = 40, kImageVersionSize = 4;
constexpr std::size_t kImageLength = 44;

std::uint32_t ImageCrc(const std::uint8_t* bytes, std::size_t size) {
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes at most 4 GiB at a time; images stay far below.
    return static_cast<std::uint32_t>(crc32(crc, bytes, static_cast<uInt>(size)));
}

void PutImageText(std::vector<std::uint8_t>& out, std::size_t at, std::size_t width,
                  const std::string& text) {
    std::memcpy(out.data() + at, text.data(), std::min(width, text.size()));
}

std::string ImageText(const std::vector<std::uint8_t>& in, std::size_t at, std::size_t width) {
    std::string text(reinterpret_cast<const char*>(in.data() + at), width);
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
    for (std::size_t i = 0; i < payload; ++i)
        out[kFirmwareImageHeader + i] = static_cast<std::uint8_t>((i * 31u + 7u) & 0xFF);
    const std::size_t body = kFirmwareImageHeader + payload;
    Common::PutLe32(out, body, ImageCrc(out.data(), body));
    return out;
}

std::vector<std::uint8_t> BuildCorruptFirmwareImage(const FirmwareImage& image,
                                                    std::size_t payload) {
    std::vector<std::uint8_t> out = BuildFirmwareImage(image, payload);
    out[payload ? kFirmwareImageHeader : 7] ^= 0x5A;
    return out;
}

std::optional<FirmwareImage> ParseFirmwareImage(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < kFirmwareImageHeader + 4 || std::memcmp(bytes.data(), kImageMagic, 6) != 0)
        return std::nullopt;
    const std::uint32_t payload = Common::GetLe32(bytes, kImageLength);
    if (bytes.size() - kFirmwareImageHeader - 4 != payload) return std::nullopt;
    const std::size_t body = kFirmwareImageHeader + payload;
    if (Common::GetLe32(bytes, body) != ImageCrc(bytes.data(), body)) return std::nullopt;
    FirmwareImage image;
    image.kind = static_cast<char>(bytes[6]);
    image.securityUpdate = (bytes[7] & 0x01) != 0;
    image.model = ImageText(bytes, kImageModel, kImageModelSize);
    image.version = ImageText(bytes, kImageVersion, kImageVersionSize);
    return image;
}

}  // namespace sim
