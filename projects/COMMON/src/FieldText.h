// Text out of the fixed-width character fields of device replies.
//
// Thread-safety: no state.
#pragma once

#include <cstddef>
#include <string>

namespace Common {

// The field's characters up to length or the first zero byte, whichever comes first; empty for a
// null field.
std::string MakeStringFromField(const char* characters, std::size_t length);
std::string MakeStringFromField(const unsigned char* characters, std::size_t length);

}  // namespace Common
