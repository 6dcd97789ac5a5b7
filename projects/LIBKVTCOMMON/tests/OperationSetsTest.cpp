// The operation sets and the start-up registrations, each scenario in a fresh process (the
// operation registry and the once-only registrations last for the life of a process): stub
// modules declare a few pairs, the set functions run in the order their callers use, and the
// types list exactly the declared pairs of the sets, in table order.

#include "LIBKVTCOMMON/src/services/OperationSets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "COMMANDMOD/core/src/cache/CommandCache.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/controller/HostBusAdapter.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "ServicesTestSupport.h"
#include "VELDMOD/core/src/ModRoot.h"

namespace {

using namespace servicestest;
using Names = std::vector<std::string>;

// These tags carry the real type names, so the stub declarations land in the same lists the set
// functions work on. That is harmless only because each scenario has a process to itself.
struct Root {
    static constexpr const char* kRegistryType = ATTR_VALUE_TYPE_MOD_ROOT;
};
struct Controller {
    static constexpr const char* kRegistryType = ATTR_VALUE_TYPE_ARRAY_CONTROLLER;
};
struct Port {
    static constexpr const char* kRegistryType = ATTR_VALUE_TYPE_PORT;
};
struct Drive {
    static constexpr const char* kRegistryType = ATTR_VALUE_TYPE_PHYSICAL_DRIVE;
};

// An operation known only by its name. The name is held as a string member because GetName hands
// out a pointer into it, which stays valid for as long as the operation lives.
class NamedStub : public Core::DeviceOperation {
public:
    explicit NamedStub(std::string name) : Core::DeviceOperation(7), name_(std::move(name)) {}
    const char* GetName() const override { return name_.c_str(); }
    int GetKind() const override { return KIND_ON_REQUEST; }

private:
    std::string name_;
};

// Keeps its own copy of the name and makes a new stub on each call, so the operations it creates
// share no state.
class NamedStubCreator : public DeviceOperationCreatorBase {
public:
    explicit NamedStubCreator(std::string name) : name_(std::move(name)) {}
    Common::shared_ptr<Core::DeviceOperation> Create() const override {
        return Common::shared_ptr<Core::DeviceOperation>(new NamedStub(name_));
    }

private:
    std::string name_;
};

// A declaration of a stub module; with `now`, the operation is listed at once.
template <class Tag>
void Declare(const char* operation, bool now = false) {
    // The tag's type is bound before a creator is added under its name.
    Fixture<Tag>::BindType();
    // Without `now` the pair is only declared: it stays out of the type's list until a set that
    // names it is enabled. This difference between declared and listed is what most scenarios here
    // turn on.
    Core::DeviceOperationRegistration::AddCreator(
        Tag::kRegistryType,
        Common::shared_ptr<DeviceOperationCreatorBase>(new NamedStubCreator(operation)), now);
}

struct ModuleRuns {
    int storage = 0, maintenance = 0, configuration = 0, flash = 0, controllerFlash = 0;
};
// Counts how often each stub module ran. The modules run only inside fresh processes, so every
// scenario starts from zeros and an expected 1 means once in that scenario.
ModuleRuns g_runs;

// The stub modules. Some pairs belong to no set, some are declared only by a module that runs
// after the set that names them.
void StubStorage() {
    ++g_runs.storage;
    // Listed as soon as the storage module runs, with no set involved, which is why it stands
    // first in kRootAfterDiscovery.
    Declare<Root>("OPERATION_DISCOVER_ARRAY_CONTROLLERS", true);
    Declare<Root>("OPERATION_WRITE_ALLOWED_CONTROLLER_DISCOVERY");
    Declare<Root>("OPERATION_WRITE_CACHE_SETTINGS");
    Declare<Root>("OPERATION_WRITE_BUS_RESCAN_TYPE");
    Declare<Controller>("OPERATION_WRITE_CACHE_SETTINGS");
    Declare<Controller>("OPERATION_READ_DEVICE_LED_INFO");
    Declare<Controller>("OPERATION_DISCOVER_SEPS");
    // Declared here for controllers and in StubConfiguration for ports. In the browser's order the
    // write set is enabled before this module runs, so the controller pair is missed while the
    // port pair is listed.
    Declare<Controller>("OPERATION_WRITE_SET_PORT_MODE");          // write set
    Declare<Controller>("OPERATION_READ_DEVICE_DIAGNOSTIC_INFO");  // diagnostics set
    Declare<Controller>("OPERATION_DISCOVER_REMOTE_VOLUMES");      // bootable-status set
    // Must never turn up in a list, which shows that declaring a pair is not enough to enable it.
    Declare<Controller>("OPERATION_STUB_IN_NO_SET");
}
void StubMaintenance() {
    ++g_runs.maintenance;
    Declare<Controller>("OPERATION_READ_DEBUG_LOG");
    Declare<Drive>("OPERATION_WRITE_FAIL_PHYSICAL_DRIVE");
}
void StubConfiguration() {
    ++g_runs.configuration;
    // Declared before the create-array pair but expected after it, so the lists show the order of
    // the set's table and not that of the declarations.
    Declare<Controller>("OPERATION_WRITE_CLEAR_CONFIGURATION");
    Declare<Controller>("OPERATION_WRITE_CREATE_ARRAY");
    Declare<Port>("OPERATION_WRITE_SET_PORT_MODE");
}
void StubFlash() {
    ++g_runs.flash;
    Declare<Controller>("OPERATION_WRITE_FLASH_ARRAY_CONTROLLER_FIRMWARE");
    // No expected list contains this pair, even where the flash set has been enabled.
    Declare<Controller>("OPERATION_WRITE_FLASH_OTHER_FIRMWARE");
}
void StubControllerFlash() {
    ++g_runs.controllerFlash;
    // The same pair as in StubFlash. Both modules run when the flash set is registered, and the
    // pair must still be listed once.
    Declare<Controller>("OPERATION_WRITE_FLASH_ARRAY_CONTROLLER_FIRMWARE");
}

// Has to be called before the first registration in a process, because each module is run only
// once and a later replacement would come too late.
void InstallStubModules() {
    KVTCOMMON::SetStorageLibraryModules({.storage = &StubStorage,
                                         .maintenance = &StubMaintenance,
                                         .configuration = &StubConfiguration,
                                         .flash = &StubFlash,
                                         .controllerFlash = &StubControllerFlash});
}

// Gives the names in list order. A type with no prototype list gives an empty result, so a caller
// can't tell it from a type whose list is empty.
Names Listed(const char* type) {
    Names names;
    if (Core::OperationList* list = Core::DeviceOperationRegistration::FindPrototypeList(type))
        for (const auto& operation : *list) names.push_back(operation->GetNameText());
    return names;
}

// The defaulted comparison checks the four lists member by member, and order within a list counts.
struct Lists {
    Names root, controller, port, drive;
    bool operator==(const Lists&) const = default;
};

// GoogleTest finds this function by its name and argument type and uses it to print both sides of
// a failed comparison, instead of raw bytes.
void PrintTo(const Lists& lists, std::ostream* out) {
    const std::pair<const char*, const Names*> parts[] = {{"root", &lists.root},
                                                          {"controller", &lists.controller},
                                                          {"port", &lists.port},
                                                          {"drive", &lists.drive}};
    for (const auto& [label, names] : parts) {
        *out << "\n  " << label << ":";
        for (const std::string& name : *names) *out << " " << name;
    }
}

// The values are matched to the members of Lists by position, so their order must follow root,
// controller, port, drive.
Lists AllLists() {
    return {Listed(ATTR_VALUE_TYPE_MOD_ROOT), Listed(ATTR_VALUE_TYPE_ARRAY_CONTROLLER),
            Listed(ATTR_VALUE_TYPE_PORT), Listed(ATTR_VALUE_TYPE_PHYSICAL_DRIVE)};
}

// The browser layer's start-up order.
void BrowserStartup(const std::string& applicationId, bool offline) {
    // Sets for writing, flashing and diagnostics go in before the discovery set, and the storage
    // module runs only with the latter. Pairs of the earlier sets that this module alone declares
    // are therefore dropped. An application id other than the two named gets the discovery set
    // alone, plus the bootable-status set when offline.
    if (applicationId == "kvt" || applicationId == "kvtcli") KVTCOMMON::RegisterWriteOperations();
    if (applicationId == "kvt") KVTCOMMON::RegisterFlashOperations();
    if (applicationId == "kvtcli") KVTCOMMON::RegisterDiagnosticOperations();
    KVTCOMMON::RegisterDiscoveryOperations();
    if (offline) KVTCOMMON::RegisterBootableStatusOperation();
}

// After the pair listed at once come the three that the discovery set enables. The stub declares
// cache settings before bus rescan, but the table has them the other way round, and the table
// decides.
const Names kRootAfterDiscovery = {
    "OPERATION_DISCOVER_ARRAY_CONTROLLERS", "OPERATION_WRITE_ALLOWED_CONTROLLER_DISCOVERY",
    "OPERATION_WRITE_BUS_RESCAN_TYPE", "OPERATION_WRITE_CACHE_SETTINGS"};

TEST(OperationSets, BrowserForKvtEnablesTheWriteFlashAndDiscoverySetsOnce) {
    InFreshProcess([] {
        InstallStubModules();
        BrowserStartup("kvt", false);
        // The controller list shows the order of the calls: two pairs from the write set, one from
        // the flash set, then three from the discovery set. The port's pair comes from the
        // configuration module. The drive list is empty because its only pair is declared by the
        // maintenance module, which does not run here.
        const Lists expected{
            kRootAfterDiscovery,
            {"OPERATION_WRITE_CREATE_ARRAY", "OPERATION_WRITE_CLEAR_CONFIGURATION",
             "OPERATION_WRITE_FLASH_ARRAY_CONTROLLER_FIRMWARE", "OPERATION_DISCOVER_SEPS",
             "OPERATION_READ_DEVICE_LED_INFO", "OPERATION_WRITE_CACHE_SETTINGS"},
            {"OPERATION_WRITE_SET_PORT_MODE"},
            {}};
        EXPECT_EQ(expected, AllLists());

        // Repeats the whole start-up in the same process: no pair may be listed twice, and the
        // counters below must still read 1.
        BrowserStartup("kvt", false);
        EXPECT_EQ(expected, AllLists()) << "a second start-up changes nothing";
        EXPECT_EQ(1, g_runs.storage);
        EXPECT_EQ(1, g_runs.configuration);
        EXPECT_EQ(1, g_runs.flash);
        EXPECT_EQ(1, g_runs.controllerFlash);
        // This start-up registers no diagnostics set, so nothing asks for the maintenance module.
        EXPECT_EQ(0, g_runs.maintenance);
    });
}

TEST(OperationSets, BrowserForKvtcliDropsPairsOnlyTheStorageModuleDeclares) {
    InFreshProcess([] {
        InstallStubModules();
        KVTCOMMON::RegisterWriteOperations();
        KVTCOMMON::RegisterDiagnosticOperations();
        // The cache settings are offered only once the discovery and read set is in.
        EXPECT_EQ(Names{}, Listed(ATTR_VALUE_TYPE_MOD_ROOT));
        // The diagnostics set is in, yet only the debug log pair from the maintenance module
        // appears. The diagnostic info pair is declared by the storage module, which has not run
        // yet.
        EXPECT_EQ((Names{"OPERATION_WRITE_CREATE_ARRAY", "OPERATION_WRITE_CLEAR_CONFIGURATION",
                         "OPERATION_READ_DEBUG_LOG"}),
                  Listed(ATTR_VALUE_TYPE_ARRAY_CONTROLLER));
        KVTCOMMON::RegisterDiscoveryOperations();

        // Running the storage module later does not bring back what the earlier sets missed: the
        // controller list gains the three discovery pairs but neither the diagnostic info nor the
        // port mode pair.
        const Lists expected{kRootAfterDiscovery,
                             {"OPERATION_WRITE_CREATE_ARRAY", "OPERATION_WRITE_CLEAR_CONFIGURATION",
                              "OPERATION_READ_DEBUG_LOG", "OPERATION_DISCOVER_SEPS",
                              "OPERATION_READ_DEVICE_LED_INFO", "OPERATION_WRITE_CACHE_SETTINGS"},
                             {"OPERATION_WRITE_SET_PORT_MODE"},
                             {"OPERATION_WRITE_FAIL_PHYSICAL_DRIVE"}};
        EXPECT_EQ(expected, AllLists());

        // Asks for the initialization directly, then repeats the registrations, to show that each
        // way in respects the same once-only rule.
        KVTCOMMON::InitializeStorageLibrary();
        KVTCOMMON::RegisterDiscoveryOperations();
        BrowserStartup("kvtcli", false);
        EXPECT_EQ(expected, AllLists()) << "later calls change nothing";
        EXPECT_EQ(1, g_runs.storage);
        EXPECT_EQ(1, g_runs.maintenance);
        EXPECT_EQ(1, g_runs.configuration);
        // The flash module has run although this start-up never enables the flash set, so its
        // firmware pair is declared but missing from the expected controller list.
        EXPECT_EQ(1, g_runs.flash);
    });
}

TEST(OperationSets, OfflineAddsTheBootableStatusSetLast) {
    InFreshProcess([] {
        InstallStubModules();
        // The remote volumes pair is declared by the storage module. It can be listed because the
        // bootable-status set is enabled after discovery has run that module, and so it is
        // appended at the end.
        BrowserStartup("kvt", true);
        EXPECT_EQ((Names{"OPERATION_WRITE_CREATE_ARRAY", "OPERATION_WRITE_CLEAR_CONFIGURATION",
                         "OPERATION_WRITE_FLASH_ARRAY_CONTROLLER_FIRMWARE",
                         "OPERATION_DISCOVER_SEPS", "OPERATION_READ_DEVICE_LED_INFO",
                         "OPERATION_WRITE_CACHE_SETTINGS", "OPERATION_DISCOVER_REMOTE_VOLUMES"}),
                  Listed(ATTR_VALUE_TYPE_ARRAY_CONTROLLER));
    });
}

TEST(OperationSets, TheDiagnosticsEngineAloneGetsTheDiscoveryAndDiagnosticsSets) {
    InFreshProcess([] {
        InstallStubModules();
        // The id matches neither application, so BrowserStartup registers only the discovery set.
        // The call after it repeats that registration and must add nothing.
        BrowserStartup("report", false);  // another application: the discovery and read set
        KVTCOMMON::RegisterDiscoveryOperations();
        KVTCOMMON::RegisterDiagnosticOperations();
        // The storage module ran first this time, so its diagnostics pair is enabled.
        EXPECT_EQ((Names{"OPERATION_DISCOVER_SEPS", "OPERATION_READ_DEVICE_LED_INFO",
                         "OPERATION_WRITE_CACHE_SETTINGS", "OPERATION_READ_DEVICE_DIAGNOSTIC_INFO",
                         "OPERATION_READ_DEBUG_LOG"}),
                  Listed(ATTR_VALUE_TYPE_ARRAY_CONTROLLER));
        // The port's pair is declared by the configuration module, and neither of these two sets
        // runs it.
        EXPECT_EQ(Names{}, Listed(ATTR_VALUE_TYPE_PORT));
        EXPECT_EQ(0, g_runs.configuration);
    });
}

TEST(OperationSets, FlashFirstRunsTheCoreOnceAndLeavesTheStorageModuleToDiscovery) {
    InFreshProcess([] {
        InstallStubModules();
        // Called with nothing registered before it, so the flash set has to bring in the modules
        // it needs by itself, without running the storage module.
        KVTCOMMON::RegisterFlashOperations();
        EXPECT_EQ(1, g_runs.flash);
        EXPECT_EQ(1, g_runs.controllerFlash);
        EXPECT_EQ(0, g_runs.storage);
        // Two modules declared this pair by now, and it is listed once.
        EXPECT_EQ(Names{"OPERATION_WRITE_FLASH_ARRAY_CONTROLLER_FIRMWARE"},
                  Listed(ATTR_VALUE_TYPE_ARRAY_CONTROLLER));
        KVTCOMMON::RegisterDiscoveryOperations();
        EXPECT_EQ(1, g_runs.storage);
        // Discovery brings in the storage module but does not run the flash module a second time.
        EXPECT_EQ(1, g_runs.flash);
        EXPECT_EQ(kRootAfterDiscovery, Listed(ATTR_VALUE_TYPE_MOD_ROOT));
    });
}

// With the library's own modules: devices offer the cache settings (root and array controllers)
// and the allowed-controller operation (root) once the discovery and read set is in, and every
// pair of the sets that a module declared is listed, the others are not.
TEST(OperationSets, TheLibrarysModulesOfferTheCacheSettingsAfterTheDiscoverySet) {
    InFreshProcess([] {
        // Rebuilds the device's operations before each look, since what a device offers changes
        // with the registrations and with the state of the cache. Without the rebuild, later
        // checks would see the result of an earlier one.
        auto offers = [](const Core::DevicePtr& device, const char* operation) {
            device->CreateOperations();
            return device->HasOperation(operation);
        };
        // Write operations are evaluated for devices in a tree.
        const Core::DevicePtr root = Schema::ModRoot::Create();
        const Core::DevicePtr controller(new Schema::ArrayController("", 32, 128, "ctl1"));
        root->ReceiveDevice(controller);
        KVTCOMMON::RegisterWriteOperations();
        KVTCOMMON::RegisterDiagnosticOperations();
        // The diagnostics set is enabled before the storage module runs here, so its pairs that
        // only the storage module declares stay unlisted (the kvtcli start-up order).
        std::set<std::string> diagnosticsDeclaredEarly;
        // Taken at this point on purpose: once the storage module has run, more pairs count as
        // declared, and it could no longer be told which of them the diagnostics set had found.
        for (const KVTCOMMON::OperationPair& pair : KVTCOMMON::DiagnosticsSet())
            if (Core::DeviceOperationRegistration::IsDeclared(pair.typeName, pair.operationName))
                diagnosticsDeclaredEarly.insert(std::string(pair.typeName) + " " +
                                                pair.operationName);
        EXPECT_FALSE(offers(root, OPERATION_WRITE_CACHE_SETTINGS));
        EXPECT_FALSE(offers(controller, OPERATION_WRITE_CACHE_SETTINGS));

        KVTCOMMON::RegisterDiscoveryOperations();
        EXPECT_TRUE(offers(root, OPERATION_WRITE_CACHE_SETTINGS));
        EXPECT_TRUE(offers(root, OPERATION_WRITE_ALLOWED_CONTROLLER_DISCOVERY));
        // A controller is offered the operation once the enabled cache knows it.
        EXPECT_FALSE(offers(controller, OPERATION_WRITE_CACHE_SETTINGS));
        // The cache is switched on before the device is added, as the controller is offered the
        // operation only when an enabled cache knows it.
        CommandCache::SetEnabled(true);
        CommandCache::AddDevice("");
        EXPECT_TRUE(offers(controller, OPERATION_WRITE_CACHE_SETTINGS));
        const Core::DevicePtr others[] = {Core::DevicePtr(new Schema::LogicalDrive(0, "")),
                                          Core::DevicePtr(new Schema::PhysicalDrive("", 0, 0, 0)),
                                          Core::DevicePtr(new Schema::HostBusAdapter("hba1"))};
        for (const Core::DevicePtr& other : others) {
            // Attached to the tree first, so that a missing operation is due to the device's type
            // and not to the device standing alone.
            root->ReceiveDevice(other);
            EXPECT_FALSE(offers(other, OPERATION_WRITE_CACHE_SETTINGS))
                << other->GetAttributeString(ATTR_NAME_TYPE);
        }

        // Compares the lists with the tables for three sets: a pair must be listed exactly when a
        // module had declared it in time, and an undeclared pair must be absent.
        for (const KVTCOMMON::OperationSet set :
             {KVTCOMMON::DiscoveryAndReadSet(), KVTCOMMON::DiagnosticsSet(),
              KVTCOMMON::WriteSet()}) {
            for (const KVTCOMMON::OperationPair& pair : set) {
                const Names listed = Listed(pair.typeName);
                const bool isListed =
                    std::find(listed.begin(), listed.end(), pair.operationName) != listed.end();
                const std::string key = std::string(pair.typeName) + " " + pair.operationName;
                // The diagnostics set is recognized by the start of its table, which is the same
                // for each call. Its pairs are held against the early snapshot, while for the
                // other two sets it is enough that the pair is declared by now.
                const bool expected = set.begin() == KVTCOMMON::DiagnosticsSet().begin()
                                          ? diagnosticsDeclaredEarly.count(key) == 1
                                          : Core::DeviceOperationRegistration::IsDeclared(
                                                pair.typeName, pair.operationName);
                EXPECT_EQ(expected, isListed) << key;
            }
        }
    });
}

// Guards the tables themselves, without running any module, so it needs no fresh process. Adding
// or removing a pair means changing the size given here.
TEST(OperationSets, TheTablesHoldTheirPairsOnceEach) {
    const std::pair<KVTCOMMON::OperationSet, std::size_t> sets[] = {
        {KVTCOMMON::DiscoveryAndReadSet(), 66}, {KVTCOMMON::DiagnosticsSet(), 24},
        {KVTCOMMON::BootableStatusSet(), 2},    {KVTCOMMON::FlashSet(), 1},
        {KVTCOMMON::WriteSet(), 122},
    };
    for (const auto& [set, size] : sets) {
        EXPECT_EQ(size, set.size);
        // A new collection for each set, so a pair may occur in two sets but not twice in one. The
        // type is part of the key: cache settings for the root and for controllers are two
        // different pairs.
        std::set<std::pair<std::string, std::string>> distinct;
        for (const KVTCOMMON::OperationPair& pair : set)
            EXPECT_TRUE(distinct.insert({pair.typeName, pair.operationName}).second)
                << pair.typeName << " " << pair.operationName;
    }
}

}  // namespace
