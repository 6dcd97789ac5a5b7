#include "COMMANDMOD/core/src/catalogue/StructureProxy.h"

#include <algorithm>
#include <cstring>

#include "COMMANDMOD/core/src/catalogue/StructureCatalogue.h"
#include "COMMANDMOD/core/src/catalogue/TypeProxy.h"

using StructureCatalogue::FieldInfo;

namespace {

// Width of a numeric element type; 0 for anything else.
std::uint64_t NumberWidth(const std::string& elementType) {
    if (elementType == "BYTE") return 1;
    if (elementType == "WORD") return 2;
    if (elementType == "DWORD") return 4;
    if (elementType == "QWORD") return 8;
    return 0;
}

std::uint64_t ReadLittleEndian(const unsigned char* data, std::uint64_t width) {
    std::uint64_t value = 0;
    for (std::uint64_t b = width; b-- > 0;) value = (value << 8) | data[b];
    return value;
}

}  // namespace

StructureProxy::StructureProxy(std::string_view name) : StructureProxy(name, nullptr, 0) {}

StructureProxy::StructureProxy(std::string_view name, const void* data, std::uint64_t length)
    : StructureProxy(StructureCatalogue::Global(), GlobalTypeProxyRegistry(), name, data, length) {}

StructureProxy::StructureProxy(const StructureCatalogue::Catalogue& catalogue,
                               const TypeProxyRegistry& formatters, std::string_view name,
                               const void* data, std::uint64_t length)
    : m_catalogue(&catalogue),
      m_formatters(&formatters),
      m_name(name),
      m_index(catalogue.FindStructure(name)),
      m_data(static_cast<const unsigned char*>(data)),
      m_length(data == nullptr ? 0 : length) {}

bool StructureProxy::InBuffer(std::uint64_t offset, std::uint64_t size) const {
    // Written so that no sum can wrap.
    return m_data != nullptr && offset <= m_length && size <= m_length - offset;
}

std::uint64_t StructureProxy::GetSize() const {
    return m_index ? m_catalogue->StructureSize(*m_index) : 0;
}

Common::list<std::string> StructureProxy::GetFieldNames() const {
    if (!m_index) return {};
    return m_catalogue->FieldNames(*m_index);
}

bool StructureProxy::GetFieldInfo(std::string_view field, std::string& type, std::uint64_t& size,
                                  std::uint64_t& offset, bool& isStructure) const {
    if (!m_index) return false;
    const std::optional<FieldInfo> info = m_catalogue->Field(*m_index, field);
    if (!info) return false;
    const bool hasFormatter = static_cast<bool>(m_formatters->Find(info->type));
    isStructure = m_catalogue->FindStructure(info->elementType).has_value();
    type = (hasFormatter || isStructure) ? info->type : std::string(HexTypeProxy::kTypeText);
    size = info->size;
    offset = info->offset;
    return true;
}

bool StructureProxy::IsSecretField(std::string_view field) const {
    if (!m_index) return false;
    const std::optional<FieldInfo> info = m_catalogue->Field(*m_index, field);
    if (!info) return false;
    if (info->IsSecret()) return true;
    const auto nested = m_catalogue->FindStructure(info->elementType);
    return nested && m_catalogue->HoldsSecret(*nested);
}

bool StructureProxy::IsFieldPresent(std::string_view field) const {
    if (!m_index) return false;
    const std::optional<FieldInfo> info = m_catalogue->Field(*m_index, field);
    return info && InBuffer(info->offset, info->size);
}

std::string StructureProxy::GetFieldText(std::string_view field) const {
    std::string text;
    if (!m_index) return text;
    const std::optional<FieldInfo> info = m_catalogue->Field(*m_index, field);
    if (!info || !InBuffer(info->offset, info->size)) return text;
    if (IsSecretField(field)) return kSecretMask;
    const unsigned char* at = m_data + info->offset;
    if (const auto formatter = m_formatters->Find(info->type)) {
        formatter->Write(at, info->size, text);
    } else {
        HexTypeProxy().Write(at, info->size, text);
    }
    return text;
}

std::optional<std::uint64_t> StructureProxy::GetFieldNumber(std::string_view field) const {
    if (!m_index) return std::nullopt;
    const std::optional<FieldInfo> info = m_catalogue->Field(*m_index, field);
    if (!info || info->IsSecret() || info->type != info->elementType) return std::nullopt;
    const std::uint64_t width = NumberWidth(info->type);
    if (width == 0 || info->size != width || !InBuffer(info->offset, width)) return std::nullopt;
    return ReadLittleEndian(m_data + info->offset, width);
}

