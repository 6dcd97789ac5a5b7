// STORAGEMOD::RegisterMaintenanceOperations: makes the maintenance and diagnostic-read operations
// known per device type, without offering any: a device offers one only after an application set
// enables its pair. Runs its body once per process; later calls do nothing.
//
// Thread-safety: safe from any thread (a once-only guard).
#pragma once

#include <cstddef>

namespace STORAGEMOD {

void RegisterMaintenanceOperations();
// Number of (type, operation) declarations RegisterMaintenanceOperations makes.
std::size_t MaintenanceRegistrationRowCount();

}  // namespace STORAGEMOD
