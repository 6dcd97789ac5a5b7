// STORAGEMOD::RegisterOperations: the storage module's one registration entry. It binds the
// module's operations (discovery, reads, associations, on-request maintenance) to the device types
// offering them: a prototype row puts the operation at the tail of the type's list at once (every
// device runs it at its next reenumeration), every other row only declares the pair for an
// application set to enable. It adds two SCSI status rows: CHECK CONDITION / ILLEGAL REQUEST with
// ASC 24h reads ATTR_VALUE_STATUS_INVALID_FIELD_IN_CDB, with ASC 26h
// _INVALID_FIELD_IN_PARAMETER_LIST.
// Runs at the end of the storage library's start-up; the first call works, later ones change
// nothing; safe from several threads (later callers wait).
#pragma once

#include <cstddef>

namespace STORAGEMOD {

void RegisterOperations();
// Number of (type, operation) declarations RegisterOperations makes.
std::size_t RegistrationRowCount();

}  // namespace STORAGEMOD
