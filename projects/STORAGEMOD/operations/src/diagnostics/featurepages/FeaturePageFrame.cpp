#include "STORAGEMOD/operations/src/diagnostics/featurepages/FeaturePageFrame.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "COMMANDMOD/catalogue/src/CatalogueField.h"
#include "COMMANDMOD/catalogue/src/StructureCatalogue.h"
#include "COMMON/src/Synchronization.h"
#include "STORAGEMOD/schema/src/controller/ControllerFeatures.h"
#include "VELDMOD/core/src/AttributeKeys.h"

namespace Operations::FeaturePageFrame {

namespace {

constexpr char kFrameUnknownName[] = "ATTR_NAME_FLAG";
constexpr char kFrameUnknownValue[] = "ATTR_VALUE_FLAG_UNKNOWN";
constexpr char kFrameUnknownStatus[] = "ATTR_VALUE_STATUS_UNKNOWN_BIT_SET";

// A row's catalogue layout: the structure's size, each member's place and its gate's.
struct FrameLayout {
    std::uint64_t size = 0;
    std::vector<StructureCatalogue::FieldPlace> members;
    std::vector<StructureCatalogue::FieldPlace> gates;
};

const FrameLayout& LayoutOf(const PageRow& row) {
    static Common::Synchronization::LeafMutex mutex;
    static std::map<const PageRow*, FrameLayout> layouts;
    const std::lock_guard<Common::Synchronization::LeafMutex> lock(mutex);
    const auto found = layouts.find(&row);
    if (found != layouts.end()) return found->second;
    FrameLayout layout;
    layout.size = StructureCatalogue::StructureSize(row.catalogueName).value_or(0);
    for (const MemberRow& member : row.members) {
        layout.members.push_back(StructureCatalogue::LocateField(row.catalogueName, member.member));
        layout.gates.push_back(member.gate != nullptr
                                   ? StructureCatalogue::LocateField(row.catalogueName, member.gate)
                                   : StructureCatalogue::FieldPlace());
    }
    return layouts.emplace(&row, std::move(layout)).first->second;
}

std::uint64_t FrameRead(const std::vector<std::uint8_t>& bytes,
                        const StructureCatalogue::FieldPlace& place) {
    return StructureCatalogue::ReadField(bytes, place);
}

enum class BitForm : std::uint8_t { Plain, Wide, NoBitValue };

void AddBitEntry(const ReadDeviceDiagnosticInfo::Node& member, std::uint8_t bit, bool set,
                 const char* name, const char* value, bool unknown, BitForm form = BitForm::Plain) {
    Core::AttributeMap map;
    if (form == BitForm::Wide)
        map[ATTR_NAME_VALUE].Assign(static_cast<unsigned int>(bit));
    else
        map[ATTR_NAME_VALUE].Assign(static_cast<unsigned char>(bit));
    if (form != BitForm::NoBitValue) map[ATTR_NAME_BIT_VALUE].Assign(set ? 1 : 0);
    map[ATTR_NAME_META_VALUE] =
        Core::AttributeValue(Core::Attribute(std::string(name), Core::AttributeValue(value)));
    if (unknown) map[ATTR_NAME_STATUS].Assign(static_cast<const char*>(kFrameUnknownStatus));
    ReadDeviceDiagnosticInfo::AddNode(member, ATTR_NAME_BIT_POSITION, map);
}

const NamedBit* NamedFor(const MemberRow& member, std::uint8_t bit) {
    for (const NamedBit& named : member.named)
        if (named.bit == bit) return &named;
    return nullptr;
}

// Each entry of a byte array in turn: bits 0 to 7, a named bit set or clear, an unknown one when
// set.
void AnnotateEntries(const ReadDeviceDiagnosticInfo::Node& node, const MemberRow& member,
                     const std::vector<std::uint8_t>& scratch,
                     const StructureCatalogue::FieldPlace& place) {
    for (std::uint8_t entry = 0; entry < member.entries; ++entry) {
        const std::uint64_t byte = FrameRead(scratch, place.Element(entry));
        for (std::uint8_t bit = 0; bit < 8; ++bit) {
            const bool set = ((byte >> bit) & 1u) != 0;
            if (const NamedBit* named = NamedFor(member, bit))
                AddBitEntry(node, bit, set, member.attributeName, set ? named->set : named->clear,
                            false);
            else if (set && ((member.unknownBits >> bit) & 1u) != 0)
                AddBitEntry(node, bit, true, kFrameUnknownName, kFrameUnknownValue, true);
        }
    }
}

// The member's own map gains ATTR_NAME_META_VALUE (attributeName, the meaning of its value).
void AnnotateEnumerated(const ReadDeviceDiagnosticInfo::Node& node, const MemberRow& member,
                        std::uint64_t value) {
    const char* meaning = member.fallback;
    for (const NamedBit& code : member.named)
        if (code.bit == value) meaning = code.set;
    if (meaning == nullptr) return;
    Core::AttributeMap map = node->second.ToAttributeMap();
    map[ATTR_NAME_META_VALUE] = Core::AttributeValue(
        Core::Attribute(std::string(member.attributeName), Core::AttributeValue(meaning)));
    node->second.Assign(map);
}

}  // namespace

bool DecodeFeaturePage(ReadDeviceDiagnosticInfo& operation, const std::uint8_t* pages,
                       std::uint64_t length, const PageRow& row,
                       const ReadDeviceDiagnosticInfo::Node& parent,
                       const Core::DevicePtr& device) {
    const std::uint8_t* record = FindFeaturePage(pages, length, row.page, row.subPage);
    if (record == nullptr) return false;

    Core::AttributeMap nodeMap;
    nodeMap[ATTR_NAME_NAME].Assign(const_cast<char*>(row.nodeName));
    const ReadDeviceDiagnosticInfo::Node structure =
        ReadDeviceDiagnosticInfo::AddNode(parent, ATTR_NAME_STRUCTURE, nodeMap);

    // The record as far as it lies in the reply, zeros beyond: nothing below reads past the buffer.
    const FrameLayout& layout = LayoutOf(row);
    std::vector<std::uint8_t> scratch(
        static_cast<std::size_t>(std::max<std::uint64_t>(layout.size, 4)), 0);
    const std::uint64_t available = length - static_cast<std::uint64_t>(record - pages);
    std::memcpy(scratch.data(), record,
                static_cast<std::size_t>(std::min<std::uint64_t>(scratch.size(), available)));
    operation.DecodeStructure(row.catalogueName, scratch.data(), layout.size, structure, device);

    const std::uint64_t pageLength = FrameRead(
        scratch, StructureCatalogue::CatalogueField<"SENSE_FEATURE_PAGE_HEADER", "wPageLength">());
    for (std::size_t i = 0; i < row.members.size(); ++i) {
        const MemberRow& member = row.members[i];
        const StructureCatalogue::FieldPlace& place = layout.members[i];
        if (!place.Found()) continue;
        const std::int64_t threshold = member.threshold == kOwnOffset
                                           ? static_cast<std::int64_t>(place.offset) - 4
                                           : member.threshold;
        if (member.threshold != kNoTest && static_cast<std::int64_t>(pageLength) <= threshold)
            continue;
        if (member.gate != nullptr && FrameRead(scratch, layout.gates[i]) == 0) continue;
        const ReadDeviceDiagnosticInfo::Node node =
            ReadDeviceDiagnosticInfo::FindChildByName(structure, member.member);
        if (member.entries != 0) {
            AnnotateEntries(node, member, scratch, place);
            continue;
        }
        const std::uint64_t value = FrameRead(scratch, place);
        if (member.kind == MemberKind::Enumerated) {
            AnnotateEnumerated(node, member, value);
            continue;
        }
        for (const NamedBit& named : member.named) {
            const bool set = named.bit < 64 && ((value >> named.bit) & 1u) != 0;
            const char* name = named.name != nullptr ? named.name : member.attributeName;
            if (member.kind == MemberKind::SetOnly) {
                if (set)
                    AddBitEntry(node, named.bit, true, name, named.set, false, BitForm::NoBitValue);
                continue;
            }
            AddBitEntry(node, named.bit, set, name, set ? named.set : named.clear, false,
                        member.wideBitNumber ? BitForm::Wide : BitForm::Plain);
        }
        for (std::uint8_t bit = 0; bit < 64; ++bit)
            if (((member.unknownBits & value) >> bit) & 1u)
                AddBitEntry(node, bit, true, kFrameUnknownName, kFrameUnknownValue, true);
    }
    return true;
}

}  // namespace Operations::FeaturePageFrame
