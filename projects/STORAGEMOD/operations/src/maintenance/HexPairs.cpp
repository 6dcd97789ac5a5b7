#include "STORAGEMOD/operations/src/maintenance/HexPairs.h"

#include <cctype>

#include "COMMON/src/TextHelpers.h"

namespace Operations {

std::string HexPairsOf(std::span<const std::uint8_t> bytes) {
    std::string text;
    text.reserve(2 * bytes.size());
    for (const std::uint8_t byte : bytes) text += Common::ByteToHex(byte);
    return text;
}

std::vector<std::uint8_t> BytesOfHexPairs(const std::string& text) {
    if (text.size() % 2 != 0) return {};
    for (const char c : text)
        if (!std::isxdigit(static_cast<unsigned char>(c))) return {};
    std::vector<std::uint8_t> bytes(text.size() / 2, 0);
    unsigned int count = 0;
    if (!bytes.empty()) Common::HexToBytes(text, bytes.data(), count);
    return bytes;
}

}  // namespace Operations
