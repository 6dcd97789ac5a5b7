#include "COMMANDMOD/catalogue/src/StructureCatalogue.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "COMMON/src/Synchronization.h"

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

// Width of a numeric element type; 0 for anything else.
std::uint8_t NumberWidth(std::string_view elementType) {
    if (elementType == "BYTE") return 1;
    if (elementType == "WORD") return 2;
    if (elementType == "DWORD") return 4;
    if (elementType == "QWORD") return 8;
    return 0;
}

}  // namespace

// The catalogue's contents live in snapshots: registration builds a new snapshot from the last
// one and publishes it; readers take the one published last without a lock. A snapshot is never
// changed once published, and every snapshot stays until the catalogue goes, so a reader's
// snapshot cannot disappear under it. Structures are shared between snapshots and copied only
// when a later registration changes them.
struct Catalogue::Impl {
    // Name -> position, the first position given a name kept. Every encoded reply and many reads
    // look fields up by name, dozens per command, so the lookup is open addressing over a
    // power-of-two table with a hash taken eight bytes at a time: no division and no chain to
    // follow. The name is compared whole once the hash matches.
    class NameIndex {
    public:
        static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

        std::size_t Find(std::string_view name) const {
            if (slots_.empty()) return kNone;
            const std::uint64_t hash = Hash(name);
            const std::size_t mask = slots_.size() - 1;
            for (std::size_t i = static_cast<std::size_t>(hash) & mask;; i = (i + 1) & mask) {
                const Slot& slot = slots_[i];
                if (slot.position == kNone) return kNone;
                if (slot.hash == hash && std::string_view(slot.name) == name) return slot.position;
            }
        }
        bool Contains(std::string_view name) const { return Find(name) != kNone; }
        // False (nothing changes) when the name is present.
        bool Add(std::string_view name, std::size_t position) {
            if (Contains(name)) return false;
            // At most half full, so a probe meets an empty slot soon.
            if (2 * (count_ + 1) > slots_.size()) Grow();
            Place(Slot{Hash(name), position, std::string(name)});
            ++count_;
            return true;
        }

    private:
        struct Slot {
            std::uint64_t hash = 0;
            std::size_t position = kNone;
            std::string name;
        };

        static std::uint64_t Mix(std::uint64_t hash, std::uint64_t word) {
            hash = (hash ^ word) * 0xFF51AFD7ED558CCDull;
            return hash ^ (hash >> 32);
        }
        static std::uint64_t Hash(std::string_view name) {
            std::uint64_t hash = 0x9E3779B97F4A7C15ull ^ name.size();
            std::size_t at = 0;
            for (; at + 8 <= name.size(); at += 8) {
                std::uint64_t word;
                std::memcpy(&word, name.data() + at, 8);
                hash = Mix(hash, word);
            }
            if (at < name.size()) {
                std::uint64_t word = 0;
                std::memcpy(&word, name.data() + at, name.size() - at);
                hash = Mix(hash, word);
            }
            return Mix(hash, hash >> 29);
        }
        void Place(Slot slot) {
            const std::size_t mask = slots_.size() - 1;
            std::size_t i = static_cast<std::size_t>(slot.hash) & mask;
            while (slots_[i].position != kNone) i = (i + 1) & mask;
            slots_[i] = std::move(slot);
        }
        void Grow() {
            std::vector<Slot> old = std::move(slots_);
            slots_.assign(std::max<std::size_t>(16, 2 * old.size()), Slot{});
            for (Slot& slot : old) {
                if (slot.position != kNone) Place(std::move(slot));
            }
        }

        std::vector<Slot> slots_;
        std::size_t count_ = 0;
    };

    struct Structure {
        std::string name;
        std::uint64_t size = 0;
        std::vector<FieldInfo> fields;
        // Field name -> its first field's position.
        NameIndex byField;
    };

    struct Snapshot {
        std::vector<std::shared_ptr<Structure>> structures;
        // Structure name -> position (the first structure of the name).
        NameIndex byName;
        std::size_t fieldCount = 0;

        const Structure* At(std::size_t index) const {
            return index < structures.size() ? structures[index].get() : nullptr;
        }
        const Structure* Named(std::string_view name) const {
            const std::size_t at = byName.Find(name);
            return at == NameIndex::kNone ? nullptr : structures[at].get();
        }
        // The structure of that name, to change in a snapshot not yet published: one that an
        // earlier snapshot shares is copied first.
        Structure* Changing(std::string_view name) {
            const std::size_t at = byName.Find(name);
            if (at == NameIndex::kNone) return nullptr;
            std::shared_ptr<Structure>& held = structures[at];
            if (held.use_count() > 1) held = std::make_shared<Structure>(*held);
            return held.get();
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

        bool Begin(std::string_view name) {
            if (name.empty() || !byName.Add(name, structures.size())) return false;
            auto structure = std::make_shared<Structure>();
            structure->name = std::string(name);
            structures.push_back(std::move(structure));
            return true;
        }
        bool Add(std::string_view structure, std::string_view field, std::uint64_t offset,
                 std::uint64_t size, std::string_view type, std::uint32_t flags) {
            Structure* target = Changing(structure);
            if (target == nullptr) return false;
            FieldInfo info;
            info.name = std::string(field);
            info.offset = offset;
            info.size = size;
            info.type = StoredTypeText(type);
            info.elementType = ElementTypeText(info.type);
            info.numberWidth = NumberWidth(info.elementType);
            info.flags = flags;
            target->byField.Add(info.name, target->fields.size());
            info.firstOfName = target->byField.Find(info.name);
            target->fields.push_back(std::move(info));
            ++fieldCount;
            return true;
        }
        bool End(std::string_view name, std::uint64_t size) {
            Structure* target = Changing(name);
            if (target == nullptr) return false;
            target->size = size;
            return true;
        }
    };

