// Tables of flag bits the collectors explain: each row names a bit, its meaning when set and,
// for a flag reported in both states, when clear, with the status a set bit carries.
//
// Thread-safety: none needed; the helper touches only the nodes given.
#pragma once

#include <cstdint>
#include <span>

#include "STORAGEMOD/operations/src/diagnostics/ReadDeviceDiagnosticInfo.h"
#include "STORAGEMOD/operations/src/diagnostics/structures/MemberAnnotations.h"

namespace Operations::FlagRows {

inline constexpr char kInformational[] = "ATTR_VALUE_STATUS_INFORMATIONAL";
inline constexpr char kWarning[] = "ATTR_VALUE_STATUS_WARNING";
inline constexpr char kCritical[] = "ATTR_VALUE_STATUS_CRITICAL";

struct FlagRow {
    std::uint8_t bit;
    const char* metaName;
    const char* set;
    const char* clear;  // nullptr: reported when set only
    const char* statusWhenSet = nullptr;
};

// The bit entries of member (looked up on structure; none when it is missing), in row order.
inline void AddFlagRows(const ReadDeviceDiagnosticInfo::Node& structure, const char* member,
                        std::uint64_t value, std::span<const FlagRow> rows) {
    const ReadDeviceDiagnosticInfo::Node node =
        ReadDeviceDiagnosticInfo::FindChildByName(structure, member);
    for (const FlagRow& row : rows) {
        if (row.bit < 64 && ((value >> row.bit) & 1u) != 0)
            MemberAnnotations::AddBitMeaning(node, row.bit, row.metaName, row.set,
                                             row.statusWhenSet);
        else if (row.clear != nullptr)
            MemberAnnotations::AddBitMeaning(node, row.bit, row.metaName, row.clear);
    }
}

}  // namespace Operations::FlagRows
