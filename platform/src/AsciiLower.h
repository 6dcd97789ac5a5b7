// ASCII lower case, for names that compare without case (file paths, settings keys).
#pragma once

#include <cctype>
#include <string>

namespace Platform {

inline std::string AsciiLower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace Platform
