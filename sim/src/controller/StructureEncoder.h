// Builds firmware structures for the simulated devices through the structure catalogue: a zeroed
// buffer of the catalogue's size (plus room for extended maps) and field writes by catalogue name,
// little-endian. A field the catalogue does not know, or a value that does not fit, counts as an
// encoding fault (EncodingFaultCount in ControllerFirmware.h), which the tests expect to stay 0,
// so a misnamed field cannot silently leave zeros in a reply.
//
// Thread-safety: an encoder belongs to one thread; the fault counter is atomic.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "COMMANDMOD/catalogue/src/StructureCatalogue.h"
#include "COMMANDMOD/catalogue/src/StructureProxy.h"
#include "COMMANDMOD/catalogue/src/TypeProxy.h"

namespace sim {

// Counts one encoding fault (ControllerFirmware.cpp keeps the counter).
void NoteEncodingFault();

// By-name lookups in the catalogue, remembered per thread. Replies name their structures and
// fields by literals and set dozens of fields each, so a name's address finds its entry again
// without hashing the text; the text is still compared, so a buffer that held another name is
// looked up afresh. Null / none when the catalogue has no such field or structure.
struct FieldMemoSlot {
    const StructureCatalogue::Catalogue* catalogue = nullptr;
    std::size_t structure = 0;
    const char* name = nullptr;  // the address the name was read from
    const StructureCatalogue::FieldInfo* info = nullptr;
};
inline constexpr unsigned kFieldMemoBits = 9;
// Direct-mapped by the name's address and the structure: a newer lookup replaces an older one.
inline thread_local std::array<FieldMemoSlot, std::size_t{1} << kFieldMemoBits> t_fieldMemo{};

inline std::size_t FieldMemoSlotOf(const char* name, std::size_t structure) {
    std::uint64_t key = reinterpret_cast<std::uintptr_t>(name) ^ (std::uint64_t{structure} << 48);
    key *= 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(key >> (64 - kFieldMemoBits));
}

// The lookup itself, remembered in the slot when it finds the field (StructureEncoder.cpp).
const StructureCatalogue::FieldInfo* LookUpField(const StructureCatalogue::Catalogue& catalogue,
                                                 std::size_t structure, const char* field,
                                                 FieldMemoSlot& slot);

inline const StructureCatalogue::FieldInfo* CataloguedField(
    const StructureCatalogue::Catalogue& catalogue, std::size_t structure, const char* field) {
    FieldMemoSlot& slot = t_fieldMemo[FieldMemoSlotOf(field, structure)];
    if (slot.name == field && slot.structure == structure && slot.catalogue == &catalogue &&
        std::strcmp(slot.info->name.c_str(), field) == 0)
        return slot.info;
    return LookUpField(catalogue, structure, field, slot);
}

std::optional<std::size_t> CataloguedStructure(const StructureCatalogue::Catalogue& catalogue,
                                               const char* structure);

class Encoder {
public:
    explicit Encoder(const char* structure, std::size_t extra = 0)
        : name_(structure), catalogue_(&StructureCatalogue::Global()) {
        StructureCatalogue::RegisterAll();
        index_ = CataloguedStructure(*catalogue_, structure);
        if (!index_) NoteEncodingFault();
        const std::uint64_t size = index_ ? catalogue_->StructureSize(*index_) : 0;
        bytes_.assign(static_cast<std::size_t>(size) + extra, 0);
    }
    // The view over the bytes, made again only after they moved or changed size.
    StructureWriter& Writer() {
        if (!writer_ || writerData_ != bytes_.data() || writerSize_ != bytes_.size()) {
            if (index_) {
                writer_.emplace(*catalogue_, GlobalTypeProxyRegistry(), *index_, bytes_.data(),
                                bytes_.size());
            } else {
                writer_.emplace(name_, bytes_.data(), bytes_.size());
            }
            writerData_ = bytes_.data();
            writerSize_ = bytes_.size();
        }
        return *writer_;
    }
    // A numeric field (element `index` of an array field).
    void Num(const char* field, std::uint64_t value, std::uint64_t index = 0) {
        if (!Writer().SetEntryNumber(Field(field), value, index)) NoteEncodingFault();
    }
    void Chars(const char* field, std::string_view text, char pad = '\0') {
        if (!Writer().SetEntryChars(Field(field), text, pad)) NoteEncodingFault();
    }
    // A numeric field of element `index` of a nested-structure array (or of a nested structure,
    // index 0).
    void ElementNum(const char* field, std::uint64_t index, const char* member, std::uint64_t value,
                    std::uint64_t memberIndex = 0) {
        StructureWriter element = Writer().GetElementWriter(field, index);
        if (!element.SetFieldNumber(member, value, memberIndex)) NoteEncodingFault();
    }
    void ElementChars(const char* field, std::uint64_t index, const char* member,
                      std::string_view text, char pad = '\0') {
        StructureWriter element = Writer().GetElementWriter(field, index);
        if (!element.SetFieldChars(member, text, pad)) NoteEncodingFault();
    }
    // Raw bytes into a field (at most its size), from `at` bytes into the field.
    void Raw(const char* field, const std::uint8_t* data, std::size_t count, std::size_t at = 0) {
        const StructureCatalogue::FieldInfo* info = Field(field);
        if (!info || at > info->size || info->offset + info->size > bytes_.size()) {
            NoteEncodingFault();
            return;
        }
        const std::size_t n =
            std::min<std::size_t>(count, static_cast<std::size_t>(info->size) - at);
        std::copy_n(data, n, bytes_.begin() + static_cast<std::ptrdiff_t>(info->offset + at));
    }
    std::size_t Offset(const char* field) const {
        const StructureCatalogue::FieldInfo* info = Field(field);
        if (!info) NoteEncodingFault();
        return info ? static_cast<std::size_t>(info->offset) : 0;
    }
    std::size_t Size() const { return bytes_.size(); }
    std::vector<std::uint8_t>& Bytes() { return bytes_; }
    const char* Name() const { return name_; }

private:
    const StructureCatalogue::FieldInfo* Field(const char* field) const {
        return index_ ? CataloguedField(*catalogue_, *index_, field) : nullptr;
    }

    const char* name_;
    const StructureCatalogue::Catalogue* catalogue_;
    std::optional<std::size_t> index_;
    std::vector<std::uint8_t> bytes_;
    std::optional<StructureWriter> writer_;
    const std::uint8_t* writerData_ = nullptr;
    std::size_t writerSize_ = 0;
};

}  // namespace sim
