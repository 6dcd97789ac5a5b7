// The firmware flash module's registration. RegisterOperations declares the module's (device type,
// operation) rows and adds the flash status row: CHECK CONDITION, ILLEGAL REQUEST, ASC 2Ch (any
// ASCQ, any command status) reads as ATTR_VALUE_STATUS_DEVICE_FLASH_ERROR.
// RegisterControllerFlashOperation declares the controller flash alone. Whichever runs first does
// the work; then both change nothing (RegisterFlashStatusTranslation is the shared once-only
// guard). No row places a prototype: an application set enables the pairs it offers.
// Called by KVTCOMMON's core registrations; safe from several threads (the registry guards its
// tables).
#pragma once

#include <cstddef>

namespace FLASHMOD {

bool RegisterFlashStatusTranslation();
void RegisterOperations();
void RegisterControllerFlashOperation();
// Number of declaration rows RegisterOperations makes.
std::size_t RegistrationRowCount();

}  // namespace FLASHMOD
