// Builds firmware structures for the simulated devices through the structure catalogue: a zeroed
// buffer of the catalogue's size (plus room for extended maps) and field writes by catalogue name,
// little-endian. A field the catalogue does not know, or a value that does not fit, counts as an
// encoding fault (EncodingFaultCount in ControllerFirmware.h), which the tests expect to stay 0,
// so a misnamed field cannot silently leave zeros in a reply.
//
// Thread-safety: an encoder belongs to one thread; the fault counter is atomic.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "COMMANDMOD/catalogue/src/StructureCatalogue.h"
#include "COMMANDMOD/catalogue/src/StructureProxy.h"

namespace sim {

// Counts one encoding fault (ControllerFirmware.cpp keeps the counter).
void NoteEncodingFault();

class Encoder {
public:
    explicit Encoder(const char* structure, std::size_t extra = 0) : name_(structure) {
        StructureCatalogue::RegisterAll();
        const auto size = StructureCatalogue::StructureSize(structure);
        if (!size) NoteEncodingFault();
        bytes_.assign(static_cast<std::size_t>(size.value_or(0)) + extra, 0);
    }
    // The view over the bytes, made again only after they moved or changed size (a view costs a
    // catalogue lookup, and a reply sets dozens of fields).
    StructureWriter& Writer() {
        if (!writer_ || writerData_ != bytes_.data() || writerSize_ != bytes_.size()) {
            writer_.emplace(name_, bytes_.data(), bytes_.size());
            writerData_ = bytes_.data();
            writerSize_ = bytes_.size();
        }
        return *writer_;
    }
    // A numeric field (element `index` of an array field).
    void Num(const char* field, std::uint64_t value, std::uint64_t index = 0) {
        if (!Writer().SetFieldNumber(field, value, index)) NoteEncodingFault();
    }
    void Chars(const char* field, std::string_view text, char pad = '\0') {
        if (!Writer().SetFieldChars(field, text, pad)) NoteEncodingFault();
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
        const StructureCatalogue::FieldInfo* info = Writer().FieldEntry(field);
        if (!info || at > info->size || info->offset + info->size > bytes_.size()) {
            NoteEncodingFault();
            return;
        }
        const std::size_t n =
            std::min<std::size_t>(count, static_cast<std::size_t>(info->size) - at);
        std::copy_n(data, n, bytes_.begin() + static_cast<std::ptrdiff_t>(info->offset + at));
    }
    std::size_t Offset(const char* field) const {
        const auto offset = StructureCatalogue::FieldOffset(name_, field);
        if (!offset) NoteEncodingFault();
        return static_cast<std::size_t>(offset.value_or(0));
    }
    std::size_t Size() const { return bytes_.size(); }
    std::vector<std::uint8_t>& Bytes() { return bytes_; }
    const char* Name() const { return name_; }

private:
    const char* name_;
    std::vector<std::uint8_t> bytes_;
    std::optional<StructureWriter> writer_;
    const std::uint8_t* writerData_ = nullptr;
    std::size_t writerSize_ = 0;
};

}  // namespace sim
