// The firmware flash module's registration.
//
// RegisterOperations declares the module's 22 (device type, operation) rows (21 distinct pairs of
// sixteen operation classes on seven device types) and adds the flash status row: a command that
// fails with CHECK CONDITION, ILLEGAL REQUEST, ASC 2Ch (any ASCQ, any command status) reads as
// ATTR_VALUE_STATUS_DEVICE_FLASH_ERROR. RegisterControllerFlashOperation declares the controller
// flash alone. Whichever of the two runs first does its work; after that both change nothing
// (RegisterFlashStatusTranslation is the shared once-only guard: true on its first call only).
// No row places a prototype: an application set enables the pairs it offers.
//
// Called by the application's start-up (KVTCOMMON's core registrations). Thread-safety: safe to
// call from several threads; the registry guards its own tables.
#pragma once

#include <cstddef>

namespace FLASHMOD {

bool RegisterFlashStatusTranslation();
void RegisterOperations();
void RegisterControllerFlashOperation();
// Number of declaration rows RegisterOperations makes.
std::size_t RegistrationRowCount();

}  // namespace FLASHMOD
