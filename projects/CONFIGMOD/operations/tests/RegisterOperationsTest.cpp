#include "CONFIGMOD/operations/src/RegisterOperations.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "CONFIGMOD/operations/src/create/CreateOperations.h"
#include "CONFIGMOD/operations/src/transform/TransformOperations.h"
#include "ConfigTestSupport.h"
#include "STORAGEMOD/schema/src/enclosure/SEP.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"

namespace {

using configtest::InFreshProcess;
using Core::DeviceOperationRegistration;

constexpr const char* kController = "ATTR_VALUE_TYPE_ARRAY_CONTROLLER";
constexpr const char* kArray = "ATTR_VALUE_TYPE_ARRAY";
constexpr const char* kLogical = "ATTR_VALUE_TYPE_LOGICAL_DRIVE";
constexpr const char* kPhysical = "ATTR_VALUE_TYPE_PHYSICAL_DRIVE";
constexpr const char* kPort = "ATTR_VALUE_TYPE_PORT";
constexpr const char* kRoot = "ATTR_VALUE_TYPE_MOD_ROOT";
constexpr const char* kSep = "ATTR_VALUE_TYPE_SEP";
constexpr const char* kTape = "ATTR_VALUE_TYPE_TAPE_DRIVE";
constexpr const char* kTask = "ATTR_VALUE_TYPE_TASK";

struct Pair {
    const char* type;
    const char* operation;
};
// The module's declarations, in registration order.
const Pair kPairs[] = {
    {kController, "OPERATION_WRITE_AUTO_CONFIGURE_STORAGE"},
    {kController, "OPERATION_WRITE_CLEAR_CONFIGURATION"},
    {kController, "OPERATION_WRITE_CLEAR_CONTROLLER_CONFIG_BMIC"},
    {kController, "OPERATION_WRITE_CONFIGURE_UNASSIGNED_PHYSICAL_DRIVE"},
    {kController, "OPERATION_WRITE_CREATE_ARRAY"},
    {kController, "OPERATION_WRITE_CREATE_ARRAY_AND_RAID0"},
    {kController, "OPERATION_WRITE_CLONE_ARRAY"},
    {kController, "OPERATION_WRITE_CREATE_CACHING_ARRAY"},
    {kController, "OPERATION_WRITE_CREATE_BOOT_CONNECTOR_ARRAY"},
    {kController, "OPERATION_WRITE_MANAGE_ADVANCED_CONTROLLER_PARAMETERS"},
    {kController, "OPERATION_WRITE_MANAGE_ARRAY_ACCELERATOR"},
    {kController, "OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS"},
    {kController, "OPERATION_WRITE_MANAGE_DRIVE_WRITE_CACHE_POLICY"},
    {kController, "OPERATION_WRITE_SET_SANITIZE_LOCK"},
    {kController, "OPERATION_WRITE_SET_BOOT_VOLUME"},
    {kController, "OPERATION_WRITE_SET_BOOT_CONTROLLER"},
    {kController, "OPERATION_WRITE_SET_HBA_MODE"},
    {kController, "OPERATION_WRITE_SET_SPLIT_READCACHE"},
    {kController, "OPERATION_WRITE_SET_ENCRYPTION_MANAGE_USER"},
    {kController, "OPERATION_WRITE_SET_ENCRYPTION_RESET_ROLES"},
    {kController, "OPERATION_WRITE_SET_ENCRYPTION_FIRMWARE_LOCK"},
    {kController, "OPERATION_WRITE_SET_ENCRYPTION_PASSWORDS"},
    {kController, "OPERATION_WRITE_SET_ENCRYPTION_MODE"},
    {kController, "OPERATION_WRITE_SET_ENCRYPTION_MODE_KEY_NAME"},
    {kController, "OPERATION_WRITE_SET_ENCRYPTION_MODE_MIXED_VOLS"},
    {kController, "OPERATION_WRITE_SET_ENCRYPTION_MODE_KEY_MANAGER"},
    {kController, "OPERATION_WRITE_SET_ENCRYPTION_MODE_ENABLE"},
    {kController, "OPERATION_WRITE_SET_ENCRYPTION_ONE_BUTTON_SETUP"},
    {kController, "OPERATION_WRITE_SET_ENCRYPTION_RETURN_TO_FACTORY_MODE"},
    {kController, "OPERATION_WRITE_SET_ENCRYPTION_LOGIN"},
    {kController, "OPERATION_WRITE_SET_ENCRYPTION_LOGOUT"},
    {kController, "OPERATION_WRITE_SET_ENCRYPTION_KEK"},
    {kController, "OPERATION_WRITE_SET_ENCRYPTION_REKEY"},
    {kController, "OPERATION_WRITE_SET_ENCRYPTION_RECOVERY_PARAMS"},
    {kController, "OPERATION_WRITE_SET_ENCRYPTION_RECOVER_PASSWORD"},
    {kController, "OPERATION_WRITE_SET_ENCRYPTION_SERVER_NAME"},
    {kController, "OPERATION_WRITE_SET_ENCRYPTION_RESCAN_KEYS"},
    {kController, "OPERATION_WRITE_SET_ENCRYPTION_BOOT_PASSWORD"},
    {kController, "OPERATION_WRITE_SET_ENCRYPTION_BOOT_PASSWORD_STATE"},
    {kController, "OPERATION_WRITE_SET_ENCRYPTION_BOOT_PASSWORD_REMOVE"},
    {kController, "OPERATION_WRITE_SET_ENCRYPTION_UNLOCK_VOLUMES"},
    {kController, "OPERATION_WRITE_SET_ENCRYPTION_LOCAL_KEK_CACHE"},
    {kController, "OPERATION_WRITE_SET_ENCRYPTION_FOREIGN_LOCAL_KEY_IMPORT"},
    {kController, "OPERATION_WRITE_SET_ENCRYPTION_CONTROLLER_PASSWORD_SKIP"},
    {kController, "OPERATION_WRITE_SET_POWER_MODE"},
    {kController, "OPERATION_WRITE_SET_PORT_MODE"},
    {kController, "OPERATION_WRITE_INJECT_FAULT"},
    {kController, "OPERATION_WRITE_CLEAR_RIS"},
    {kController, "OPERATION_READ_BMIC_DATA"},
    {kController, "OPERATION_WRITE_UNDO"},
    {kController, "OPERATION_WRITE_REDO"},
    {kController, "OPERATION_WRITE_RESET_CONTROLLER"},
    {kController, "OPERATION_WRITE_SET_PORT_PHY_LIMIT"},
    {kController, "OPERATION_WRITE_SET_I2C"},
    {kController, "OPERATION_WRITE_SET_MCTP"},
    {kController, "OPERATION_WRITE_SET_OUT_OF_BAND_MESSAGE_INTERFACE"},
    {kController, "OPERATION_WRITE_SET_PCIE_RELAXED_ORDERING"},
    {kController, "OPERATION_WRITE_SET_BACKPLANE_DISCOVERY_PROTOCOL"},
    {kController, "OPERATION_WRITE_MANAGE_EXPANDER_MINIMUM_SCAN_DURATION"},
    {kController, "OPERATION_READ_REFRESH_SED_SECURITY_STATUS"},
    {kController, "OPERATION_MANAGED_SED_ENABLE"},
    {kController, "OPERATION_MANAGED_SED_DISABLE"},
    {kController, "OPERATION_MANAGED_SED_ADAPTER_PASSWORD"},
    {kController, "OPERATION_MANAGED_SED_TAKE_OWNERSHIP"},
    {kController, "OPERATION_MANAGED_SED_CHANGE_MASTER_KEY"},
    {kController, "OPERATION_MANAGED_SED_CHANGE_MASTER_KEY_ID"},
    {kController, "OPERATION_MANAGED_SED_REVERT_KWEX_OWNED"},
    {kController, "OPERATION_MANAGED_SED_IMPORT_FOREIGN_DRIVE"},
    {kController, "OPERATION_WRITE_VALIDATE_DEBUG_TOKEN"},
    {kController, "OPERATION_WRITE_INVALIDATE_DEBUG_TOKEN"},
    {kController, "OPERATION_READ_SPDM_CONTROLLER_INFO"},
    {kController, "OPERATION_READ_SPDM_SLOT_INFO"},
    {kController, "OPERATION_READ_SPDM_SLOT_CERTIFICATE_CHAIN"},
    {kController, "OPERATION_READ_SPDM_AUTHORITY_KEY_ID"},
    {kController, "OPERATION_WRITE_SPDM_IMPORT_CERTIFICATE"},
    {kController, "OPERATION_WRITE_SPDM_INVALIDATE_SLOT"},
    {kTask, "OPERATION_WRITE_MANAGE_TASKS"},
    {kPort, "OPERATION_WRITE_SET_PORT_MODE"},
    {kPort, "OPERATION_WRITE_SET_PORT_PHY_LIMIT"},
    {kPort, "OPERATION_WRITE_SET_PCIE_PORT_PHY_LIMIT"},
    {kPort, "OPERATION_WRITE_SET_BACKPLANE_DISCOVERY_PROTOCOL"},
    {kRoot, "OPERATION_WRITE_SET_BOOT_VOLUME"},
    {kRoot, "OPERATION_WRITE_SET_BOOT_DEVICE"},
    {kRoot, "OPERATION_WRITE_SET_ENCRYPTION_MODE_SERVER"},
    {kRoot, "OPERATION_WRITE_CLEAR_ENCRYPTION_MODE_SERVER"},
    {kTape, "OPERATION_WRITE_DISABLE_ZRNT_MODE"},
    {kTape, "OPERATION_WRITE_ENABLE_ZRNT_MODE"},
    {kArray, "OPERATION_WRITE_CONFIGURE_UNUSED_SPACE"},
    {kArray, "OPERATION_WRITE_CREATE_LOGICAL_DRIVE"},
    {kArray, "OPERATION_WRITE_CREATE_CACHING_LOGICAL_DRIVE"},
    {kArray, "OPERATION_WRITE_REMOVE_ARRAY_GAPS"},
    {kArray, "OPERATION_WRITE_ALIGN_LOGICAL_DRIVES"},
    {kArray, "OPERATION_WRITE_DELETE_ARRAY"},
    {kArray, "OPERATION_WRITE_ERASE_DRIVE"},
    {kArray, "OPERATION_WRITE_EXPAND_ARRAY"},
    {kArray, "OPERATION_WRITE_JOIN_ARRAY"},
    {kArray, "OPERATION_WRITE_MANAGE_SPARE_DRIVE"},
    {kArray, "OPERATION_WRITE_MIRROR_ARRAY"},
    {kArray, "OPERATION_WRITE_REPLACE_ARRAY"},
    {kArray, "OPERATION_WRITE_MOVE_ARRAY"},
    {kArray, "OPERATION_WRITE_MOVE_ARRAY_ACROSS_BOOT_CONNECTOR"},
    {kArray, "OPERATION_WRITE_HEAL_ARRAY"},
    {kArray, "OPERATION_WRITE_DELETE_ARRAY_DRIVE"},
    {kArray, "OPERATION_WRITE_SHRINK_ARRAY"},
    {kArray, "OPERATION_WRITE_SPLIT_ARRAY"},
    {kArray, "OPERATION_WRITE_SET_VOLUME_VISIBILITY"},
    {kArray, "OPERATION_WRITE_CREATE_SPLIT_MIRROR_BACKUP"},
    {kArray, "OPERATION_WRITE_MANAGE_SPLIT_MIRROR_BACKUP"},
    {kArray, "OPERATION_WRITE_MANAGE_LOGICAL_DRIVE_ACCELERATION"},
    {kArray, "OPERATION_WRITE_SET_ENCRYPTION_REKEY"},
    {kArray, "OPERATION_WRITE_MANAGE_DATA_DRIVES"},
    {kArray, "OPERATION_WRITE_SET_ENCRYPTION_ENCODE"},
    {kArray, "OPERATION_WRITE_SET_ENCRYPTION_DISABLE_ON_UNIT"},
    {kArray, "OPERATION_WRITE_SET_ENCRYPTION_DRIVE_OPTIONS"},
    {kArray, "OPERATION_READ_REFRESH_SED_SECURITY_STATUS"},
    {kArray, "OPERATION_MANAGED_SED_SECURE_VOLUME"},
    {kArray, "OPERATION_MANAGED_SED_IMPORT_FOREIGN_DRIVE"},
    {kController, "OPERATION_WRITE_SET_SPARE_MODE"},
    {kController, "OPERATION_WRITE_ERASE_DRIVE"},
    {kController, "OPERATION_WRITE_FLUSH_DISABLE_CACHE"},
    {kController, "OPERATION_WRITE_SET_REBUILD_MODE"},
    {kController, "OPERATION_WRITE_START_REBUILD"},
    {kLogical, "OPERATION_WRITE_CREATE_CACHING_LOGICAL_DRIVE"},
    {kLogical, "OPERATION_WRITE_DELETE_LOGICAL_DRIVE"},
    {kLogical, "OPERATION_WRITE_ENABLE_ERASED_DRIVE"},
    {kLogical, "OPERATION_WRITE_ERASE_DRIVE"},
    {kLogical, "OPERATION_WRITE_EXTEND_LOGICAL_DRIVE"},
    {kLogical, "OPERATION_WRITE_MIGRATE_LOGICAL_DRIVE"},
    {kLogical, "OPERATION_WRITE_MOVE_LOGICAL_DRIVE"},
    {kLogical, "OPERATION_WRITE_REENABLE_LOGICAL_DRIVE"},
    {kLogical, "OPERATION_WRITE_REORDER_LOGICAL_DRIVE"},
    {kLogical, "OPERATION_WRITE_SET_LOGICAL_DRIVE_NAME"},
    {kLogical, "OPERATION_WRITE_STOP_DRIVE_ERASE"},
    {kLogical, "OPERATION_WRITE_SET_VOLUME_VISIBILITY"},
    {kLogical, "OPERATION_WRITE_SET_VOLUME_MIX_FLAG"},
    {kLogical, "OPERATION_WRITE_REPAIR_BOOT_RECORD"},
    {kLogical, "OPERATION_WRITE_MODIFY_SSD_CACHING_PARAMETERS"},
    {kLogical, "OPERATION_WRITE_DELETE_SSD_CACHING"},
    {kLogical, "OPERATION_WRITE_SET_ENCRYPTION_REKEY"},
    {kLogical, "OPERATION_WRITE_SET_ENCRYPTION_ENCODE"},
    {kLogical, "OPERATION_WRITE_SET_ENCRYPTION_DISABLE_ON_UNIT"},
    {kLogical, "OPERATION_WRITE_SET_ENCRYPTION_CRYPTO_ERASE"},
    {kLogical, "OPERATION_WRITE_SET_ENCRYPTION_DRIVE_OPTIONS"},
    {kLogical, "OPERATION_WRITE_SET_ENCRYPTION_VOLATILE_KEY_ACTION"},
    {kLogical, "OPERATION_WRITE_SET_BOOT_VOLUME"},
    {kPhysical, "OPERATION_WRITE_SET_ENCRYPTION_VOLATILE_KEY_ACTION"},
    {kPhysical, "OPERATION_WRITE_SET_ENCRYPTION_DRIVE_OPTIONS"},
    {kPhysical, "OPERATION_WRITE_CLEAR_RIS"},
    {kPhysical, "OPERATION_WRITE_CLEAR_CONTROLLER_CONFIG_BMIC"},
    {kPhysical, "OPERATION_WRITE_ENABLE_ERASED_DRIVE"},
    {kPhysical, "OPERATION_WRITE_ERASE_DRIVE"},
    {kPhysical, "OPERATION_WRITE_STOP_DRIVE_ERASE"},
    {kPhysical, "OPERATION_WRITE_MODIFY_RIS"},
    {kPhysical, "OPERATION_WRITE_SET_ENCRYPTION_REKEY"},
    {kPhysical, "OPERATION_WRITE_SET_ENCRYPTION_ENCODE"},
    {kPhysical, "OPERATION_WRITE_SET_ENCRYPTION_DISABLE_ON_UNIT"},
    {kPhysical, "OPERATION_WRITE_SET_BOOT_VOLUME"},
    {kPhysical, "OPERATION_READ_REFRESH_SED_SECURITY_STATUS"},
    {kPhysical, "OPERATION_MANAGED_SED_TAKE_OWNERSHIP"},
    {kPhysical, "OPERATION_MANAGED_SED_REVERT_WITH_PSID"},
    {kPhysical, "OPERATION_MANAGED_SED_REVERT_KWEX_OWNED"},
    {kPhysical, "OPERATION_MANAGED_SED_IMPORT_FOREIGN_DRIVE"},
    {kSep, "OPERATION_READ_SEP_CONFIGURATION_MODE"},
    {kSep, "OPERATION_WRITE_SET_SEP_CONFIGURATION_MODE"},
    {kSep, "OPERATION_READ_SEP_ZONING"},
    {kSep, "OPERATION_WRITE_SET_SEP_ZONING"},
};

std::set<std::string> Names() {
    std::set<std::string> names;
    for (const Pair& pair : kPairs) names.insert(pair.operation);
    return names;
}

// Operation names of this module found in the type's prototype list.
std::vector<std::string> ListedOfOurs(const char* type) {
    std::vector<std::string> listed;
    const std::set<std::string> ours = Names();
    if (Core::OperationList* list = DeviceOperationRegistration::FindPrototypeList(type))
        for (const auto& operation : *list)
            if (ours.count(operation->GetNameText())) listed.push_back(operation->GetNameText());
    return listed;
}

TEST(ConfigRegistration, DeclaresEveryPairOnceKeepsOneCreatorPerNameAndPlacesNoPrototype) {
    InFreshProcess([] {
        ASSERT_EQ(166u, std::size(kPairs));
        ASSERT_EQ(135u, Names().size());
        const std::size_t pairs = DeviceOperationRegistration::PairCount();
        const std::size_t creators = DeviceOperationRegistration::CreatorCount();
        CONFIGMOD::RegisterOperations();
        EXPECT_EQ(166u, CONFIGMOD::RegistrationRowCount());
        EXPECT_EQ(pairs + 166, DeviceOperationRegistration::PairCount());
        EXPECT_EQ(creators + 135, DeviceOperationRegistration::CreatorCount());
        for (const Pair& pair : kPairs) {
            SCOPED_TRACE(std::string(pair.type) + " " + pair.operation);
            EXPECT_TRUE(DeviceOperationRegistration::IsDeclared(pair.type, pair.operation));
            EXPECT_TRUE(DeviceOperationRegistration::FindCreator(pair.operation));
        }
        // A class declared for some types only is not declared for the others.
        EXPECT_FALSE(
            DeviceOperationRegistration::IsDeclared(kPhysical, "OPERATION_WRITE_CREATE_ARRAY"));
        EXPECT_FALSE(DeviceOperationRegistration::IsDeclared(
            kController, "OPERATION_WRITE_DELETE_LOGICAL_DRIVE"));
        for (const char* type :
             {kController, kArray, kLogical, kPhysical, kPort, kRoot, kSep, kTape, kTask}) {
            EXPECT_TRUE(DeviceOperationRegistration::FindPrototypeList(type)) << type;
            EXPECT_TRUE(ListedOfOurs(type).empty()) << type;
        }

        CONFIGMOD::RegisterOperations();
        EXPECT_EQ(pairs + 166, DeviceOperationRegistration::PairCount());
        EXPECT_EQ(creators + 135, DeviceOperationRegistration::CreatorCount());
    });
}

TEST(ConfigRegistration, EveryClassHasItsNameKindAndActionMaskAndReachesItsDevices) {
    InFreshProcess([] {
        CONFIGMOD::RegisterOperations();
        const std::set<std::string> reads = {"OPERATION_READ_SPDM_AUTHORITY_KEY_ID",
                                             "OPERATION_READ_SEP_CONFIGURATION_MODE",
                                             "OPERATION_READ_SEP_ZONING"};
        for (const std::string& name : Names()) {
            SCOPED_TRACE(name);
            const auto first = DeviceOperationRegistration::CreateOperation(name);
            const auto second = DeviceOperationRegistration::CreateOperation(name);
            ASSERT_TRUE(first && second);
            EXPECT_NE(first.Get(), second.Get());
            EXPECT_EQ(name, first->GetNameText());
            const bool sepRead = name == "OPERATION_READ_SEP_CONFIGURATION_MODE" ||
                                 name == "OPERATION_READ_SEP_ZONING";
            EXPECT_EQ(sepRead ? 0u : 7u, first->GetAction());
            EXPECT_EQ(reads.count(name) ? Core::DeviceOperation::KIND_READ
                                        : Core::DeviceOperation::KIND_ON_REQUEST,
                      first->GetKind());
        }
        // Built through its base's construction, named as its own class.
        auto backup = DeviceOperationRegistration::CreateOperation(
            "OPERATION_WRITE_CREATE_SPLIT_MIRROR_BACKUP");
        ASSERT_TRUE(dynamic_cast<Operations::WriteSplitArray*>(backup.Get()));
        EXPECT_STREQ("OPERATION_WRITE_CREATE_SPLIT_MIRROR_BACKUP", backup->GetName());
        auto caching =
            DeviceOperationRegistration::CreateOperation("OPERATION_WRITE_CREATE_CACHING_ARRAY");
        auto plain = DeviceOperationRegistration::CreateOperation("OPERATION_WRITE_CREATE_ARRAY");
        auto boot = DeviceOperationRegistration::CreateOperation(
            "OPERATION_WRITE_CREATE_BOOT_CONNECTOR_ARRAY");
        EXPECT_TRUE(dynamic_cast<Operations::WriteCreateArray&>(*caching).IsCachingArray());
        EXPECT_FALSE(dynamic_cast<Operations::WriteCreateArray&>(*plain).IsCachingArray());
        EXPECT_FALSE(dynamic_cast<Operations::WriteCreateArray&>(*boot).IsCachingArray());
        auto cachingVolume = DeviceOperationRegistration::CreateOperation(
            "OPERATION_WRITE_CREATE_CACHING_LOGICAL_DRIVE");
        EXPECT_TRUE(
            dynamic_cast<Operations::WriteCreateLogicalDrive&>(*cachingVolume).IsCachingVolume());

        // Auto-configuration with nothing to configure changes nothing and succeeds; a class
        // without the device's visitor cannot reach it.
        configtest::Tree tree;
        EXPECT_EQ(ATTR_VALUE_STATUS_SUCCESS,
                  tree.controller
                      ->PerformOperation(DeviceOperationRegistration::CreateOperation(
                          "OPERATION_WRITE_AUTO_CONFIGURE_STORAGE"))
                      .GetAttributeString(ATTR_NAME_STATUS));
        EXPECT_EQ(ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE,
                  tree.root
                      ->PerformOperation(DeviceOperationRegistration::CreateOperation(
                          "OPERATION_WRITE_SET_BOOT_VOLUME"))
                      .GetAttributeString(ATTR_NAME_STATUS));
    });
}

TEST(ConfigRegistration, AnActivatedPairAddsOnePrototypeAndTheSepZoningReadRunsInNoPass) {
    InFreshProcess([] {
        CONFIGMOD::RegisterOperations();
        DeviceOperationRegistration::EnableOperation(kSep, "OPERATION_READ_SEP_ZONING");
        DeviceOperationRegistration::EnableOperation(kSep, "OPERATION_READ_SEP_ZONING");
        DeviceOperationRegistration::EnableOperation(kController,
                                                     "OPERATION_WRITE_CLEAR_CONFIGURATION");
        EXPECT_EQ(std::vector<std::string>{"OPERATION_READ_SEP_ZONING"}, ListedOfOurs(kSep));
        EXPECT_EQ(std::vector<std::string>{"OPERATION_WRITE_CLEAR_CONFIGURATION"},
                  ListedOfOurs(kController));

        configtest::Tree tree;
        const Core::DevicePtr sep(new Schema::SEP("sep", false, std::string()));
        tree.controller->ReceiveDevice(sep);
        Core::Device::ReenumeratePredicate everything;
        // The enclosure processor's own passes.
        const Core::OperationReturnList results = sep->Reenumerate(everything);
        for (auto it = results.Begin(); it != results.End(); ++it)
            EXPECT_NE("OPERATION_READ_SEP_ZONING",
                      it->GetAttributeString(ATTR_NAME_OPERATION_NAME));
        // The write operation is offered where it is enabled (its filter lets every device pass).
        tree.controller->CreateOperations();
        EXPECT_TRUE(tree.controller->HasOperation("OPERATION_WRITE_CLEAR_CONFIGURATION"));
    });
}

}  // namespace
