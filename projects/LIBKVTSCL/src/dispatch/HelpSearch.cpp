/*
 * Finds the help records that fit a typed search or a command's topic and turns them into
 * printable text. The constructor does all the matching, walking the fixed record table once and
 * keeping pointers to the hits; Describe and Examples then only format them, so both show the same
 * records in table order. Records hold catalogue keys, not texts, and each text is looked up when
 * it is needed. With no hit, found is false, Describe still returns its heading and Examples
 * returns an empty text.
 */
#include "LIBKVTSCL/src/dispatch/HelpSearch.h"

#include <algorithm>
#include <set>

#include "COMMON/src/TextHelpers.h"
#include "LIBKVTSCL/src/base/Conversions.h"
#include "LIBKVTSCL/src/base/Printer.h"
#include "LIBKVTSCL/src/base/TextWrap.h"
#include "LIBKVTSCL/src/config/ArrayChangeKeys.h"
#include "LIBKVTSCL/src/config/ConfigKeys.h"
#include "LIBKVTSCL/src/config/MaintenanceKeys.h"
#include "LIBKVTSCL/src/config/TransformCommandKeys.h"
#include "LIBKVTSCL/src/encryption/EncryptionLoginKeys.h"
#include "LIBKVTSCL/src/encryption/EncryptionSetupKeys.h"
#include "LIBKVTSCL/src/encryption/KeyCommandKeys.h"
#include "LIBKVTSCL/src/encryption/ManagedSedKeys.h"
#include "LIBKVTSCL/src/modify/EncryptionSettingKeys.h"
#include "LIBKVTSCL/src/modify/ModifyKeys.h"
#include "LIBKVTSCL/src/text/CLIKeys.h"
#include "LIBKVTSCL/src/text/CLIStringMapper.h"
#include "LIBKVTSCL/src/text/HelpKeys.h"

