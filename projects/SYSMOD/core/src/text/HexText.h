// Upper-case hexadecimal texts of byte strings for traces and dumps (internal to the transport).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Interface::SysMod {

// Every byte as two upper-case digits, in memory order, `separator` between them; a null
// buffer or a count of 0 gives empty text.
std::string HexBytesText(const std::uint8_t* bytes, std::size_t count, const char* separator = "");

// A 32-bit value as eight upper-case digits.
std::string HexValueText(std::uint32_t value);

}  // namespace Interface::SysMod
