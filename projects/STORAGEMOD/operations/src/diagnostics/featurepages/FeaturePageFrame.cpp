#include "STORAGEMOD/operations/src/diagnostics/featurepages/FeaturePageFrame.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "COMMANDMOD/catalogue/src/CatalogueField.h"
#include "COMMANDMOD/catalogue/src/StructureCatalogue.h"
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
    static std::mutex mutex;
    static std::map<const PageRow*, FrameLayout> layouts;
    const std::lock_guard<std::mutex> lock(mutex);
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

void AddBitEntry(const ReadDeviceDiagnosticInfo::Node& member, std::uint8_t bit, bool set,
                 const char* name, const char* value, bool unknown) {
    Core::AttributeMap map;
    map[ATTR_NAME_VALUE].Assign(static_cast<unsigned char>(bit));
    map[ATTR_NAME_BIT_VALUE].Assign(set ? 1 : 0);
    map[ATTR_NAME_META_VALUE] =
        Core::AttributeValue(Core::Attribute(std::string(name), Core::AttributeValue(value)));
    if (unknown) map[ATTR_NAME_STATUS].Assign(static_cast<const char*>(kFrameUnknownStatus));
    ReadDeviceDiagnosticInfo::AddNode(member, ATTR_NAME_BIT_POSITION, map);
}

}  // namespace

void DecodeFeaturePage(ReadDeviceDiagnosticInfo& operation, const std::uint8_t* pages,
                       std::uint64_t length, const PageRow& row,
                       const ReadDeviceDiagnosticInfo::Node& parent,
                       const ReadDeviceDiagnosticInfo::DeviceHandle& device) {
    const std::uint8_t* record = FindFeaturePage(pages, length, row.page, row.subPage);
    if (record == nullptr) return;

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
        if (static_cast<std::int64_t>(pageLength) <= threshold) continue;
        if (member.gate != nullptr && FrameRead(scratch, layout.gates[i]) == 0) continue;
        const ReadDeviceDiagnosticInfo::Node node =
            ReadDeviceDiagnosticInfo::FindChildByName(structure, member.member);
        const std::uint64_t value = FrameRead(scratch, place);
        for (const NamedBit& named : member.named) {
            const bool set = named.bit < 64 && ((value >> named.bit) & 1u) != 0;
            AddBitEntry(node, named.bit, set, member.attributeName, set ? named.set : named.clear,
                        false);
        }
        for (std::uint8_t bit = 0; bit < 64; ++bit)
            if (((member.unknownBits & value) >> bit) & 1u)
                AddBitEntry(node, bit, true, kFrameUnknownName, kFrameUnknownValue, true);
    }
}

}  // namespace Operations::FeaturePageFrame
