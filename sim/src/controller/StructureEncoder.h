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
// Two-way sets chosen by the name's address and the structure: the hundreds of names the replies
// use would evict each other in a direct-mapped table of this size. A newer lookup takes the first
// way and moves the older one to the second.
inline constexpr unsigned kFieldMemoSetBits = 10;
inline thread_local std::array<std::array<FieldMemoSlot, 2>, std::size_t{1} << kFieldMemoSetBits>
    t_fieldMemo{};

inline std::size_t FieldMemoSlotOf(const char* name, std::size_t structure, unsigned bits) {
    std::uint64_t key = reinterpret_cast<std::uintptr_t>(name) ^ (std::uint64_t{structure} << 48);
    key *= 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(key >> (64 - bits));
}

// The lookup itself, remembered in the set when it finds the field (StructureEncoder.cpp).
const StructureCatalogue::FieldInfo* LookUpField(const StructureCatalogue::Catalogue& catalogue,
                                                 std::size_t structure, const char* field,
                                                 std::array<FieldMemoSlot, 2>& set);

inline bool MemoHolds(const FieldMemoSlot& slot, const StructureCatalogue::Catalogue& catalogue,
                      std::size_t structure, const char* field) {
    return slot.name == field && slot.structure == structure && slot.catalogue == &catalogue &&
           std::strcmp(slot.info->name.c_str(), field) == 0;
}

inline const StructureCatalogue::FieldInfo* CataloguedField(
    const StructureCatalogue::Catalogue& catalogue, std::size_t structure, const char* field) {
    std::array<FieldMemoSlot, 2>& set =
        t_fieldMemo[FieldMemoSlotOf(field, structure, kFieldMemoSetBits)];
    if (MemoHolds(set[0], catalogue, structure, field)) return set[0].info;
    if (MemoHolds(set[1], catalogue, structure, field)) return set[1].info;
    return LookUpField(catalogue, structure, field, set);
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
    // Written here rather than through StructureWriter::SetEntryNumber, with its checks: element
    // `index` of a BYTE..QWORD field inside the buffer, a value that fits, little-endian.
    void Num(const char* field, std::uint64_t value, std::uint64_t index = 0) {
        const StructureCatalogue::FieldInfo* info = Field(field);
        if (info == nullptr || !PutNumber(*info, value, index)) NoteEncodingFault();
    }
    // As StructureWriter::SetEntryChars: a char field inside the buffer, the text cut to the
    // field, the rest padded.
    void Chars(const char* field, std::string_view text, char pad = '\0') {
        const StructureCatalogue::FieldInfo* info = Field(field);
        if (info == nullptr || info->elementType != "char" || !Holds(*info)) {
            NoteEncodingFault();
            return;
        }
        std::uint8_t* at = bytes_.data() + info->offset;
        const std::size_t size = static_cast<std::size_t>(info->size);
        const std::size_t copied = std::min(text.size(), size);
        if (copied != 0) std::memcpy(at, text.data(), copied);
        std::memset(at + copied, static_cast<unsigned char>(pad), size - copied);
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
    bool Holds(const StructureCatalogue::FieldInfo& info) const {
        // Written so that no sum can wrap.
        return info.offset <= bytes_.size() && info.size <= bytes_.size() - info.offset;
    }
    bool PutNumber(const StructureCatalogue::FieldInfo& info, std::uint64_t value,
                   std::uint64_t index) {
        const std::uint64_t width = info.numberWidth;
        if (width == 0 || index >= info.size / width || !Holds(info)) return false;
        if (width < 8 && (value >> (8 * width)) != 0) return false;
        std::uint8_t* at = bytes_.data() + info.offset + index * width;
        for (std::uint64_t k = 0; k < width; ++k, value >>= 8)
            at[k] = static_cast<std::uint8_t>(value);
        return true;
    }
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
