// CONFIGMOD::RegisterOperations: the configuration module's one registration entry. It declares the
// module's (device type, operation) pairs in a fixed order: each row binds the type name to the
// schema class's prototype list (unless an earlier module did) and hands the registry a creator
// (the first creator of a name is kept). No row places a prototype: an application set enables the
// pairs it offers; a pair declared before stays as it was.
// Called by KVTCOMMON::RegisterWriteOperations; the first call does the work, later ones change
// nothing. Safe from several threads (later callers wait for the first).
#pragma once

#include <cstddef>

namespace CONFIGMOD {

void RegisterOperations();
// Number of (type, operation) declarations RegisterOperations makes.
std::size_t RegistrationRowCount();

}  // namespace CONFIGMOD
