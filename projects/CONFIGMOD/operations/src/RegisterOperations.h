// CONFIGMOD::RegisterOperations: the configuration module's one registration entry.
//
// Declares 163 (device type, operation) pairs of the module's 132 operation classes on nine
// device types, in a fixed order, through the operation registry: each row binds the type name to
// the schema class's prototype list (unless an earlier module bound it) and hands the registry a
// creator; the registry keeps the first creator of each operation name. No row places a
// prototype: an application operation set enables the pairs it offers
// (Core::DeviceOperationRegistration::EnableOperation). A pair declared before (by another module)
// stays as it was.
//
// Called by the application's start-up (KVTCOMMON::RegisterWriteOperations). The first call does
// the work; later calls change nothing. Thread-safety: safe to call from several threads (later
// callers wait for the first); the registry guards its own tables.
#pragma once

#include <cstddef>

namespace CONFIGMOD {

void RegisterOperations();
// Number of (type, operation) declarations RegisterOperations makes.
std::size_t RegistrationRowCount();

}  // namespace CONFIGMOD
