// Small text functions every part of the command-line engine shares. Stateless; none prints.
//
// SplitString(text, keepQuotes, delimiter) splits text into words at delimiter:
// - a double quote starts a run that ends at the next one; the run, delimiters included, belongs
//   to the current word (its quotes too with keepQuotes); an unterminated run ends with the text;
// - a run of delimiters splits once; delimiters at the start give one empty first word, at the
//   end nothing; the empty text gives no word, a text of delimiters one empty word.
// AllCharsMatch(test, text): test (a <cctype> class test) accepts every character of text (true
// for the empty text); each character reaches it as an unsigned byte value.
// IsDecimalText(text): text is one or more of the digits 0-9 and nothing else.
// FindParameterValue(first, last, name, fallback): the value of the first entry in [first, last)
// whose name equals name exactly, else fallback.
// SortStrings(first, last, order): sorts the strings in place by their byte order (unsigned bytes,
// a string before every longer one it begins), ascending unless order.descending is set.
#pragma once

#include <string>
#include <utility>

#include "COMMON/inc/Containers.h"
#include "LIBKVTSCL/src/base/CLIContainers.h"
#include "LIBKVTSCL/src/base/Printer.h"

namespace KVTSCL_PRIVATE {

Common::vector<std::string> SplitString(const std::string& text, bool keepQuotes, char delimiter);

bool AllCharsMatch(int (*test)(int), const std::string& text);
bool IsDecimalText(const std::string& text);

std::string FindParameterValue(ParameterList::const_iterator first,
                               ParameterList::const_iterator last, const std::string& name,
                               const std::string& fallback);

// An exchange sort: each pass swaps neighbours that are out of order.
template <class Iterator>
void SortStrings(Iterator first, Iterator last, DeviceTitleOrder order) {
    std::size_t count = 0;
    for (Iterator it = first; it != last; ++it) ++count;
    for (std::size_t pass = count; pass >= 2; --pass) {
        Iterator previous = first;
        Iterator current = first;
        ++current;
        for (std::size_t j = 1; j < pass; ++j, ++previous, ++current) {
            if (!order(*previous, *current)) std::swap(*previous, *current);
        }
    }
}

}  // namespace KVTSCL_PRIVATE
