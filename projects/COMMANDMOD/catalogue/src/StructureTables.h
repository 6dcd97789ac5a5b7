// The firmware structures as plain tables: one table file per group of structures.
//
// Each row gives a structure's registration number, name and total size, and its fields in
// order with the offset and size the firmware documents and the type text as registered
// ("QV_BYTE", "QV_WORD", "QV_DWORD", "QV_QWORD", "QV_RESERVED", "char", a structure name, each
// optionally followed by " []"). The catalogue registers all groups in number order; a test
// checks every offset against the running offset and every total against the sum of sizes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace StructureCatalogue {

// Field flags.
enum : std::uint32_t {
    kFieldPlain = 0,
    // Holds a password, key, PSID, recovery answer or access id: never printed in clear.
    kFieldSecret = 1,
};

struct FieldRow {
    const char* name;
    std::uint64_t offset;
    std::uint64_t size;
    const char* type;
    std::uint32_t flags;
};

struct StructureRow {
    unsigned number;  // registration number, 1-based
    const char* name;
    std::uint64_t size;
    const FieldRow* fields;
    std::size_t fieldCount;
};

struct StructureGroup {
    const StructureRow* rows;
    std::size_t count;
};

// One accessor per table file.
const StructureGroup& ControllerStructures();     // identity and parameters
const StructureGroup& PhysicalDriveStructures();  // physical drives
const StructureGroup& LogicalDriveStructures();   // logical drives and arrays
const StructureGroup& CacheStructures();          // cache
const StructureGroup& FeaturePageStructures();    // controller feature pages
const StructureGroup&
EnclosureStructures();  // enclosure, backplane, sensors, management interfaces
const StructureGroup& EncryptionStructures();      // controller encryption
const StructureGroup& ManagedSedStructures();      // managed SED and SPDM
const StructureGroup& MonitoringStructures();      // drive monitoring and performance
const StructureGroup& FirmwareUpdateStructures();  // firmware update, payload and debug
const StructureGroup& EventLogStructures();        // events, NVRAM and logs

}  // namespace StructureCatalogue
