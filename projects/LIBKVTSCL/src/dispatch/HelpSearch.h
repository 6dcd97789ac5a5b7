// The command line's help records and their search.
//
// A help record is seven catalogue texts, by key STR_CLI_HELP_<name>_<field>: keywords (blank-
// separated words, double-quoted runs kept whole), description, examples (one per line), target
// text, command, syntax and an extra text. HelpRecords lists them in the order help prints them;
// each command's change adds its record.
//
// HelpSearch(keywords, introduction, anyWord) matches the records against the keyword text (split
// at blanks, quotes not kept, letter case ignored): every typed keyword must be one of a record's
// keywords; with anyWord (a help topic's keyword set) a record holding any one of them matches.
// found tells whether any record matched.
// - Describe(): "The following documentation pertains to your search:\n", the introduction wrapped
//   at 79 columns when it is not empty, then for each matched record an empty line, its syntax
//   line ("   " and its target, command and syntax, those given, joined by blanks), an empty line,
//   its description wrapped at 79 columns behind three blanks and, when given, its extra text
//   likewise, each ending with a line end.
// - Examples(mixedMode): "Examples:" and each matched record's example lines behind three blanks
//   (a record's mixed-HBA-mode examples, when it has them and mixedMode is set), one per line;
//   empty when no matched record has examples.
//
// Thread-safety: reads the read-only catalogue only.
#pragma once

#include <string>
#include <vector>

namespace KVTSCL_PRIVATE {

struct HelpRecord {
    const char* keywords;
    const char* description;
    const char* examples;
    const char* target;
    const char* command;
    const char* syntax;
    const char* extra;
    // Examples for controllers in mixed HBA mode; null: the examples above.
    const char* mixedModeExamples;
};

const std::vector<HelpRecord>& HelpRecords();

class HelpSearch {
public:
    HelpSearch(const std::string& keywords, const std::string& introduction, bool anyWord = false);

    std::string Describe() const;
    std::string Examples(bool mixedMode) const;
    // The matched records, in the order help prints them.
    const std::vector<const HelpRecord*>& Matched() const { return matched_; }

    bool found = false;

private:
    std::string introduction_;
    std::vector<const HelpRecord*> matched_;
};

}  // namespace KVTSCL_PRIVATE
