// Drive entries the collectors hang below drive-map members: one entry per set bit
// ({ATTR_NAME_VALUE the drive, ATTR_NAME_ASSOCIATION its device-number key}), and the added member
// of an extended drive map the catalogue cannot place (offset in an offset word, length from the
// drive count). An extended map is read through its drive-map template (DriveMap.h), checked in 64
// bits against the reply: an offset word of 0, a map past the end or covering its own offset word
// is added with SIZE 0, an empty value and no entries. The helpers touch only the nodes given.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "COMMANDMOD/core/src/transport/Transports.h"
#include "STORAGEMOD/operations/src/diagnostics/ReadDeviceDiagnosticInfo.h"
#include "STORAGEMOD/schema/src/common/FieldAccess.h"
#include "VELDMOD/core/src/AttributeKeys.h"

namespace Operations::DriveMapEntries {

using Node = ReadDeviceDiagnosticInfo::Node;

// One drive bit entry for drive n, appended to member.
inline void AddDriveBit(const Node& member, std::uint64_t n) {
    Core::AttributeMap bit;
    bit[ATTR_NAME_VALUE].Assign(static_cast<unsigned short>(n));
    bit[ATTR_NAME_ASSOCIATION] = Core::AttributeValue(
        ReadDeviceDiagnosticInfo::MakeDeviceNumberKey(static_cast<unsigned short>(n)));
    ReadDeviceDiagnosticInfo::AddNode(member, ATTR_NAME_BIT_POSITION, std::move(bit));
}

// Drive bit entries for every set bit of a 16-byte map (drives 0 to 127), in ascending order.
inline void AddDriveBits(const Node& member, const unsigned char* map16) {
    for (std::uint64_t n = 0; n < 128; ++n)
        if (ReadDeviceDiagnosticInfo::IsBitSet(map16, n)) AddDriveBit(member, n);
}

// The member's own map gains key = value (its other entries stay).
inline void SetMemberAttribute(const Node& member, const char* key,
                               const Core::AttributeValue& value) {
    Core::AttributeMap map = member->GetValue().ToAttributeMap();
    map[key] = value;
    member->second.Assign(map);
}

// How an extended bitmap member counts its size: in drives (8 per byte) or in bytes.
enum class MapSize { kBits, kBytes };

// The extended map Map of buffer as an added "BYTE []" member of structure named name, with
// OFFSET the value of its offset word (16-bit) and a drive bit entry per set bit. Answers whether
// the map was read (then *map holds it).
template <class Map>
bool AddExtendedMapMember(const Node& structure, const char* name, const BMICDevice& transport,
                          const typename Map::Structure& buffer, MapSize size,
                          Map* read = nullptr) {
    Map map(transport, buffer);
    const auto offset = static_cast<std::uint16_t>(
        Schema::Field::Read(buffer.Bytes(), buffer.ByteSize(), Map::ExtendedOffset()));
    const bool present = map.ReadFromStructure(buffer);
    const std::uint64_t count = size == MapSize::kBits ? map.BitCapacity() : map.GetSize();
    Core::AttributeMap member;
    member[ATTR_NAME_TYPE] = Core::AttributeValue(std::string("BYTE []"));
    member[ATTR_NAME_SIZE] = Core::AttributeValue(std::uint64_t{present ? count : 0});
    member[ATTR_NAME_OFFSET] = Core::AttributeValue(offset);
    member[ATTR_NAME_NAME].Assign(name);
    member[ATTR_NAME_VALUE] =
        Core::AttributeValue(present ? ReadDeviceDiagnosticInfo::FormatNumber<unsigned char>(
                                           map.GetBytes(), map.GetSize())
                                     : std::string());
    const Node entry =
        ReadDeviceDiagnosticInfo::AddNode(structure, ATTR_NAME_MEMBER, std::move(member));
    if (present)
        for (std::uint64_t n = 0; n < map.BitCapacity(); ++n)
            if (map.IsBitSet(n)) AddDriveBit(entry, n);
    if (read != nullptr) *read = map;
    return present;
}

}  // namespace Operations::DriveMapEntries
