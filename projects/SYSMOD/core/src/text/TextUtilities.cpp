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

void HexStringToBytes(const std::string& text, std::uint8_t* bytes, std::size_t n) {
    if (!bytes) return;
    const std::size_t count = std::min(n, text.size() / 2);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = Common::ParseHexUInt8(text.substr(2 * i, 2));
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
