// The command-line text catalogue: the English texts of the keys the engine prints, from
// htmlroot/strings/CLIStrings.json, compiled into the library when configured and packed into one
// table on first use. The file has HStrings.json's line form ("KEY":"text" or "KEY":[0,"text"], the
// second marking this project's own text) and placeholders "<" digit name ">" ("<0Gen>").
// GetCLIStringMapper hands out the one catalogue; a key without a text reads as itself, the empty
// key as the empty text.
// Thread-safety: built once under the static-initialisation lock, then read-only.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "COMMON/inc/SharedPtr.h"
#include "LIBKVTCOMMON/src/StringTables.h"
#include "LIBKVTSCL/src/text/StringMapper.h"

class CLIStringMapper : public SMUCOMMON::StringMapper {
public:
    // The compiled-in catalogue.
    CLIStringMapper();
    // A catalogue of a table file's text (tests, benchmarks).
    explicit CLIStringMapper(std::string tableText);

    std::string GetString(std::string_view key) const override;
    std::string FormatString(std::string_view keyOrText,
                             const std::vector<std::string>& arguments) const override;
    Position Begin() const override { return Position(this, 0); }
    Position End() const override { return Position(this, table_.Size()); }
    // The key's text, none when the catalogue has no such key.
    std::optional<std::string_view> Find(std::string_view key) const { return table_.Find(key); }

protected:
    Entry EntryAt(std::size_t index) const override;

private:
    KVTCOMMON::PackedStringTable table_;
};

namespace KVTSCL_PRIVATE {

// The catalogue file's text as compiled in.
std::string_view CLIStringsFileText();

Common::shared_ptr<CLIStringMapper> GetCLIStringMapper();

// The key's text from the process-wide catalogue; the key itself when it has none.
std::string LookupText(std::string_view key);
// The key's (or a template's) text with its placeholders filled, as CLIStringMapper::FormatString.
std::string FormatString(std::string_view keyOrText, const std::vector<std::string>& arguments);
// A display text the library hands the pages ("KEY|p1|[KEY2|q1]": the key, then its parameters,
// a bracketed one a display text of its own) in the catalogue's words.
std::string FormatDisplayText(std::string_view text);

}  // namespace KVTSCL_PRIVATE
