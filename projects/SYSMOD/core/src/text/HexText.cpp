#include "SYSMOD/core/src/text/HexText.h"

namespace Interface::SysMod {

namespace {
const char kDigits[] = "0123456789ABCDEF";
}

std::string HexBytesText(const std::uint8_t* bytes, std::size_t count, const char* separator) {
    std::string text;
    if (!bytes) return text;
    for (std::size_t i = 0; i < count; ++i) {
        if (i != 0) text += separator;
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

std::string HexValueText(std::uint32_t value) {
    std::string text(8, '0');
    for (int i = 7; i >= 0; --i, value >>= 4)
        text[static_cast<std::size_t>(i)] = kDigits[value & 0x0F];
    return text;
}

}  // namespace Interface::SysMod