namespace KVTSCL_PRIVATE {

namespace {

// Both sides of a match pass through here, which makes it independent of case, order and
// repetition: "Show LD show" becomes the set ld, show.
std::set<std::string> LowerWords(const std::string& text) {
    std::set<std::string> words;
    for (const std::string& word : SplitString(text, false, ' '))
        if (!word.empty()) words.insert(Common::ToLower(word));
    return words;
}

// A typed search: every word among the record's keywords. A topic: the record is about the
// topic's word, and holds a word of its set (a set of the command's parameters reaches only the
// command's own records, not every one naming a drive or an array).
bool Matches(const HelpRecord& record, const std::set<std::string>& searched,
             const std::string& topic) {
    // Without this test a search with no words would match every record, because all_of is true
    // for an empty set.
    if (searched.empty()) return false;
    const std::set<std::string> own = LowerWords(LookupText(record.keywords));
    const auto held = [&own](const std::string& word) { return own.count(word) != 0; };
    // A search for "create ld" needs both words among the record's keywords, so each further word
    // narrows the result.
    if (topic.empty()) return std::all_of(searched.begin(), searched.end(), held);
    // For a topic the set only has to be touched once, but the topic's own word is required; a
    // record holding just a word of the set is left out.
    return held(Common::ToLower(topic)) && std::any_of(searched.begin(), searched.end(), held);
}

// The text of an optional field: empty for a null key.
std::string FieldText(const char* key) {
    return key == nullptr ? std::string() : LookupText(key);
}

}  // namespace

// Every topic's record reads the texts named after it, in the order help lists them.
#define KVT_HELP_RECORD(topic)                                               \
    HelpRecord {                                                             \
        STR_CLI_HELP_##topic##_KEYWORDS, STR_CLI_HELP_##topic##_DESCRIPTION, \
            STR_CLI_HELP_##topic##_EXAMPLES, STR_CLI_HELP_##topic##_TARGET,  \
            STR_CLI_HELP_##topic##_COMMAND, STR_CLI_HELP_##topic##_SYNTAX,   \
            STR_CLI_HELP_##topic##_EXTRA, nullptr                            \
    }

// The table is built on the first call and deliberately not freed, so the pointers a HelpSearch
// keeps stay valid until the process ends. A new topic needs all seven of its text keys, since the
// macro pastes their names together, and its place here is its place in the printed help.
const std::vector<HelpRecord>& HelpRecords() {
    static const auto* records = new std::vector<HelpRecord>{
        KVT_HELP_RECORD(SET),
        KVT_HELP_RECORD(TARGET),
        KVT_HELP_RECORD(RESCAN),
        KVT_HELP_RECORD(VERSION),
        KVT_HELP_RECORD(SHORTHAND),
        KVT_HELP_RECORD(EXIT),
        KVT_HELP_RECORD(SHOW),
        KVT_HELP_RECORD(SHOW_STATUS),
        KVT_HELP_RECORD(SHOW_CONFIG),
        KVT_HELP_RECORD(SHOW_ERASE_PATTERN),
        KVT_HELP_RECORD(SHOW_CACHE_ERROR_HANDLING),
        // The create forms in the order the create command names them.
        KVT_HELP_RECORD(CREATE_LD),
        KVT_HELP_RECORD(CREATE_LDCACHE),
        KVT_HELP_RECORD(CREATE_ARRAYR0),
        KVT_HELP_RECORD(DELETE),
        KVT_HELP_RECORD(RESET),
        KVT_HELP_RECORD(REQUERY),
        KVT_HELP_RECORD(SETCACHE),
        KVT_HELP_RECORD(REENABLECACHE),
        KVT_HELP_RECORD(AUTOCONFIG),
        KVT_HELP_RECORD(ADD),
        KVT_HELP_RECORD(REMOVE),
        KVT_HELP_RECORD(SETPASSWD),
        KVT_HELP_RECORD(SETRECOVERYPARAMS),
        KVT_HELP_RECORD(SETCTRLPASSWD),
        KVT_HELP_RECORD(REMOVECTRLPASSWD),
        KVT_HELP_RECORD(SETMASTERKEY),
        KVT_HELP_RECORD(CLEARENCRYPTIONCONFIG),
        KVT_HELP_RECORD(ENABLEENCRYPTION),
        KVT_HELP_RECORD(EXPRESSLOCALENCRYPTION),
        KVT_HELP_RECORD(MODIFY),
        KVT_HELP_RECORD(MODIFY_ENCRYPTION),
        KVT_HELP_RECORD(LUMBREL),
        KVT_HELP_RECORD(HEAL),
        KVT_HELP_RECORD(SPLITMIRROR),
        KVT_HELP_RECORD(FLASH),
        KVT_HELP_RECORD(DIAG),
        KVT_HELP_RECORD(SECURITYDEBUGTOKEN),
        KVT_HELP_RECORD(PASSTHROUGH),
        KVT_HELP_RECORD(SHOWMBR),
        KVT_HELP_RECORD(FIXMBR),
        KVT_HELP_RECORD(VSTATS),
        KVT_HELP_RECORD(LOGIN),
        KVT_HELP_RECORD(LOGOUT),
        KVT_HELP_RECORD(RECOVERPASSWORD),
        KVT_HELP_RECORD(REKEY),
        KVT_HELP_RECORD(ENCODE),
        KVT_HELP_RECORD(PDCTRLINFO),
        KVT_HELP_RECORD(MASTERKEYIDENTIFIER),
        KVT_HELP_RECORD(RESCANKEYS),
        KVT_HELP_RECORD(SETMASTERKEYCACHE),
        KVT_HELP_RECORD(IMPORT),
        KVT_HELP_RECORD(ENABLESEDENCRYPTION),
        KVT_HELP_RECORD(SEDSETCONTROLLERPASSWORD),
        KVT_HELP_RECORD(SEDUNLOCKCONTROLLERPASSWORD),
        KVT_HELP_RECORD(SEDDELETECONTROLLERPASSWORD),
        KVT_HELP_RECORD(SEDTAKEOWNERSHIP),
        KVT_HELP_RECORD(SEDREVERTTOOFS),
        KVT_HELP_RECORD(SEDREVERTTOOFSWITHPSID),
        KVT_HELP_RECORD(SEDREFRESH),
        KVT_HELP_RECORD(SEDIMPORT),
        KVT_HELP_RECORD(FOREIGNMASTERKEYIDENTIFIER),
        KVT_HELP_RECORD(SECURITY),
    };
    return *records;
}

#undef KVT_HELP_RECORD

HelpSearch::HelpSearch(const std::string& keywords, const std::string& introduction,
                       const std::string& topic)
    : introduction_(introduction) {
    const std::set<std::string> searched = LowerWords(keywords);
    // The reference must bind to the table's own element: a copy in the loop would leave matched_
    // with dangling pointers.
    for (const HelpRecord& record : HelpRecords())
        if (Matches(record, searched, topic)) matched_.push_back(&record);
    found = !matched_.empty();
}

std::string HelpSearch::Describe() const {
    std::string text = LookupText(STR_CLI_HELP_FOUND_HEADER);
    if (!introduction_.empty()) text += WrapText(introduction_, std::string(), kMessageWidth);
    for (const HelpRecord* record : matched_) {
        std::string syntax;
        // Empty parts are skipped before the blank is added, so a record with a target and a
        // syntax but no command gives the two joined by one blank.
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
        // The macro sets mixedModeExamples to null, so a record built by it shows its ordinary
        // examples in mixed mode too.
        const char* key = mixedMode && record->mixedModeExamples != nullptr
                              ? record->mixedModeExamples
                              : record->examples;
        const std::string examples = FieldText(key);
        // Indents each line and drops empty ones: "a", two line feeds and "b" give two lines, not
        // three. Text after the last line feed counts as a line, and moving begin past the end
        // stops the loop.
        for (std::size_t begin = 0; begin < examples.size();) {
            std::size_t end = examples.find('\n', begin);
            if (end == std::string::npos) end = examples.size();
            if (end > begin) lines += "   " + examples.substr(begin, end - begin) + "\n";
            begin = end + 1;
        }
    }
    // The heading is added only if there is a line to put under it, so callers can print the
    // result without testing it.
    return lines.empty() ? lines : LookupText(STR_CLI_HELP_EXAMPLES_HEADING) + "\n" + lines;
}

}  // namespace KVTSCL_PRIVATE
