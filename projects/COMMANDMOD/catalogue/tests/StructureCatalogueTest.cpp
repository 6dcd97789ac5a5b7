#include "COMMANDMOD/catalogue/src/StructureCatalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "COMMANDMOD/catalogue/src/StructureProxy.h"

namespace {

using namespace StructureCatalogue;

struct NamedGroup {
    const char* name;
    const StructureGroup* group;
};

// The groups of identity, drive, logical drive, cache and feature-page structures.
std::vector<NamedGroup> FirstGroups() {
    return {{"controller", &ControllerStructures()},
            {"physical drive", &PhysicalDriveStructures()},
            {"logical drive", &LogicalDriveStructures()},
            {"cache", &CacheStructures()},
            {"feature page", &FeaturePageStructures()}};
}

std::uint64_t ElementSize(const std::string& type,
                          const std::map<std::string, std::uint64_t>& sizes) {
    std::string element =
        type.size() > 3 && type.ends_with(" []") ? type.substr(0, type.size() - 3) : type;
    if (element.starts_with("QV_")) element = element.substr(3);
    static const std::map<std::string, std::uint64_t> basic = {
        {"BYTE", 1}, {"WORD", 2}, {"DWORD", 4}, {"QWORD", 8}, {"RESERVED", 1}, {"char", 1}};
    if (const auto it = basic.find(element); it != basic.end()) return it->second;
    if (const auto it = sizes.find(element); it != sizes.end()) return it->second;
    return 0;  // not catalogued: shown as hex bytes
}

// Layout invariants over every group's rows: contiguous fields from 0, sums equal totals,
// structure names and numbers unique across groups, field names unique within a structure,
// arrays dividing evenly, scalars of their element's size, names within 61 characters.
TEST(StructureTables, EveryGroupIsContiguousAndUnique) {
    std::map<std::string, std::uint64_t> sizes;
    std::set<unsigned> numbers;
    for (const StructureGroup* group : AllGroups()) {
        for (std::size_t i = 0; i < group->count; ++i) {
            const StructureRow& row = group->rows[i];
            EXPECT_TRUE(sizes.emplace(row.name, row.size).second)
                << "duplicate structure " << row.name;
            EXPECT_TRUE(numbers.insert(row.number).second) << "duplicate number " << row.number;
            EXPECT_GE(row.number, 1u);
        }
    }
    for (const StructureGroup* group : AllGroups()) {
        for (std::size_t i = 0; i < group->count; ++i) {
            const StructureRow& row = group->rows[i];
            SCOPED_TRACE(row.name);
            EXPECT_LE(std::strlen(row.name), 61u);
            if (i > 0) {
                EXPECT_LT(group->rows[i - 1].number, row.number) << "rows out of number order";
            }
            std::uint64_t running = 0;
            std::set<std::string> fieldNames;
            for (std::size_t f = 0; f < row.fieldCount; ++f) {
                const FieldRow& field = row.fields[f];
                SCOPED_TRACE(field.name);
                EXPECT_EQ(running, field.offset);
                EXPECT_GT(field.size, 0u);
                EXPECT_TRUE(fieldNames.insert(field.name).second) << "duplicate field";
                EXPECT_LE(std::strlen(field.name), 61u);
                EXPECT_LE(std::strlen(field.type), 61u);
                const std::string type = field.type;
                const std::uint64_t element = ElementSize(type, sizes);
                if (element != 0) {
                    if (type.ends_with(" []")) {
                        EXPECT_EQ(0u, field.size % element);
                    } else {
                        EXPECT_EQ(element, field.size);
                    }
                }
                running += field.size;
            }
            EXPECT_EQ(row.size, running);
        }
    }
}

TEST(StructureTables, FirstGroupsHoldTheirStructuresAndFields) {
    struct Expected {
        const char* group;
        std::size_t structures;
        std::size_t fields;
    };
    const Expected expected[] = {{"controller", 10, 303},
                                 {"physical drive", 15, 206},
                                 {"logical drive", 13, 227},
                                 {"cache", 6, 133},
                                 {"feature page", 34, 124}};
    const auto groups = FirstGroups();
    ASSERT_EQ(std::size(expected), groups.size());
    for (std::size_t g = 0; g < groups.size(); ++g) {
        SCOPED_TRACE(groups[g].name);
        EXPECT_STREQ(expected[g].group, groups[g].name);
        EXPECT_EQ(expected[g].structures, groups[g].group->count);
        std::size_t fields = 0;
        for (std::size_t i = 0; i < groups[g].group->count; ++i)
            fields += groups[g].group->rows[i].fieldCount;
        EXPECT_EQ(expected[g].fields, fields);
    }
}

TEST(StructureTables, OnlyPasswordAndAccessIdAreSecretInFirstGroups) {
    std::set<std::string> secret;
    for (const NamedGroup& named : FirstGroups()) {
        for (std::size_t i = 0; i < named.group->count; ++i) {
            const StructureRow& row = named.group->rows[i];
            for (std::size_t f = 0; f < row.fieldCount; ++f) {
                if (row.fields[f].flags & kFieldSecret)
                    secret.insert(std::string(row.name) + "." + row.fields[f].name);
            }
        }
    }
    EXPECT_EQ((std::set<std::string>{"CONTROLLER_PARAMETERS.sVESKPassword",
                                     "CONTROLLER_PARAMETERS.sAccessID"}),
              secret);
}

class RegisteredCatalogue : public ::testing::Test {
protected:
    void SetUp() override { RegisterAll(); }
};

// Literal layout points, so that a transcription slip cannot hide behind the tables agreeing
// with themselves.
TEST_F(RegisteredCatalogue, PinnedSizesAndOffsets) {
    struct Size {
        const char* structure;
        std::uint64_t size;
    };
    const Size sizes[] = {{"REDUNDANT_CONTROLLER_PARAMETERS", 512},
                          {"IDENTIFY_CONTROLLER", 1024},
                          {"CONTROLLER_PARAMETERS", 512},
                          {"TRANSFER_DATA", 5},
                          {"SUBSYSTEM_PARAMETERS", 2048},
                          {"PHYSICAL_PORT_INFO", 12},
                          {"PHYSICAL_DRIVE_STATUS", 3072},
                          {"PASS_THROUGH_SPECIAL_INQUIRY", 802},
                          {"SURFACE_STATUS", 7168},
                          {"LOGICAL_DRIVE_STATUS", 3584},
                          {"VOLUME_PROFILE_DATA_TOTAL", 24368},
                          {"CACHE_CONFIG_STATUS", 512},
                          {"SENSE_FEATURE", 1024},
                          {"SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_7_BP_DISCOVERY_PROTOCOL", 23}};
    for (const Size& s : sizes) {
        SCOPED_TRACE(s.structure);
        EXPECT_EQ(s.size, StructureSize(s.structure).value_or(0));
    }

    struct Field {
        const char* structure;
        const char* field;
        std::uint64_t offset;
        std::uint64_t size;
        const char* type;
    };
    const Field fields[] = {
        {"IDENTIFY_CONTROLLER", "dwConfigurationSignature", 1, 4, "DWORD"},
        {"IDENTIFY_CONTROLLER", "sPartNumber", 293, 32, "char []"},
        {"IDENTIFY_CONTROLLER", "wPCIVendorID", 367, 2, "WORD"},
        {"IDENTIFY_CONTROLLER", "sOptionROMFirmwareRevision", 495, 32, "char []"},
        {"CONTROLLER_PARAMETERS", "sVESKPassword", 136, 4, "char []"},
        {"CONTROLLER_PARAMETERS", "sAccessID", 140, 16, "char []"},
        {"CONTROLLER_PARAMETERS", "reserved1", 312, 200, "RESERVED []"},
        {"SUBSYSTEM_PARAMETERS", "internalPortInfo", 496, 96, "PHYSICAL_PORT_INFO []"},
        {"SUBSYSTEM_PARAMETERS", "additionalExternalPortInfo", 964, 256,
         "ADDITIONAL_PHYSICAL_PORT_INFO []"},
        {"SUBSYSTEM_PARAMETERS", "managedCableInfo", 1260, 320, "MANAGED_CABLE_INFO []"},
        {"SUBSYSTEM_PARAMETERS", "longConnectorNameExternal", 1648, 64, "LONG_CONNECTOR_NAME []"},
        {"PHYSICAL_DRIVE_STATUS", "qwBIGTotalBlockCount", 122, 8, "QWORD"},
        {"PHYSICAL_DRIVE_STATUS", "bMultiPathPort", 1739, 16, "portName []"},
        {"PASS_THROUGH_SPECIAL_INQUIRY", "vendorInquiryResponse", 546, 256,
         "SCSI_VENDOR_INQUIRY_DATA"},
        {"LOGICAL_DRIVE_CONFIG", "logicalDriveParamTable", 30, 16, "DRIVE_PARAM_TABLE"},
        {"LOGICAL_DRIVE_STATUS", "bEncryptionFlags", 1026, 1, "BYTE"},
        {"CACHE_CONFIG_STATUS", "bBackupPowerStatus", 232, 1, "BYTE"},
        {"SENSE_FEATURE", "Pages", 4, 1020, "BYTE []"},
    };
    for (const Field& f : fields) {
        SCOPED_TRACE(std::string(f.structure) + "." + f.field);
        const auto info = FindField(f.structure, f.field);
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(f.offset, info->offset);
        EXPECT_EQ(f.size, info->size);
        EXPECT_EQ(f.type, info->type);
        EXPECT_EQ(f.offset, FieldOffset(f.structure, f.field).value_or(~0ull));
    }
    EXPECT_FALSE(FieldOffset("IDENTIFY_CONTROLLER", "noSuchField").has_value());
    EXPECT_FALSE(FieldOffset("NO_SUCH_STRUCTURE", "sPartNumber").has_value());
    EXPECT_FALSE(StructureSize("NO_SUCH_STRUCTURE").has_value());
}

TEST_F(RegisteredCatalogue, RegistersFirstGroupsInNumberOrder) {
    Catalogue& catalogue = Global();
    std::map<unsigned, std::size_t> indexByNumber;
    for (const NamedGroup& named : FirstGroups()) {
        for (std::size_t i = 0; i < named.group->count; ++i) {
            const StructureRow& row = named.group->rows[i];
            SCOPED_TRACE(row.name);
            const auto index = catalogue.FindStructure(row.name);
            ASSERT_TRUE(index.has_value());
            indexByNumber[row.number] = *index;
            EXPECT_EQ(row.name, catalogue.StructureName(*index));
            EXPECT_EQ(row.size, catalogue.StructureSize(*index));
            const auto names = catalogue.FieldNames(*index);
            ASSERT_EQ(row.fieldCount, names.Size());
            std::size_t f = 0;
            for (const std::string& name : names) EXPECT_EQ(row.fields[f++].name, name);
        }
    }
    // The index is the registration position: the rank of the structure's number among all groups'.
    std::set<unsigned> allNumbers;
    for (const StructureGroup* group : AllGroups()) {
        for (std::size_t i = 0; i < group->count; ++i) allNumbers.insert(group->rows[i].number);
    }
    for (const auto& [number, index] : indexByNumber) {
        SCOPED_TRACE(number);
        EXPECT_EQ(
            static_cast<std::size_t>(std::distance(allNumbers.begin(), allNumbers.find(number))),
            index);
    }
}

TEST_F(RegisteredCatalogue, SecondRegisterAllChangesNothing) {
    const std::size_t structures = Global().StructureCount();
    const std::size_t fields = Global().FieldCount();
    const std::uint8_t timing = GetCommandTimingSwitch();
    RegisterAll(StartupOptions{static_cast<std::uint8_t>(timing == 0 ? 1 : 0)});
    EXPECT_EQ(structures, Global().StructureCount());
    EXPECT_EQ(fields, Global().FieldCount());
    EXPECT_EQ(timing, GetCommandTimingSwitch());
    // Registering an already catalogued structure again is refused as well.
    EXPECT_FALSE(BeginStructure("IDENTIFY_CONTROLLER"));
    EXPECT_EQ(structures, Global().StructureCount());
}

// Every name of the whole catalogue finds its first holder, and names one byte off (longer,
// shorter, last byte changed, over the eight-byte steps the names are hashed by) find nothing
// unless the catalogue holds them too.
TEST_F(RegisteredCatalogue, EveryNameFindsItsFirstHolderAndNearMissesNothing) {
    const Catalogue& catalogue = Global();
    std::set<std::string> structureNames;
    for (std::size_t i = 0; i < catalogue.StructureCount(); ++i)
        structureNames.insert(catalogue.StructureName(i));
    const auto nearMisses = [](const std::string& name) {
        std::vector<std::string> misses = {name + "x", name + std::string(1, '\0'),
                                           name.substr(0, name.size() - 1)};
        std::string changed = name;
        changed.back() = static_cast<char>(changed.back() ^ 0x20);
        misses.push_back(changed);
        return misses;
    };
    for (std::size_t i = 0; i < catalogue.StructureCount(); ++i) {
        const std::string name = catalogue.StructureName(i);
        const auto found = catalogue.FindStructure(name);
        ASSERT_TRUE(found) << name;
        EXPECT_LE(*found, i) << name;
        EXPECT_EQ(name, catalogue.StructureName(*found));
        for (const std::string& miss : nearMisses(name)) {
            if (!structureNames.count(miss)) {
                EXPECT_FALSE(catalogue.FindStructure(miss)) << miss;
            }
        }
        const std::vector<FieldInfo>* fields = catalogue.Fields(i);
        ASSERT_NE(nullptr, fields);
        std::set<std::string> fieldNames;
        for (const FieldInfo& field : *fields) fieldNames.insert(field.name);
        for (std::size_t f = 0; f < fields->size(); ++f) {
            const FieldInfo& field = (*fields)[f];
            const FieldInfo* entry = catalogue.FieldEntry(i, field.name);
            ASSERT_NE(nullptr, entry) << name << "." << field.name;
            // The first field of the name, wherever others of the name lie.
            const auto first =
                std::find_if(fields->begin(), fields->end(),
                             [&](const FieldInfo& x) { return x.name == field.name; });
            EXPECT_EQ(&*first, entry) << name << "." << field.name;
            ASSERT_LT(field.firstOfName, fields->size()) << name << "." << field.name;
            EXPECT_EQ(entry, &(*fields)[field.firstOfName]) << name << "." << field.name;
            for (const std::string& miss : nearMisses(field.name)) {
                if (!fieldNames.count(miss)) {
                    EXPECT_EQ(nullptr, catalogue.FieldEntry(i, miss)) << name << "." << miss;
                }
            }
        }
    }
}

TEST_F(RegisteredCatalogue, CountsCoverFirstGroups) {
    std::size_t structures = 0;
    std::size_t fields = 0;
    for (const NamedGroup& named : FirstGroups()) {
        structures += named.group->count;
        for (std::size_t i = 0; i < named.group->count; ++i)
            fields += named.group->rows[i].fieldCount;
    }
    EXPECT_EQ(78u, structures);
    EXPECT_EQ(993u, fields);
    EXPECT_GE(Global().StructureCount(), structures);
    EXPECT_GE(Global().FieldCount(), fields);
}

TEST(Catalogue, RegistrationPrimitives) {
    Catalogue catalogue;
    EXPECT_TRUE(catalogue.BeginStructure("THING"));
    EXPECT_FALSE(catalogue.BeginStructure("THING"));
    EXPECT_FALSE(catalogue.BeginStructure(""));
    EXPECT_TRUE(catalogue.AddField("THING", "wValue", 0, 2, "QV_WORD"));
    EXPECT_TRUE(catalogue.AddField("THING", "pbBytes", 2, 3, "QV_BYTE []"));
    EXPECT_TRUE(catalogue.AddField("THING", "sName", 5, 4, "char []", kFieldSecret));
    EXPECT_TRUE(catalogue.AddField("THING", "inner", 9, 8, "OTHER []"));
    EXPECT_FALSE(catalogue.AddField("MISSING", "x", 0, 1, "QV_BYTE"));
    EXPECT_FALSE(catalogue.EndStructure("MISSING", 4));
    EXPECT_EQ(0u, catalogue.StructureSize(0));
    EXPECT_TRUE(catalogue.EndStructure("THING", 17));
    EXPECT_EQ(17u, catalogue.StructureSize(0));
    EXPECT_EQ(1u, catalogue.StructureCount());
    EXPECT_EQ(4u, catalogue.FieldCount());

    const auto word = catalogue.Field(0, "wValue");
    ASSERT_TRUE(word);
    EXPECT_EQ("WORD", word->type);
    EXPECT_EQ("WORD", word->elementType);
    const auto bytes = catalogue.Field(0, "pbBytes");
    ASSERT_TRUE(bytes);
    EXPECT_EQ("BYTE []", bytes->type);
    EXPECT_EQ("BYTE", bytes->elementType);
    const auto inner = catalogue.Field(0, "inner");
    ASSERT_TRUE(inner);
    EXPECT_EQ("OTHER []", inner->type);
    EXPECT_EQ("OTHER", inner->elementType);
    EXPECT_TRUE(catalogue.Field(0, "sName")->IsSecret());
    EXPECT_FALSE(catalogue.Field(0, "wvalue"));  // names compare exactly
    EXPECT_FALSE(catalogue.Field(1, "wValue"));

    // Long names are kept whole.
    const std::string longName(80, 'N');
    EXPECT_TRUE(catalogue.BeginStructure(longName));
    EXPECT_EQ(longName, catalogue.StructureName(catalogue.FindStructure(longName).value()));
    EXPECT_FALSE(catalogue.FindStructure(longName.substr(0, 63)));
}

// A field a reader holds stays as it was while registration goes on, readers on other threads
// find every structure registered before they looked, and the first field of a name is the one
// found.
TEST(Catalogue, ReadersKeepWhatTheyHoldWhileRegistrationGoesOn) {
    Catalogue catalogue;
    ASSERT_TRUE(catalogue.BeginStructure("FIRST"));
    ASSERT_TRUE(catalogue.AddField("FIRST", "bValue", 0, 1, "QV_BYTE"));
    ASSERT_TRUE(catalogue.AddField("FIRST", "bValue", 1, 1, "QV_BYTE"));
    const FieldInfo* held = catalogue.FieldEntry(0, "bValue");
    ASSERT_NE(nullptr, held);
    EXPECT_EQ(0u, held->offset);

    constexpr int kStructures = 200;
    std::atomic<int> registered{0};
    std::atomic<bool> missed{false};
    std::thread reader([&] {
        while (registered.load() < kStructures) {
            const int seen = registered.load();
            for (int i = 0; i < seen; ++i) {
                const std::string name = "S" + std::to_string(i);
                const auto index = catalogue.FindStructure(name);
                if (!index || catalogue.FieldEntry(*index, "dwField") == nullptr) missed = true;
            }
        }
    });
    for (int i = 0; i < kStructures; ++i) {
        const std::string name = "S" + std::to_string(i);
        catalogue.BeginStructure(name);
        catalogue.AddField(name, "dwField", 0, 4, "QV_DWORD");
        catalogue.AddField("FIRST", "b" + std::to_string(i), 2 + i, 1, "QV_BYTE");
        catalogue.EndStructure(name, 4);
        registered = i + 1;
    }
    reader.join();
    EXPECT_FALSE(missed);
    EXPECT_EQ(0u, held->offset);
    EXPECT_EQ("bValue", held->name);
    EXPECT_EQ(0u, catalogue.Field(0, "bValue")->offset);
    EXPECT_EQ(2u + kStructures, catalogue.FieldNames(0).Size());
}

TEST(Catalogue, RegisterGroupsSortsByNumberAcrossGroups) {
    const FieldRow a[] = {{"bA", 0, 1, "QV_BYTE", kFieldPlain}};
    const FieldRow b[] = {{"wB", 0, 2, "QV_WORD", kFieldPlain}};
    const FieldRow c[] = {{"dwC", 0, 4, "QV_DWORD", kFieldPlain}};
    const StructureRow first[] = {{1, "ONE", 1, a, 1}, {3, "THREE", 4, c, 1}};
    const StructureRow second[] = {{2, "TWO", 2, b, 1}};
    const StructureGroup g1{first, 2};
    const StructureGroup g2{second, 1};
    Catalogue catalogue;
    catalogue.RegisterGroups({&g1, &g2});
    ASSERT_EQ(3u, catalogue.StructureCount());
    EXPECT_EQ("ONE", catalogue.StructureName(0));
    EXPECT_EQ("TWO", catalogue.StructureName(1));
    EXPECT_EQ("THREE", catalogue.StructureName(2));
    EXPECT_EQ(2u, catalogue.StructureSize(1));
    EXPECT_EQ(3u, catalogue.FieldCount());
}

}  // namespace
