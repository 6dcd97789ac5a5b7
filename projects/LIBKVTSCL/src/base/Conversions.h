// Small text functions every part of the command-line engine shares; stateless, none prints.
// - SplitString(text, keepQuotes, delimiter): words at delimiter; a double-quoted run, delimiters
//   included, belongs to the current word (its quotes too with keepQuotes; an unterminated run ends
//   with the text); a run of delimiters splits once; leading delimiters give one empty first word,
//   trailing ones nothing; the empty text no word.
// - AllCharsMatch(test, text): the <cctype> test accepts every character as an unsigned byte (true
//   for empty). IsDecimalText: one or more of 0-9 only.
// - FindParameterValue: the first exact name's value in [first, last), else fallback.
// - SortStrings: by unsigned byte order (a string before every longer one it begins), descending
//   with order.descending.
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
