/*
 * Rewrites special characters in place, one table pair after another; Param does so on its
 * by-value copy, leaving the caller's text unchanged.
 */
#include "LIBKVTCOMMON/src/services/EscapedText.h"

namespace KVTSAL {

void EscapeHTML(std::string& text) {
    static const char* const kPairs[][2] = {{"&", "&amp;"},   {"<", "&lt;"},   {">", "&gt;"},
                                            {"\"", "&quot;"}, {"'", "&#x27;"}, {"/", "&#x2F;"},
                                            {"%", "&#x25;"},  {"|", "&#x7C;"}, {"$", "&#x24;"},
                                            {"[", "&#x5B;"},  {"]", "&#x5D;"}};
    for (const auto& pair : kPairs) {
        const std::string from = pair[0];
        const std::string to = pair[1];
        // Searching resumes behind the replacement, since "&amp;" itself contains "&" and would be
        // matched again without end.
        for (std::size_t at = text.find(from); at != std::string::npos;
             at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    }
}

std::string Param(std::string text) {
    EscapeHTML(text);
    return text;
}

}  // namespace KVTSAL
