#include "LIBKVTSCL/src/text/CLIStringMapper.h"

CLIStringMapper::CLIStringMapper()
    : CLIStringMapper(std::string(KVTSCL_PRIVATE::CLIStringsFileText())) {}

CLIStringMapper::CLIStringMapper(std::string tableText) {
    table_.Load(std::move(tableText));
}

std::string CLIStringMapper::GetString(std::string_view key) const {
    const std::optional<std::string_view> text = table_.Find(key);
    return std::string(text ? *text : key);
}

std::string CLIStringMapper::FormatString(std::string_view keyOrText,
                                          const std::vector<std::string>& arguments) const {
    const std::optional<std::string_view> text = table_.Find(keyOrText);
    return SMUCOMMON::FillPlaceholders(text ? *text : keyOrText, arguments);
}

SMUCOMMON::StringMapper::Entry CLIStringMapper::EntryAt(std::size_t index) const {
    const KVTCOMMON::PackedStringTable::Entry entry = table_.At(index);
    return {entry.key, entry.text};
}

namespace KVTSCL_PRIVATE {

Common::shared_ptr<CLIStringMapper> GetCLIStringMapper() {
    static const Common::shared_ptr<CLIStringMapper> catalogue(new CLIStringMapper());
    return catalogue;
}

std::string LookupText(std::string_view key) {
    return GetCLIStringMapper()->GetString(key);
}

std::string FormatString(std::string_view keyOrText, const std::vector<std::string>& arguments) {
    return GetCLIStringMapper()->FormatString(keyOrText, arguments);
}

std::string FormatDisplayText(std::string_view text) {
    // The parts between the "|" outside brackets: the key, then its parameters.
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    int depth = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '[') ++depth;
        if (text[i] == ']' && depth > 0) --depth;
        if (text[i] == '|' && depth == 0) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    parts.push_back(text.substr(start));
    std::vector<std::string> arguments;
    for (std::size_t k = 1; k < parts.size(); ++k) {
        const std::string_view part = parts[k];
        if (part.size() >= 2 && part.front() == '[' && part.back() == ']')
            arguments.push_back(FormatDisplayText(part.substr(1, part.size() - 2)));
        else
            arguments.emplace_back(part);
    }
    return FormatString(parts[0], arguments);
}

}  // namespace KVTSCL_PRIVATE
