/*
 * Asks the catalogue by text when a remembered answer cannot serve, and keeps what it finds under
 * the address of the name for the next call. Both memories belong to the calling thread, so they
 * need no lock.
 */
#include "sim/src/controller/StructureEncoder.h"

#include <array>
#include <cstring>
#include <string>

namespace sim {

const StructureCatalogue::FieldInfo* LookUpField(const StructureCatalogue::Catalogue& catalogue,
                                                 std::size_t structure, const char* field,
                                                 std::array<FieldMemoSlot, 2>& set) {
    const StructureCatalogue::FieldInfo* info = catalogue.FieldEntry(structure, field);
    // A field a structure holds keeps its entry for the catalogue's life (registration adds and
    // never replaces), so only a lookup that found one is remembered.
    if (info != nullptr) {
        // The older entry moves first; the other way round, the new one would fill both ways and
        // the older would be lost.
        set[1] = set[0];
        set[0] = FieldMemoSlot{&catalogue, structure, field, info};
    }
    return info;
}

std::optional<std::size_t> CataloguedStructure(const StructureCatalogue::Catalogue& catalogue,
                                               const char* structure) {
    struct Slot {
        const StructureCatalogue::Catalogue* catalogue = nullptr;
        const char* name = nullptr;
        std::size_t index = 0;
    };
    thread_local std::array<Slot, 64> slots{};
    // The 6 bits give indexes 0 to 63, so they must change together with the 64 slots.
    Slot& slot = slots[FieldMemoSlotOf(structure, 0, 6)];
    if (slot.name == structure && slot.catalogue == &catalogue) {
        const std::string* name = catalogue.StructureNameEntry(slot.index);
        if (name != nullptr && std::strcmp(name->c_str(), structure) == 0) return slot.index;
    }
    const std::optional<std::size_t> index = catalogue.FindStructure(structure);
    if (index) slot = Slot{&catalogue, structure, *index};
    return index;
}

}  // namespace sim
