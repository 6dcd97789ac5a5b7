// The grammar of the command line: a row per word a command can begin with, per word that is a line
// of its own and per help topic. The vocabulary's command words, the words ending a line's target
// part, the lines answered before dispatch, the dispatcher's flags and the help topics and keyword
// sets are read from these rows: a new verb is one row (with its handler and help record). This
// header is the grammar's bottom (it needs StorageCLI declared only), so the vocabulary and
// resolver can read the rows; VerbTable.cpp, holding the rows and reaching every handler, is the
// module's top. Dispatch reads the verb rows (kCommand, kOpensCommand, kRefused).
// Thread-safety: constant rows.
#pragma once

#include <span>
#include <string_view>

class StorageCLI;

namespace KVTSCL_PRIVATE {

// How a line reads the word.
enum class VerbWord : unsigned char {
    // A command word: it ends the target words, and a line holds one (bar "help").
    kCommand,
    // Ends the target words like a command word but stays a keyword ("security").
    kOpensCommand,
    // A command word only the session target's commands take ("clear target"): a syntax error in
    // any other command.
    kRefused,
    // Read only as a line of its own (exit, version): no word of a command.
    kLine,
    // A help topic, not a verb.
    kTopic,
};

// What a verb does with the targets of its line.
enum class VerbTargets : unsigned char {
    // The handler runs as soon as the words are checked; no target is resolved.
    kNone,
    // Typed without target words, the handler runs with an empty target list.
    kOptional,
    // The targets are resolved; the handler runs when there are any and no error.
    kRequired,
};

// The lines a word stands alone in, answered before the dispatcher sees them.
enum class VerbAlone : unsigned char {
    kNo,
    // A line beginning with the word goes to the row's lineHandler ("help").
    kFirstWord,
    // The line that is the word alone goes to the row's lineHandler ("version").
    kWholeLine,
    // The line that is the word alone ends the console session ("exit").
    kEndsSession,
};

// Where the bare "help" lists the word as a topic ("   help <word>"), in the rows' order.
enum class HelpGroup : unsigned char { kUnlisted, kCommands, kEncryption, kSed };

using VerbHandler = void (*)(StorageCLI& parser);

struct VerbRow {
    const char* verb = nullptr;
    // Runs the command, reading its parameters and targets from the parser's context; null: the
    // line resolves its targets and runs nothing more.
    VerbHandler handler = nullptr;
    VerbWord word = VerbWord::kCommand;
    VerbTargets targets = VerbTargets::kRequired;
    // The controller locks are held while the handler runs. A verb that only reads says so.
    bool modifying = true;
    // A report command: it runs also without targets, and its success is the diagnostics status.
    bool report = false;
    // The line takes a secret (a password, key, PSID or recovery answer, or a log-in's password):
    // a word of it the engine cannot read is masked as one (FindSecretSpans, Vocabulary.h). The
    // name it is typed under ("password"), which a refusal of a bare value names; null: none.
    const char* secret = nullptr;
    VerbAlone alone = VerbAlone::kNo;
    VerbHandler lineHandler = nullptr;
    HelpGroup helpGroup = HelpGroup::kUnlisted;
    // "help <verb>" alone searches the help records for any word of this set; null: for the verb
    // as for any other typed words.
    const char* helpKeywords = nullptr;
    // Catalogue key of that answer's introduction; null: a single blank.
    const char* helpIntroduction = nullptr;
};

// Every row, in the order the bare "help" lists its topics.
std::span<const VerbRow> VerbRows();

// The row of the word, whatever its kind; null: none.
const VerbRow* FindGrammarRow(std::string_view word);

// The row the dispatcher runs for a verb; null when the word is no verb.
const VerbRow* FindVerbRow(std::string_view verb);

// The word ends a line's target words (a command word or "security").
bool OpensCommand(std::string_view word);

}  // namespace KVTSCL_PRIVATE
