/*
 * Turns raw structure bytes into annotations on diagnostic tree nodes. Meanings are wrapped as
 * name and value pairs, then either written into a member's own map or hung below it as bit and
 * index nodes through AddNode. AddSetBits drives the bit nodes from a table, while AddArrayMember
 * cuts an array out of the reply, formats it and hands back both its bytes and its node so that a
 * caller can attach entries. Byte reads check their range first and answer zero, empty or
 * shortened results instead of failing. No state is kept between calls, but a member must already
 * be in the tree before it can be annotated.
 */
#include "STORAGEMOD/operations/src/diagnostics/structures/MemberAnnotations.h"

#include <utility>

#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"

namespace Operations::MemberAnnotations {

std::uint64_t ReadLe(std::span<const std::uint8_t> bytes, std::uint64_t offset, unsigned width) {
    // The order of the tests matters: offset is known to be within the size before it is
    // subtracted, so the subtraction cannot wrap. A width above 8 is refused because the result
    // would not fit in 64 bits.
    if (width == 0 || width > 8 || offset > bytes.size() || width > bytes.size() - offset) return 0;
    std::uint64_t value = 0;
    // Runs from the last byte to the first, so the highest byte is shifted in first: bytes 34 12
    // with width 2 give 0x12, then 0x1234. Testing before the decrement lets the unsigned counter
    // end at 0.
    for (unsigned i = width; i-- > 0;) value = (value << 8) | bytes[offset + i];
    return value;
}

// The pair is itself an attribute nested in a value, which lets one map entry carry both the name
// of the meaning and the meaning.
Core::AttributeValue MetaPair(const char* metaName, const Core::AttributeValue& value) {
    return Core::AttributeValue(Core::Attribute(std::string(metaName), value));
}

namespace {

// The member's map to change in place (a shared one becomes the member's own first); a member
// holding something else is given an empty map.
Core::AttributeMap& MemberMapToChange(const Node& member) {
    if (Core::AttributeMap* held = member->second.GetValue().Get<Core::AttributeMap>())
        return *held;
    // Replaces whatever the member held, so its old value is lost. The Get that follows can be
    // dereferenced because the value now holds a map.
    member->second.Assign(Core::AttributeMap());
    return *member->second.GetValue().Get<Core::AttributeMap>();
}

}  // namespace

// A map has one meta entry, so a second call replaces the first meaning. A null status leaves an
// earlier status in place rather than clearing it.
void SetMemberMeta(const Node& member, const char* metaName, const Core::AttributeValue& value,
                   const char* status) {
    Core::AttributeMap& map = MemberMapToChange(member);
    map[ATTR_NAME_META_VALUE] = MetaPair(metaName, value);
    if (status != nullptr) map[ATTR_NAME_STATUS].Assign(status);
}

// Touches the status alone, so it can follow SetMemberMeta on the same member without losing the
// meaning set there.
void SetMemberStatus(const Node& member, const char* status) {
    MemberMapToChange(member)[ATTR_NAME_STATUS].Assign(status);
}

void AddBitMeaning(const Node& member, std::uint8_t bit, const char* metaName,
                   const std::string& text, const char* status) {
    Core::AttributeMap map;
    map[ATTR_NAME_VALUE].Assign(static_cast<unsigned char>(bit));
    map[ATTR_NAME_META_VALUE] = MetaPair(metaName, Core::AttributeValue(text));
    if (status != nullptr) map[ATTR_NAME_STATUS].Assign(status);
    ReadDeviceDiagnosticInfo::AddNode(member, ATTR_NAME_BIT_POSITION, std::move(map));
}

// Does not test the bit itself: the caller must have found it set, since the node states a bit
// value of 1.
void AddUnknownBit(const Node& member, std::uint8_t bit) {
    static constexpr char kUnknownStatus[] = "ATTR_VALUE_STATUS_UNKNOWN_BIT_SET";
    Core::AttributeMap map;
    map[ATTR_NAME_VALUE].Assign(static_cast<unsigned char>(bit));
    map[ATTR_NAME_BIT_VALUE].Assign(1);
    map[ATTR_NAME_META_VALUE] =
        MetaPair("ATTR_NAME_FLAG", Core::AttributeValue(std::string("ATTR_VALUE_FLAG_UNKNOWN")));
    map[ATTR_NAME_STATUS].Assign(static_cast<const char*>(kUnknownStatus));
    ReadDeviceDiagnosticInfo::AddNode(member, ATTR_NAME_BIT_POSITION, std::move(map));
}

// The caller picks the key, so the same node shape serves a meaning (ATTR_NAME_META_VALUE) or a
// link to another device (ATTR_NAME_ASSOCIATION).
void AddIndexEntry(const Node& member, std::uint16_t index, const char* key,
                   const Core::AttributeValue& value) {
    Core::AttributeMap map;
    map[ATTR_NAME_VALUE].Assign(static_cast<unsigned short>(index));
    map[key] = value;
    ReadDeviceDiagnosticInfo::AddNode(member, ATTR_NAME_INDEX, std::move(map));
}

void AddSetBits(const Node& structure, const char* member, std::uint64_t value,
                const char* metaName, std::span<const BitMeaning> rows) {
    // The member is looked up (and a leaf made a node) only for a bit that is set: most flags
    // words of a drive read clear.
    Node node;
    // Set bits without a row are passed over silently: value 0x21 with rows for bits 0 and 1 gives
    // one node, for bit 0. The limit of 64 guards the shift, which is undefined at or beyond the
    // width of the value.
    for (const BitMeaning& row : rows)
        if (row.bit < 64 && ((value >> row.bit) & 1u) != 0) {
            if (!node) node = ReadDeviceDiagnosticInfo::FindChildByName(structure, member);
            AddBitMeaning(node, row.bit, metaName, row.text, row.status);
        }
}

std::span<const std::uint8_t> AddArrayMember(const Node& structure, const char* type,
                                             unsigned width, std::uint64_t place,
                                             std::uint64_t count,
                                             const Core::AttributeValue& offset, const char* name,
                                             std::span<const std::uint8_t> bytes, Node* member) {
    // count x width stays far below 2^64 (count is at most a 32-bit field), so neither the length
    // nor the comparison wraps.
    const std::uint64_t length = count * width;
    // place is compared with the size before it is subtracted. Example: 4 elements of width 2 at
    // place 100 need 8 bytes, so a reply of 108 bytes just fits and one of 107 does not; there is
    // no partial array.
    const bool fits =
        count <= 0xFFFFFFFFu && place <= bytes.size() && length <= bytes.size() - place;
    const std::span<const std::uint8_t> elements =
        fits ? bytes.subspan(static_cast<std::size_t>(place), static_cast<std::size_t>(length))
             : std::span<const std::uint8_t>();
    std::string value;
    // The width selects the number type for the formatter, whose second argument is a length in
    // bytes, not a number of elements. Any width other than 1, 2 or 4 is formatted as 64-bit
    // numbers, so callers must keep to the four supported widths.
    switch (width) {
        case 1:
            value = ReadDeviceDiagnosticInfo::FormatNumber<unsigned char>(elements.data(),
                                                                          elements.size());
            break;
        case 2:
            value = ReadDeviceDiagnosticInfo::FormatNumber<unsigned short>(elements.data(),
                                                                           elements.size());
            break;
        case 4:
            value = ReadDeviceDiagnosticInfo::FormatNumber<unsigned int>(elements.data(),
                                                                         elements.size());
            break;
        default:
            value = ReadDeviceDiagnosticInfo::FormatNumber<std::uint64_t>(elements.data(),
                                                                          elements.size());
            break;
    }
    Core::AttributeMap map;
    map[ATTR_NAME_TYPE] = Core::AttributeValue(std::string(type));
    // Counts elements, not bytes, and falls to 0 together with the value when the array does not
    // fit.
    map[ATTR_NAME_SIZE] = Core::AttributeValue(std::uint64_t{fits ? count : 0});
    map[ATTR_NAME_OFFSET] = offset;
    map[ATTR_NAME_NAME].Assign(name);
    map[ATTR_NAME_VALUE] = Core::AttributeValue(value);
    const Node node =
        ReadDeviceDiagnosticInfo::AddNode(structure, ATTR_NAME_MEMBER, std::move(map));
    // Set even when the array did not fit, so the caller always gets the node that was appended.
    if (member != nullptr) *member = node;
    return elements;
}

// Collects into a set, which drops duplicates and orders the numbers as text: "10" comes before
// "2".
std::set<std::string> NumberTextsBelow(const Core::DevicePtr& root, const char* type,
                                       const char* numberAttribute) {
    std::set<std::string> numbers;
    if (!root) return numbers;
    Core::DeviceFinder finder(root);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(type));
    Core::DeviceList found;
    finder.FindAll(found, Core::DeviceFinder::DIRECTION_DOWN);
    for (const auto& device : found)
        if (device) numbers.insert(device->GetAttributeString(numberAttribute));
    return numbers;
}

std::string CharsUpToNul(std::span<const std::uint8_t> bytes, std::uint64_t offset,
                         std::uint64_t length) {
    std::string text;
    // offset is checked against the size before it is subtracted, so the last test cannot wrap.
    // With offset 4 and length 8 in 10 bytes, at most 6 characters are read; an offset at or past
    // the end gives an empty text.
    for (std::uint64_t i = 0; i < length && offset < bytes.size() && i < bytes.size() - offset;
         ++i) {
        const std::uint8_t c = bytes[static_cast<std::size_t>(offset + i)];
        if (c == 0) break;
        text.push_back(static_cast<char>(c));
    }
    return text;
}

}  // namespace Operations::MemberAnnotations
