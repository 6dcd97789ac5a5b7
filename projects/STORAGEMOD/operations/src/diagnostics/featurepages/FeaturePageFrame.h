// The decoder frame of a controller's feature pages: each sub-page decoder of
// ReadDeviceDiagnosticInfo is one PageRow, run by DecodeFeaturePage. A run finds the record
// (FindFeaturePage, within wTotalLength and the buffer), attaches a structure node {ATTR_NAME_NAME}
// and decodes the catalogue structure into it; then per member in row order, when wPageLength
// exceeds the member's threshold (its offset minus 4 unless the row says) and its gate member is
// not 0: a named-bit entry per named bit, then an unknown-bit entry per set bit of its unknown
// mask. Every byte read comes from a zeroed scratch copy holding the record's bytes inside the
// buffer: a record cut short reads zeros beyond, never past the buffer. A bit entry carries the bit
// number, ATTR_NAME_BIT_VALUE and ATTR_NAME_META_VALUE; an unknown bit ("ATTR_NAME_FLAG",
// "ATTR_VALUE_FLAG_UNKNOWN") and "ATTR_VALUE_STATUS_UNKNOWN_BIT_SET". Rows are constants.
#pragma once

#include <cstdint>
#include <span>

#include "STORAGEMOD/operations/src/diagnostics/ReadDeviceDiagnosticInfo.h"
#include "VELDMOD/core/src/DevicePtr.h"

namespace Operations::FeaturePageFrame {

// A bit with a meaning: the value text for set and for clear. In an enumerated member, `bit` is a
// code and `set` its meaning.
struct NamedBit {
    std::uint8_t bit;
    const char* set;
    const char* clear;
    const char* name = nullptr;  // its own meta name; else the member's attributeName
};

// The member's threshold is its catalogue offset minus 4 (data byte k needs wPageLength > k).
inline constexpr int kOwnOffset = -1;
// The member is annotated whatever wPageLength says (it is still read from the scratch copy).
inline constexpr int kNoTest = -2;

enum class MemberKind : std::uint8_t {
    Bits,        // each named bit, set or clear; then each set bit of unknownBits
    SetOnly,     // a named bit only when set, without ATTR_NAME_BIT_VALUE; no unknown bits
    Enumerated,  // no bit entries: ATTR_NAME_META_VALUE (attributeName, meaning) on the member
};

struct MemberRow {
    const char* member;         // catalogue field name
    const char* attributeName;  // the meta name of its named bits
    std::span<const NamedBit> named;
    std::uint64_t unknownBits = 0;  // bits that get an unknown-bit entry when set
    int threshold = kOwnOffset;     // annotated when wPageLength is greater (or kNoTest)
    const char* gate = nullptr;     // annotated only when this member's value is not 0
    MemberKind kind = MemberKind::Bits;
    const char* fallback = nullptr;  // Enumerated: the meaning of a code not in `named`
    // A byte array: each of its one-byte entries in turn, bits 0 to 7 in ascending order, named
    // and unknown mixed; 0 for a plain member.
    std::uint8_t entries = 0;
    bool wideBitNumber = false;  // named bits' ATTR_NAME_VALUE as unsigned 32-bit
};

struct PageRow {
    std::uint8_t page;
    std::uint8_t subPage;
    const char* nodeName;       // ATTR_NAME_NAME of the structure node
    const char* catalogueName;  // the structure DecodeStructure lays out
    std::span<const MemberRow> members;
};

// Runs row over the reply (length bytes at pages); nothing when the record is absent. True when
// the record was found.
bool DecodeFeaturePage(ReadDeviceDiagnosticInfo& operation, const std::uint8_t* pages,
                       std::uint64_t length, const PageRow& row,
                       const ReadDeviceDiagnosticInfo::Node& parent, const Core::DevicePtr& device);

}  // namespace Operations::FeaturePageFrame
