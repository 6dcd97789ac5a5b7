#include "STORAGEMOD/operations/src/diagnostics/structures/MemberAnnotations.h"

#include "VELDMOD/core/src/AttributeKeys.h"

namespace Operations::MemberAnnotations {

std::uint64_t ReadLe(std::span<const std::uint8_t> bytes, std::uint64_t offset, unsigned width) {
    if (width == 0 || width > 8 || offset > bytes.size() || width > bytes.size() - offset) return 0;
    std::uint64_t value = 0;
    for (unsigned i = width; i-- > 0;) value = (value << 8) | bytes[offset + i];
    return value;
}

Core::AttributeValue MetaPair(const char* metaName, const Core::AttributeValue& value) {
    return Core::AttributeValue(Core::Attribute(std::string(metaName), value));
}

void SetMemberMeta(const Node& member, const char* metaName, const Core::AttributeValue& value,
                   const char* status) {
    Core::AttributeMap map = member->GetValue().ToAttributeMap();
    map[ATTR_NAME_META_VALUE] = MetaPair(metaName, value);
    if (status != nullptr) map[ATTR_NAME_STATUS].Assign(status);
    member->second.Assign(map);
}

void SetMemberStatus(const Node& member, const char* status) {
    Core::AttributeMap map = member->GetValue().ToAttributeMap();
    map[ATTR_NAME_STATUS].Assign(status);
    member->second.Assign(map);
}

void AddBitMeaning(const Node& member, std::uint8_t bit, const char* metaName,
                   const std::string& text, const char* status) {
    Core::AttributeMap map;
    map[ATTR_NAME_VALUE].Assign(static_cast<unsigned char>(bit));
    map[ATTR_NAME_META_VALUE] = MetaPair(metaName, Core::AttributeValue(text));
    if (status != nullptr) map[ATTR_NAME_STATUS].Assign(status);
    ReadDeviceDiagnosticInfo::AddNode(member, ATTR_NAME_BIT_POSITION, map);
}

void AddUnknownBit(const Node& member, std::uint8_t bit) {
    static constexpr char kUnknownStatus[] = "ATTR_VALUE_STATUS_UNKNOWN_BIT_SET";
    Core::AttributeMap map;
    map[ATTR_NAME_VALUE].Assign(static_cast<unsigned char>(bit));
    map[ATTR_NAME_BIT_VALUE].Assign(1);
    map[ATTR_NAME_META_VALUE] =
        MetaPair("ATTR_NAME_FLAG", Core::AttributeValue(std::string("ATTR_VALUE_FLAG_UNKNOWN")));
    map[ATTR_NAME_STATUS].Assign(static_cast<const char*>(kUnknownStatus));
    ReadDeviceDiagnosticInfo::AddNode(member, ATTR_NAME_BIT_POSITION, map);
}

void AddIndexEntry(const Node& member, std::uint16_t index, const char* key,
                   const Core::AttributeValue& value) {
    Core::AttributeMap map;
    map[ATTR_NAME_VALUE].Assign(static_cast<unsigned short>(index));
    map[key] = value;
    ReadDeviceDiagnosticInfo::AddNode(member, ATTR_NAME_INDEX, map);
}

void AddSetBits(const Node& structure, const char* member, std::uint64_t value,
                const char* metaName, std::span<const BitMeaning> rows) {
    const Node node = ReadDeviceDiagnosticInfo::FindChildByName(structure, member);
    for (const BitMeaning& row : rows)
        if (row.bit < 64 && ((value >> row.bit) & 1u) != 0)
            AddBitMeaning(node, row.bit, metaName, row.text, row.status);
}

}  // namespace Operations::MemberAnnotations
