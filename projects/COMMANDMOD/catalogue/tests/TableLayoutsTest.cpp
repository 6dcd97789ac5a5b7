// Checks the enclosure, encryption, managed SED, monitoring, firmware update and event log tables
// directly: layout arithmetic, nested element sizes, literal offsets and the secret flags.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "COMMANDMOD/catalogue/src/StructureTables.h"

namespace StructureCatalogue {
namespace {

struct LayoutNamedGroup {
    const char* name;
    const StructureGroup& (*get)();
    std::size_t structures;
    std::size_t fields;
};

const LayoutNamedGroup kGroups[] = {
    {"enclosure", &EnclosureStructures, 19, 165},
    {"encryption", &EncryptionStructures, 30, 147},
    {"managed SED", &ManagedSedStructures, 33, 91},
    {"monitoring", &MonitoringStructures, 6, 138},
    {"firmware update", &FirmwareUpdateStructures, 27, 103},
    {"event log", &EventLogStructures, 11, 223},
};

// Type texts that name no catalogued structure; their fields decode as raw bytes.
const std::set<std::string> kUncatalogued = {"portName []", "activeLongPortName []",
                                             "SCSI_DEVICE_INFO"};

std::map<std::string, const StructureRow*> AllRows() {
    std::map<std::string, const StructureRow*> rows;
    for (const LayoutNamedGroup& g : kGroups) {
        const StructureGroup& group = g.get();
        for (std::size_t i = 0; i < group.count; ++i) rows[group.rows[i].name] = &group.rows[i];
    }
    return rows;
}

const StructureRow& Row(const std::string& name) {
    static const auto rows = AllRows();
    auto it = rows.find(name);
    if (it == rows.end()) {
        ADD_FAILURE() << "no structure " << name;
        static const StructureRow none{0, "", 0, nullptr, 0};
        return none;
    }
    return *it->second;
}

const FieldRow* Field(const std::string& structure, const std::string& field) {
    const StructureRow& row = Row(structure);
    for (std::size_t i = 0; i < row.fieldCount; ++i)
        if (field == row.fields[i].name) return &row.fields[i];
    ADD_FAILURE() << "no field " << structure << "." << field;
    return nullptr;
}

std::uint64_t LayoutElementSize(const std::string& elementType, bool* known) {
    static const std::map<std::string, std::uint64_t> basic = {{"QV_BYTE", 1},     {"QV_WORD", 2},
                                                               {"QV_DWORD", 4},    {"QV_QWORD", 8},
                                                               {"QV_RESERVED", 1}, {"char", 1}};
    *known = true;
    if (auto it = basic.find(elementType); it != basic.end()) return it->second;
    static const auto rows = AllRows();
    if (auto it = rows.find(elementType); it != rows.end()) return it->second->size;
    *known = false;
    return 0;
}

TEST(TableLayouts, EveryGroupIsExactAndConsistent) {
    std::set<unsigned> numbers;
    std::set<std::string> names;
    for (const LayoutNamedGroup& g : kGroups) {
        SCOPED_TRACE(g.name);
        const StructureGroup& group = g.get();
        ASSERT_NE(group.rows, nullptr);
        EXPECT_EQ(group.count, g.structures);
        std::size_t fields = 0;
        for (std::size_t s = 0; s < group.count; ++s) {
            const StructureRow& row = group.rows[s];
            SCOPED_TRACE(row.name);
            EXPECT_TRUE(numbers.insert(row.number).second)
                << "number " << row.number << " used twice";
            EXPECT_GE(row.number, 1u);
            EXPECT_LE(row.number, 204u);
            EXPECT_TRUE(names.insert(row.name).second) << "structure name used twice";
            EXPECT_LE(std::string(row.name).size(), 61u);
            ASSERT_GT(row.fieldCount, 0u);
            std::uint64_t running = 0;
            std::set<std::string> fieldNames;
            for (std::size_t f = 0; f < row.fieldCount; ++f) {
                const FieldRow& field = row.fields[f];
                SCOPED_TRACE(field.name);
                EXPECT_EQ(field.offset, running);
                EXPECT_GT(field.size, 0u);
                running += field.size;
                EXPECT_TRUE(fieldNames.insert(field.name).second) << "field name used twice";
                EXPECT_LE(std::string(field.name).size(), 61u);
                EXPECT_LE(std::string(field.type).size(), 61u);
                std::string type = field.type;
                if (kUncatalogued.count(type)) continue;
                const bool array = type.size() > 3 && type.compare(type.size() - 3, 3, " []") == 0;
                bool known = false;
                const std::uint64_t element =
                    LayoutElementSize(array ? type.substr(0, type.size() - 3) : type, &known);
                ASSERT_TRUE(known) << "unknown type " << type;
                if (array)
                    EXPECT_EQ(field.size % element, 0u) << "array does not divide into " << element;
                else
                    EXPECT_EQ(field.size, element);
            }
            EXPECT_EQ(running, row.size) << "sizes do not add up to the total";
            fields += row.fieldCount;
        }
        EXPECT_EQ(fields, g.fields);
    }
}

// Literal layouts, so that an error in the tables cannot hide behind their own arithmetic.
TEST(TableLayouts, LiteralLayouts) {
    struct Pin {
        const char* structure;
        const char* field;
        std::uint64_t offset;
        std::uint64_t size;
        const char* type;
    };
    const Pin pins[] = {
        {"SENSOR_INFO", "bData", 12, 1504, "QV_BYTE []"},
        {"BACKPLANE_INFO", "bUBMDescriptors", 4, 3744, "UBM_DESCRIPTOR []"},
        {"UBM_DESCRIPTOR", "bFlashStatus", 116, 1, "QV_BYTE"},
        {"SENSE_BUS_PARAMETERS", "boxInquiryData", 0, 36, "BOX_INQUIRY_DATA"},
        {"SENSE_BUS_PARAMETERS", "alarmData", 107, 21, "ALARM_STRUCTURE"},
        {"SENSE_BUS_PARAMETERS", "bMultiPathPort", 426, 16, "portName []"},
        {"SENSE_BUS_PARAMETERS", "trevoBackplaneInfo", 1190, 20, "TREVO_BACKPLANE_INFO"},
        {"SENSE_BUS_PARAMETERS", "bLongConnectorName", 1210, 64, "activeLongPortName []"},
        {"SENSE_BUS_PARAMETERS", "ubmBackplaneInfo", 1276, 73, "UBM_BACKPLANE_INFO"},
        {"EXTERNAL_BOX_PARAMETERS", "boxInquiryData", 44, 36, "BOX_INQUIRY_DATA"},
        {"BP_DISCOVERY_PROTOCOL_DATA", "sConnectorStructure", 2, 96, "CONNECTOR_STRUCTURE []"},
        {"ENCRYPTION_RETURN_TO_FACTORY", "bPassword", 68, 16, "QV_BYTE []"},
        {"ENCRYPTION_PASSWORD_RECOVERY_PARAMS", "bAnswer", 276, 64, "QV_BYTE []"},
        {"ENCRYPTION_UNLOCK_VOLUMES", "bBootPassword", 1, 3968, "QV_BYTE []"},
        {"ENCRYPTION_ROLE_ATTRIBUTES", "dwNumberOfROles", 0, 4, "QV_DWORD"},
        {"ENCRYPTION_ROLE_ATTRIBUTES", "reserved1", 204, 308, "QV_BYTE []"},
        {"SPDM_GET_CERT_CHAIN", "bCertificateChain", 4, 32768, "QV_BYTE []"},
        {"SPDM_GET_CONTROLLER_INFO", "dwFlags", 7, 4, "QV_DWORD"},
        {"MANAGED_SED_REVERT_WITH_PSID", "sPSID", 4, 32, "QV_BYTE []"},
        {"MANAGED_SED_ENABLE_RKM", "bMasterKeyIdentifierSize", 320, 1, "QV_BYTE"},
        {"SED_MASTER_KEY_IDENTIFIER_EXTENDED", "bResetMasterKeyIdentifier", 264, 256, "QV_BYTE []"},
        {"PYROX_DDFF_FIXED", "DDFFHeader", 0, 48, "DDFF_HEADER"},
        {"PYROX_DDFF_FIXED", "DDFFStatus", 48, 44, "DDFF_STATUS"},
        {"PYROX_DDFF_FIXED", "DDFFRequest", 92, 112, "DDFF_REQUEST"},
        {"SENSE_DEFERRED_UPDATE_STATUS", "DDFFStatus", 0, 44, "DDFF_STATUS"},
        {"SENSE_DEFERRED_UPDATE_STATUS", "DDFFREquest", 44, 112, "DDFF_REQUEST"},
        {"DDFF_HEADER", "dwDataCRC", 44, 4, "QV_DWORD"},
        {"DDFF_STATUS", "sOldRomVersion", 28, 4, "char []"},
        {"DDFF_STATUS", "dwInstructionOffset", 32, 4, "QV_DWORD"},
        {"DDFF_REQUEST", "sComponentName", 8, 32, "char []"},
        {"DDFF_REQUEST", "sDeviceSerialNumber", 80, 20, "char []"},
        {"DDFF_REQUEST", "dwInstructionSize", 108, 4, "QV_DWORD"},
        {"DDFF_SCSI_INST", "bCDBLength", 23, 1, "QV_BYTE"},
        {"DDFF_SCSI_INST", "bCDB", 24, 16, "QV_BYTE []"},
        {"DDFF_CTRL_INST", "bCommand", 24, 1, "QV_BYTE"},
        {"GANTREL_LOCAL_NVRAM", "ErrorLog", 138, 192, "LOCAL_NVRAM_ERROR []"},
        {"GANTREL_LOCAL_NVRAM", "sAccessID", 399, 16, "char []"},
        {"GANTREL_LOCAL_NVRAM", "wChecksum", 1022, 2, "QV_WORD"},
        {"MIRTOK_LOCAL_NVRAM", "ErrorLog", 138, 192, "LOCAL_NVRAM_ERROR []"},
        {"MIRTOK_LOCAL_NVRAM", "wChecksum2", 8190, 2, "QV_WORD"},
        {"CONTROLLER_PERSISTENT_EVENT", "sMessage", 74, 80, "char []"},
    };
    for (const Pin& pin : pins) {
        SCOPED_TRACE(std::string(pin.structure) + "." + pin.field);
        const FieldRow* field = Field(pin.structure, pin.field);
        if (field == nullptr) continue;
        EXPECT_EQ(field->offset, pin.offset);
        EXPECT_EQ(field->size, pin.size);
        EXPECT_STREQ(field->type, pin.type);
    }

    struct Total {
        const char* structure;
        unsigned number;
        std::uint64_t size;
    };
    const Total totals[] = {
        {"SENSOR_INFO", 52, 1516},
        {"UBM_DESCRIPTOR", 117, 117},
        {"BACKPLANE_INFO", 118, 4096},
        {"GET_POWER_MODE", 127, 17},
        {"CONNECTOR_STRUCTURE", 168, 6},
        {"ENCRYPTION_SET_MODE", 57, 512},
        {"ENCRYPTION_UNLOCK_VOLUMES", 73, 4096},
        {"HARDWARE_SECURITY_UPDATE_BUFFER", 18, 128},
        {"SPDM_GET_CERT_CHAIN", 90, 32772},
        {"MANAGED_SED_IMPORT_FOREIGN_DRIVE", 102, 194},
        {"REFRESH_SED_STATUS", 170, 32},
        {"DDFF_HEADER", 23, 48},
        {"DDFF_STATUS", 24, 44},
        {"DDFF_REQUEST", 25, 112},
        {"PYROX_DDFF_FIXED", 28, 204},
        {"DDFF_SCSI_INST", 27, 40},
        {"DDFF_CTRL_INST", 26, 40},
        {"PYROX_DDFF_CHUNK", 29, 32768},
        {"LOCAL_NVRAM_ERROR", 154, 12},
        {"GANTREL_LOCAL_NVRAM", 155, 1024},
        {"MIRTOK_LOCAL_NVRAM", 156, 8192},
        {"CONTROLLER_PERSISTENT_EVENT", 153, 188},
    };
    for (const Total& t : totals) {
        SCOPED_TRACE(t.structure);
        const StructureRow& row = Row(t.structure);
        EXPECT_EQ(row.size, t.size);
        EXPECT_EQ(row.number, t.number);
    }
}

bool IsSecret(const char* structure, const char* field) {
    const FieldRow* row = Field(structure, field);
    return row != nullptr && (row->flags & kFieldSecret) != 0;
}

TEST(TableLayouts, SecretsAreFlagged) {
    const std::pair<const char*, const char*> secrets[] = {
        {"ENCRYPTION_SET_MODE", "bPassword"},
        {"ENCRYPTION_RETURN_TO_FACTORY", "bKEK"},
        {"ENCRYPTION_PASSWORD", "bMyPassword"},
        {"ENCRYPTION_PASSWORD", "bNewPassword"},
        {"ENCRYPTION_LOCAL_KEK", "bLocalKEK"},
        {"ENCRYPTION_IKEK", "bIKEK"},
        {"ENCRYPTION_GET_KEY", "bKey"},
        {"ENCRYPTION_PASSWORD_RECOVERY_PARAMS", "bAnswer"},
        {"ENCRYPTION_PASSWORD_RECOVERY_PARAMS_CHECK", "bAnswer"},
        {"ENCRYPTION_BOOT_PASSWORD", "bBootPassword"},
        {"ENCRYPTION_UNLOCK_VOLUMES", "bBootPassword"},
        {"MANAGED_SED_ENABLE", "sAdapterPassword"},
        {"MANAGED_SED_ENABLE", "sMasterKey"},
        {"MANAGED_SED_CONTROLLER_PASSWORD", "sNewAdapterPassword"},
        {"MANAGED_SED_MASTER_KEY_AND_IDENTIFIER", "sNewMasterKey"},
        {"MANAGED_SED_REVERT_WITH_PSID", "sPSID"},
        {"MANAGED_SED_IMPORT_FOREIGN_DRIVE", "bForeignMasterKey"},
        {"MANAGED_SED_IMPORT_FOREIGN_DRIVE", "bResetForeignMasterKey"},
        {"MANAGED_SED_POST_FOREIGN_KEY_EXTENDED", "bForeignKey"},
        {"MANAGED_SED_ENABLE_RKM", "bAdapterPassword"},
        {"MANAGED_SED_ENABLE_RKM", "bMasterKey"},
        {"GANTREL_LOCAL_NVRAM", "sAccessID"},
        {"MIRTOK_LOCAL_NVRAM", "sAccessID"},
    };
    for (const auto& [structure, field] : secrets) {
        SCOPED_TRACE(std::string(structure) + "." + field);
        EXPECT_TRUE(IsSecret(structure, field));
    }
    // Identifiers, questions, roles and one-byte status flags stay readable.
    const std::pair<const char*, const char*> plain[] = {
        {"ENCRYPTION_SET_MODE", "dwRole"},
        {"ENCRYPTION_PASSWORD_RECOVERY", "bQuestion"},
        {"ENCRYPTION_FOREIGN_LOCAL_KEY_IMPORT", "bKeyName"},
        {"ENCRYPTION_IKEK_STATUS", "bControllerKey"},
        {"MANAGED_SED_ENABLE", "sMasterKeyIdentifier"},
        {"SED_MASTER_KEY_IDENTIFIER", "sMasterKeyIdentifier"},
        {"MANAGED_SED_ENABLE_RKM", "bMasterKeyIdentifierSize"},
        {"DDFF_SCSI_INST", "bKey"},
        {"DDFF_STATUS", "bSenseKey"},
    };
    for (const auto& [structure, field] : plain) {
        SCOPED_TRACE(std::string(structure) + "." + field);
        EXPECT_FALSE(IsSecret(structure, field));
    }
    // Nothing outside the encryption, SED and NVRAM tables is secret.
    for (const StructureGroup* group :
         {&EnclosureStructures(), &MonitoringStructures(), &FirmwareUpdateStructures()})
        for (std::size_t s = 0; s < group->count; ++s)
            for (std::size_t f = 0; f < group->rows[s].fieldCount; ++f)
                EXPECT_EQ(group->rows[s].fields[f].flags, kFieldPlain) << group->rows[s].name;
}

}  // namespace
}  // namespace StructureCatalogue
