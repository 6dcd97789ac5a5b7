#include "COMMANDMOD/catalogue/src/StructureCatalogue.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <shared_mutex>

namespace StructureCatalogue {

namespace {

// Registered type texts carry a "QV_" prefix that the stored text drops.
std::string StoredTypeText(std::string_view type) {
    if (type.size() >= 3 && type.find("QV_") != std::string_view::npos)
        return std::string(type.substr(3));
    return std::string(type);
}

std::string ElementTypeText(const std::string& type) {
    if (type.size() >= 3 && type.find(" []") != std::string::npos)
        return type.substr(0, type.size() - 3);
    return type;
}

// Nesting deeper than this is a malformed catalogue (a structure containing itself).
constexpr int kMaxNesting = 16;

}  // namespace

struct Catalogue::Impl {
    struct Structure {
        std::string name;
        std::uint64_t size = 0;
        std::vector<FieldInfo> fields;
    };

    mutable std::shared_mutex mutex;
    std::vector<Structure> structures;
    std::map<std::string, std::size_t, std::less<>> byName;
    std::size_t fieldCount = 0;

    const Structure* At(std::size_t index) const {
        return index < structures.size() ? &structures[index] : nullptr;
    }

    Structure* Named(std::string_view name) {
        const auto it = byName.find(name);
        return it == byName.end() ? nullptr : &structures[it->second];
    }

    const Structure* Named(std::string_view name) const {
        const auto it = byName.find(name);
        return it == byName.end() ? nullptr : &structures[it->second];
    }

