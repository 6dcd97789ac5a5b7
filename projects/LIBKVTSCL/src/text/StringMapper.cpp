#include "LIBKVTSCL/src/text/StringMapper.h"

namespace SMUCOMMON {

namespace {

bool IsPlaceholderNameChar(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= '0' && byte <= '9') || byte == '_';
}

}  // namespace

std::string FillPlaceholders(std::string_view text, const std::vector<std::string>& arguments) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '<' && i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9') {
            std::size_t end = i + 2;
            while (end < text.size() && IsPlaceholderNameChar(text[end])) ++end;
            if (end < text.size() && text[end] == '>') {
                const auto index = static_cast<std::size_t>(text[i + 1] - '0');
                if (index < arguments.size()) out += arguments[index];
                i = end + 1;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

}  // namespace SMUCOMMON
