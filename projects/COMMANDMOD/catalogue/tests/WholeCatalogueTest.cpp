// The registered catalogue as a whole: every structure of all eleven groups, in number order,
// with every field as its table gives it, and the secrets masked when read through a view.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "COMMANDMOD/catalogue/src/StructureCatalogue.h"
#include "COMMANDMOD/catalogue/src/StructureProxy.h"
#include "COMMANDMOD/catalogue/src/TypeProxy.h"

namespace {

using namespace StructureCatalogue;

std::string Stored(const std::string& type) {
    return type.rfind("QV_", 0) == 0 ? type.substr(3) : type;
}

TEST(WholeCatalogue, EveryStructureInNumberOrder) {
    RegisterAll();
    const Catalogue& catalogue = Global();
    EXPECT_EQ(catalogue.StructureCount(), 204u);
    EXPECT_EQ(catalogue.FieldCount(), 1860u);

    // Numbers 1 to 204, each once, over all groups.
    std::map<unsigned, const StructureRow*> byNumber;
    std::size_t rows = 0;
    std::size_t fields = 0;
    for (const StructureGroup* group : AllGroups()) {
        for (std::size_t i = 0; i < group->count; ++i) {
            const StructureRow& row = group->rows[i];
            EXPECT_TRUE(byNumber.emplace(row.number, &row).second)
                << "number " << row.number << " twice";
            ++rows;
            fields += row.fieldCount;
        }
    }
    EXPECT_EQ(rows, 204u);
    EXPECT_EQ(fields, 1860u);
    ASSERT_EQ(byNumber.size(), 204u);
    EXPECT_EQ(byNumber.begin()->first, 1u);
    EXPECT_EQ(byNumber.rbegin()->first, 204u);

    // Position i holds the structure numbered i + 1, with its fields exactly as tabled.
    for (const auto& [number, row] : byNumber) {
        SCOPED_TRACE(row->name);
        const std::size_t index = number - 1;
        ASSERT_EQ(catalogue.StructureName(index), row->name);
        EXPECT_EQ(catalogue.FindStructure(row->name), index);
        EXPECT_EQ(catalogue.StructureSize(index), row->size);
        const auto names = catalogue.FieldNames(index);
        ASSERT_EQ(names.Size(), row->fieldCount);
        std::size_t f = 0;
        for (const std::string& name : names) {
            const FieldRow& expected = row->fields[f++];
            SCOPED_TRACE(name);
            EXPECT_EQ(name, expected.name);
            const auto info = catalogue.Field(index, name);
            ASSERT_TRUE(info.has_value());
            EXPECT_EQ(info->offset, expected.offset);
            EXPECT_EQ(info->size, expected.size);
            EXPECT_EQ(info->type, Stored(expected.type));
            EXPECT_EQ(info->flags, expected.flags);
        }
    }
}

// Literal points of the second half of the catalogue, through the registered lookups.
TEST(WholeCatalogue, SecondHalfLiteralPoints) {
    RegisterAll();
    struct Point {
        const char* structure;
        const char* field;
        std::uint64_t offset;
        std::uint64_t size;
        const char* type;
    };
    const Point points[] = {
        {"SENSOR_INFO", "bData", 12, 1504, "BYTE []"},
        {"BACKPLANE_INFO", "bUBMDescriptors", 4, 3744, "UBM_DESCRIPTOR []"},
        {"SENSE_BUS_PARAMETERS", "ubmBackplaneInfo", 1276, 73, "UBM_BACKPLANE_INFO"},
        {"ENCRYPTION_PASSWORD", "bNewPassword", 24, 16, "BYTE []"},
        {"MANAGED_SED_REVERT_WITH_PSID", "sPSID", 4, 32, "BYTE []"},
        {"SENSE_DEFERRED_UPDATE_STATUS", "DDFFREquest", 44, 112, "DDFF_REQUEST"},
        {"GANTREL_LOCAL_NVRAM", "ErrorLog", 138, 192, "LOCAL_NVRAM_ERROR []"},
        {"MIRTOK_LOCAL_NVRAM", "reserved1", 1024, 7166, "RESERVED []"},
    };
    for (const Point& p : points) {
        SCOPED_TRACE(std::string(p.structure) + "." + p.field);
        const auto info = FindField(p.structure, p.field);
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->offset, p.offset);
        EXPECT_EQ(info->size, p.size);
        EXPECT_EQ(info->type, p.type);
    }
    EXPECT_EQ(StructureSize("PYROX_DDFF_FIXED"), 204u);
    EXPECT_EQ(StructureSize("MIRTOK_LOCAL_NVRAM"), 8192u);

    // Nested and uncatalogued types as the diagnostic decoder sees them.
    RegisterStandardTypeProxies();
    std::vector<std::uint8_t> nvram(1024, 0);
    StructureProxy view("GANTREL_LOCAL_NVRAM", nvram.data(), nvram.size());
    std::string type;
    std::uint64_t size = 0, offset = 0;
    bool nested = false;
    ASSERT_TRUE(view.GetFieldInfo("ErrorLog", type, size, offset, nested));
    EXPECT_TRUE(nested);
    EXPECT_EQ(view.GetElementCount("ErrorLog"), 16u);
    std::vector<std::uint8_t> bus(*StructureSize("SENSE_BUS_PARAMETERS"), 0);
    StructureProxy busView("SENSE_BUS_PARAMETERS", bus.data(), bus.size());
    ASSERT_TRUE(busView.GetFieldInfo("bLongConnectorName", type, size, offset, nested));
    EXPECT_EQ(type, "[unknown]");
    EXPECT_FALSE(nested);
}

// Passwords, keys, PSIDs, recovery answers and access ids never read in clear.
TEST(WholeCatalogue, SecretsReadMasked) {
    RegisterAll();
    RegisterStandardTypeProxies();
    struct Secret {
        const char* structure;
        const char* field;
    };
    const Secret secrets[] = {
        {"ENCRYPTION_VERIFY_PASSWORD", "bPassword"},
        {"ENCRYPTION_PASSWORD_RECOVERY_PARAMS_CHECK", "bAnswer"},
        {"ENCRYPTION_LOCAL_KEK", "bLocalKEK"},
        {"MANAGED_SED_REVERT_WITH_PSID", "sPSID"},
        {"MANAGED_SED_SET_MASTER_KEY_EXTENDED", "bNewMasterKey"},
        {"MIRTOK_LOCAL_NVRAM", "sAccessID"},
    };
    for (const Secret& s : secrets) {
        SCOPED_TRACE(std::string(s.structure) + "." + s.field);
        std::vector<std::uint8_t> buffer(*StructureSize(s.structure), 'S');
        StructureProxy view(s.structure, buffer.data(), buffer.size());
        EXPECT_TRUE(view.IsSecretField(s.field));
        EXPECT_EQ(view.GetFieldText(s.field), StructureProxy::kSecretMask);
    }
    // The role next to a password stays readable.
    std::vector<std::uint8_t> buffer(512, 0);
    buffer[16] = 3;
    StructureProxy view("ENCRYPTION_VERIFY_PASSWORD", buffer.data(), buffer.size());
    EXPECT_EQ(view.GetFieldText("dwRole"), "0x00000003");
}

}  // namespace
