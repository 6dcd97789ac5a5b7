// The catalogue of the controller firmware's fixed-layout structures: structure records (name,
// total size) in registration order, the index being the position, each with its fields in order
// (name, offset, size, type text, flags). Type texts lose their "QV_" prefix ("BYTE", "DWORD",
// "char", structure names, " []" for arrays). The first structure of a name is the one lookups
// find; a second BeginStructure of a present name is refused.
// RegisterAll fills the process-wide catalogue once from StructureTables.h; later calls change
// nothing. Views over buffers are StructureProxy.
// Thread-safety: any member from any thread. Readers take no lock: a registration (under a mutex)
// publishes a new read-only copy and keeps the old ones until the catalogue goes, so a field a
// reader holds stays valid.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "COMMANDMOD/catalogue/src/StructureTables.h"
#include "COMMON/inc/Containers.h"

namespace StructureCatalogue {

// The command layer's start-up options as far as the catalogue reads them (the record's first
// byte): non-zero turns on the duration lines of the command transports.
struct StartupOptions {
    std::uint8_t commandTiming = 0;
};

// One registered field, as the catalogue stores it.
struct FieldInfo {
    std::string name;
    std::uint64_t offset = 0;
    std::uint64_t size = 0;   // the whole field; for an array the whole array
    std::string type;         // stored type text ("DWORD []", "PHYSICAL_PORT_INFO []", ...)
    std::string elementType;  // the type text without a trailing " []"
    // Width of a BYTE, WORD, DWORD or QWORD element (elementType); 0 for any other type.
    std::uint8_t numberWidth = 0;
    std::uint32_t flags = kFieldPlain;
    // The position in its structure of the first field of this name, the one every by-name lookup
    // finds (its own position unless an earlier field has the name), so that a walk of the fields
    // needs no lookup.
    std::size_t firstOfName = 0;
    bool IsSecret() const { return (flags & kFieldSecret) != 0; }
};

class Catalogue {
public:
    Catalogue();
    ~Catalogue();
    Catalogue(const Catalogue&) = delete;
    Catalogue& operator=(const Catalogue&) = delete;

    // Each of these three publishes a copy of the catalogue that is kept until it goes: they suit
    // a few structures; tables are registered through RegisterGroups, in one copy.
    //
    // Appends a structure of total size 0; false (nothing changes) when the name is empty or
    // present.
    bool BeginStructure(std::string_view name);
    // Appends a field to the structure of that name; false when there is no such structure.
    bool AddField(std::string_view structure, std::string_view field, std::uint64_t offset,
                  std::uint64_t size, std::string_view type, std::uint32_t flags = kFieldPlain);
    // Sets the structure's total size; false when there is no such structure.
    bool EndStructure(std::string_view name, std::uint64_t size);
    // Registers every row of the groups, all groups merged and sorted by registration number.
    void RegisterGroups(const std::vector<const StructureGroup*>& groups);

    // Number of structures registered.
    std::size_t StructureCount() const;
    // Number of fields registered, over all structures.
    std::size_t FieldCount() const;
    // Index (registration position) of the structure of that name.
    std::optional<std::size_t> FindStructure(std::string_view name) const;
    // Name of the structure at `index`; empty when out of range.
    std::string StructureName(std::size_t index) const;
    // The same without a copy: valid as long as the catalogue; null when out of range.
    const std::string* StructureNameEntry(std::size_t index) const;
    // Total size of the structure at `index`; 0 when out of range.
    std::uint64_t StructureSize(std::size_t index) const;
    // Field names of the structure at `index`, in registration (offset) order.
    Common::list<std::string> FieldNames(std::size_t index) const;
    // The named field of the structure at `index`.
    std::optional<FieldInfo> Field(std::size_t index, std::string_view field) const;
    // The same without a copy: valid as long as the catalogue; null when there is none.
    const FieldInfo* FieldEntry(std::size_t index, std::string_view field) const;
    // The fields of the structure at `index` in registration order, without a copy: valid as long
    // as the catalogue; null when out of range.
    const std::vector<FieldInfo>* Fields(std::size_t index) const;
    // True when the structure at `index`, or a structure nested in it at any depth, has a secret
    // field.
    bool HoldsSecret(std::size_t index) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The process-wide catalogue.
Catalogue& Global();

// The eleven table groups, in the order of StructureTables.h.
std::vector<const StructureGroup*> AllGroups();

// Fills the process-wide catalogue from all groups and stores the command timing switch; only the
// first call does anything.
void RegisterAll(const StartupOptions& options = {});
// The command timing switch stored by RegisterAll (0 until then).
std::uint8_t GetCommandTimingSwitch();
// Changes the switch after start-up (tests and the command timing option).
void SetCommandTimingSwitch(std::uint8_t value);

// Registration into the process-wide catalogue (see `Catalogue`).
bool BeginStructure(std::string_view name);
bool AddField(std::string_view structure, std::string_view field, std::uint64_t offset,
              std::uint64_t size, std::string_view type, std::uint32_t flags = kFieldPlain);
bool EndStructure(std::string_view name, std::uint64_t size);

// Lookups in the process-wide catalogue, for code that builds or reads structures by layout.
// Total size of the named structure.
std::optional<std::uint64_t> StructureSize(std::string_view structure);
// The named field of the named structure.
std::optional<FieldInfo> FindField(std::string_view structure, std::string_view field);
// Offset of the named field from the start of the named structure.
std::optional<std::uint64_t> FieldOffset(std::string_view structure, std::string_view field);

}  // namespace StructureCatalogue
