// The command line's words: the one normalisation every line passes through, and the word lists
// the parser and the target resolver classify words with.
//
// ExpandAbbreviations(line) gives the normalised line: tabs become blanks, leading blanks go, the
// words (split at blanks, double-quoted runs kept whole with their quotes) are lower-cased and
// every short form of the abbreviation table ("ctrl", "ld", "pd", "x" ...) is replaced by its full
// word, as a word, as a parameter name ("ss=64") or as a parameter's whole value ("type=ld", also
// quoted: "type=\"ld\"", which loses its quotes); then the words are joined by single blanks.
// Exceptions: the values of the case-keeping parameters (labels, passwords, keys, file names,
// recovery question and answer, ...) keep their letter case and are never expanded; the word after
// "array" (its label) is upper-cased unless it is "all" and then no longer matches a short form;
// a logicaldrivelabel value is never expanded.
//
// IsCommandWord, IsFlagWord, IsParameterName, IsTargetTypeWord: the word is in that list exactly
// (case-sensitive, no trimming); the command words are the verbs of the grammar's rows
// (VerbTable.h). IsSecretParameter: the (normalised) name's value is a password,
// key, PSID or recovery answer (KVTCOMMON's one list of secret names, SecretNames.h).
// FindSecretSpans(line): where in the line, as typed or normalised, the values the user meant as
// secrets lie, in order: the value after "=" (or a ":", another mark, or nothing typed for it:
// "password:Abc", "password;Abc", "passwordAbc") of a secret parameter, of its short form in any
// letter case, and of a name the engine does not know that is spelt nearly like one or holds
// "pass", "pwd", "psid", "key", "answer" or "secret"; and the word after such a name written
// without a value ("password Abc", "password = Abc"), unless that is a word of the engine's; a
// value opened with "'" runs to its closing "'" across blanks. MaskSecretValues(line) gives the
// line with each of them replaced by "********", for echoes, errors and logs; SecretValues(line)
// the texts themselves (without their quotes, and each word of one that holds blanks too), for
// the guard on a command's output (CommandRun.h).
// TargetNamesGroup(line): the words before the first command verb of a normalised line contain
// "all", "port=" or "status=" (a group of devices, not one).
//
// Thread-safety: stateless.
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
bool IsSecretParameter(const std::string& name);
struct SecretSpan {
    std::size_t begin = 0;
    std::size_t length = 0;
};
std::vector<SecretSpan> FindSecretSpans(const std::string& line);
std::string MaskSecretValues(const std::string& line);
std::vector<std::string> SecretValues(const std::string& line);

bool TargetNamesGroup(const std::string& line);

}  // namespace KVTSCL_PRIVATE
