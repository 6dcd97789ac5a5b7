// Text helpers of the Windows stand-in: UTF-8 and UTF-16 conversions and the case-blind
// comparisons Windows file names, registry keys and environment names use.
#pragma once

#include <string>

#include "installer/winhost/WinHost.h"

namespace WinHost {

// UTF-8 to UTF-16; a byte that starts no valid sequence stands for itself (Latin-1).
Text FromUtf8(const std::string& bytes);
Text FromUtf8(const char* bytes, std::size_t count);
// UTF-16 to UTF-8; a lone surrogate becomes U+FFFD.
std::string ToUtf8(const Text& text);
// UTF-16LE bytes (a registry string, a UTF-16 file) to text, up to the first NUL.
Text FromUtf16Le(const std::uint8_t* bytes, std::size_t count);

// A to Z lowered; nothing else changes.
char16_t LowerAscii(char16_t c);
Text LowerAscii(Text text);
bool EqualNoCase(const Text& a, const Text& b);
// Whether `text` contains `part`, case ignored.
bool ContainsNoCase(const Text& text, const Text& part);

}  // namespace WinHost
