// Where a field of a catalogued firmware structure lies, taken from the catalogue on first use and
// cached for the process, so no read routine holds a second copy of an offset:
// `CatalogueField<"STRUCTURE", "field">()` answers the place (offset, size; Text reads itself from
// a structure's bytes, bounded by them). This is the one way code names a catalogued field.
// The first use registers the catalogue if start-up has not. An unknown structure or field is
// logged once and answers FieldPlace::Nowhere() (beyond any buffer, size 0: a bounded reader reads
// 0, a bounded writer refuses). Every name pair is recorded as the program loads and
// UnresolvedFieldNames lists those the catalogue does not resolve (a whole-library test expects
// none).
// Thread-safety: any thread; the record of names is filled during static initialisation.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "COMMON/src/ByteOrder.h"

namespace StructureCatalogue {

// A buffer holding a structure's bytes: Bytes() and ByteSize(), as Common::copy_ptr has.
template <class Buffer>
concept FieldBuffer = requires(const Buffer& b) {
    { b.Bytes() } -> std::convertible_to<const std::uint8_t*>;
    { b.ByteSize() } -> std::convertible_to<std::uint64_t>;
};

struct FieldPlace {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;

    // Far beyond any buffer, yet small offsets added to it do not wrap.
    static constexpr FieldPlace Nowhere() {
        return {std::numeric_limits<std::uint64_t>::max() / 2, 0};
    }
    constexpr bool Found() const { return size != 0; }
    // Element `index` of an array field of `elementSize`-byte elements; nowhere past its end.
    constexpr FieldPlace Element(std::uint64_t index, std::uint64_t elementSize = 1) const {
        if (elementSize == 0 || index >= size / elementSize) return Nowhere();
        return {offset + index * elementSize, elementSize};
    }
    // `inner`, a field of the structure this field holds, as a place in the outer structure;
    // nowhere when it does not lie inside this field.
    constexpr FieldPlace Within(const FieldPlace& inner) const {
        if (size == 0 || inner.size == 0 || inner.offset > size || inner.size > size - inner.offset)
            return Nowhere();
        return {offset + inner.offset, inner.size};
    }
    // Whether the whole field lies inside length bytes.
    constexpr bool Inside(std::uint64_t length) const {
        return Found() && offset <= length && size <= length - offset;
    }

    // The field read from a structure's bytes (or a FieldBuffer holding them); a field not wholly
    // inside them reads as 0 or empty. Its little-endian value over its first 8 bytes at most (a
    // flag array's first bytes).
    std::uint64_t Number(const std::uint8_t* bytes, std::uint64_t length) const;
    // Its bytes up to the first zero byte.
    std::string Text(const std::uint8_t* bytes, std::uint64_t length) const;
    // All of its bytes, zero bytes included.
    std::string AllBytes(const std::uint8_t* bytes, std::uint64_t length) const;
    template <FieldBuffer Buffer>
    std::uint64_t Number(const Buffer& buffer) const {
        return Number(buffer.Bytes(), buffer.ByteSize());
    }
    template <FieldBuffer Buffer>
    std::string Text(const Buffer& buffer) const {
        return Text(buffer.Bytes(), buffer.ByteSize());
    }
    template <FieldBuffer Buffer>
    std::string AllBytes(const Buffer& buffer) const {
        return AllBytes(buffer.Bytes(), buffer.ByteSize());
    }
};

// The field's value in bytes, little-endian over its whole width (1 to 8 bytes, as the firmware
// structures hold numbers); 0 when it is not wholly inside, wider or nowhere.
inline std::uint64_t ReadField(std::span<const std::uint8_t> bytes, const FieldPlace& field) {
    return Common::GetInteger(bytes, field.offset,
                              static_cast<unsigned>(std::min<std::uint64_t>(field.size, 9)),
                              std::endian::little);
}
// Stores value's low bytes over the field's width; false (nothing written) as ReadField reads 0.
inline bool WriteField(std::span<std::uint8_t> bytes, const FieldPlace& field,
                       std::uint64_t value) {
    return Common::WriteInteger(bytes, field.offset,
                                static_cast<unsigned>(std::min<std::uint64_t>(field.size, 9)),
                                std::endian::little, value);
}

// The catalogue's place of `field` in `structure`; Nowhere() (logged) when it has none.
FieldPlace LocateField(std::string_view structure, std::string_view field);

// A name as a template argument.
template <std::size_t N>
struct FieldName {
    char text[N]{};
    constexpr FieldName(const char (&name)[N]) { std::copy_n(name, N, text); }
    constexpr std::string_view View() const { return {text, N - 1}; }
};

// Notes that code names field of structure; answers true (for the static initialiser below).
bool RecordFieldName(std::string_view structure, std::string_view field);
// Every recorded name pair the process-wide catalogue does not resolve, as "STRUCTURE.field",
// sorted and without repeats; registers the catalogue first.
std::vector<std::string> UnresolvedFieldNames();

// One per name pair a CatalogueField instance names: recorded as the program loads.
template <FieldName Structure, FieldName Field>
struct FieldNameRecord {
    static inline const bool recorded = RecordFieldName(Structure.View(), Field.View());
};

// The place of Field in Structure, looked up once.
template <FieldName Structure, FieldName Field>
const FieldPlace& CatalogueField() {
    static_cast<void>(&FieldNameRecord<Structure, Field>::recorded);
    static const FieldPlace place = LocateField(Structure.View(), Field.View());
    return place;
}

// Field of Nested, the structure that field Outer of Structure holds, as a place in Structure.
template <FieldName Structure, FieldName Outer, FieldName Nested, FieldName Field>
const FieldPlace& NestedCatalogueField() {
    static const FieldPlace place =
        CatalogueField<Structure, Outer>().Within(CatalogueField<Nested, Field>());
    return place;
}

}  // namespace StructureCatalogue
