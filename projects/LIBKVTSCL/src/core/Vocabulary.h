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
// key, PSID or recovery answer. SecretParameterNames(): the secret parameters' names, then every
// short form of one, lower case (what the console page masks with). MaskSecretValues(line) gives
// the line as typed with the value of every secret parameter (short forms and any letter case
// included) replaced by "********", for echoes and logs. TargetNamesGroup(line): the words before
// the first command verb of a normalised line contain "all", "port=" or "status=" (a group of
// devices, not one).
//
// Thread-safety: stateless.
#pragma once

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
std::vector<std::string> SecretParameterNames();
std::string MaskSecretValues(const std::string& line);

bool TargetNamesGroup(const std::string& line);

}  // namespace KVTSCL_PRIVATE
