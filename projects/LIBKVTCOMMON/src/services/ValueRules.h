// The rules a typed text keeps on both roads (a label or name, a password, a file name), so both
// refuse the same values for the same reason before anything is sent. BrokenTextRule(value, rules)
// answers the first rule broken as a display text, empty when all are kept, checked in this order:
// empty (STR_RULE_REQUIRED unless emptyAllowed; an empty value keeps the rest), not UTF-8 or a
// control character below 20h or 7Fh (STR_RULE_NO_CONTROL_CHARACTERS), hexOnly (STR_RULE_HEX_ONLY),
// asciiOnly outside 20h-7Eh (STR_RULE_ASCII_ONLY), more characters than maximumLength
// (STR_RULE_LENGTH_AT_MOST|<n>), fewer than minimumLength (STR_RULE_LENGTH_AT_LEAST|<n>). Lengths
// count UTF-8 characters.
// RefusedValueLine(name, rule): "STR_ERROR_VALUE_REFUSED|[<name>]|[<rule>]". Pure functions.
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
