#include "COMMANDMOD/catalogue/src/StructureProxy.h"

#include <algorithm>
#include <cstring>

#include "COMMANDMOD/catalogue/src/StructureCatalogue.h"
#include "COMMANDMOD/catalogue/src/TypeProxy.h"
#include "COMMON/src/ByteOrder.h"

using StructureCatalogue::FieldInfo;

StructureProxy::StructureProxy(std::string_view name) : StructureProxy(name, nullptr, 0) {}

StructureProxy::StructureProxy(std::string_view name, const void* data, std::uint64_t length)
    : StructureProxy(StructureCatalogue::Global(), GlobalTypeProxyRegistry(), name, data, length) {}

StructureProxy::StructureProxy(const StructureCatalogue::Catalogue& catalogue,
                               const TypeProxyRegistry& formatters, std::string_view name,
                               const void* data, std::uint64_t length)
    : StructureProxy(catalogue, formatters, catalogue.FindStructure(name), data, length) {
    if (catalogueName_ == nullptr) name_ = std::string(name);
}

StructureProxy::StructureProxy(const StructureCatalogue::Catalogue& catalogue,
                               const TypeProxyRegistry& formatters,
                               std::optional<std::size_t> index, const void* data,
                               std::uint64_t length)
    : catalogue_(&catalogue),
      formatters_(&formatters),
      catalogueName_(index ? catalogue.StructureNameEntry(*index) : nullptr),
      index_(catalogueName_ != nullptr ? index : std::nullopt),
      data_(static_cast<const unsigned char*>(data)),
      length_(data == nullptr ? 0 : length) {}

bool StructureProxy::InBuffer(std::uint64_t offset, std::uint64_t size) const {
    // Written so that no sum can wrap.
    return data_ != nullptr && offset <= length_ && size <= length_ - offset;
}

std::uint64_t StructureProxy::GetSize() const {
    return index_ ? catalogue_->StructureSize(*index_) : 0;
}

Common::list<std::string> StructureProxy::GetFieldNames() const {
    if (!index_) return {};
    return catalogue_->FieldNames(*index_);
}

bool StructureProxy::GetFieldInfo(std::string_view field, std::string& type, std::uint64_t& size,
                                  std::uint64_t& offset, bool& isStructure) const {
    if (!index_) return false;
    return GetFieldInfo(catalogue_->FieldEntry(*index_, field), type, size, offset, isStructure);
}

const std::vector<FieldInfo>* StructureProxy::FieldEntries() const {
    return index_ ? catalogue_->Fields(*index_) : nullptr;
}

const FieldInfo* StructureProxy::FieldEntry(std::string_view field) const {
    return index_ ? catalogue_->FieldEntry(*index_, field) : nullptr;
}

bool StructureProxy::GetFieldInfo(const FieldInfo* info, std::string& type, std::uint64_t& size,
                                  std::uint64_t& offset, bool& isStructure) const {
    if (!info) return false;
    const bool hasFormatter = static_cast<bool>(formatters_->Find(info->type));
    isStructure = catalogue_->FindStructure(info->elementType).has_value();
    type = (hasFormatter || isStructure) ? info->type : std::string(HexTypeProxy::kTypeText);
    size = info->size;
    offset = info->offset;
    return true;
}

bool StructureProxy::IsSecretField(std::string_view field) const {
    if (!index_) return false;
    return IsSecret(catalogue_->FieldEntry(*index_, field));
}

bool StructureProxy::IsSecret(const FieldInfo* info) const {
    if (!info) return false;
    if (info->IsSecret()) return true;
    const auto nested = catalogue_->FindStructure(info->elementType);
    return nested && catalogue_->HoldsSecret(*nested);
}

bool StructureProxy::IsFieldPresent(std::string_view field) const {
    if (!index_) return false;
    const FieldInfo* info = catalogue_->FieldEntry(*index_, field);
    return info && InBuffer(info->offset, info->size);
}

std::string StructureProxy::GetFieldText(std::string_view field) const {
    if (!index_) return std::string();
    return FieldText(catalogue_->FieldEntry(*index_, field));
}

std::string StructureProxy::FieldText(const FieldInfo* info) const {
    std::string text;
    if (!info || !InBuffer(info->offset, info->size)) return text;
    if (IsSecret(info)) return kSecretMask;
    const unsigned char* at = data_ + info->offset;
    if (const auto formatter = formatters_->Find(info->type)) {
        formatter->Write(at, info->size, text);
    } else {
        HexTypeProxy().Write(at, info->size, text);
    }
    return text;
}

std::optional<std::uint64_t> StructureProxy::GetFieldNumber(std::string_view field) const {
    if (!index_) return std::nullopt;
    const FieldInfo* info = catalogue_->FieldEntry(*index_, field);
    if (!info || info->IsSecret() || info->type != info->elementType) return std::nullopt;
    const std::uint64_t width = info->numberWidth;
    if (width == 0 || info->size != width || !InBuffer(info->offset, width)) return std::nullopt;
    return Common::ReadInteger({data_, length_}, info->offset, static_cast<unsigned>(width),
                               std::endian::little);
}

