// The storage library's start-up and the operation sets. Modules declare operations per device
// type; a set function runs the registrations its set needs, then enables its (type, operation)
// pairs in table order; a pair no module declared by then is dropped for good. Each function works
// on its first call only and each registration runs once per process, so any order works; nothing
// is undone.
// RegisterApplicationOperations picks by exact name, once: "kvt" and "kvtcli" writes and the
// command line's set, "kvt" flash, "kvtcli" diagnostics, any name discovery and, offline, bootable
// status.
// Thread-safety: any thread; one process-wide mutex serialises them.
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
