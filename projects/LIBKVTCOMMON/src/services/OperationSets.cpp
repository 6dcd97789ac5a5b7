#include "LIBKVTCOMMON/src/services/OperationSets.h"

#include <mutex>

#include "COMMANDMOD/catalogue/src/StructureCatalogue.h"
#include "COMMON/src/Synchronization.h"
#include "CONFIGMOD/operations/src/RegisterOperations.h"
#include "FLASHMOD/operations/src/RegisterOperations.h"
#include "LIBKVTCOMMON/src/Logger.h"
#include "STORAGEMOD/operations/src/RegisterOperations.h"
#include "STORAGEMOD/operations/src/diagnostics/RegisterMaintenanceOperations.h"
#include "VELDMOD/core/src/Initialize.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"

namespace KVTCOMMON {

namespace {

struct StartupState {
    // Recursive: the set functions call one another.
    Common::Synchronization::ReentrantNestedLeafMutex mutex;
    StorageLibraryModules modules{.storage = &STORAGEMOD::RegisterOperations,
                                  .maintenance = &STORAGEMOD::RegisterMaintenanceOperations,
                                  .configuration = &CONFIGMOD::RegisterOperations,
                                  .flash = &FLASHMOD::RegisterOperations,
                                  .controllerFlash = &FLASHMOD::RegisterControllerFlashOperation};
    // Registrations that have run.
    bool core = false;
    bool maintenance = false;
    bool configuration = false;
    // Set functions that have run (the storage module registers with the first one).
    bool initialized = false;
    bool discovery = false;
    bool diagnostics = false;
    bool bootableStatus = false;
    bool flashSet = false;
    bool writeSet = false;
    bool commandLineSet = false;
    bool application = false;
};

StartupState& State() {
    static StartupState state;
    return state;
}

void Run(void (*registration)()) {
    if (registration) registration();
}

void RunCoreRegistrations(StartupState& state) {
    if (state.core) return;
    state.core = true;
    Core::Initialize(false, false);
    StructureCatalogue::RegisterAll(StructureCatalogue::StartupOptions{.commandTiming = 0});
    Run(state.modules.flash);
    Run(state.modules.controllerFlash);
}

// The core registrations, then a module's own, once per process (the flag is set first).
void RunModuleRegistration(StartupState& state, bool& done, void (*registration)()) {
    if (done) return;
    done = true;
    RunCoreRegistrations(state);
    Run(registration);
}

void Enable(const OperationSet& set) {
    for (const OperationPair& pair : set)
        Core::DeviceOperationRegistration::EnableOperation(pair.typeName, pair.operationName);
}

// Runs steps on the first call of the function whose flag is done, under the state's mutex.
template <class Steps>
void FirstCallOnly(bool StartupState::*done, Steps steps) {
    StartupState& state = State();
    std::lock_guard<Common::Synchronization::ReentrantNestedLeafMutex> lock(state.mutex);
    if (state.*done) return;
    state.*done = true;
    steps(state);
}

}  // namespace

void InitializeStorageLibrary() {
    FirstCallOnly(&StartupState::initialized, [](StartupState& state) {
        RunCoreRegistrations(state);
        Run(state.modules.storage);
    });
}

void RegisterDiscoveryOperations() {
    FirstCallOnly(&StartupState::discovery, [](StartupState&) {
        InitializeStorageLibrary();
        Enable(DiscoveryAndReadSet());
    });
}

void RegisterDiagnosticOperations() {
    FirstCallOnly(&StartupState::diagnostics, [](StartupState& state) {
        RunModuleRegistration(state, state.maintenance, state.modules.maintenance);
        Enable(DiagnosticsSet());
    });
}

void RegisterBootableStatusOperation() {
    FirstCallOnly(&StartupState::bootableStatus, [](StartupState&) {
        InitializeStorageLibrary();
        Enable(BootableStatusSet());
    });
}

void RegisterFlashOperations() {
    FirstCallOnly(&StartupState::flashSet, [](StartupState& state) {
        RunCoreRegistrations(state);
        Enable(FlashSet());
    });
}

void RegisterWriteOperations() {
    FirstCallOnly(&StartupState::writeSet, [](StartupState& state) {
        RunModuleRegistration(state, state.configuration, state.modules.configuration);
        Enable(WriteSet());
    });
}

void RegisterCommandLineOperations() {
    FirstCallOnly(&StartupState::commandLineSet, [](StartupState&) {
        InitializeStorageLibrary();
        Enable(CommandLineSet());
    });
}

void RegisterApplicationOperations(const std::string& applicationName, bool offline) {
    FirstCallOnly(&StartupState::application, [&](StartupState&) {
        if (applicationName == "kvt" || applicationName == "kvtcli") {
            RegisterWriteOperations();
            RegisterCommandLineOperations();
        }
        if (applicationName == "kvt") RegisterFlashOperations();
        if (applicationName == "kvtcli") RegisterDiagnosticOperations();
        RegisterDiscoveryOperations();
        if (offline) {
            Logger::Print("SAL: Register Offline Operations");
            RegisterBootableStatusOperation();
        }
    });
}

StorageLibraryModules GetStorageLibraryModules() {
    StartupState& state = State();
    std::lock_guard<Common::Synchronization::ReentrantNestedLeafMutex> lock(state.mutex);
    return state.modules;
}

void SetStorageLibraryModules(const StorageLibraryModules& modules) {
    StartupState& state = State();
    std::lock_guard<Common::Synchronization::ReentrantNestedLeafMutex> lock(state.mutex);
    state.modules = modules;
}

}  // namespace KVTCOMMON
