#include "LIBKVTCOMMON/src/services/ValueRules.h"

namespace KVTCOMMON {

namespace {

// The characters of a UTF-8 text; false when it is not valid UTF-8.
bool CountUtf8Characters(const std::string& text, std::int64_t& count) {
    count = 0;
    for (std::size_t i = 0; i < text.size();) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = lead < 0x80           ? 1
                                   : (lead >> 5) == 0x6  ? 2
                                   : (lead >> 4) == 0xE  ? 3
                                   : (lead >> 3) == 0x1E ? 4
                                                         : 0;
        if (length == 0 || i + length > text.size()) return false;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) return false;
        i += length;
        ++count;
    }
    return true;
}

bool EveryByte(const std::string& text, bool (*keep)(unsigned char)) {
    for (const char c : text)
        if (!keep(static_cast<unsigned char>(c))) return false;
    return true;
}

bool IsPrintableAsciiByte(unsigned char c) {
    return c >= 0x20 && c < 0x7F;
}
bool IsNoControlByte(unsigned char c) {
    return c >= 0x20 && c != 0x7F;
}
bool IsHexDigitByte(unsigned char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

}  // namespace

std::string BrokenTextRule(const std::string& value, const TextValueRules& rules) {
    if (value.empty()) return rules.emptyAllowed ? std::string() : "STR_RULE_REQUIRED";
    std::int64_t characters = 0;
    if (!CountUtf8Characters(value, characters) || !EveryByte(value, IsNoControlByte))
        return "STR_RULE_NO_CONTROL_CHARACTERS";
    if (rules.hexOnly && !EveryByte(value, IsHexDigitByte)) return "STR_RULE_HEX_ONLY";
    if (rules.asciiOnly && !EveryByte(value, IsPrintableAsciiByte)) return "STR_RULE_ASCII_ONLY";
    if (rules.maximumLength && characters > *rules.maximumLength)
        return "STR_RULE_LENGTH_AT_MOST|" + std::to_string(*rules.maximumLength);
    if (rules.minimumLength && characters < *rules.minimumLength)
        return "STR_RULE_LENGTH_AT_LEAST|" + std::to_string(*rules.minimumLength);
    return std::string();
}

std::string RefusedValueLine(const std::string& name, const std::string& rule) {
    return "STR_ERROR_VALUE_REFUSED|[" + name + "]|[" + rule + "]";
}

}  // namespace KVTCOMMON
