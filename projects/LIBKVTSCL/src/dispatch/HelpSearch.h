// The command line's help records and their search. A record is seven catalogue texts,
// STR_CLI_HELP_<name>_<field>: keywords (blank-separated, quoted runs whole), description, examples
// (one a line), target, command, syntax, extra; HelpRecords lists them in print order, each
// command's change adding its record.
// HelpSearch: the records matched (found: any). Describe: the heading line, the introduction
// wrapped at 79, then per record its syntax line and its description and extra text wrapped behind
// three blanks. Examples(mixedMode): "Examples:" and each matched record's example lines (its
// mixed-HBA-mode ones with mixedMode), empty when none has any.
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
    // Every typed keyword (quotes dropped, any case) one of a record's keywords; for a topic (its
    // word given, keywords its set), a record holding the topic's word and any word of the set.
    HelpSearch(const std::string& keywords, const std::string& introduction,
               const std::string& topic = std::string());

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