std::uint64_t StructureProxy::GetElementCount(std::string_view field) const {
    if (!m_index) return 0;
    const std::optional<FieldInfo> info = m_catalogue->Field(*m_index, field);
    if (!info) return 0;
    const auto nested = m_catalogue->FindStructure(info->elementType);
    if (!nested) return 0;
    const std::uint64_t elementSize = m_catalogue->StructureSize(*nested);
    return elementSize == 0 ? 0 : info->size / elementSize;
}

bool StructureProxy::LocateElement(std::string_view field, std::uint64_t index, std::string& type,
                                   std::uint64_t& start, std::uint64_t& length) const {
    if (!m_index) return false;
    const std::optional<FieldInfo> info = m_catalogue->Field(*m_index, field);
    if (!info) return false;
    const auto nested = m_catalogue->FindStructure(info->elementType);
    if (!nested) return false;
    const std::uint64_t elementSize = m_catalogue->StructureSize(*nested);
    if (elementSize == 0 || index >= info->size / elementSize) return false;
    type = info->elementType;
    start = info->offset + index * elementSize;  // within the field: no wrap
    length = (m_data == nullptr || start >= m_length) ? 0 : std::min(elementSize, m_length - start);
    return true;
}

StructureProxy StructureProxy::GetElement(std::string_view field, std::uint64_t index) const {
    std::string type;
    std::uint64_t start = 0;
    std::uint64_t length = 0;
    if (!LocateElement(field, index, type, start, length)) {
        // An unnamed view is never valid.
        return StructureProxy(*m_catalogue, *m_formatters, std::string_view(), nullptr, 0);
    }
    return StructureProxy(*m_catalogue, *m_formatters, type, length == 0 ? nullptr : m_data + start,
                          length);
}

StructureWriter::StructureWriter(std::string_view name, void* data, std::uint64_t length)
    : StructureWriter(StructureCatalogue::Global(), GlobalTypeProxyRegistry(), name, data, length) {
}

StructureWriter::StructureWriter(const StructureCatalogue::Catalogue& catalogue,
                                 const TypeProxyRegistry& formatters, std::string_view name,
                                 void* data, std::uint64_t length)
    : StructureProxy(catalogue, formatters, name, data, length),
      m_writable(static_cast<unsigned char*>(data)) {}

StructureWriter StructureWriter::GetElementWriter(std::string_view field, std::uint64_t index) {
    std::string type;
    std::uint64_t start = 0;
    std::uint64_t length = 0;
    if (!LocateElement(field, index, type, start, length)) {
        return StructureWriter(GetCatalogue(), GetFormatters(), std::string_view(), nullptr, 0);
    }
    return StructureWriter(GetCatalogue(), GetFormatters(), type,
                           length == 0 ? nullptr : m_writable + start, length);
}

bool StructureWriter::SetFieldNumber(std::string_view field, std::uint64_t value,
                                     std::uint64_t index) {
    if (!IsValid()) return false;
    const std::optional<FieldInfo> info = GetCatalogue().Field(GetIndex(), field);
    if (!info) return false;
    const std::uint64_t width = NumberWidth(info->elementType);
    if (width == 0 || index >= info->size / width || !InBuffer(info->offset, info->size))
        return false;
    if (width < 8 && (value >> (8 * width)) != 0) return false;
    unsigned char* at = m_writable + info->offset + index * width;
    for (std::uint64_t b = 0; b < width; ++b)
        at[b] = static_cast<unsigned char>((value >> (8 * b)) & 0xFF);
    return true;
}

bool StructureWriter::SetFieldChars(std::string_view field, std::string_view text, char pad) {
    if (!IsValid()) return false;
    const std::optional<FieldInfo> info = GetCatalogue().Field(GetIndex(), field);
    if (!info || info->elementType != "char" || !InBuffer(info->offset, info->size)) return false;
    unsigned char* at = m_writable + info->offset;
    const std::size_t copied =
        static_cast<std::size_t>(std::min<std::uint64_t>(text.size(), info->size));
    std::memcpy(at, text.data(), copied);
    std::memset(at + copied, static_cast<unsigned char>(pad),
                static_cast<std::size_t>(info->size - copied));
    return true;
}

bool StructureWriter::SetFieldText(std::string_view field, const std::string& text) {
    if (!IsValid()) return false;
    const std::optional<FieldInfo> info = GetCatalogue().Field(GetIndex(), field);
    if (!info || !InBuffer(info->offset, info->size)) return false;
    const auto formatter = GetFormatters().Find(info->type);
    if (!formatter) return false;
    return formatter->Parse(m_writable + info->offset, info->size, text);
}
