/*
 * Splits a text at each Separator into the list's elements, leaving out repeats unless
 * allowDuplicates_ is set; an empty text gives no elements.
 */
#include "COMMON/inc/Containers.h"

namespace Common {

StringList::StringList(const std::string& text, bool allowDuplicates)
    : allowDuplicates_(allowDuplicates) {
    if (text.empty()) return;
    const std::string separator(Separator);
    const bool endedWithSeparator =
        text.size() >= separator.size() &&
        text.compare(text.size() - separator.size(), separator.size(), separator) == 0;
    std::string joined = text;
    // The loop stores a piece only when it finds a separator after it, so without this the last
    // piece would be lost.
    if (!endedWithSeparator) joined += separator;
    std::size_t start = 0;
    for (std::size_t at = joined.find(separator); at != std::string::npos;
         at = joined.find(separator, start)) {
        InsertIfAbsent(joined.substr(start, at - start));
        start = at + separator.size();
    }
    // With S as separator, "aSb" gives a and b, while "aS" gives a and an empty element.
    if (endedWithSeparator) InsertIfAbsent(std::string());
}

void StringList::InsertIfAbsent(const std::string& value) {
    if (allowDuplicates_ || !Contains(value)) elements_.PushBack(value);
}

bool StringList::Contains(const std::string& value) const {
    for (const std::string& element : elements_)
        if (element == value) return true;
    return false;
}

}  // namespace Common
