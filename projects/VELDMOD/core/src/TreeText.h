// The display texts of the tree dumps (namespace TreeText).
//
// Schema::ModRoot::GetTreeText (defined with these helpers) writes the human-readable dump of the
// tree that the diagnostics report stores: date and version lines, then a section per server,
// array controller and host bus adapter with their attributes, sorted operations (with capability
// text), unavailable operations with reasons, associations and subtrees.
//
// Stateless functions; safe from any thread on the caller's own data.
#pragma once

#include <string>
#include <string_view>
#include <utility>

namespace TreeText {

// Replaces, in one pass, & < > " ' / % | by &amp; &lt; &gt; &quot; &#x27; &#x2F; &#x25; &#x7C;.
void EscapeXml(std::string& text);
// Appends text to out escaped as EscapeXml escapes it.
void AppendEscapedXml(std::string& out, std::string_view text);
// "_" becomes a blank; the first character upper-cased, every later one lower-cased unless it
// follows a blank; the text ends at the first non-printable character after the first.
std::string TitleCase(const std::string& text);
// Every "OPERATION_" removed, then title case.
std::string OperationDisplayName(const std::string& operationName);
// Every "ASSOCIATION_" removed, then title case.
std::string AssociationDisplayName(const std::string& associationName);
// (display name, display value) of one attribute: the name without "ATTR_NAME_" in title case;
// the escaped value with its ATTR_VALUE_<name>_ prefix removed and title-cased when it holds it,
// else the escaped value as it is.
std::pair<std::string, std::string> AttributeDisplay(const std::string& name,
                                                     const std::string& valueText);

}  // namespace TreeText
