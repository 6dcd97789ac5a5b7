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

}  // namespace KVTSCL_PRIVATE
