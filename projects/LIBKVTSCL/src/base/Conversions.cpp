/*
 * Splits and tests command text and looks up parsed parameters, working only on its arguments.
 */
#include "LIBKVTSCL/src/base/Conversions.h"

#include <cctype>

namespace KVTSCL_PRIVATE {

Common::vector<std::string> SplitString(const std::string& text, bool keepQuotes, char delimiter) {
    Common::vector<std::string> words;
    std::string word;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '"') {
            if (keepQuotes) word += c;
            std::size_t j = i + 1;
            while (j < text.size() && text[j] != '"') word += text[j++];
            if (j < text.size() && keepQuotes) word += '"';
            // The loop's own ++i then steps past the closing quote, so a quoted delimiter never
            // reaches the test below.
            i = j;  // the closing quote, or the end
            continue;
        }
        if (c == delimiter) {
            // Only the last delimiter of a run splits: with ',' the text "a,,b" gives "a" and "b",
            // and ",a" gives "" and "a".
            if (i + 1 < text.size() && text[i + 1] == delimiter) continue;
            words.PushBack(word);
            word.clear();
            continue;
        }
        word += c;
    }
    if (!word.empty()) words.PushBack(word);
    return words;
}

bool AllCharsMatch(int (*test)(int), const std::string& text) {
    // The cast matters because the <cctype> tests are undefined for negative values, which a plain
    // char can hold.
    for (const char c : text)
        if (test(static_cast<unsigned char>(c)) == 0) return false;
    return true;
}

bool IsDecimalText(const std::string& text) {
    return !text.empty() && AllCharsMatch([](int c) { return std::isdigit(c); }, text);
}

std::string FindParameterValue(ParameterList::const_iterator first,
                               ParameterList::const_iterator last, const std::string& name,
                               const std::string& fallback) {
    for (; first != last; ++first)
        if (first->first == name) return first->second;
    return fallback;
}

}  // namespace KVTSCL_PRIVATE
