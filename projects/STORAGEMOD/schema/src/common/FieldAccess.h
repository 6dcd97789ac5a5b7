// Little-endian fields of controller structures held in byte buffers, read and written at byte
// offsets with the buffer's real length as the bound: a field that does not lie wholly inside the
// buffer reads as 0 and is not written. The schema's one reader of structure bytes; the byte order
// itself is COMMON's (COMMON/src/ByteOrder.h), this only takes the (pointer, length) the schema
// holds its replies as. A field of a catalogued structure is named by its catalogue place
// (StructureCatalogue::CatalogueField), never by a literal offset of its own.
//
// Thread-safety: no state; safe on the caller's own buffers.
#pragma once

#include <algorithm>
#include <cstdint>
#include <span>

#include "COMMANDMOD/catalogue/src/CatalogueField.h"
#include "COMMON/src/ByteOrder.h"

namespace Schema::Field {

// The structure's bytes; none for a null buffer.
inline std::span<const std::uint8_t> Bytes(const std::uint8_t* bytes, std::uint64_t length) {
    return bytes == nullptr ? std::span<const std::uint8_t>() : std::span(bytes, length);
}
inline std::span<std::uint8_t> Bytes(std::uint8_t* bytes, std::uint64_t length) {
    return bytes == nullptr ? std::span<std::uint8_t>() : std::span(bytes, length);
}

// Whether [offset, offset + width) lies inside length bytes.
constexpr bool Inside(std::uint64_t length, std::uint64_t offset, std::uint64_t width) {
    return offset <= length && width <= length - offset;
}

// The width-byte little-endian value at offset; 0 outside the buffer (or for a null buffer).
inline std::uint64_t Read(const std::uint8_t* bytes, std::uint64_t length, std::uint64_t offset,
                          unsigned width) {
    return Common::GetInteger(Bytes(bytes, length), offset, width, std::endian::little);
}
inline std::uint8_t Read8(const std::uint8_t* b, std::uint64_t n, std::uint64_t at) {
    return static_cast<std::uint8_t>(Read(b, n, at, 1));
}
inline std::uint16_t Read16(const std::uint8_t* b, std::uint64_t n, std::uint64_t at) {
    return Common::GetLe16(Bytes(b, n), at);
}
inline std::uint32_t Read32(const std::uint8_t* b, std::uint64_t n, std::uint64_t at) {
    return Common::GetLe32(Bytes(b, n), at);
}
inline std::uint64_t Read64(const std::uint8_t* b, std::uint64_t n, std::uint64_t at) {
    return Common::GetLe64(Bytes(b, n), at);
}

// Stores the low width bytes of value little-endian at offset; false (nothing written) outside.
inline bool Write(std::uint8_t* bytes, std::uint64_t length, std::uint64_t offset, unsigned width,
                  std::uint64_t value) {
    return Common::WriteInteger(Bytes(bytes, length), offset, width, std::endian::little, value);
}

// A catalogued field (StructureCatalogue::CatalogueField) read and written whole: its offset and
// its width (1 to 8 bytes) are the catalogue's. 0 / false when it lies outside the buffer, is
// wider than 8 bytes or is not catalogued.
using StructureCatalogue::FieldPlace;
inline std::uint64_t Read(const std::uint8_t* bytes, std::uint64_t length,
                          const FieldPlace& field) {
    return StructureCatalogue::ReadField(Bytes(bytes, length), field);
}
inline bool Write(std::uint8_t* bytes, std::uint64_t length, const FieldPlace& field,
                  std::uint64_t value) {
    return StructureCatalogue::WriteField(Bytes(bytes, length), field, value);
}
// Whether the whole field lies inside length bytes.
inline bool Inside(std::uint64_t length, const FieldPlace& field) {
    return field.Found() && Inside(length, field.offset, field.size);
}

// The places of the catalogued structures the schema reads, by structure.
using StructureCatalogue::CatalogueField;
using StructureCatalogue::FieldName;
template <FieldName F>
const FieldPlace& IdentifyController() {
    return CatalogueField<"IDENTIFY_CONTROLLER", F>();
}
template <FieldName F>
const FieldPlace& ControllerParameters() {
    return CatalogueField<"CONTROLLER_PARAMETERS", F>();
}
template <FieldName F>
const FieldPlace& LogicalDriveConfig() {
    return CatalogueField<"LOGICAL_DRIVE_CONFIG", F>();
}
template <FieldName F>
const FieldPlace& LogicalDriveStatus() {
    return CatalogueField<"LOGICAL_DRIVE_STATUS", F>();
}
template <FieldName F>
const FieldPlace& CacheConfigStatus() {
    return CatalogueField<"CACHE_CONFIG_STATUS", F>();
}
template <FieldName F>
const FieldPlace& FeatureStartingHeader() {
    return CatalogueField<"SENSE_FEATURE_STARTING_HEADER", F>();
}
template <FieldName F>
const FieldPlace& FeaturePageHeader() {
    return CatalogueField<"SENSE_FEATURE_PAGE_HEADER", F>();
}
template <FieldName F>
const FieldPlace& RaidFeaturePage() {
    return CatalogueField<"SENSE_FEATURE_PAGE_2_RAID_SUB_PAGE_1", F>();
}
template <FieldName F>
const FieldPlace& PhysicalDriveStatus() {
    return CatalogueField<"PHYSICAL_DRIVE_STATUS", F>();
}
template <FieldName F>
const FieldPlace& DriveParamTable() {
    return CatalogueField<"DRIVE_PARAM_TABLE", F>();
}
// A DRIVE_PARAM_TABLE field of LOGICAL_DRIVE_CONFIG's logicalDriveParamTable.
template <FieldName F>
const FieldPlace& ConfigParamTable() {
    return StructureCatalogue::NestedCatalogueField<
        "LOGICAL_DRIVE_CONFIG", "logicalDriveParamTable", "DRIVE_PARAM_TABLE", F>();
}

}  // namespace Schema::Field
