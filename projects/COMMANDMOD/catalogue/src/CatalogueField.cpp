#include "COMMANDMOD/catalogue/src/CatalogueField.h"

#include <mutex>
#include <set>
#include <string>
#include <utility>

#include "COMMANDMOD/catalogue/src/StructureCatalogue.h"
#include "COMMON/src/DebugLog.h"
#include "COMMON/src/Synchronization.h"

namespace StructureCatalogue {

namespace {

// The name pairs recorded so far; filled while the program loads, so a function-local static.
struct FieldNameRecords {
    Common::Synchronization::TableMutex mutex;
    std::set<std::pair<std::string, std::string>> names;
};

FieldNameRecords& TheFieldNameRecords() {
    static FieldNameRecords records;
    return records;
}

}  // namespace

std::uint64_t FieldPlace::Number(const std::uint8_t* bytes, std::uint64_t length) const {
    if (bytes == nullptr || !Inside(length)) return 0;
    return Common::GetInteger({bytes, length}, offset,
                              static_cast<unsigned>(std::min<std::uint64_t>(size, 8)),
                              std::endian::little);
}

std::string FieldPlace::Text(const std::uint8_t* bytes, std::uint64_t length) const {
    std::string text = AllBytes(bytes, length);
    const std::size_t end = text.find('\0');
    if (end != std::string::npos) text.resize(end);
    return text;
}

std::string FieldPlace::AllBytes(const std::uint8_t* bytes, std::uint64_t length) const {
    if (bytes == nullptr || !Inside(length)) return std::string();
    return std::string(reinterpret_cast<const char*>(bytes + offset), size);
}

FieldPlace LocateField(std::string_view structure, std::string_view field) {
    RegisterAll();  // normally done at start-up; a no-op then
    const std::optional<FieldInfo> info = FindField(structure, field);
    if (!info || info->size == 0) {
        Common::DebugLog::Printf(Common::DebugLog::CategoryGeneral,
                                 "structure catalogue: no field %s in %s\n",
                                 std::string(field).c_str(), std::string(structure).c_str());
        return FieldPlace::Nowhere();
    }
    return {info->offset, info->size};
}

bool RecordFieldName(std::string_view structure, std::string_view field) {
    FieldNameRecords& records = TheFieldNameRecords();
    std::lock_guard lock(records.mutex);
    records.names.emplace(std::string(structure), std::string(field));
    return true;
}

std::vector<std::string> UnresolvedFieldNames() {
    RegisterAll();
    std::set<std::pair<std::string, std::string>> names;
    {
        FieldNameRecords& records = TheFieldNameRecords();
        std::lock_guard lock(records.mutex);
        names = records.names;
    }
    std::vector<std::string> unresolved;
    for (const auto& [structure, field] : names) {
        const std::optional<FieldInfo> info = FindField(structure, field);
        if (!info || info->size == 0) unresolved.push_back(structure + "." + field);
    }
    return unresolved;
}

}  // namespace StructureCatalogue
