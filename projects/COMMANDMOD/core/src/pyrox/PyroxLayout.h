// Byte layout of a drive instruction program image, shared by the builder and the dump.
//
// The fixed part is the structure catalogue's PYROX_DDFF_FIXED: a DDFF_HEADER, a DDFF_STATUS and
// a DDFF_REQUEST one after the other; the instruction records (kInstructionSize bytes each) and
// the data follow. Every block's and field's place is the catalogue's, looked up once; places
// count from the start of the image and integers are little-endian.
#pragma once

#include <cstdint>

#include "COMMANDMOD/catalogue/src/CatalogueField.h"

namespace PyroxLayout {

using StructureCatalogue::FieldName;
using StructureCatalogue::FieldPlace;

inline constexpr std::uint32_t kSignature = 0x436c4272;  // "rBlC"
inline constexpr std::uint8_t kKindScsi = 0x53;          // "S"
inline constexpr std::uint8_t kKindControl = 0x43;       // "C"
inline constexpr std::uint8_t kScsiTimeout = 60;
inline constexpr std::uint32_t kInstructionSize = 40;

// Request flags.
inline constexpr std::uint32_t kFlagDowngrade = 0x2;
inline constexpr std::uint32_t kFlagSameRevision = 0x4;
inline constexpr std::uint32_t kFlagOption = 0x10;

// The three blocks of the fixed part.
inline const FieldPlace& HeaderBlock() {
    return StructureCatalogue::CatalogueField<"PYROX_DDFF_FIXED", "DDFFHeader">();
}
inline const FieldPlace& StatusBlock() {
    return StructureCatalogue::CatalogueField<"PYROX_DDFF_FIXED", "DDFFStatus">();
}
inline const FieldPlace& RequestBlock() {
    return StructureCatalogue::CatalogueField<"PYROX_DDFF_FIXED", "DDFFRequest">();
}
// Bytes of the fixed part: up to the request block's end.
inline std::uint64_t FixedSize() {
    return RequestBlock().offset + RequestBlock().size;
}

// A field of the header, the status block or the request of the fixed part.
template <FieldName F>
const FieldPlace& Header() {
    return StructureCatalogue::NestedCatalogueField<"PYROX_DDFF_FIXED", "DDFFHeader", "DDFF_HEADER",
                                                    F>();
}
template <FieldName F>
const FieldPlace& Status() {
    return StructureCatalogue::NestedCatalogueField<"PYROX_DDFF_FIXED", "DDFFStatus", "DDFF_STATUS",
                                                    F>();
}
template <FieldName F>
const FieldPlace& Request() {
    return StructureCatalogue::NestedCatalogueField<"PYROX_DDFF_FIXED", "DDFFRequest",
                                                    "DDFF_REQUEST", F>();
}
// A request field's place within the request, wherever the request stands.
template <FieldName F>
const FieldPlace& InRequest() {
    return StructureCatalogue::CatalogueField<"DDFF_REQUEST", F>();
}

}  // namespace PyroxLayout
