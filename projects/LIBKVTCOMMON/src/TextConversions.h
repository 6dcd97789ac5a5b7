// Text splitting and replacing for the web server and its callers. Stateless, any thread.
#pragma once

#include <string>

#include "COMMON/inc/Containers.h"

namespace KVTCOMMON {

// The pieces of text between the occurrences of delimiter, in order: a text without it gives one
// piece (the whole text, perhaps empty), adjacent delimiters an empty piece, a text ending with
// it an empty last piece. An empty delimiter gives the whole text as the one piece.
Common::vector<std::string> SplitString(const std::string& text, const std::string& delimiter);

// Replaces every occurrence of pattern in text, scanning left to right and going on behind each
// inserted replacement (so a replacement that contains the pattern is not replaced again). An
// empty pattern changes nothing.
void ReplaceAll(std::string& text, const std::string& pattern, const std::string& replacement);

}  // namespace KVTCOMMON
