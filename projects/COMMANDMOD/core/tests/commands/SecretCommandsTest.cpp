// Every controller command that carries a catalogued structure with a secret field (a password,
// key, PSID or access id) is flagged secret by its trait, the one answer the command cache and the
// packet dumps read. A structure the catalogue marks secret must be listed here with the commands
// that carry it (none when no command of the system sends it), so a new secret structure or an
// unflagged carrier fails.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "COMMANDMOD/catalogue/src/StructureCatalogue.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"

namespace {

struct SecretCarrier {
    const char* trait;
    bool secret;
};

struct SecretStructureRow {
    const char* structure;
    std::vector<SecretCarrier> commands;
};

// clang-format off
#define KVT_CARRIER(Trait) SecretCarrier{#Trait, IsSecretTrait<Trait>()}
// clang-format on

const std::vector<SecretStructureRow>& SecretStructures() {
    static const std::vector<SecretStructureRow> table = {
        {"CONTROLLER_PARAMETERS",
         {KVT_CARRIER(SenseControllerParametersTrait), KVT_CARRIER(SetControllerParametersTrait),
          KVT_CARRIER(SetControllerOwnParametersTrait)}},
        {"GANTREL_LOCAL_NVRAM", {KVT_CARRIER(GantrelLocalNVRAMTrait)}},
        {"MIRTOK_LOCAL_NVRAM", {KVT_CARRIER(MirtokLocalNVRAMTrait)}},
        {"ENCRYPTION_SET_MODE", {KVT_CARRIER(SetEncryptionModeTrait)}},
        {"ENCRYPTION_RETURN_TO_FACTORY", {KVT_CARRIER(SetEncryptionReturnToFactoryTrait)}},
        {"ENCRYPTION_LOCK_FIRMWARE", {KVT_CARRIER(SetEncryptionLockFirmwareTrait)}},
        {"ENCRYPTION_PASSWORD", {KVT_CARRIER(SetEncryptionPasswordTrait)}},
        {"ENCRYPTION_VERIFY_PASSWORD", {KVT_CARRIER(VerifyEncryptionPasswordTrait)}},
        {"ENCRYPTION_LOCAL_KEK", {KVT_CARRIER(SetEncryptionLocalKEKTrait)}},
        {"ENCRYPTION_IKEK", {KVT_CARRIER(SetEncryptionIKEKTrait)}},
        {"ENCRYPTION_REKEY", {KVT_CARRIER(SetEncryptionRekeyTrait)}},
        {"ENCRYPTION_GET_KEY", {}},
        {"ENCRYPTION_PASSWORD_RECOVERY_PARAMS", {KVT_CARRIER(SetEncryptionRecoveryParamsTrait)}},
        {"ENCRYPTION_PASSWORD_RECOVERY_PARAMS_CHECK", {KVT_CARRIER(SetEncryptionRecoveryTrait)}},
        {"ENCRYPTION_BOOT_PASSWORD", {KVT_CARRIER(SetEncryptionBootPasswordTrait)}},
        {"ENCRYPTION_UNLOCK_VOLUMES", {KVT_CARRIER(SetEncryptionUnlockVolumesTrait)}},
        {"ENCRYPTION_FOREIGN_LOCAL_KEY_IMPORT", {KVT_CARRIER(SetEncryptionForeignLocalKeyTrait)}},
        {"ENCRYPTION_LOCAL_KEK_CACHE", {KVT_CARRIER(SetEncryptionLocalKEKCacheTrait)}},
        {"ENCRYPTION_ROLE_SERVICES", {KVT_CARRIER(SetEncryptionRoleServicesTrait)}},
        {"ENCRYPTION_ROLE_SERVICES_RESET", {KVT_CARRIER(SetEncryptionRoleServicesResetTrait)}},
        {"ENCRYPTION_DRIVE_FEATURES", {KVT_CARRIER(SetEncryptionDriveSpecificFeaturesTrait)}},
        {"MANAGED_SED_ENABLE", {KVT_CARRIER(ManagedSEDEnableTrait)}},
        {"MANAGED_SED_CONTROLLER_PASSWORD",
         {KVT_CARRIER(ManagedSEDControllerPasswordTrait),
          KVT_CARRIER(SenseManagedSEDControllerPasswordTrait)}},
        {"MANAGED_SED_MASTER_KEY_AND_IDENTIFIER",
         {KVT_CARRIER(ManagedSEDMasterKeyAndIdentifierTrait)}},
        {"MANAGED_SED_UNLOCK_ADAPTER", {KVT_CARRIER(ManagedSEDUnlockAdapterTrait)}},
        {"MANAGED_SED_REVERT_WITH_PSID", {KVT_CARRIER(ManagedSEDRevertWithPSIDTrait)}},
        {"MANAGED_SED_IMPORT_FOREIGN_DRIVE", {KVT_CARRIER(ManagedSEDImportForeignDriveTrait)}},
        {"MANAGED_SED_POST_MASTER_KEY", {}},
        {"MANAGED_SED_SET_MASTER_KEY_EXTENDED", {}},
        {"MANAGED_SED_POST_FOREIGN_KEY_EXTENDED", {}},
        {"MANAGED_SED_POST_MASTER_KEY_EXTENDED", {}},
        {"MANAGED_SED_ENABLE_RKM", {KVT_CARRIER(ManagedSEDEnableRKMTrait)}},
        {"SED_FOREIGN_KEY_IDENTIFIER", {KVT_CARRIER(SenseManagedSEDForeignKeyIdentifierTrait)}},
    };
    return table;
}

// What is wrong with the table against the catalogue: a structure holding a secret field that the
// table does not list, and a listed carrier of such a structure that is not flagged secret.
std::vector<std::string> SecretCarrierFaults(const StructureCatalogue::Catalogue& catalogue,
                                             const std::vector<SecretStructureRow>& table) {
    std::vector<std::string> faults;
    for (std::size_t i = 0; i < catalogue.StructureCount(); ++i) {
        if (!catalogue.HoldsSecret(i)) continue;
        const std::string name = catalogue.StructureName(i);
        const SecretStructureRow* listed = nullptr;
        for (const SecretStructureRow& row : table)
            if (name == row.structure) listed = &row;
        if (listed == nullptr) {
            faults.push_back(name + " holds a secret field: list the commands that carry it");
            continue;
        }
        for (const SecretCarrier& command : listed->commands)
            if (!command.secret)
                faults.push_back(std::string(command.trait) + " carries " + name +
                                 ", which holds a secret field, and is not flagged secret");
    }
    return faults;
}

std::string JoinedCarrierFaults(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

TEST(SecretCommands, EveryCarrierOfACataloguedSecretIsFlagged) {
    StructureCatalogue::RegisterAll();
    EXPECT_EQ("", JoinedCarrierFaults(
                      SecretCarrierFaults(StructureCatalogue::Global(), SecretStructures())));
}

TEST(SecretCommands, AnUnflaggedCarrierOrAnUnlistedSecretFails) {
    StructureCatalogue::Catalogue catalogue;
    for (const char* name : {"PLANTED_KEYS", "PLANTED_UNLISTED", "PLANTED_PLAIN"}) {
        catalogue.BeginStructure(name);
        catalogue.AddField(name, "bData", 0, 4, "QV_BYTE []", StructureCatalogue::kFieldPlain);
    }
    catalogue.AddField("PLANTED_KEYS", "bKey", 4, 16, "QV_BYTE []",
                       StructureCatalogue::kFieldSecret);
    catalogue.AddField("PLANTED_UNLISTED", "bKey", 4, 16, "QV_BYTE []",
                       StructureCatalogue::kFieldSecret);
    const std::vector<SecretStructureRow> table = {
        {"PLANTED_KEYS",
         {KVT_CARRIER(SetEncryptionPasswordTrait), KVT_CARRIER(PervanLocalNVRAMTrait)}},
        {"PLANTED_PLAIN", {KVT_CARRIER(IdentifyControllerTrait)}},
    };
    EXPECT_EQ(
        "PervanLocalNVRAMTrait carries PLANTED_KEYS, which holds a secret field, and is not "
        "flagged secret\n"
        "PLANTED_UNLISTED holds a secret field: list the commands that carry it\n",
        JoinedCarrierFaults(SecretCarrierFaults(catalogue, table)));
}

}  // namespace

#undef KVT_CARRIER
