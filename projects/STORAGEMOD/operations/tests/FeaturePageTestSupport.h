// Helpers of the feature-page decoder tests: node keys and children, bit entries as texts, and
// Sense Feature Pages replies built record by record.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "STORAGEMOD/operations/src/diagnostics/ReadDeviceDiagnosticInfo.h"
#include "VELDMOD/core/src/AttributeKeys.h"

namespace fptest {

using FpNode = Operations::ReadDeviceDiagnosticInfo::Node;

inline std::string FpKey(const FpNode& node, const char* key) {
    const Core::AttributeMap map = node->GetValue().ToAttributeMap();
    const auto at = map.Find(key);
    return at == map.End() ? std::string("<absent>") : at->second.ToString();
}

inline std::vector<FpNode> FpChildren(const FpNode& node) {
    return std::vector<FpNode>(node->ChildrenBegin(), node->ChildrenEnd());
}

inline std::vector<std::string> FpNames(const FpNode& node) {
    std::vector<std::string> names;
    for (const FpNode& child : FpChildren(node)) names.push_back(FpKey(child, ATTR_NAME_NAME));
    return names;
}

// A bit entry as "bit:bit value:meta name:meta value", "+unknown" when it carries the status.
inline std::string FpEntryText(const FpNode& entry) {
    const Core::AttributeMap map = entry->GetValue().ToAttributeMap();
    std::string text = FpKey(entry, ATTR_NAME_VALUE) + ":" + FpKey(entry, ATTR_NAME_BIT_VALUE);
    const auto meta = map.Find(ATTR_NAME_META_VALUE);
    if (meta != map.End()) {
        if (const Core::Attribute* pair = meta->second.Get<Core::Attribute>())
            text += ":" + pair->first + ":" + pair->second.ToString();
    }
    const auto status = map.Find(ATTR_NAME_STATUS);
    if (status != map.End()) {
        EXPECT_NE(nullptr, status->second.Get<const char*>()) << "the status is a constant text";
        if (status->second.ToString() == "ATTR_VALUE_STATUS_UNKNOWN_BIT_SET") text += "+unknown";
    }
    return text;
}

// The member node name of structure, its entries as texts.
inline std::vector<std::string> FpEntries(const FpNode& structure, const std::string& member) {
    std::vector<std::string> entries;
    for (const FpNode& child : FpChildren(structure))
        if (FpKey(child, ATTR_NAME_NAME) == member)
            for (const FpNode& entry : FpChildren(child)) entries.push_back(FpEntryText(entry));
    return entries;
}

// Members that hold at least one bit entry.
inline std::size_t FpAnnotatedMembers(const FpNode& structure) {
    std::size_t count = 0;
    for (const FpNode& child : FpChildren(structure))
        if (child->GetName() == std::string(ATTR_NAME_MEMBER) &&
            child->ChildrenBegin() != child->ChildrenEnd())
            ++count;
    return count;
}

// Bit entries of the plain members, unknown ones or named ones.
inline std::size_t FpEntryCount(const FpNode& structure, bool unknown) {
    std::size_t count = 0;
    for (const FpNode& child : FpChildren(structure))
        for (const FpNode& entry : FpChildren(child))
            if (entry->GetName() == std::string(ATTR_NAME_BIT_POSITION))
                if ((FpEntryText(entry).find("+unknown") != std::string::npos) == unknown) ++count;
    return count;
}

// One record: page, sub-page, wPageLength, then `size - 4` data bytes (zero unless given).
struct FpRecord {
    std::uint8_t page, sub;
    std::uint16_t pageLength;
    std::size_t size;
    std::vector<std::pair<std::size_t, std::uint8_t>> bytes;  // (record offset, value)
};

// A 1024-byte reply holding the records back to back from byte 4; wTotalLength counts what they
// declare (4 + wPageLength each) unless total is given.
inline std::vector<std::uint8_t> FpReply(const std::vector<FpRecord>& records, int total = -1) {
    std::vector<std::uint8_t> reply(1024, 0);
    std::size_t at = 4, declared = 4;
    for (const FpRecord& r : records) {
        std::vector<std::uint8_t> record(r.size, 0);
        record[0] = r.page;
        record[1] = r.sub;
        record[2] = static_cast<std::uint8_t>(r.pageLength & 0xFF);
        record[3] = static_cast<std::uint8_t>(r.pageLength >> 8);
        for (const auto& [offset, value] : r.bytes) record.at(offset) = value;
        for (std::size_t k = 0; k < record.size() && at + k < reply.size(); ++k)
            reply[at + k] = record[k];
        at += std::size_t{4} + r.pageLength;
        declared += std::size_t{4} + r.pageLength;
    }
    const std::size_t length = total >= 0 ? static_cast<std::size_t>(total) : declared;
    reply[2] = static_cast<std::uint8_t>(length & 0xFF);
    reply[3] = static_cast<std::uint8_t>((length >> 8) & 0xFF);
    return reply;
}

}  // namespace fptest
