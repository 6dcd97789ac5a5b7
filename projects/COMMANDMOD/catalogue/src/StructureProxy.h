// A view of one catalogued structure over a caller's buffer, by name, remembering the buffer's real
// length. It owns nothing: the buffer must outlive it. An unknown name gives a view that is not
// valid (size 0, no fields, every text empty). A field not wholly inside the buffer is not present
// and reads as empty text, never a partial value. Secret fields, and nested fields whose structure
// holds a secret at any depth, read as kSecretMask.
// Values become text through the formatter registered for the field's type text (TypeProxy.h), hex
// bytes without one (HexTypeProxy); GetElement opens a view on a nested element. StructureWriter is
// the same over a writable buffer.
// Thread-safety: a view is used by one thread at a time; the catalogue and registry are safe to
// share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "COMMON/inc/Containers.h"

namespace StructureCatalogue {
class Catalogue;
struct FieldInfo;
}  // namespace StructureCatalogue
class TypeProxyRegistry;

class StructureProxy {
public:
    // What a secret field reads as, whatever its length and content.
    static constexpr const char* kSecretMask = "********";

    // A view without data: layout and size only.
    explicit StructureProxy(std::string_view name);
    // A view over `length` bytes at `data` (null data means no bytes) in the process-wide
    // catalogue.
    StructureProxy(std::string_view name, const void* data, std::uint64_t length);
    // The same over a given catalogue and formatter registry.
    StructureProxy(const StructureCatalogue::Catalogue& catalogue,
                   const TypeProxyRegistry& formatters, std::string_view name, const void* data,
                   std::uint64_t length);

    // True when the name was found in the catalogue.
    bool IsValid() const { return index_.has_value(); }
    // The structure's registration position; only meaningful when valid.
    std::uint64_t GetIndex() const { return index_.value_or(0); }
    // The name the view was opened with.
    const std::string& GetName() const {
        return catalogueName_ != nullptr ? *catalogueName_ : name_;
    }
    // The structure's total size; 0 when not valid.
    std::uint64_t GetSize() const;
    // The buffer length the view reads within.
    std::uint64_t GetLength() const { return length_; }
    // Field names in offset order; empty when not valid.
    Common::list<std::string> GetFieldNames() const;
    // Type text ("[unknown]" when it has neither formatter nor structure), size, offset and whether
    // the element type is a catalogued structure. False, outputs untouched, for an unknown field.
    bool GetFieldInfo(std::string_view field, std::string& type, std::uint64_t& size,
                      std::uint64_t& offset, bool& isStructure) const;
    // The same for a field of this view's structure as the catalogue holds it (null: false).
    bool GetFieldInfo(const StructureCatalogue::FieldInfo* info, std::string& type,
                      std::uint64_t& size, std::uint64_t& offset, bool& isStructure) const;
    // The fields of the structure in registration (offset) order as the catalogue holds them,
    // without a copy (valid as long as the catalogue); null when not valid. A name held by two
    // fields finds the first of them in every by-name lookup (FieldEntry).
    const std::vector<StructureCatalogue::FieldInfo>* FieldEntries() const;
    const StructureCatalogue::FieldInfo* FieldEntry(std::string_view field) const;
    // True when the field is flagged secret or is a nested structure that holds a secret.
    bool IsSecretField(std::string_view field) const;
    // True when the field exists and lies wholly inside the buffer.
    bool IsFieldPresent(std::string_view field) const;
    // The field's value as text; empty for an unknown or absent field, the mask for a secret one.
    std::string GetFieldText(std::string_view field) const;
    // The same for a field of this view's structure as the catalogue holds it (null: empty).
    std::string FieldText(const StructureCatalogue::FieldInfo* info) const;
    // IsSecretField for a field of this view's structure as the catalogue holds it.
    bool IsSecret(const StructureCatalogue::FieldInfo* info) const;
    // A scalar BYTE, WORD, DWORD or QWORD field's value; none when unknown, absent or not such a
    // field.
    std::optional<std::uint64_t> GetFieldNumber(std::string_view field) const;
    // Number of elements of a nested-structure field; 0 when the field is not one.
    std::uint64_t GetElementCount(std::string_view field) const;
    // A view on element `index` of a nested-structure field, bounded by this view's buffer; not
    // valid when the field is not a nested structure or the index is out of range.
    StructureProxy GetElement(std::string_view field, std::uint64_t index) const;

protected:
    // A view on the structure at a position the catalogue gave (FindStructure); not valid for
    // none.
    StructureProxy(const StructureCatalogue::Catalogue& catalogue,
                   const TypeProxyRegistry& formatters, std::optional<std::size_t> index,
                   const void* data, std::uint64_t length);

    const StructureCatalogue::Catalogue& GetCatalogue() const { return *catalogue_; }
    const TypeProxyRegistry& GetFormatters() const { return *formatters_; }
    const unsigned char* Data() const { return data_; }
    // Whether [offset, offset + size) lies inside the buffer.
    bool InBuffer(std::uint64_t offset, std::uint64_t size) const;
    // Element `index` of a nested-structure field: its structure's position in the catalogue, its
    // start in this buffer and the bytes of it the buffer holds. False when the field is not
    // nested or the index is out of range.
    bool LocateElement(std::string_view field, std::uint64_t index, std::size_t& structure,
                       std::uint64_t& start, std::uint64_t& length) const;

private:
    const StructureCatalogue::Catalogue* catalogue_;
    const TypeProxyRegistry* formatters_;
    // The catalogue's name of the structure; null when not valid, name_ then holding the name
    // the view was opened with.
    const std::string* catalogueName_ = nullptr;
    std::string name_;
    std::optional<std::size_t> index_;
    const unsigned char* data_;
    std::uint64_t length_;
};

class StructureWriter : public StructureProxy {
public:
    // A writable view over `length` bytes at `data` in the process-wide catalogue.
    StructureWriter(std::string_view name, void* data, std::uint64_t length);
    // The same over a given catalogue and formatter registry.
    StructureWriter(const StructureCatalogue::Catalogue& catalogue,
                    const TypeProxyRegistry& formatters, std::string_view name, void* data,
                    std::uint64_t length);

    // Stores `value` little-endian in element `index` of a BYTE, WORD, DWORD or QWORD field (or
    // array); false when the field is unknown, absent, not numeric, the index is out of range or
    // the value does not fit.
    bool SetFieldNumber(std::string_view field, std::uint64_t value, std::uint64_t index = 0);
    // Copies text into a char field, as much as fits, filling the rest with `pad`.
    bool SetFieldChars(std::string_view field, std::string_view text, char pad = '\0');
    // The same two for a field of this view's structure as the catalogue holds it (FieldEntry;
    // null: false), for a caller that looks its fields up once and writes them often.
    bool SetEntryNumber(const StructureCatalogue::FieldInfo* info, std::uint64_t value,
                        std::uint64_t index = 0);
    bool SetEntryChars(const StructureCatalogue::FieldInfo* info, std::string_view text,
                       char pad = '\0');
    // A writable view on element `index` of a nested-structure field (see `GetElement`).
    StructureWriter GetElementWriter(std::string_view field, std::uint64_t index);
    // Parses text in the field's formatter's form into the field; false when there is no formatter
    // or the text is malformed (the field then keeps its bytes).
    bool SetFieldText(std::string_view field, const std::string& text);

    // A writable view on the structure at a position the catalogue gave (FindStructure).
    StructureWriter(const StructureCatalogue::Catalogue& catalogue,
                    const TypeProxyRegistry& formatters, std::size_t index, void* data,
                    std::uint64_t length);

private:
    unsigned char* writable_;
};
