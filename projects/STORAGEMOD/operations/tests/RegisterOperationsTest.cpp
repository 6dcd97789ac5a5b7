#include "STORAGEMOD/operations/src/RegisterOperations.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "COMMANDMOD/core/src/CommandAttributeKeys.h"
#include "COMMANDMOD/core/src/status/CommandStatus.h"
#include "COMMANDMOD/core/src/transport/Transports.h"
#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/operations/src/diagnostics/ReadConfigurationData.h"
#include "STORAGEMOD/operations/src/discovery/ControllerIdentityTable.h"
#include "StorageTestSupport.h"

namespace {

using Core::DeviceOperationRegistration;
using storagetest::PrototypeNames;

constexpr bool P = true;
constexpr bool R = false;

// The module's declarations in registration order: (type, operation, prototype).
struct RegistrationRow {
    const char* type;
    const char* operation;
    bool prototype;
};
const RegistrationRow kRows[] = {
    {"ATTR_VALUE_TYPE_MOD_ROOT", "OPERATION_DISCOVER_ARRAY_CONTROLLERS", P},
    {"ATTR_VALUE_TYPE_MOD_ROOT", "OPERATION_DISCOVER_HOST_BUS_ADAPTERS", P},
    {"ATTR_VALUE_TYPE_MOD_ROOT", "OPERATION_WRITE_ALLOWED_CONTROLLER_DISCOVERY", R},
    {"ATTR_VALUE_TYPE_MOD_ROOT", "OPERATION_WRITE_BUS_RESCAN_TYPE", R},
    {"ATTR_VALUE_TYPE_MOD_ROOT", "OPERATION_WRITE_SET_CAPABILITY_MASK", R},
    {"ATTR_VALUE_TYPE_MOD_ROOT", "OPERATION_WRITE_CACHE_SETTINGS", R},
    {"ATTR_VALUE_TYPE_MOD_ROOT", "OPERATION_DISCOVER_SERVER", R},
    {"ATTR_VALUE_TYPE_ARRAY", "OPERATION_READ_ARRAY_INFO", P},
    {"ATTR_VALUE_TYPE_ARRAY", "OPERATION_DISCOVER_LOGICAL_DRIVES", P},
    {"ATTR_VALUE_TYPE_ARRAY", "OPERATION_ASSOCIATION_ARRAY_PHYSICAL_DRIVE", P},
    {"ATTR_VALUE_TYPE_ARRAY", "OPERATION_WRITE_DEVICE_BLINK", R},
    {"ATTR_VALUE_TYPE_ARRAY_CONTROLLER", "OPERATION_READ_ARRAY_CONTROLLER_INFO", P},
    {"ATTR_VALUE_TYPE_ARRAY_CONTROLLER", "OPERATION_READ_ARRAY_CONTROLLER_BOOTABLE_STATUS", P},
    {"ATTR_VALUE_TYPE_ARRAY_CONTROLLER", "OPERATION_DISCOVER_PORTS", P},
    {"ATTR_VALUE_TYPE_ARRAY_CONTROLLER", "OPERATION_DISCOVER_SENSORS", P},
    {"ATTR_VALUE_TYPE_ARRAY_CONTROLLER", "OPERATION_DISCOVER_TASKS", R},
    {"ATTR_VALUE_TYPE_ARRAY_CONTROLLER", "OPERATION_DISCOVER_ARRAYS", P},
    {"ATTR_VALUE_TYPE_ARRAY_CONTROLLER", "OPERATION_DISCOVER_STORAGE_ENCLOSURES", P},
    {"ATTR_VALUE_TYPE_ARRAY_CONTROLLER", "OPERATION_DISCOVER_EXPANDERS", R},
    {"ATTR_VALUE_TYPE_ARRAY_CONTROLLER", "OPERATION_DISCOVER_SEPS", R},
    {"ATTR_VALUE_TYPE_ARRAY_CONTROLLER", "OPERATION_DISCOVER_PHYSICAL_DRIVES", P},
    {"ATTR_VALUE_TYPE_ARRAY_CONTROLLER", "OPERATION_DISCOVER_TAPE_DRIVES", P},
    {"ATTR_VALUE_TYPE_ARRAY_CONTROLLER", "OPERATION_DISCOVER_EXTERNAL_ARRAY_CONTROLLERS", P},
    {"ATTR_VALUE_TYPE_ARRAY_CONTROLLER", "OPERATION_DISCOVER_REMOTE_VOLUMES", P},
    {"ATTR_VALUE_TYPE_ARRAY_CONTROLLER", "OPERATION_DISCOVER_STORAGE_VOLUMES", P},
    {"ATTR_VALUE_TYPE_ARRAY_CONTROLLER", "OPERATION_ASSOCIATION_ARRAY_CONTROLLER_PHYSICAL_DRIVE",
     P},
    {"ATTR_VALUE_TYPE_ARRAY_CONTROLLER", "OPERATION_READ_DEVICE_LED_INFO", R},
    {"ATTR_VALUE_TYPE_ARRAY_CONTROLLER", "OPERATION_READ_BMIC_COMMAND", R},
    {"ATTR_VALUE_TYPE_ARRAY_CONTROLLER", "OPERATION_WRITE_CACHE_SETTINGS", R},
    {"ATTR_VALUE_TYPE_ARRAY_CONTROLLER", "OPERATION_READ_SCSI_COMMAND", R},
    {"ATTR_VALUE_TYPE_ARRAY_CONTROLLER", "OPERATION_WRITE_SCSI_COMMAND", R},
    {"ATTR_VALUE_TYPE_ARRAY_CONTROLLER", "OPERATION_WRITE_DEVICE_BLINK", R},
    {"ATTR_VALUE_TYPE_ARRAY_CONTROLLER", "OPERATION_WRITE_BMIC_COMMAND", R},
    {"ATTR_VALUE_TYPE_ARRAY_CONTROLLER", "OPERATION_WRITE_REENUMERATE", R},
    {"ATTR_VALUE_TYPE_ARRAY_CONTROLLER", "OPERATION_REQUERY_PHYSICAL_DEVICE", R},
    {"ATTR_VALUE_TYPE_ARRAY_CONTROLLER", "OPERATION_READ_CONTROLLER_OFA_STATUS", R},
    {"ATTR_VALUE_TYPE_ARRAY_CONTROLLER", "OPERATION_READ_CONFIGURATION_DATA", R},
    {"ATTR_VALUE_TYPE_DRIVE_CAGE", "OPERATION_DISCOVER_PHYSICAL_DRIVES", P},
    {"ATTR_VALUE_TYPE_DRIVE_CAGE", "OPERATION_DISCOVER_TAPE_DRIVES", P},
    {"ATTR_VALUE_TYPE_DRIVE_CAGE", "OPERATION_WRITE_DEVICE_BLINK", R},
    {"ATTR_VALUE_TYPE_EXPANDER", "OPERATION_DISCOVER_PHYS", R},
    {"ATTR_VALUE_TYPE_EXPANDER", "OPERATION_READ_SCSI_COMMAND", R},
    {"ATTR_VALUE_TYPE_EXPANDER", "OPERATION_WRITE_SCSI_COMMAND", R},
    {"ATTR_VALUE_TYPE_EXPANDER", "OPERATION_REQUERY_PHYSICAL_DEVICE", R},
    {"ATTR_VALUE_TYPE_LOGICAL_DRIVE", "OPERATION_READ_LOGICAL_DRIVE_INFO", P},
    {"ATTR_VALUE_TYPE_LOGICAL_DRIVE", "OPERATION_READ_EXPAND_REBUILD_INFO", P},
    {"ATTR_VALUE_TYPE_LOGICAL_DRIVE", "OPERATION_DISCOVER_MIRROR_GROUPS", P},
    {"ATTR_VALUE_TYPE_LOGICAL_DRIVE", "OPERATION_DISCOVER_PARITY_GROUPS", P},
    {"ATTR_VALUE_TYPE_LOGICAL_DRIVE", "OPERATION_READ_SCSI_COMMAND", R},
    {"ATTR_VALUE_TYPE_LOGICAL_DRIVE", "OPERATION_WRITE_SCSI_COMMAND", R},
    {"ATTR_VALUE_TYPE_LOGICAL_DRIVE", "OPERATION_WRITE_DEVICE_BLINK", R},
    {"ATTR_VALUE_TYPE_LOGICAL_DRIVE", "OPERATION_READ_BOOT_RECORD", R},
    {"ATTR_VALUE_TYPE_MIRROR_GROUP", "OPERATION_ASSOCIATION_MIRROR_GROUP_PHYSICAL_DRIVE", P},
    {"ATTR_VALUE_TYPE_PARITY_GROUP", "OPERATION_ASSOCIATION_PARITY_GROUP_PHYSICAL_DRIVE", P},
    {"ATTR_VALUE_TYPE_PHYSICAL_DRIVE", "OPERATION_READ_PHYSICAL_DRIVE_INFO", P},
    {"ATTR_VALUE_TYPE_PHYSICAL_DRIVE", "OPERATION_ASSOCIATION_PHYSICAL_DRIVE_PHYSICAL_DRIVE", P},
    {"ATTR_VALUE_TYPE_PHYSICAL_DRIVE", "OPERATION_ASSOCIATION_MULTI_ACTUATOR_PHYSICAL_DRIVE", P},
    {"ATTR_VALUE_TYPE_PHYSICAL_DRIVE", "OPERATION_DISCOVER_PHYS", R},
    {"ATTR_VALUE_TYPE_PHYSICAL_DRIVE", "OPERATION_READ_EXTENDED_INFO", R},
    {"ATTR_VALUE_TYPE_PHYSICAL_DRIVE", "OPERATION_WRITE_DEVICE_BLINK", R},
    {"ATTR_VALUE_TYPE_PHYSICAL_DRIVE", "OPERATION_READ_SCSI_COMMAND", R},
    {"ATTR_VALUE_TYPE_PHYSICAL_DRIVE", "OPERATION_WRITE_SCSI_COMMAND", R},
    {"ATTR_VALUE_TYPE_PHYSICAL_DRIVE", "OPERATION_SEND_ATA_COMMAND", R},
    {"ATTR_VALUE_TYPE_PHYSICAL_DRIVE", "OPERATION_REQUERY_PHYSICAL_DEVICE", R},
    {"ATTR_VALUE_TYPE_TAPE_DRIVE", "OPERATION_READ_SCSI_COMMAND", R},
    {"ATTR_VALUE_TYPE_TAPE_DRIVE", "OPERATION_WRITE_SCSI_COMMAND", R},
    {"ATTR_VALUE_TYPE_TAPE_DRIVE", "OPERATION_REQUERY_PHYSICAL_DEVICE", R},
    {"ATTR_VALUE_TYPE_TAPE_DRIVE", "OPERATION_DISCOVER_PHYS", R},
    {"ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE", "OPERATION_READ_EXTENDED_INFO", P},
    {"ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE", "OPERATION_SEND_ATA_COMMAND", R},
    {"ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE", "OPERATION_READ_SCSI_COMMAND", R},
    {"ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE", "OPERATION_WRITE_SCSI_COMMAND", R},
    {"ATTR_VALUE_TYPE_PORT", "OPERATION_ASSOCIATION_PORT_DEVICE", P},
    {"ATTR_VALUE_TYPE_PORT", "OPERATION_READ_PORT_INFO", P},
    {"ATTR_VALUE_TYPE_SEP", "OPERATION_DISCOVER_PHYS", R},
    {"ATTR_VALUE_TYPE_SEP", "OPERATION_READ_SCSI_COMMAND", R},
    {"ATTR_VALUE_TYPE_SEP", "OPERATION_WRITE_SCSI_COMMAND", R},
    {"ATTR_VALUE_TYPE_SEP", "OPERATION_REQUERY_PHYSICAL_DEVICE", R},
    {"ATTR_VALUE_TYPE_SEP", "OPERATION_DISCOVER_UBM_BACKPLANE", R},
    {"ATTR_VALUE_TYPE_EXPANDER", "OPERATION_SEND_SMP_COMMAND", R},
    {"ATTR_VALUE_TYPE_STORAGE_ENCLOSURE", "OPERATION_DISCOVER_DRIVE_CAGES", P},
    {"ATTR_VALUE_TYPE_STORAGE_ENCLOSURE", "OPERATION_DISCOVER_NON_QUORVEX_PHYSICAL_DRIVES", P},
    {"ATTR_VALUE_TYPE_STORAGE_ENCLOSURE", "OPERATION_DISCOVER_EXPANDERS", R},
    {"ATTR_VALUE_TYPE_STORAGE_ENCLOSURE", "OPERATION_DISCOVER_SEPS", R},
    {"ATTR_VALUE_TYPE_STORAGE_ENCLOSURE", "OPERATION_READ_STORAGE_ENCLOSURE_INFO", R},
    {"ATTR_VALUE_TYPE_STORAGE_ENCLOSURE", "OPERATION_WRITE_DEVICE_BLINK", R},
    {"ATTR_VALUE_TYPE_STORAGE_ENCLOSURE", "OPERATION_ASSOCIATION_STORAGE_ENCLOSURE_PORT", P},
    {"ATTR_VALUE_TYPE_HBA", "OPERATION_DISCOVER_STORAGE_ENCLOSURES", P},
    {"ATTR_VALUE_TYPE_HBA", "OPERATION_DISCOVER_NON_QUORVEX_PHYSICAL_DRIVES", P},
    {"ATTR_VALUE_TYPE_HBA", "OPERATION_DISCOVER_STORAGE_VOLUMES", P},
    {"ATTR_VALUE_TYPE_STORAGE_VOLUME", "OPERATION_ASSOCIATION_STORAGE_VOLUME_DEVICE", P},
    {"ATTR_VALUE_TYPE_STORAGE_VOLUME", "OPERATION_DISCOVER_DISK_EXTENTS", P},
    {"ATTR_VALUE_TYPE_REMOTE_VOLUME", "OPERATION_ASSOCIATION_REMOTE_VOLUME_EXTERNAL_CONTROLLER", P},
    {"ATTR_VALUE_TYPE_SERVER", "OPERATION_DISCOVER_SLOTS", R},
    {"ATTR_VALUE_TYPE_SERVER", "OPERATION_DISCOVER_NVME_SLOTS", R},
};

// Every operation class: (name, kind, action mask).
struct ClassRow {
    const char* operation;
    int kind;
    Core::DeviceOperation::EnAction action;
};
const ClassRow kClasses[] = {
    {"OPERATION_DISCOVER_ARRAY_CONTROLLERS", 2, 7},
    {"OPERATION_DISCOVER_HOST_BUS_ADAPTERS", 2, 7},
    {"OPERATION_WRITE_ALLOWED_CONTROLLER_DISCOVERY", 1, 7},
    {"OPERATION_WRITE_BUS_RESCAN_TYPE", 1, 7},
    {"OPERATION_WRITE_SET_CAPABILITY_MASK", 1, 7},
    {"OPERATION_WRITE_CACHE_SETTINGS", 1, 7},
    {"OPERATION_DISCOVER_SERVER", 2, 7},
    {"OPERATION_READ_ARRAY_INFO", 0, 15},
    {"OPERATION_DISCOVER_LOGICAL_DRIVES", 2, 7},
    {"OPERATION_ASSOCIATION_ARRAY_PHYSICAL_DRIVE", 3, 7},
    {"OPERATION_WRITE_DEVICE_BLINK", 1, 7},
    {"OPERATION_READ_ARRAY_CONTROLLER_INFO", 0, 15},
    {"OPERATION_READ_ARRAY_CONTROLLER_BOOTABLE_STATUS", 0, 7},
    {"OPERATION_DISCOVER_PORTS", 2, 7},
    {"OPERATION_DISCOVER_SENSORS", 2, 7},
    {"OPERATION_DISCOVER_TASKS", 2, 7},
    {"OPERATION_DISCOVER_ARRAYS", 2, 7},
    {"OPERATION_DISCOVER_STORAGE_ENCLOSURES", 2, 7},
    {"OPERATION_DISCOVER_EXPANDERS", 2, 7},
    {"OPERATION_DISCOVER_SEPS", 2, 7},
    {"OPERATION_DISCOVER_PHYSICAL_DRIVES", 2, 7},
    {"OPERATION_DISCOVER_TAPE_DRIVES", 2, 7},
    {"OPERATION_DISCOVER_EXTERNAL_ARRAY_CONTROLLERS", 2, 7},
    {"OPERATION_DISCOVER_REMOTE_VOLUMES", 2, 7},
    {"OPERATION_DISCOVER_STORAGE_VOLUMES", 2, 7},
    {"OPERATION_ASSOCIATION_ARRAY_CONTROLLER_PHYSICAL_DRIVE", 3, 7},
    {"OPERATION_READ_DEVICE_LED_INFO", 1, 7},
    {"OPERATION_READ_BMIC_COMMAND", 1, 0},
    {"OPERATION_READ_SCSI_COMMAND", 1, 0},
    {"OPERATION_READ_BOOT_RECORD", 1, 0},
    {"OPERATION_WRITE_SCSI_COMMAND", 1, 7},
    {"OPERATION_WRITE_BMIC_COMMAND", 1, 7},
    {"OPERATION_WRITE_REENUMERATE", 1, 7},
    {"OPERATION_REQUERY_PHYSICAL_DEVICE", 1, 7},
    {"OPERATION_READ_CONTROLLER_OFA_STATUS", 2, 15},
    {"OPERATION_READ_CONFIGURATION_DATA", 0, 0},
    {"OPERATION_DISCOVER_PHYS", 2, 7},
    {"OPERATION_READ_LOGICAL_DRIVE_INFO", 0, 15},
    {"OPERATION_READ_EXPAND_REBUILD_INFO", 0, 0},
    {"OPERATION_DISCOVER_MIRROR_GROUPS", 2, 7},
    {"OPERATION_DISCOVER_PARITY_GROUPS", 2, 7},
    {"OPERATION_ASSOCIATION_MIRROR_GROUP_PHYSICAL_DRIVE", 3, 7},
    {"OPERATION_ASSOCIATION_PARITY_GROUP_PHYSICAL_DRIVE", 3, 7},
    {"OPERATION_READ_PHYSICAL_DRIVE_INFO", 0, 7},
    {"OPERATION_ASSOCIATION_PHYSICAL_DRIVE_PHYSICAL_DRIVE", 3, 7},
    {"OPERATION_ASSOCIATION_MULTI_ACTUATOR_PHYSICAL_DRIVE", 3, 7},
    {"OPERATION_READ_EXTENDED_INFO", 0, 7},
    {"OPERATION_SEND_ATA_COMMAND", 0, 0},
    {"OPERATION_ASSOCIATION_PORT_DEVICE", 3, 7},
    {"OPERATION_READ_PORT_INFO", 0, 7},
    {"OPERATION_DISCOVER_UBM_BACKPLANE", 2, 7},
    {"OPERATION_SEND_SMP_COMMAND", 0, 0},
    {"OPERATION_DISCOVER_DRIVE_CAGES", 2, 7},
    {"OPERATION_DISCOVER_NON_QUORVEX_PHYSICAL_DRIVES", 2, 7},
    {"OPERATION_READ_STORAGE_ENCLOSURE_INFO", 0, 7},
    {"OPERATION_ASSOCIATION_STORAGE_ENCLOSURE_PORT", 3, 7},
    {"OPERATION_ASSOCIATION_STORAGE_VOLUME_DEVICE", 3, 7},
    {"OPERATION_DISCOVER_DISK_EXTENTS", 2, 7},
    {"OPERATION_ASSOCIATION_REMOTE_VOLUME_EXTERNAL_CONTROLLER", 3, 7},
    {"OPERATION_DISCOVER_SLOTS", 2, 7},
    {"OPERATION_DISCOVER_NVME_SLOTS", 2, 7},
};

class StorageRegistration : public ::testing::Test {
protected:
    static void SetUpTestSuite() { STORAGEMOD::RegisterOperations(); }
};

TEST_F(StorageRegistration, EachTypeListsItsPrototypeRowsInOrderAndDeclaresEveryRow) {
    ASSERT_EQ(95u, std::size(kRows));
    EXPECT_EQ(95u, STORAGEMOD::RegistrationRowCount());
    std::map<std::string, std::vector<std::string>> expected;
    for (const RegistrationRow& row : kRows) {
        SCOPED_TRACE(std::string(row.type) + " " + row.operation);
        EXPECT_TRUE(DeviceOperationRegistration::IsDeclared(row.type, row.operation));
        std::vector<std::string>& list = expected[row.type];
        if (row.prototype) list.push_back(row.operation);
    }
    ASSERT_EQ(18u, expected.size());
    for (const auto& [type, names] : expected) {
        SCOPED_TRACE(type);
        EXPECT_EQ(names, PrototypeNames(type));
    }
    // The registry holds exactly this module's rows: one pair per row, one creator per class.
    EXPECT_EQ(18u, DeviceOperationRegistration::TypeCount());
    EXPECT_EQ(95u, DeviceOperationRegistration::PairCount());
    EXPECT_EQ(61u, DeviceOperationRegistration::CreatorCount());
    for (const char* empty : {ATTR_VALUE_TYPE_EXPANDER, ATTR_VALUE_TYPE_TAPE_DRIVE,
                              ATTR_VALUE_TYPE_SEP, ATTR_VALUE_TYPE_SERVER})
        EXPECT_TRUE(PrototypeNames(empty).empty()) << empty;
}

TEST_F(StorageRegistration, EveryClassHasItsNameKindAndActionMask) {
    ASSERT_EQ(61u, std::size(kClasses));
    std::set<std::string> registered;
    for (const RegistrationRow& row : kRows) registered.insert(row.operation);
    EXPECT_EQ(61u, registered.size());
    for (const ClassRow& row : kClasses) {
        SCOPED_TRACE(row.operation);
        auto first = DeviceOperationRegistration::CreateOperation(row.operation);
        auto second = DeviceOperationRegistration::CreateOperation(row.operation);
        ASSERT_TRUE(first && second);
        EXPECT_NE(first.Get(), second.Get());
        EXPECT_EQ(row.operation, first->GetNameText());
        EXPECT_EQ(row.kind, first->GetKind());
        EXPECT_EQ(row.action, first->GetAction());
        EXPECT_EQ(1u, registered.count(row.operation));
    }
}

TEST_F(StorageRegistration, ASecondCallChangesNothing) {
    std::map<std::string, std::vector<Core::DeviceOperation*>> before;
    for (const RegistrationRow& row : kRows)
        if (auto* list = DeviceOperationRegistration::FindPrototypeList(row.type)) {
            before[row.type].clear();
            for (const auto& operation : *list) before[row.type].push_back(operation.Get());
        }
    STORAGEMOD::RegisterOperations();
    EXPECT_EQ(18u, DeviceOperationRegistration::TypeCount());
    EXPECT_EQ(95u, DeviceOperationRegistration::PairCount());
    EXPECT_EQ(61u, DeviceOperationRegistration::CreatorCount());
    for (const auto& [type, objects] : before) {
        std::vector<Core::DeviceOperation*> after;
        for (const auto& operation : *DeviceOperationRegistration::FindPrototypeList(type))
            after.push_back(operation.Get());
        EXPECT_EQ(objects, after) << type;
    }
}

TEST_F(StorageRegistration, EnablingADeclaredPairAppendsItOnceAndAnUndeclaredPairNothing) {
    Core::OperationList& rootList = DeviceOperationRegistry<Schema::ModRoot>::PrototypeList();
    DeviceOperationRegistration::EnableOperation(ATTR_VALUE_TYPE_MOD_ROOT,
                                                 OPERATION_DISCOVER_SERVER);
    DeviceOperationRegistration::EnableOperation(ATTR_VALUE_TYPE_MOD_ROOT,
                                                 OPERATION_DISCOVER_SERVER);
    DeviceOperationRegistration::EnableOperation(ATTR_VALUE_TYPE_MOD_ROOT,
                                                 OPERATION_DISCOVER_ARRAY_CONTROLLERS);
    DeviceOperationRegistration::EnableOperation(ATTR_VALUE_TYPE_PHYSICAL_DRIVE,
                                                 OPERATION_DISCOVER_SLOTS);
    EXPECT_EQ(
        (std::vector<std::string>{OPERATION_DISCOVER_ARRAY_CONTROLLERS,
                                  OPERATION_DISCOVER_HOST_BUS_ADAPTERS, OPERATION_DISCOVER_SERVER}),
        PrototypeNames(ATTR_VALUE_TYPE_MOD_ROOT));
    EXPECT_EQ((std::vector<std::string>{OPERATION_READ_PHYSICAL_DRIVE_INFO,
                                        OPERATION_ASSOCIATION_PHYSICAL_DRIVE_PHYSICAL_DRIVE,
                                        OPERATION_ASSOCIATION_MULTI_ACTUATOR_PHYSICAL_DRIVE}),
              PrototypeNames(ATTR_VALUE_TYPE_PHYSICAL_DRIVE));
    // Leave the lists as registration made them for the other tests.
    rootList.PopBack();
}

// What an on-request operation with a body answers when performed without arguments; null for
// the operations without one.
const char* ArgumentAnswer(const std::string& operation, Core::Device& device) {
    const bool scsi = dynamic_cast<SCSIDevice*>(&device) != nullptr;
    if (operation == OPERATION_READ_BMIC_COMMAND) return ATTR_VALUE_STATUS_ARGUMENT_MISSING;
    if (operation == OPERATION_WRITE_BMIC_COMMAND) return ATTR_VALUE_STATUS_ARGUMENT_INVALID;
    if (operation == OPERATION_READ_SCSI_COMMAND)
        return scsi ? ATTR_VALUE_STATUS_ARGUMENT_INVALID : ATTR_VALUE_STATUS_FAILURE;
    if (operation == OPERATION_WRITE_SCSI_COMMAND)
        return scsi ? ATTR_VALUE_STATUS_ARGUMENT_MISSING : ATTR_VALUE_STATUS_SUCCESS;
    if (operation == OPERATION_SEND_ATA_COMMAND)
        return dynamic_cast<ATADevice*>(&device) ? ATTR_VALUE_STATUS_ARGUMENT_MISSING
                                                 : ATTR_VALUE_STATUS_NOT_SUPPORTED;
    if (operation == OPERATION_SEND_SMP_COMMAND || operation == OPERATION_WRITE_CACHE_SETTINGS)
        return ATTR_VALUE_STATUS_ARGUMENT_MISSING;
    if (operation == OPERATION_WRITE_SET_CAPABILITY_MASK) return ATTR_VALUE_STATUS_SUCCESS;
    return nullptr;
}

// The accepting side: every registered (type, operation) pair reaches the operation's body, except
// the requery on tape drives, which has no tape-drive visitor.
TEST_F(StorageRegistration, EveryRegisteredPairReachesItsOperationOnThatTypesDevices) {
    std::map<std::string, const ClassRow*> classes;
    for (const ClassRow& row : kClasses) classes[row.operation] = &row;
    for (const RegistrationRow& row : kRows) {
        SCOPED_TRACE(std::string(row.type) + " " + row.operation);
        auto device = storagetest::MakeDevice(row.type);
        auto operation = DeviceOperationRegistration::CreateOperation(row.operation);
        ASSERT_TRUE(device && operation);
        const ClassRow& info = *classes[row.operation];
        std::string expected = ATTR_VALUE_STATUS_SUCCESS;
        if (std::string(row.type) == ATTR_VALUE_TYPE_TAPE_DRIVE &&
            std::string(row.operation) == OPERATION_REQUERY_PHYSICAL_DEVICE)
            expected = ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE;
        else if (std::string(row.operation) == OPERATION_WRITE_BUS_RESCAN_TYPE)
            expected = ATTR_VALUE_STATUS_ARGUMENT_MISSING;
        else if (std::string(row.operation) == OPERATION_WRITE_ALLOWED_CONTROLLER_DISCOVERY)
            expected = ATTR_VALUE_STATUS_SUCCESS;  // it validates nothing
        else if (std::string(row.type) == ATTR_VALUE_TYPE_ARRAY_CONTROLLER &&
                 (std::string(row.operation) == OPERATION_DISCOVER_ARRAYS ||
                  std::string(row.operation) == OPERATION_READ_ARRAY_CONTROLLER_INFO ||
                  std::string(row.operation) == OPERATION_DISCOVER_PORTS ||
                  std::string(row.operation) == OPERATION_DISCOVER_STORAGE_ENCLOSURES ||
                  std::string(row.operation) == OPERATION_DISCOVER_PHYSICAL_DRIVES ||
                  std::string(row.operation) == OPERATION_DISCOVER_TAPE_DRIVES))
            expected = ATTR_VALUE_STATUS_COMMUNICATION_ERROR;  // a controller without a path
        else if (std::string(row.type) == ATTR_VALUE_TYPE_HBA &&
                 std::string(row.operation) == OPERATION_DISCOVER_STORAGE_ENCLOSURES)
            expected = ATTR_VALUE_STATUS_COMMUNICATION_ERROR;  // an adapter without a path
        else if (const char* answer = ArgumentAnswer(row.operation, *device))
            expected = answer;
        else if ((std::string(row.type) == ATTR_VALUE_TYPE_DRIVE_CAGE &&
                  (std::string(row.operation) == OPERATION_DISCOVER_PHYSICAL_DRIVES ||
                   std::string(row.operation) == OPERATION_DISCOVER_TAPE_DRIVES)) ||
                 (std::string(row.type) == ATTR_VALUE_TYPE_STORAGE_ENCLOSURE &&
                  (std::string(row.operation) == OPERATION_DISCOVER_EXPANDERS ||
                   std::string(row.operation) == OPERATION_DISCOVER_SEPS)) ||
                 std::string(row.operation) == OPERATION_DISCOVER_PHYS ||
                 std::string(row.operation) == OPERATION_READ_PHYSICAL_DRIVE_INFO)
            expected = ATTR_VALUE_STATUS_FAILURE;  // no controller above to send through
        else if (info.kind == Core::DeviceOperation::KIND_ON_REQUEST || info.action == 0)
            expected = ATTR_VALUE_STATUS_NOT_SUPPORTED;
        const std::string status = operation->visit(*device).GetStatus();
        if (std::string(row.operation) == OPERATION_READ_LOGICAL_DRIVE_INFO ||
            std::string(row.operation) == OPERATION_READ_EXPAND_REBUILD_INFO ||
            std::string(row.operation) == OPERATION_WRITE_DEVICE_BLINK ||
            std::string(row.operation) == OPERATION_WRITE_REENUMERATE ||
            std::string(row.operation) == OPERATION_READ_DEVICE_LED_INFO ||
            std::string(row.operation) == OPERATION_READ_BOOT_RECORD ||
            std::string(row.operation) == Operations::OPERATION_READ_CONFIGURATION_DATA ||
            (std::string(row.operation) == OPERATION_REQUERY_PHYSICAL_DEVICE &&
             expected != ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE)) {
            // Built: a device without a controller reaches the body, whose first command (or
            // lookup) fails.
            EXPECT_NE(ATTR_VALUE_STATUS_SUCCESS, status);
            EXPECT_NE(ATTR_VALUE_STATUS_NOT_SUPPORTED, status);
            EXPECT_NE(ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE, status);
            continue;
        }
        EXPECT_EQ(expected, status);
    }
    AllowedControllerMask::Reset();
    // A class the operation does not serve.
    auto ports = DeviceOperationRegistration::CreateOperation(OPERATION_DISCOVER_PORTS);
    auto drive = storagetest::MakeDevice(ATTR_VALUE_TYPE_PHYSICAL_DRIVE);
    EXPECT_EQ(ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE, ports->visit(*drive).GetStatus());
}

TEST_F(StorageRegistration, ReenumeratingARootWithoutAdaptersAddsNothingAndFailsNothing) {
    auto root = Schema::ModRoot::Create();
    Core::Device::ReenumeratePredicate everything;
    const Core::OperationReturnList results = root->Reenumerate(everything);
    // The two discoveries and the reenumeration's own entry.
    EXPECT_EQ(3u, results.Size());
    for (const auto& result : results)
        EXPECT_TRUE(result.IsSuccess()) << result.GetAttributeString(ATTR_NAME_OPERATION_NAME);
    EXPECT_EQ(root->ChildrenBegin(), root->ChildrenEnd());
    // An operation performed on request is not taken for done: the blink of a controller without
    // a path fails its first command.
    auto blink = DeviceOperationRegistration::CreateOperation(OPERATION_WRITE_DEVICE_BLINK);
    auto controller = storagetest::MakeDevice(ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
    root->ReceiveDevice(controller);
    const std::string status = controller->PerformOperation(blink).GetStatus();
    EXPECT_NE(ATTR_VALUE_STATUS_SUCCESS, status);
    EXPECT_NE(ATTR_VALUE_STATUS_NOT_SUPPORTED, status);
}

// A status whose figures the test sets.
class Figures : public SCSIStatus {
public:
    Figures(std::uint16_t commandStatus, std::uint8_t scsiStatus, std::uint8_t key,
            std::uint8_t asc, std::uint8_t ascq) {
        SetDeviceStatus(commandStatus, scsiStatus);
        const std::uint8_t sense[18] = {0x70, 0, key, 0,   0,    0, 0, 10, 0,
                                        0,    0, 0,   asc, ascq, 0, 0, 0,  0};
        DecodeFixedSense(sense, sizeof sense);
    }
};

TEST_F(StorageRegistration, InvalidFieldSenseReadsAsItsOwnStatusWhateverCommandStatusAndQualifier) {
    struct Case {
        std::uint16_t commandStatus;
        std::uint8_t scsiStatus, key, asc, ascq;
        const char* text;
    };
    const Case cases[] = {
        {0x0000, 2, 5, 0x24, 0x00, ATTR_VALUE_STATUS_INVALID_FIELD_IN_CDB},
        {0x0001, 2, 5, 0x24, 0x7F, ATTR_VALUE_STATUS_INVALID_FIELD_IN_CDB},
        {0x1234, 2, 5, 0x26, 0x02, ATTR_VALUE_STATUS_INVALID_FIELD_IN_PARAMETER_LIST},
        {0x0001, 2, 5, 0x25, 0x00, ATTR_VALUE_STATUS_FAILURE},  // another ASC
        {0x0001, 2, 6, 0x24, 0x00, ATTR_VALUE_STATUS_FAILURE},  // another sense key
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.commandStatus) + "/" + std::to_string(c.asc) + "/" +
                     std::to_string(c.ascq));
        EXPECT_STREQ(c.text,
                     Figures(c.commandStatus, c.scsiStatus, c.key, c.asc, c.ascq).GetStatusText());
    }
}

}  // namespace
