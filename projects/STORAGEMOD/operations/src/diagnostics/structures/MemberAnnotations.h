// Annotations the structure decoders add to the member nodes of a decoded structure: a meaning
// (and status) in the member's own map, bit nodes without a bit value, index nodes for array
// entries, and reads from the structure's bytes that never leave them.
//
// Every helper takes the member node as FindChildByName answers it: a missing member is a
// detached empty node, so what is added to it is lost and nothing else changes.
//
// Thread-safety: none needed; the helpers touch only the nodes given.
#pragma once

#include <cstdint>
#include <set>
#include <span>
#include <string>

#include "STORAGEMOD/operations/src/diagnostics/ReadDeviceDiagnosticInfo.h"
#include "VELDMOD/core/src/DevicePtr.h"

namespace Operations::MemberAnnotations {

using Node = ReadDeviceDiagnosticInfo::Node;

// Little-endian value of width bytes at offset; 0 unless wholly inside bytes.
std::uint64_t ReadLe(std::span<const std::uint8_t> bytes, std::uint64_t offset, unsigned width);

// The member's map gains ATTR_NAME_META_VALUE (metaName, value) and, when status is given,
// ATTR_NAME_STATUS (const char*); its other entries stay.
void SetMemberMeta(const Node& member, const char* metaName, const Core::AttributeValue& value,
                   const char* status = nullptr);
// The member's map gains ATTR_NAME_STATUS (const char*).
void SetMemberStatus(const Node& member, const char* status);

// A bit node (ATTR_NAME_BIT_POSITION) appended to member: ATTR_NAME_VALUE the bit (unsigned char),
// ATTR_NAME_META_VALUE (metaName, text copy), ATTR_NAME_STATUS when status is given.
void AddBitMeaning(const Node& member, std::uint8_t bit, const char* metaName,
                   const std::string& text, const char* status = nullptr);
// A set bit no table names: ATTR_NAME_BIT_VALUE 1 (int), ("ATTR_NAME_FLAG",
// "ATTR_VALUE_FLAG_UNKNOWN"), ATTR_NAME_STATUS "ATTR_VALUE_STATUS_UNKNOWN_BIT_SET".
void AddUnknownBit(const Node& member, std::uint8_t bit);

// An index node (ATTR_NAME_INDEX) appended to member: ATTR_NAME_VALUE index (unsigned short) and
// key = value.
void AddIndexEntry(const Node& member, std::uint16_t index, const char* key,
                   const Core::AttributeValue& value);
// The pair (metaName, text copy) as an attribute value.
Core::AttributeValue MetaPair(const char* metaName, const Core::AttributeValue& value);

// A bit with its meaning (and status) when set.
struct BitMeaning {
    std::uint8_t bit;
    const char* text;
    const char* status = nullptr;
};
// One bit node per set bit that rows names, in row order, under member (looked up once, and
// only when such a bit is set: a kept leaf stays one).
void AddSetBits(const Node& structure, const char* member, std::uint64_t value,
                const char* metaName, std::span<const BitMeaning> rows);

// An added array member appended to structure: {TYPE type, SIZE count (64-bit), OFFSET offset as
// given, NAME name, VALUE the count elements of width (1, 2, 4 or 8) bytes from byte place,
// written by the number formatter of that width}. The place is checked in 64 bits against the
// bytes received: an array that does not lie wholly inside them is added with SIZE 0 and an empty
// value. Answers the elements' bytes (empty when left out), and the member node through member.
std::span<const std::uint8_t> AddArrayMember(const Node& structure, const char* type,
                                             unsigned width, std::uint64_t place,
                                             std::uint64_t count,
                                             const Core::AttributeValue& offset, const char* name,
                                             std::span<const std::uint8_t> bytes,
                                             Node* member = nullptr);

// The texts of numberAttribute of every device of type (ATTR_NAME_TYPE) below root, each once;
// empty without a root.
std::set<std::string> NumberTextsBelow(const Core::DevicePtr& root, const char* type,
                                       const char* numberAttribute);

// A text of at most length bytes at offset, up to the first NUL; the bytes outside are not read.
std::string CharsUpToNul(std::span<const std::uint8_t> bytes, std::uint64_t offset,
                         std::uint64_t length);

}  // namespace Operations::MemberAnnotations
