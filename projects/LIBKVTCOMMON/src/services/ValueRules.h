// The rules a typed text value keeps, for the pages' controls and the console's words alike (a
// logical drive's label or name, a password, a file name), so that both refuse the same values
// for the same reason before anything is sent.
//
// BrokenTextRule(value, rules) answers the first rule value breaks, as a display text
// ("STR_RULE_*|p1"), in this order; empty when it keeps them all:
// - empty: "STR_RULE_REQUIRED" unless rules.emptyAllowed (an empty value keeps every other rule);
// - not UTF-8, or a control character (below 20h, or 7Fh): "STR_RULE_NO_CONTROL_CHARACTERS";
// - rules.hexOnly and a character that is not a hexadecimal digit: "STR_RULE_HEX_ONLY";
// - rules.asciiOnly and a character outside printable ASCII (20h to 7Eh): "STR_RULE_ASCII_ONLY";
// - more characters (UTF-8 sequences) than rules.maximumLength: "STR_RULE_LENGTH_AT_MOST|<n>";
// - fewer than rules.minimumLength: "STR_RULE_LENGTH_AT_LEAST|<n>".
//
// RefusedValueLine(name, rule): the line that refuses a value of name for rule,
// "STR_ERROR_VALUE_REFUSED|[<name>]|[<rule>]" ("<name>: <rule>. Nothing was done.").
//
// Thread-safety: pure functions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace KVTCOMMON {

struct TextValueRules {
    bool emptyAllowed = false;
    bool asciiOnly = true;
    bool hexOnly = false;
    std::optional<std::int64_t> minimumLength;
    std::optional<std::int64_t> maximumLength;
};

std::string BrokenTextRule(const std::string& value, const TextValueRules& rules);

// A logical drive's label (its name): printable ASCII, the bytes the controller stores; empty
// removes it. Its length is bounded where the caller knows the operation's limit.
inline TextValueRules LabelRules(std::optional<std::int64_t> maximumLength = std::nullopt) {
    TextValueRules rules;
    rules.emptyAllowed = true;
    rules.maximumLength = maximumLength;
    return rules;
}

std::string RefusedValueLine(const std::string& name, const std::string& rule);

}  // namespace KVTCOMMON