std::uint64_t StructureProxy::GetElementCount(std::string_view field) const {
    if (!index_) return 0;
    const FieldInfo* info = catalogue_->FieldEntry(*index_, field);
    if (!info) return 0;
    const auto nested = catalogue_->FindStructure(info->elementType);
    if (!nested) return 0;
    const std::uint64_t elementSize = catalogue_->StructureSize(*nested);
    return elementSize == 0 ? 0 : info->size / elementSize;
}

bool StructureProxy::LocateElement(std::string_view field, std::uint64_t index,
                                   std::size_t& structure, std::uint64_t& start,
                                   std::uint64_t& length) const {
    if (!index_) return false;
    const FieldInfo* info = catalogue_->FieldEntry(*index_, field);
    if (!info) return false;
    const auto nested = catalogue_->FindStructure(info->elementType);
    if (!nested) return false;
    const std::uint64_t elementSize = catalogue_->StructureSize(*nested);
    if (elementSize == 0 || index >= info->size / elementSize) return false;
    structure = *nested;
    start = info->offset + index * elementSize;  // within the field: no wrap
    length = (data_ == nullptr || start >= length_) ? 0 : std::min(elementSize, length_ - start);
    return true;
}

StructureProxy StructureProxy::GetElement(std::string_view field, std::uint64_t index) const {
    std::size_t structure = 0;
    std::uint64_t start = 0;
    std::uint64_t length = 0;
    if (!LocateElement(field, index, structure, start, length)) {
        // An unnamed view is never valid.
        return StructureProxy(*catalogue_, *formatters_, std::string_view(), nullptr, 0);
    }
    return StructureProxy(*catalogue_, *formatters_, structure,
                          length == 0 ? nullptr : data_ + start, length);
}

StructureWriter::StructureWriter(std::string_view name, void* data, std::uint64_t length)
    : StructureWriter(StructureCatalogue::Global(), GlobalTypeProxyRegistry(), name, data, length) {
}

StructureWriter::StructureWriter(const StructureCatalogue::Catalogue& catalogue,
                                 const TypeProxyRegistry& formatters, std::string_view name,
                                 void* data, std::uint64_t length)
    : StructureProxy(catalogue, formatters, name, data, length),
      writable_(static_cast<unsigned char*>(data)) {}

StructureWriter::StructureWriter(const StructureCatalogue::Catalogue& catalogue,
                                 const TypeProxyRegistry& formatters, std::size_t index, void* data,
                                 std::uint64_t length)
    : StructureProxy(catalogue, formatters, index, data, length),
      writable_(static_cast<unsigned char*>(data)) {}

StructureWriter StructureWriter::GetElementWriter(std::string_view field, std::uint64_t index) {
    std::size_t structure = 0;
    std::uint64_t start = 0;
    std::uint64_t length = 0;
    if (!LocateElement(field, index, structure, start, length)) {
        return StructureWriter(GetCatalogue(), GetFormatters(), std::string_view(), nullptr, 0);
    }
    return StructureWriter(GetCatalogue(), GetFormatters(), structure,
                           length == 0 ? nullptr : writable_ + start, length);
}

bool StructureWriter::SetFieldNumber(std::string_view field, std::uint64_t value,
                                     std::uint64_t index) {
    if (!IsValid()) return false;
    return SetEntryNumber(GetCatalogue().FieldEntry(GetIndex(), field), value, index);
}

bool StructureWriter::SetEntryNumber(const FieldInfo* info, std::uint64_t value,
                                     std::uint64_t index) {
    if (!IsValid() || !info) return false;
    const std::uint64_t width = info->numberWidth;
    if (width == 0 || index >= info->size / width || !InBuffer(info->offset, info->size))
        return false;
    if (width < 8 && (value >> (8 * width)) != 0) return false;
    return Common::WriteInteger({writable_ + info->offset + index * width, width}, 0,
                                static_cast<unsigned>(width), std::endian::little, value);
}

bool StructureWriter::SetFieldChars(std::string_view field, std::string_view text, char pad) {
    if (!IsValid()) return false;
    return SetEntryChars(GetCatalogue().FieldEntry(GetIndex(), field), text, pad);
}

bool StructureWriter::SetEntryChars(const FieldInfo* info, std::string_view text, char pad) {
    if (!IsValid() || !info || info->elementType != "char" || !InBuffer(info->offset, info->size))
        return false;
    unsigned char* at = writable_ + info->offset;
    const std::size_t copied =
        static_cast<std::size_t>(std::min<std::uint64_t>(text.size(), info->size));
    std::memcpy(at, text.data(), copied);
    std::memset(at + copied, static_cast<unsigned char>(pad),
                static_cast<std::size_t>(info->size - copied));
    return true;
}

bool StructureWriter::SetFieldText(std::string_view field, const std::string& text) {
    if (!IsValid()) return false;
    const FieldInfo* info = GetCatalogue().FieldEntry(GetIndex(), field);
    if (!info || !InBuffer(info->offset, info->size)) return false;
    const auto formatter = GetFormatters().Find(info->type);
    if (!formatter) return false;
    return formatter->Parse(writable_ + info->offset, info->size, text);
}
