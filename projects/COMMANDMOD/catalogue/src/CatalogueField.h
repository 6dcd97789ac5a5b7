// Where a field of a catalogued firmware structure lies, for the code that reads or writes it:
// taken from the structure catalogue on first use and cached for the process, so a read routine
// holds no second copy of an offset the catalogue already states.
//
//     const auto& length = StructureCatalogue::CatalogueField<"IDENTIFY_CONTROLLER",
//                                                             "dwFixedStructureLength">();
//     Read(bytes, size, length.offset, length.size)
//
// The first use registers the catalogue if start-up has not (a no-op then) and looks the field
// up; every later use answers the cached place. A structure or field the catalogue does not know
// is reported once to the debug log and answers `FieldPlace::Nowhere()`: an offset beyond any
// buffer and size 0, so a bounded reader reads it as 0 and a bounded writer refuses it.
//
// Thread-safety: the cached place is a function-local static; safe from any thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <string_view>

#include "COMMON/src/ByteOrder.h"

namespace StructureCatalogue {

struct FieldPlace {
    std::uint64_t offset = 0;
    std::uint64_t size = 0;

    // Far beyond any buffer, yet small offsets added to it do not wrap.
    static constexpr FieldPlace Nowhere() {
        return {std::numeric_limits<std::uint64_t>::max() / 2, 0};
    }
    bool Found() const { return size != 0; }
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

// The place of Field in Structure, looked up once.
template <FieldName Structure, FieldName Field>
const FieldPlace& CatalogueField() {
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