    Impl() { Publish(std::make_unique<Snapshot>()); }

    const Snapshot& Read() const { return *current.load(std::memory_order_acquire); }

    // Applies change to a copy of the current snapshot and publishes it when change answers true.
    template <class Change>
    bool Write(Change change) {
        std::lock_guard lock(writeMutex);
        auto next = std::make_unique<Snapshot>(Read());
        if (!change(*next)) return false;
        Publish(std::move(next));
        return true;
    }

private:
    void Publish(std::unique_ptr<Snapshot> snapshot) {
        current.store(snapshot.get(), std::memory_order_release);
        published.push_back(std::move(snapshot));
    }

    Common::Synchronization::TableMutex writeMutex;
    std::atomic<const Snapshot*> current{nullptr};
    std::vector<std::unique_ptr<Snapshot>> published;
};

Catalogue::Catalogue() : impl_(std::make_unique<Impl>()) {}
Catalogue::~Catalogue() = default;

bool Catalogue::BeginStructure(std::string_view name) {
    return impl_->Write([&](Impl::Snapshot& next) { return next.Begin(name); });
}

bool Catalogue::AddField(std::string_view structure, std::string_view field, std::uint64_t offset,
                         std::uint64_t size, std::string_view type, std::uint32_t flags) {
    return impl_->Write([&](Impl::Snapshot& next) {
        return next.Add(structure, field, offset, size, type, flags);
    });
}

bool Catalogue::EndStructure(std::string_view name, std::uint64_t size) {
    return impl_->Write([&](Impl::Snapshot& next) { return next.End(name, size); });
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
    // All rows in one snapshot.
    impl_->Write([&](Impl::Snapshot& next) {
        for (const StructureRow* row : rows) {
            if (!next.Begin(row->name)) continue;
            std::uint64_t offset = 0;
            for (std::size_t f = 0; f < row->fieldCount; ++f) {
                const FieldRow& field = row->fields[f];
                next.Add(row->name, field.name, offset, field.size, field.type, field.flags);
                offset += field.size;
            }
            next.End(row->name, row->size);
        }
        return true;
    });
}

std::size_t Catalogue::StructureCount() const {
    return impl_->Read().structures.size();
}

std::size_t Catalogue::FieldCount() const {
    return impl_->Read().fieldCount;
}

std::optional<std::size_t> Catalogue::FindStructure(std::string_view name) const {
    const std::size_t at = impl_->Read().byName.Find(name);
    if (at == Impl::NameIndex::kNone) return std::nullopt;
    return at;
}

std::string Catalogue::StructureName(std::size_t index) const {
    const Impl::Structure* structure = impl_->Read().At(index);
    return structure == nullptr ? std::string() : structure->name;
}

const std::string* Catalogue::StructureNameEntry(std::size_t index) const {
    const Impl::Structure* structure = impl_->Read().At(index);
    return structure == nullptr ? nullptr : &structure->name;
}

std::uint64_t Catalogue::StructureSize(std::size_t index) const {
    const Impl::Structure* structure = impl_->Read().At(index);
    return structure == nullptr ? 0 : structure->size;
}

Common::list<std::string> Catalogue::FieldNames(std::size_t index) const {
    Common::list<std::string> names;
    const Impl::Structure* structure = impl_->Read().At(index);
    if (structure != nullptr) {
        for (const FieldInfo& field : structure->fields) names.PushBack(field.name);
    }
    return names;
}

const std::vector<FieldInfo>* Catalogue::Fields(std::size_t index) const {
    const Impl::Structure* structure = impl_->Read().At(index);
    return structure == nullptr ? nullptr : &structure->fields;
}

const FieldInfo* Catalogue::FieldEntry(std::size_t index, std::string_view field) const {
    const Impl::Structure* structure = impl_->Read().At(index);
    if (structure == nullptr) return nullptr;
    const std::size_t at = structure->byField.Find(field);
    return at == Impl::NameIndex::kNone ? nullptr : &structure->fields[at];
}

std::optional<FieldInfo> Catalogue::Field(std::size_t index, std::string_view field) const {
    const FieldInfo* info = FieldEntry(index, field);
    if (info == nullptr) return std::nullopt;
    return *info;
}

bool Catalogue::HoldsSecret(std::size_t index) const {
    const Impl::Snapshot& snapshot = impl_->Read();
    const Impl::Structure* structure = snapshot.At(index);
    return structure != nullptr && snapshot.HoldsSecret(*structure, 0);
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
    const auto index = Global().FindStructure(structure);
    if (!index) return std::nullopt;
    const FieldInfo* info = Global().FieldEntry(*index, field);
    if (info == nullptr) return std::nullopt;
    return info->offset;
}

}  // namespace StructureCatalogue
