// STORAGEMOD::RegisterOperations: the storage module's one registration entry.
//
// Binds the module's operations (discovery, reads, associations, on-request maintenance) to the
// eighteen device types that offer them, through the operation registry: a prototype row puts a new
// operation at the tail of the type's prototype list at once, so every device of the type runs it
// at its next reenumeration; every other row only declares the (type, operation) pair with its
// creator, for an application operation set to enable later (DeviceOperationRegistration::
// EnableOperation). Then adds two rows to the SCSI status table: CHECK CONDITION / ILLEGAL REQUEST
// with ASC 0x24 reads ATTR_VALUE_STATUS_INVALID_FIELD_IN_CDB, with ASC 0x26
// ATTR_VALUE_STATUS_INVALID_FIELD_IN_PARAMETER_LIST (any command status, any ASCQ).
//
// Runs at the end of the storage library's start-up. The first call does the work; later calls
// change nothing. Thread-safety: safe to call from several threads (later callers wait for the
// first); the registry guards its own tables.
#pragma once

#include <cstddef>

namespace STORAGEMOD {

void RegisterOperations();
// Number of (type, operation) declarations RegisterOperations makes.
std::size_t RegistrationRowCount();

}  // namespace STORAGEMOD
