// The storage library's start-up and the application's operation sets.
//
// The storage library's modules only declare their operations per device type
// (Core::DeviceOperationRegistration); most declarations stay dormant until an application set
// enables the pair (device type, operation). A set function runs the module registrations that
// its set depends on and then enables its pairs in table order with
// Core::DeviceOperationRegistration::EnableOperation. A pair that no module has declared at that
// moment is dropped without a trace and never retried; a pair already listed stays as it is.
//
// - InitializeStorageLibrary: the core registrations, then the storage module; no set.
// - RegisterDiscoveryOperations: InitializeStorageLibrary; the discovery and read set (65 pairs).
// - RegisterDiagnosticOperations: the core ones, then the maintenance module; diagnostics (24).
// - RegisterBootableStatusOperation: InitializeStorageLibrary; the bootable status set (2).
// - RegisterFlashOperations: the core registrations; the flash set (1).
// - RegisterWriteOperations: the core ones, then the configuration module; the write set (119).
// - RegisterCommandLineOperations: InitializeStorageLibrary; the command line's on-demand pairs
//   (2: the requery of a physical drive, the volume visibility the boot record repair switches),
//   which its commands would otherwise enable while they run, beneath the page threads reading
//   the operation lists.
//
// The core registrations are Core::Initialize with both options off, the structure catalogue with
// command timing off, then the flash module's two registrations. Each function does its work on
// its first call only, and each registration (the core ones as a group, each module's) runs at
// most once per process, whichever function needs it first, so any order of first calls works.
// Nothing is ever undone.
//
// RegisterApplicationOperations chooses the sets by application name (compared exactly), as the
// browser layer's start-up and the command-line executor both need them: "kvt" and "kvtcli" the
// write set and the command-line set (both run the command-line engine), "kvt" the flash set,
// "kvtcli" the diagnostics set, any name the discovery and read set
// and, offline, the line "SAL: Register Offline Operations" in the application log and the
// bootable-status set. It does so on its first call only; later calls, with any arguments, change
// nothing. The diagnostics engine's start-up calls RegisterDiscoveryOperations, then
// RegisterDiagnosticOperations.
//
// Thread-safety: the functions may be called from any thread; one process-wide mutex serialises
// them (a later caller waits until the first has registered everything).
#pragma once

#include <cstddef>
#include <string>

namespace KVTCOMMON {

// One pair: a device type's ATTR_VALUE_TYPE_* name and an OPERATION_* name.
struct OperationPair {
    const char* typeName;
    const char* operationName;
};

// A set: its pairs in registration order.
struct OperationSet {
    const OperationPair* pairs;
    std::size_t size;
    const OperationPair* begin() const { return pairs; }
    const OperationPair* end() const { return pairs + size; }
};

OperationSet DiscoveryAndReadSet();
OperationSet DiagnosticsSet();
OperationSet BootableStatusSet();
OperationSet FlashSet();
OperationSet WriteSet();
OperationSet CommandLineSet();

void InitializeStorageLibrary();
void RegisterDiscoveryOperations();
void RegisterDiagnosticOperations();
void RegisterBootableStatusOperation();
void RegisterFlashOperations();
void RegisterWriteOperations();
void RegisterCommandLineOperations();

void RegisterApplicationOperations(const std::string& applicationName, bool offline);

// The module registrations the functions above run. A null entry is a module this library does
// not have: its registration declares nothing.
struct StorageLibraryModules {
    void (*storage)() = nullptr;          // discovery, reads, associations, maintenance commands
    void (*maintenance)() = nullptr;      // maintenance and diagnostics reads
    void (*configuration)() = nullptr;    // write operations
    void (*flash)() = nullptr;            // firmware flash operations
    void (*controllerFlash)() = nullptr;  // the controller flash operation alone
};

// The modules in use: the storage module (STORAGEMOD::RegisterOperations), the configuration
// module (CONFIGMOD::RegisterOperations) and the flash module (FLASHMOD::RegisterOperations and
// FLASHMOD::RegisterControllerFlashOperation) unless replaced.
StorageLibraryModules GetStorageLibraryModules();
// Replaces the modules; takes effect for registrations that have not run yet (tests install stub
// modules before the first set function runs).
void SetStorageLibraryModules(const StorageLibraryModules& modules);

}  // namespace KVTCOMMON
