// Bytes as text the operations hand in and answer where a caller holds no buffer of its own (the
// boot record, the pass-through's text form): two upper-case hexadecimal digits per byte.
//
//   HexPairsOf(bytes)      the text of the bytes.
//   BytesOfHexPairs(text)  the bytes back; empty for a text of odd length or holding anything but
//                          hexadecimal digits (either case).
//
// Thread-safety: pure functions.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Operations {

std::string HexPairsOf(std::span<const std::uint8_t> bytes);
std::vector<std::uint8_t> BytesOfHexPairs(const std::string& text);

}  // namespace Operations
