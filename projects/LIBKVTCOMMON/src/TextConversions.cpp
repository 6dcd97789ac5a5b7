#include "LIBKVTCOMMON/src/TextConversions.h"

namespace KVTCOMMON {

Common::vector<std::string> SplitString(const std::string& text, const std::string& delimiter) {
    Common::vector<std::string> pieces;
    if (delimiter.empty()) {
        pieces.PushBack(text);
        return pieces;
    }
    std::size_t start = 0;
    for (std::size_t found; (found = text.find(delimiter, start)) != std::string::npos;) {
        pieces.PushBack(text.substr(start, found - start));
        start = found + delimiter.size();
    }
    pieces.PushBack(text.substr(start));
    return pieces;
}

void ReplaceAll(std::string& text, const std::string& pattern, const std::string& replacement) {
    if (pattern.empty()) return;
    for (std::size_t at = 0; (at = text.find(pattern, at)) != std::string::npos;) {
        text.replace(at, pattern.size(), replacement);
        at += replacement.size();
    }
}

}  // namespace KVTCOMMON
