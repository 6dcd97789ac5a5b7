#include "SYSMOD/core/src/text/TextUtilities.h"

#include <algorithm>

#include "COMMON/src/AttributeValue.h"
#include "COMMON/src/TextHelpers.h"

std::string StringFromFixedField(const char* characters, std::size_t width) {
    if (!characters || width == 0) return std::string();
    std::size_t n = 0;
    while (n < width && characters[n] != '\0') ++n;
    return std::string(characters, n);
}

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

void HexStringToBytes(std::string_view text, std::uint8_t* bytes, std::size_t n) {
    if (!bytes) return;
    const std::size_t count = std::min(n, text.size() / 2);
    // Each pair reads as Common::ParseHexUInt8 reads a two-character text: digits from the right
    // up to the first non-digit, a leading 'x' skipped.
    for (std::size_t i = 0; i < count; ++i) {
        const char high = text[2 * i];
        const int low = HexDigit(text[2 * i + 1]);
        int value = 0;
        if (low >= 0) {
            value = low;
            const int digit = HexDigit(high);
            if (high != 'x' && high != 'X' && digit >= 0) value |= digit << 4;
        }
        bytes[i] = static_cast<std::uint8_t>(value);
    }
}

std::string JoinAttributeValues(const Common::list<Core::AttributeValue>& values,
                                const std::string& separator) {
    std::string text;
    bool first = true;
    for (const Core::AttributeValue& value : values) {
        if (!first) text += separator;
        text += value.ToString();
        first = false;
    }
    return text;
}
