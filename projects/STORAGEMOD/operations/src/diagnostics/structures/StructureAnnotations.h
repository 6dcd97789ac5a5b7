// Small helpers the controller structure decoders share to give meanings to decoded members: a
// bounded little-endian read of the received bytes, a member's own meta value, and a bit node.
//
// A member that the lookup did not find is a detached node: annotating it changes no tree.
//
// Thread-safety: pure helpers over nodes the caller owns.
#pragma once

#include <cstdint>
#include <string>

#include "STORAGEMOD/operations/src/diagnostics/ReadDeviceDiagnosticInfo.h"
#include "VELDMOD/core/src/AttributeKeys.h"

namespace Operations::StructureAnnotations {

// width bytes (little-endian) at offset; 0 when they do not lie wholly inside the size bytes.
inline std::uint64_t ReadLe(const std::uint8_t* bytes, std::uint64_t size, std::uint64_t offset,
                            unsigned width) {
    if (bytes == nullptr || offset > size || width > size - offset) return 0;
    std::uint64_t value = 0;
    for (unsigned i = width; i-- > 0;) value = (value << 8) | bytes[offset + i];
    return value;
}

// The pair (label, text) as the tree holds a meta value.
inline Core::AttributeValue MetaPair(const char* label, const char* text) {
    return Core::AttributeValue(Core::Attribute(std::string(label), Core::AttributeValue(text)));
}

// The member's own map gains ATTR_NAME_META_VALUE (label, text) and, when status is given,
// ATTR_NAME_STATUS.
inline void SetNodeMeta(const ReadDeviceDiagnosticInfo::Node& member, const char* label,
                        const char* text, const char* status = nullptr) {
    Core::AttributeMap map = member->GetValue().ToAttributeMap();
    map[ATTR_NAME_META_VALUE] = MetaPair(label, text);
    if (status != nullptr) map[ATTR_NAME_STATUS].Assign(status);
    member->second.Assign(map);
}

// The same, by member name under the structure node.
inline void SetMemberMeta(const ReadDeviceDiagnosticInfo::Node& structure, const char* member,
                          const char* label, const char* text, const char* status = nullptr) {
    SetNodeMeta(ReadDeviceDiagnosticInfo::FindChildByName(structure, member), label, text, status);
}

// A bit node {VALUE: bit as Number, META_VALUE: (label, text)[, STATUS]} appended to member.
template <typename Number>
void AddSetBit(const ReadDeviceDiagnosticInfo::Node& member, Number bit, const char* label,
               const char* text, const char* status = nullptr) {
    Core::AttributeMap map;
    map[ATTR_NAME_VALUE].Assign(bit);
    map[ATTR_NAME_META_VALUE] = MetaPair(label, text);
    if (status != nullptr) map[ATTR_NAME_STATUS].Assign(status);
    ReadDeviceDiagnosticInfo::AddNode(member, ATTR_NAME_BIT_POSITION, map);
}

// The structure node {NAME: name} attached to parent.
inline ReadDeviceDiagnosticInfo::Node AddStructureNode(const ReadDeviceDiagnosticInfo::Node& parent,
                                                       const char* name) {
    Core::AttributeMap map;
    map[ATTR_NAME_NAME].Assign(name);
    return ReadDeviceDiagnosticInfo::AddNode(parent, ATTR_NAME_STRUCTURE, map);
}

}  // namespace Operations::StructureAnnotations