    bool HoldsSecret(const Structure& structure, int depth) const {
        if (depth > kMaxNesting) return false;
        for (const FieldInfo& field : structure.fields) {
            if (field.IsSecret()) return true;
            const Structure* nested = Named(field.elementType);
            if (nested != nullptr && HoldsSecret(*nested, depth + 1)) return true;
        }
        return false;
    }
};

Catalogue::Catalogue() : impl_(std::make_unique<Impl>()) {}
Catalogue::~Catalogue() = default;

bool Catalogue::BeginStructure(std::string_view name) {
    std::unique_lock lock(impl_->mutex);
    if (name.empty() || impl_->Named(name) != nullptr) return false;
    impl_->byName.emplace(std::string(name), impl_->structures.size());
    impl_->structures.push_back({std::string(name), 0, {}});
    return true;
}

bool Catalogue::AddField(std::string_view structure, std::string_view field, std::uint64_t offset,
                         std::uint64_t size, std::string_view type, std::uint32_t flags) {
    std::unique_lock lock(impl_->mutex);
    Impl::Structure* target = impl_->Named(structure);
    if (target == nullptr) return false;
    FieldInfo info;
    info.name = std::string(field);
    info.offset = offset;
    info.size = size;
    info.type = StoredTypeText(type);
    info.elementType = ElementTypeText(info.type);
    info.flags = flags;
    target->fields.push_back(std::move(info));
    ++impl_->fieldCount;
    return true;
}

bool Catalogue::EndStructure(std::string_view name, std::uint64_t size) {
    std::unique_lock lock(impl_->mutex);
    Impl::Structure* target = impl_->Named(name);
    if (target == nullptr) return false;
    target->size = size;
    return true;
}

void Catalogue::RegisterGroups(const std::vector<const StructureGroup*>& groups) {
    std::vector<const StructureRow*> rows;
    for (const StructureGroup* group : groups) {
        for (std::size_t i = 0; group != nullptr && i < group->count; ++i)
            rows.push_back(&group->rows[i]);
    }
    std::stable_sort(rows.begin(), rows.end(), [](const StructureRow* a, const StructureRow* b) {
        return a->number < b->number;
    });
    for (const StructureRow* row : rows) {
        if (!BeginStructure(row->name)) continue;
        std::uint64_t offset = 0;
        for (std::size_t f = 0; f < row->fieldCount; ++f) {
            const FieldRow& field = row->fields[f];
            AddField(row->name, field.name, offset, field.size, field.type, field.flags);
            offset += field.size;
        }
        EndStructure(row->name, row->size);
    }
}

std::size_t Catalogue::StructureCount() const {
    std::shared_lock lock(impl_->mutex);
    return impl_->structures.size();
}

std::size_t Catalogue::FieldCount() const {
    std::shared_lock lock(impl_->mutex);
    return impl_->fieldCount;
}

std::optional<std::size_t> Catalogue::FindStructure(std::string_view name) const {
    std::shared_lock lock(impl_->mutex);
    const auto it = impl_->byName.find(name);
    if (it == impl_->byName.end()) return std::nullopt;
    return it->second;
}

std::string Catalogue::StructureName(std::size_t index) const {
    std::shared_lock lock(impl_->mutex);
    const Impl::Structure* structure = impl_->At(index);
    return structure == nullptr ? std::string() : structure->name;
}

std::uint64_t Catalogue::StructureSize(std::size_t index) const {
    std::shared_lock lock(impl_->mutex);
    const Impl::Structure* structure = impl_->At(index);
    return structure == nullptr ? 0 : structure->size;
}

Common::list<std::string> Catalogue::FieldNames(std::size_t index) const {
    std::shared_lock lock(impl_->mutex);
    Common::list<std::string> names;
    const Impl::Structure* structure = impl_->At(index);
    if (structure != nullptr) {
        for (const FieldInfo& field : structure->fields) names.PushBack(field.name);
    }
    return names;
}

std::optional<FieldInfo> Catalogue::Field(std::size_t index, std::string_view field) const {
    std::shared_lock lock(impl_->mutex);
    const Impl::Structure* structure = impl_->At(index);
    if (structure == nullptr) return std::nullopt;
    for (const FieldInfo& info : structure->fields) {
        if (info.name == field) return info;
    }
    return std::nullopt;
}

bool Catalogue::HoldsSecret(std::size_t index) const {
    std::shared_lock lock(impl_->mutex);
    const Impl::Structure* structure = impl_->At(index);
    return structure != nullptr && impl_->HoldsSecret(*structure, 0);
}

Catalogue& Global() {
    static Catalogue catalogue;
    return catalogue;
}

std::vector<const StructureGroup*> AllGroups() {
    return {&ControllerStructures(),     &PhysicalDriveStructures(), &LogicalDriveStructures(),
            &CacheStructures(),          &FeaturePageStructures(),   &EnclosureStructures(),
            &EncryptionStructures(),     &ManagedSedStructures(),    &MonitoringStructures(),
            &FirmwareUpdateStructures(), &EventLogStructures()};
}

namespace {
std::atomic<std::uint8_t> g_commandTiming{0};
std::once_flag g_registerOnce;
}  // namespace

void RegisterAll(const StartupOptions& options) {
    std::call_once(g_registerOnce, [&options] {
        g_commandTiming.store(options.commandTiming);
        Global().RegisterGroups(AllGroups());
    });
}

std::uint8_t GetCommandTimingSwitch() {
    return g_commandTiming.load();
}
void SetCommandTimingSwitch(std::uint8_t value) {
    g_commandTiming.store(value);
}

bool BeginStructure(std::string_view name) {
    return Global().BeginStructure(name);
}

bool AddField(std::string_view structure, std::string_view field, std::uint64_t offset,
              std::uint64_t size, std::string_view type, std::uint32_t flags) {
    return Global().AddField(structure, field, offset, size, type, flags);
}

bool EndStructure(std::string_view name, std::uint64_t size) {
    return Global().EndStructure(name, size);
}

std::optional<std::uint64_t> StructureSize(std::string_view structure) {
    const auto index = Global().FindStructure(structure);
    if (!index) return std::nullopt;
    return Global().StructureSize(*index);
}

std::optional<FieldInfo> FindField(std::string_view structure, std::string_view field) {
    const auto index = Global().FindStructure(structure);
    if (!index) return std::nullopt;
    return Global().Field(*index, field);
}

std::optional<std::uint64_t> FieldOffset(std::string_view structure, std::string_view field) {
    const auto info = FindField(structure, field);
    if (!info) return std::nullopt;
    return info->offset;
}

}  // namespace StructureCatalogue
