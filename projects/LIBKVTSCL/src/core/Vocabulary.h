// The command line's words: the one normalisation every line passes through and the word lists the
// parser and resolver classify with. ExpandAbbreviations(line): tabs become blanks, leading blanks
// go, words (double-quoted runs whole) are lower-cased and each short form ("ctrl", "ld", "pd", "x"
// ...) becomes its full word as a word, a parameter name or a whole value (quotes then dropped),
// joined by single blanks. The values of case-keeping parameters (labels, passwords, keys, file
// names, recovery texts) keep their case and are never expanded; the word after "array" is
// upper-cased unless "all".
// IsCommandWord, IsFlagWord, IsParameterName, IsTargetTypeWord: exact membership (commands are the
// grammar's verbs, VerbTable.h). IsSecretParameter: the name's value is a secret (SecretNames.h).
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
bool IsSecretParameter(const std::string& name);
struct SecretSpan {
    std::size_t begin = 0;
    std::size_t length = 0;
};
// Where, in the typed or normalised line, the values meant as secrets lie, in order: after "=" (or
// another mark, or nothing: "password:Abc", "passwordAbc") of a secret name, of its short form in
// any case, or of an unknown name spelt nearly like one or holding "pass", "pwd", "psid", "key",
// "answer" or "secret"; and the word after such a name given without a value ("password Abc",
// "password = Abc"), unless it is a word of the engine's; on a line taking a secret (its verb's
// row, a log-in's user=, a secret named after the verb), the whole of a word after the verb that
// the engine cannot read (no name of its own, alone or before "="). A value opened with "'" runs
// to its closing "'". Masked with "********" in echoes, errors and logs; SecretValues gives the
// texts (without quotes; and each part of one holding blanks, "=" or ":" that is no word of the
// engine's) for the output guard (CommandRun.h).
std::vector<SecretSpan> FindSecretSpans(const std::string& line);
std::string MaskSecretValues(const std::string& line);
// A word of the line as an error quotes it: masked whole when it lies in a secret's place of the
// line (overlaps a span), else with its own secret values masked.
std::string MaskWordOfLine(const std::string& line, const std::string& word);
std::vector<std::string> SecretValues(const std::string& line);

bool TargetNamesGroup(const std::string& line);

}  // namespace KVTSCL_PRIVATE
