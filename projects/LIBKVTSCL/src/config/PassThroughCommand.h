// The pieces of the SCSI pass-through command ("passthrough", PassThroughCommand.cpp) that its
// handler prints and parses with.
//
// - ScsiStatusName(status), SenseKeyName(key): the catalogue names of a SCSI status byte and of a
//   sense key ("Unknown Error" and "Unknown" for codes without a name).
// - PrintHexDump(length, bytes, printer): an empty line, then per 16 bytes "\n", the row offset as
//   six lower-case hexadecimal digits and two blanks, the bytes as "%02x " (three blanks for each
//   missing one of the last row), three blanks and the bytes as characters (0x20-0x7F as
//   themselves, others as "."), each followed by a blank; last "\n\n" as a line.
// - ParseCdbField(field, byte): a CDB field of one or two hexadecimal digits, with or without
//   "0x"/"0X" in front; false for anything else (an empty field, "zz", "123", a lone "0x"), so a
//   mistyped field never becomes another byte.
//
// Thread-safety: stateless.
#pragma once

#include <cstdint>
#include <string>

class CLIPrinter;

namespace KVTSCL_PRIVATE {

std::string ScsiStatusName(std::uint8_t status);
std::string SenseKeyName(std::uint8_t key);
void PrintHexDump(std::uint32_t length, const std::uint8_t* bytes, const CLIPrinter& printer);
bool ParseCdbField(const std::string& field, std::uint8_t& byte);

}  // namespace KVTSCL_PRIVATE
