// Texts of the report's numbers: byte sizes, structure member meta values, attribute units and
// the generation time. None keeps state; unreadable numbers count as 0.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>

namespace KVTSDL_PRIVATE {

// The meta value of a structure member from its name, value text ("0x.." or a list of such
// bytes) and decimal offset text; empty when the member has none.
std::string FormatMemberValue(const std::string& name, const std::string& value,
                              const std::string& offset);
// Whether FormatMemberValue may give a member of that name a text: most members of a structure
// have none, and a report asks for every member of a thousand drives.
bool MayFormatMemberValue(const std::string& name);
std::uint64_t ParseHexText(const std::string& text);
std::string HexToDecimalText(const std::string& text);
std::string BypassLimitText(const std::string& value);
// bytes in powers of 1024: the whole part, with decimal a truncated first decimal, then the
// unit: style 0 " KiB" .. " PiB", style 1 " KB" .. " PB"; no unit below 1024.
std::string FormatByteSize(std::uint64_t bytes, bool decimal, int style);
// An attribute's raw text with its unit; the raw text itself when no rule applies.
std::string ApplyAttributeUnits(const std::string& name, const std::string& raw,
                                const std::string& deviceType, std::uint64_t blockSize);
std::string OneBasedNumberText(const std::string& text);
std::string FormatPercentText(const std::string& text, int decimals);
// "Tuesday March 03, 2026 9:05:07PM" for the given local time, and for now.
std::string DateTimeText(const std::tm& local);
std::string CurrentDateTimeText();

}  // namespace KVTSDL_PRIVATE
