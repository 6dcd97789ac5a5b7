// The report's element names and value texts: the names under which the writers put attributes
// (ElementName) and the display texts of the diagnostic data's values (ValueText), of the decoded
// device attributes carried as meta values (AttributeLabel, AttributeValueText), and the word
// functions that turn the remaining identifiers into readable words.
//
// Both tables are filled once per process on their first use (under std::call_once) and only
// read afterwards, so any thread may call these functions.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>

#include "COMMON/inc/Containers.h"
#include "COMMON/inc/SharedPtr.h"
#include "COMMON/src/AttributeValue.h"

namespace Core {
class Device;
}

namespace KVTSDL_PRIVATE {

// attribute name -> element name (19 rows).
const Common::map<std::string, std::string>& ElementNameTable();
// name text + value text (no separator) -> display text (241 rows).
const Common::map<std::string, std::string>& ValueTextTable();
// Fills both tables once; later calls do nothing.
void FillReportTextTables();

// The element name of an attribute name; the name itself when the table has no row.
std::string ElementName(const std::string& name);
// The display text of value held under name in a node of kind context (ATTR_NAME_STRUCTURE,
// ATTR_NAME_MEMBER or empty): the table's text; structure and member names as words; a long
// dump of zero bytes summarised; other hexadecimal texts in lower case; anything else cut at its
// first character outside printable ASCII.
std::string ValueText(const std::string& name, const std::string& value,
                      const std::string& context);
// What ValueText does for one name, worked out once: the table's rows for the name by the value
// they stand for, and whether values are names. Text(value, context) == ValueText(name, value,
// context). A renderer keeps the rule of a key it meets for every field.
class ValueTextRule {
public:
    explicit ValueTextRule(const std::string& name);
    std::string Text(const std::string& value, const std::string& context) const;
    // The same into out (its room used again): the renderers make one for every field.
    void TextInto(const std::string& value, const std::string& context, std::string& out) const;

private:
    bool names_ = false;
    std::unordered_map<std::string, std::string> texts_;
};
// The rule of name, made once per thread.
const ValueTextRule& ValueTextRuleOf(const std::string& name);
// The label and display text of a meta value: attribute's value holds a (name, value) pair.
std::string AttributeLabel(const Core::Attribute& attribute);
std::string AttributeValueText(const Core::Attribute& attribute,
                               const Common::shared_ptr<Core::Device>& device);
// What a meta value's text takes from the device it belongs to, read once: its block size (512
// when it has none) and type; an association is looked up below the device itself.
struct MetaValueDevice {
    Common::shared_ptr<Core::Device> device;
    std::uint64_t blockSize = 512;
    std::string type;
};
MetaValueDevice MetaValueDeviceOf(const Common::shared_ptr<Core::Device>& device);
std::string AttributeValueText(const Core::Attribute& attribute, const MetaValueDevice& device);

// Eight bytes of a text tested a step (the report's long values pass these tests): a byte's high
// bit marks what is tested of it, each byte apart (no sum carries past its byte).
namespace EightBytes {
inline constexpr std::uint64_t kEachByte = 0x0101010101010101u;
inline constexpr std::uint64_t kHighBits = 0x80 * kEachByte;
inline std::uint64_t Load(const char* at) {
    std::uint64_t bytes;
    std::memcpy(&bytes, at, sizeof bytes);
    return bytes;
}
// The high bit of each byte outside printable ASCII (32 to 126).
inline std::uint64_t Unprintables(std::uint64_t bytes) {
    const std::uint64_t low = bytes & ~kHighBits;
    const std::uint64_t fromBlank = low + (0x80 - ' ') * kEachByte;
    const std::uint64_t pastTilde = low + (0x80 - '~' - 1) * kEachByte;
    return (~fromBlank | pastTilde | bytes) & kHighBits;
}
// The high bit of each byte equal to c.
inline std::uint64_t Equal(std::uint64_t bytes, char c) {
    const std::uint64_t diff = bytes ^ (static_cast<unsigned char>(c) * kEachByte);
    return ~(((diff & ~kHighBits) + ~kHighBits) | diff) & kHighBits;
}
}  // namespace EightBytes

// 'NOT_REDUNDANT' -> 'Not Redundant' (separator " "), 'NotRedundant' (separator "").
std::string ConstantToWords(const std::string& text, const std::string& separator);
// 'RISSize' -> 'RIS Size', 'PHY2Count' -> 'PHY2 Count'.
std::string SplitCamelCase(const std::string& text);
// The name without "ATTR_NAME_".
std::string StripNamePrefix(const std::string& name);
// The value without "ATTR_VALUE_", the stem of name and the underscore after it
// (ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK -> OK).
std::string StripValuePrefix(const std::string& name, const std::string& value);

}  // namespace KVTSDL_PRIVATE
