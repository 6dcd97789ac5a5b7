/*
 * Copies a character field into a string, testing the length before each byte so that a field
 * without a zero byte is not overrun.
 */
#include "COMMON/src/FieldText.h"

namespace Common {

std::string MakeStringFromField(const char* characters, std::size_t length) {
    if (characters == nullptr) return std::string();
    std::size_t n = 0;
    while (n < length && characters[n] != '\0') ++n;
    return std::string(characters, n);
}

std::string MakeStringFromField(const unsigned char* characters, std::size_t length) {
    return MakeStringFromField(reinterpret_cast<const char*>(characters), length);
}

}  // namespace Common
