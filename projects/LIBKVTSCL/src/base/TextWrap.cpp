/*
 * Builds wrapped text one line at a time: characters collect in line, and endLine moves it to the
 * result and starts the next with the indent. Whether a line is full is judged before each
 * character is added.
 */
#include "LIBKVTSCL/src/base/TextWrap.h"

namespace KVTSCL_PRIVATE {

namespace {

bool IsWordBreak(char c) {
    return c == ' ' || c == '\n';
}

}  // namespace

// A position past the end is clamped, and one on a blank directly after a word gives that word,
// since the search backwards looks at the character before.
std::string WordAt(const std::string& text, std::size_t position) {
    if (position > text.size()) position = text.size();
    std::size_t begin = position;
    while (begin > 0 && !IsWordBreak(text[begin - 1])) --begin;
    std::size_t end = position;
    while (end < text.size() && !IsWordBreak(text[end])) ++end;
    return text.substr(begin, end - begin);
}

std::string WrapText(const std::string& text, const std::string& prefix, int width) {
    const std::size_t limit = width > 0 ? static_cast<std::size_t>(width) : 0;
    const std::string indent(prefix.size(), ' ');
    std::string result;
    std::string line = prefix;
    const auto atBoundary = [&] { return limit != 0 && line.size() % limit == 0; };
    const auto endLine = [&](std::string next) {
        result += line;
        result += '\n';
        line = std::move(next);
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            endLine(indent);
            continue;
        }
        // The i > 0 test also guards the text[i - 1] read below.
        if (i > 0 && atBoundary()) {
            if (text[i] != ' ' && text[i - 1] != ' ') {
                // A word crosses the line end.
                const std::string word = WordAt(text, i);
                if (prefix.size() + word.size() > limit) {
                    endLine(indent);  // fits on no line: cut it here
                } else {
                    // Take back the part already on the line and the blank before it.
                    for (std::size_t j = i; j > 0 && !IsWordBreak(text[j]); --j)
                        if (!line.empty()) line.pop_back();
                    // With width 10, no prefix and "hello world", the line is full at 'd' (i =
                    // 10). Five characters are popped, "worl" and the blank, leaving "hello";
                    // "world" starts the next line and i skips past it.
                    endLine(indent + word);
                    while (i < text.size() && !IsWordBreak(text[i])) ++i;
                }
            } else if (text[i] != ' ') {
                endLine(indent);  // a word starts at the line end
            }
        }
        // Skipping a moved word can leave i at the end of the text, where '\0' stands for nothing
        // to add.
        const char c = i < text.size() ? text[i] : '\0';
        if ((!atBoundary() || c != ' ') && c != '\0' && c != '\n')
            line += c;
        else if (c == '\n')
            endLine(indent);
    }
    result += line;
    return result;
}

}  // namespace KVTSCL_PRIVATE
