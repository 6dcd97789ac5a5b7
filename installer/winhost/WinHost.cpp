#include "installer/winhost/WinHost.h"

namespace WinHost {

Text Process::ExpandVariables(const Text& text) {
    Text out;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t open = text.find(u'%', i);
        if (open == Text::npos) break;
        const std::size_t close = text.find(u'%', open + 1);
        if (close == Text::npos) break;
        Text value;
        if (close > open + 1 && GetVariable(text.substr(open + 1, close - open - 1), value)) {
            out += text.substr(i, open - i) + value;
            i = close + 1;
        } else {
            // Not a variable: the first "%" stays, the second may open the next name.
            out += text.substr(i, close - i);
            i = close;
        }
    }
    return out + text.substr(i);
}

RegistryValue RegistryValue::OfText(std::uint32_t type, const Text& text) {
    RegistryValue value;
    value.type = type;
    for (char16_t c : text) {
        value.data.push_back(static_cast<std::uint8_t>(c & 0xFF));
        value.data.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    value.data.push_back(0);
    value.data.push_back(0);
    return value;
}

RegistryValue RegistryValue::OfDword(std::uint32_t n) {
    RegistryValue value;
    value.type = kRegDword;
    for (int i = 0; i < 4; ++i) value.data.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
    return value;
}

bool RegistryValue::AsDword(std::uint32_t& out) const {
    if (type != kRegDword || data.size() != 4) return false;
    out = data[0] | data[1] << 8 | data[2] << 16 | static_cast<std::uint32_t>(data[3]) << 24;
    return true;
}

}  // namespace WinHost
