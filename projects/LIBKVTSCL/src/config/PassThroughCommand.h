// The pieces of the SCSI pass-through command ("passthrough") its handler prints and parses with.
// - ScsiStatusName, SenseKeyName: the catalogue names ("Unknown Error" / "Unknown" without one).
// - PrintHexDump: per 16 bytes the offset as six lower-case hex digits, the bytes as "%02x " and as
//   characters (0x20-0x7F, else "."), between empty lines.
// - ParseCdbField(field, byte): one or two hex digits, with or without "0x"; false for anything
//   else (empty, "zz", "123", a lone "0x"), so a mistyped field never becomes another byte.
// Stateless.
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
