// The command line's words: the one normalisation every line passes through and the word lists the
// parser and resolver classify with. ExpandAbbreviations(line): tabs become blanks, leading blanks
// go, words (double-quoted runs whole) are lower-cased and each short form ("ctrl", "ld", "pd", "x"
// ...) becomes its full word as a word, a parameter name or a whole value (quotes then dropped),
// joined by single blanks. The values of case-keeping parameters (labels, passwords, keys, file
// names, recovery texts) keep their case and are never expanded; the word after "array" is
// upper-cased unless "all".
// IsCommandWord, IsFlagWord, IsParameterName, IsTargetTypeWord: exact membership (commands are the
// grammar's verbs, VerbTable.h).
// TargetNamesGroup(line): the target words hold "all", "port=" or "status=". Stateless.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace KVTSCL_PRIVATE {

std::string ExpandAbbreviations(const std::string& line);

bool IsCommandWord(const std::string& word);
bool IsFlagWord(const std::string& word);
bool IsParameterName(const std::string& word);
bool IsTargetTypeWord(const std::string& word);
// Names whose values keep the letter case typed.
bool IsCaseKeepingParameter(const std::string& name);
// The name's value is a secret (SecretNames.h), as is any case-keeping parameter's but the few
// shown (labels, files, questions, identifiers): a new one is masked unless named there.
bool IsSecretParameter(const std::string& name);
struct SecretSpan {
    std::size_t begin = 0;
    std::size_t length = 0;
};
// Where, in the typed or normalised line, the values meant as secrets lie, in order. The masker's
// words end at blanks and at what reads as one (control characters, Unicode spaces); a value runs
// to the end of the engine's word. A value follows a secret name however joined to the name
// ("=", ":", anything, nothing) and to what precedes it (",", ";", a no-break space ...): a secret
// parameter, its short form, a name beginning with one, an unknown name spelt nearly like one or
// holding "pass", "pwd", "psid", "key", "answer" or "secret"; the next word is the value after
// such a name typed alone, unless it is a word of the engine's. On a line taking a secret (its
// verb's, a verb spelt nearly so, a log-in's user=, a secret named), an unreadable word after the
// verb, and what is joined to a role's value or to such a verb, is masked whole. "'" quotes a
// value. A line longer than the engine runs (kMaxLineLength, CommandRun.h) is one span.
std::vector<SecretSpan> FindSecretSpans(const std::string& line);
std::string MaskSecretValues(const std::string& line);
// A word of the line as an error quotes it: what of it lies in a secret of the line (overlaps a
// span) masked, the rest shown; masked whole when it holds more than letters on a line taking a
// secret (but for a role with marks after it, "crypto,"), else with its own secret values masked.
// SecretValues: the span texts, unquoted, and their parts (CommandRun.h).
std::string MaskWordOfLine(const std::string& line, const std::string& word);
std::vector<std::string> SecretValues(const std::string& line);
// A secret's name on the line is left without its value: the next line may be the value.
bool LeavesSecretOut(const std::string& line);
// The line takes a secret: its verb's, a log-in's, a secret named (FindSecretSpans).
bool TakesSecret(const std::string& line);
// The line's first word is none the engine reads (a name of its own, alone or with "="): typed
// where a secret was wanted, the line may be the secret alone.
bool MayBeSecretAlone(const std::string& line);
// The secret's name a refusal of the word suggests: the secret the word's name stands for
// ("pasword": "password"), or the one the line's verb takes for a word in a secret of it after
// the verb (a bare value); empty: none.
std::string SecretNameToSuggest(const std::string& line, const std::string& word);

bool TargetNamesGroup(const std::string& line);

}  // namespace KVTSCL_PRIVATE
