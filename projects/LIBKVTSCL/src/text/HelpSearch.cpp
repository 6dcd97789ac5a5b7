#include "LIBKVTSCL/src/text/HelpSearch.h"

#include <set>

#include "COMMON/src/TextHelpers.h"
#include "LIBKVTSCL/src/config/ArrayChangeKeys.h"
#include "LIBKVTSCL/src/config/ConfigKeys.h"
#include "LIBKVTSCL/src/core/Conversions.h"
#include "LIBKVTSCL/src/core/Printer.h"
#include "LIBKVTSCL/src/core/TextWrap.h"
#include "LIBKVTSCL/src/encryption/EncryptionLoginKeys.h"
#include "LIBKVTSCL/src/text/CLIKeys.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "LIBKVTSCL/src/text/HelpKeys.h"

namespace KVTSCL_PRIVATE {

namespace {

std::set<std::string> LowerWords(const std::string& text) {
    std::set<std::string> words;
    for (const std::string& word : SplitString(text, false, ' '))
        if (!word.empty()) words.insert(Common::ToLower(word));
    return words;
}

bool Matches(const HelpRecord& record, const std::set<std::string>& searched, bool anyWord) {
    if (searched.empty()) return false;
    const std::set<std::string> own = LowerWords(LookupText(record.keywords));
    for (const std::string& word : searched) {
        const bool held = own.count(word) != 0;
        if (anyWord && held) return true;
        if (!anyWord && !held) return false;
    }
    return !anyWord;
}

// The text of an optional field: empty for a null key.
std::string FieldText(const char* key) {
    return key == nullptr ? std::string() : LookupText(key);
}

}  // namespace

const std::vector<HelpRecord>& HelpRecords() {
    static const auto* records = new std::vector<HelpRecord>{
        {STR_CLI_HELP_SET_KEYWORDS, STR_CLI_HELP_SET_DESCRIPTION, STR_CLI_HELP_SET_EXAMPLES,
         STR_CLI_HELP_SET_TARGET, STR_CLI_HELP_SET_COMMAND, STR_CLI_HELP_SET_SYNTAX,
         STR_CLI_HELP_SET_EXTRA, nullptr},
        {STR_CLI_HELP_TARGET_KEYWORDS, STR_CLI_HELP_TARGET_DESCRIPTION,
         STR_CLI_HELP_TARGET_EXAMPLES, STR_CLI_HELP_TARGET_TARGET, STR_CLI_HELP_TARGET_COMMAND,
         STR_CLI_HELP_TARGET_SYNTAX, STR_CLI_HELP_TARGET_EXTRA, nullptr},
        {STR_CLI_HELP_RESCAN_KEYWORDS, STR_CLI_HELP_RESCAN_DESCRIPTION,
         STR_CLI_HELP_RESCAN_EXAMPLES, STR_CLI_HELP_RESCAN_TARGET, STR_CLI_HELP_RESCAN_COMMAND,
         STR_CLI_HELP_RESCAN_SYNTAX, STR_CLI_HELP_RESCAN_EXTRA, nullptr},
        {STR_CLI_HELP_VERSION_KEYWORDS, STR_CLI_HELP_VERSION_DESCRIPTION,
         STR_CLI_HELP_VERSION_EXAMPLES, STR_CLI_HELP_VERSION_TARGET, STR_CLI_HELP_VERSION_COMMAND,
         STR_CLI_HELP_VERSION_SYNTAX, STR_CLI_HELP_VERSION_EXTRA, nullptr},
        {STR_CLI_HELP_SHORTHAND_KEYWORDS, STR_CLI_HELP_SHORTHAND_DESCRIPTION,
         STR_CLI_HELP_SHORTHAND_EXAMPLES, STR_CLI_HELP_SHORTHAND_TARGET,
         STR_CLI_HELP_SHORTHAND_COMMAND, STR_CLI_HELP_SHORTHAND_SYNTAX,
         STR_CLI_HELP_SHORTHAND_EXTRA, nullptr},
        {STR_CLI_HELP_EXIT_KEYWORDS, STR_CLI_HELP_EXIT_DESCRIPTION, STR_CLI_HELP_EXIT_EXAMPLES,
         STR_CLI_HELP_EXIT_TARGET, STR_CLI_HELP_EXIT_COMMAND, STR_CLI_HELP_EXIT_SYNTAX,
         STR_CLI_HELP_EXIT_EXTRA, nullptr},
        {STR_CLI_HELP_SHOW_KEYWORDS, STR_CLI_HELP_SHOW_DESCRIPTION, STR_CLI_HELP_SHOW_EXAMPLES,
         STR_CLI_HELP_SHOW_TARGET, STR_CLI_HELP_SHOW_COMMAND, STR_CLI_HELP_SHOW_SYNTAX,
         STR_CLI_HELP_SHOW_EXTRA, nullptr},
        {STR_CLI_HELP_SHOW_STATUS_KEYWORDS, STR_CLI_HELP_SHOW_STATUS_DESCRIPTION,
         STR_CLI_HELP_SHOW_STATUS_EXAMPLES, STR_CLI_HELP_SHOW_STATUS_TARGET,
         STR_CLI_HELP_SHOW_STATUS_COMMAND, STR_CLI_HELP_SHOW_STATUS_SYNTAX,
         STR_CLI_HELP_SHOW_STATUS_EXTRA, nullptr},
        {STR_CLI_HELP_SHOW_CONFIG_KEYWORDS, STR_CLI_HELP_SHOW_CONFIG_DESCRIPTION,
         STR_CLI_HELP_SHOW_CONFIG_EXAMPLES, STR_CLI_HELP_SHOW_CONFIG_TARGET,
         STR_CLI_HELP_SHOW_CONFIG_COMMAND, STR_CLI_HELP_SHOW_CONFIG_SYNTAX,
         STR_CLI_HELP_SHOW_CONFIG_EXTRA, nullptr},
        {STR_CLI_HELP_SHOW_ERASE_PATTERN_KEYWORDS, STR_CLI_HELP_SHOW_ERASE_PATTERN_DESCRIPTION,
         STR_CLI_HELP_SHOW_ERASE_PATTERN_EXAMPLES, STR_CLI_HELP_SHOW_ERASE_PATTERN_TARGET,
         STR_CLI_HELP_SHOW_ERASE_PATTERN_COMMAND, STR_CLI_HELP_SHOW_ERASE_PATTERN_SYNTAX,
         STR_CLI_HELP_SHOW_ERASE_PATTERN_EXTRA, nullptr},
        {STR_CLI_HELP_SHOW_CACHE_ERROR_HANDLING_KEYWORDS,
         STR_CLI_HELP_SHOW_CACHE_ERROR_HANDLING_DESCRIPTION,
         STR_CLI_HELP_SHOW_CACHE_ERROR_HANDLING_EXAMPLES,
         STR_CLI_HELP_SHOW_CACHE_ERROR_HANDLING_TARGET,
         STR_CLI_HELP_SHOW_CACHE_ERROR_HANDLING_COMMAND,
         STR_CLI_HELP_SHOW_CACHE_ERROR_HANDLING_SYNTAX,
         STR_CLI_HELP_SHOW_CACHE_ERROR_HANDLING_EXTRA, nullptr},
        {STR_CLI_HELP_CREATE_LD_KEYWORDS, STR_CLI_HELP_CREATE_LD_DESCRIPTION,
         STR_CLI_HELP_CREATE_LD_EXAMPLES, STR_CLI_HELP_CREATE_LD_TARGET,
         STR_CLI_HELP_CREATE_LD_COMMAND, STR_CLI_HELP_CREATE_LD_SYNTAX,
         STR_CLI_HELP_CREATE_LD_EXTRA, nullptr},
        {STR_CLI_HELP_CREATE_ARRAYR0_KEYWORDS, STR_CLI_HELP_CREATE_ARRAYR0_DESCRIPTION,
         STR_CLI_HELP_CREATE_ARRAYR0_EXAMPLES, STR_CLI_HELP_CREATE_ARRAYR0_TARGET,
         STR_CLI_HELP_CREATE_ARRAYR0_COMMAND, STR_CLI_HELP_CREATE_ARRAYR0_SYNTAX,
         STR_CLI_HELP_CREATE_ARRAYR0_EXTRA, nullptr},
        {STR_CLI_HELP_CREATE_LDCACHE_KEYWORDS, STR_CLI_HELP_CREATE_LDCACHE_DESCRIPTION,
         STR_CLI_HELP_CREATE_LDCACHE_EXAMPLES, STR_CLI_HELP_CREATE_LDCACHE_TARGET,
         STR_CLI_HELP_CREATE_LDCACHE_COMMAND, STR_CLI_HELP_CREATE_LDCACHE_SYNTAX,
         STR_CLI_HELP_CREATE_LDCACHE_EXTRA, nullptr},
        {STR_CLI_HELP_DELETE_KEYWORDS, STR_CLI_HELP_DELETE_DESCRIPTION,
         STR_CLI_HELP_DELETE_EXAMPLES, STR_CLI_HELP_DELETE_TARGET, STR_CLI_HELP_DELETE_COMMAND,
         STR_CLI_HELP_DELETE_SYNTAX, STR_CLI_HELP_DELETE_EXTRA, nullptr},
        {STR_CLI_HELP_RESET_KEYWORDS, STR_CLI_HELP_RESET_DESCRIPTION, STR_CLI_HELP_RESET_EXAMPLES,
         STR_CLI_HELP_RESET_TARGET, STR_CLI_HELP_RESET_COMMAND, STR_CLI_HELP_RESET_SYNTAX,
         STR_CLI_HELP_RESET_EXTRA, nullptr},
        {STR_CLI_HELP_REQUERY_KEYWORDS, STR_CLI_HELP_REQUERY_DESCRIPTION,
         STR_CLI_HELP_REQUERY_EXAMPLES, STR_CLI_HELP_REQUERY_TARGET, STR_CLI_HELP_REQUERY_COMMAND,
         STR_CLI_HELP_REQUERY_SYNTAX, STR_CLI_HELP_REQUERY_EXTRA, nullptr},
        {STR_CLI_HELP_SETCACHE_KEYWORDS, STR_CLI_HELP_SETCACHE_DESCRIPTION,
         STR_CLI_HELP_SETCACHE_EXAMPLES, STR_CLI_HELP_SETCACHE_TARGET,
         STR_CLI_HELP_SETCACHE_COMMAND, STR_CLI_HELP_SETCACHE_SYNTAX, STR_CLI_HELP_SETCACHE_EXTRA,
         nullptr},
        {STR_CLI_HELP_REENABLECACHE_KEYWORDS, STR_CLI_HELP_REENABLECACHE_DESCRIPTION,
         STR_CLI_HELP_REENABLECACHE_EXAMPLES, STR_CLI_HELP_REENABLECACHE_TARGET,
         STR_CLI_HELP_REENABLECACHE_COMMAND, STR_CLI_HELP_REENABLECACHE_SYNTAX,
         STR_CLI_HELP_REENABLECACHE_EXTRA, nullptr},
        {STR_CLI_HELP_AUTOCONFIG_KEYWORDS, STR_CLI_HELP_AUTOCONFIG_DESCRIPTION,
         STR_CLI_HELP_AUTOCONFIG_EXAMPLES, STR_CLI_HELP_AUTOCONFIG_TARGET,
         STR_CLI_HELP_AUTOCONFIG_COMMAND, STR_CLI_HELP_AUTOCONFIG_SYNTAX,
         STR_CLI_HELP_AUTOCONFIG_EXTRA, nullptr},
        {STR_CLI_HELP_ADD_KEYWORDS, STR_CLI_HELP_ADD_DESCRIPTION, STR_CLI_HELP_ADD_EXAMPLES,
         STR_CLI_HELP_ADD_TARGET, STR_CLI_HELP_ADD_COMMAND, STR_CLI_HELP_ADD_SYNTAX,
         STR_CLI_HELP_ADD_EXTRA, nullptr},
        {STR_CLI_HELP_REMOVE_KEYWORDS, STR_CLI_HELP_REMOVE_DESCRIPTION,
         STR_CLI_HELP_REMOVE_EXAMPLES, STR_CLI_HELP_REMOVE_TARGET, STR_CLI_HELP_REMOVE_COMMAND,
         STR_CLI_HELP_REMOVE_SYNTAX, STR_CLI_HELP_REMOVE_EXTRA, nullptr},
        {STR_CLI_HELP_LUMBREL_KEYWORDS, STR_CLI_HELP_LUMBREL_DESCRIPTION,
         STR_CLI_HELP_LUMBREL_EXAMPLES, STR_CLI_HELP_LUMBREL_TARGET, STR_CLI_HELP_LUMBREL_COMMAND,
         STR_CLI_HELP_LUMBREL_SYNTAX, STR_CLI_HELP_LUMBREL_EXTRA, nullptr},
        {STR_CLI_HELP_LOGIN_KEYWORDS, STR_CLI_HELP_LOGIN_DESCRIPTION, STR_CLI_HELP_LOGIN_EXAMPLES,
         STR_CLI_HELP_LOGIN_TARGET, STR_CLI_HELP_LOGIN_COMMAND, STR_CLI_HELP_LOGIN_SYNTAX,
         STR_CLI_HELP_LOGIN_EXTRA, nullptr},
        {STR_CLI_HELP_LOGOUT_KEYWORDS, STR_CLI_HELP_LOGOUT_DESCRIPTION,
         STR_CLI_HELP_LOGOUT_EXAMPLES, STR_CLI_HELP_LOGOUT_TARGET, STR_CLI_HELP_LOGOUT_COMMAND,
         STR_CLI_HELP_LOGOUT_SYNTAX, STR_CLI_HELP_LOGOUT_EXTRA, nullptr},
        {STR_CLI_HELP_RECOVERPASSWORD_KEYWORDS, STR_CLI_HELP_RECOVERPASSWORD_DESCRIPTION,
         STR_CLI_HELP_RECOVERPASSWORD_EXAMPLES, STR_CLI_HELP_RECOVERPASSWORD_TARGET,
         STR_CLI_HELP_RECOVERPASSWORD_COMMAND, STR_CLI_HELP_RECOVERPASSWORD_SYNTAX,
         STR_CLI_HELP_RECOVERPASSWORD_EXTRA, nullptr},
    };
    return *records;
}

HelpSearch::HelpSearch(const std::string& keywords, const std::string& introduction, bool anyWord)
    : introduction_(introduction) {
    const std::set<std::string> searched = LowerWords(keywords);
    for (const HelpRecord& record : HelpRecords())
        if (Matches(record, searched, anyWord)) matched_.push_back(&record);
    found = !matched_.empty();
}

std::string HelpSearch::Describe() const {
    std::string text = LookupText(STR_CLI_HELP_FOUND_HEADER);
    if (!introduction_.empty()) text += WrapText(introduction_, std::string(), kMessageWidth);
    for (const HelpRecord* record : matched_) {
        std::string syntax;
        for (const char* key : {record->target, record->command, record->syntax}) {
            const std::string part = FieldText(key);
            if (part.empty()) continue;
            if (!syntax.empty()) syntax += ' ';
            syntax += part;
        }
        text += "\n   " + syntax + "\n\n";
        text += WrapText(FieldText(record->description), "   ", kMessageWidth) + "\n";
        const std::string extra = FieldText(record->extra);
        if (!extra.empty()) text += WrapText(extra, "   ", kMessageWidth) + "\n";
    }
    return text;
}

std::string HelpSearch::Examples(bool mixedMode) const {
    std::string lines;
    for (const HelpRecord* record : matched_) {
        const char* key = mixedMode && record->mixedModeExamples != nullptr
                              ? record->mixedModeExamples
                              : record->examples;
        const std::string examples = FieldText(key);
        for (std::size_t begin = 0; begin < examples.size();) {
            std::size_t end = examples.find('\n', begin);
            if (end == std::string::npos) end = examples.size();
            if (end > begin) lines += "   " + examples.substr(begin, end - begin) + "\n";
            begin = end + 1;
        }
    }
    return lines.empty() ? lines : LookupText(STR_CLI_HELP_EXAMPLES_HEADING) + "\n" + lines;
}

}  // namespace KVTSCL_PRIVATE
