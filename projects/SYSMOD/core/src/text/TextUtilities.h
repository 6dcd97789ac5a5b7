// Small text helpers shared by the transport and the device classes: finding a text in a list,
// decoding hexadecimal text into a bounded byte buffer, joining attribute values.
//
// Thread-safety: no state; safe from any thread on the caller's own data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace Core {
class AttributeValue;
}
namespace Common {
template <typename T>
class list;
}

// Position of the first entry in [first, last) equal to `text` (exact bytes), else `last`.
template <typename Iterator>
Iterator FindStringInList(Iterator first, Iterator last, const std::string& text) {
    for (; first != last; ++first) {
        if (*first == text) return first;
    }
    return last;
}

// The characters up to the first zero byte or `width`, whichever comes first; empty for a null
// pointer or a width of 0 (fixed-width text fields of device data).
std::string StringFromFixedField(const char* characters, std::size_t width);

// Decodes pairs of hexadecimal digits into at most `n` bytes (an odd last digit is ignored;
// bytes beyond the pairs are left as they were). A null output does nothing.
void HexStringToBytes(std::string_view text, std::uint8_t* bytes, std::size_t n);

// The values' texts with `separator` between neighbours (empty list: empty text).
std::string JoinAttributeValues(const Common::list<Core::AttributeValue>& values,
                                const std::string& separator = " ");
