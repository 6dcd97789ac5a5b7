// Small decisions about a controller, an array or its drives that several commands share.
//
// - IsInHBAMode(device): the device's controller is in HBA mode or about to be: its mode is HBA,
//   HBA mode is enabled (a change to it pending), or one of its ports is in HBA port mode or has
//   HBA mode pending.
// - CheckBootConnectorDrives(facade, array, drives, error): whether the array's place (on the boot
//   connector or not) is that of all the drives; drives on both kinds of port are an error
//   (printed, code 1, error set true), the answer then compares the array with false.
// - HasCacheLogicalDrive(device): a logical drive below it is a cache logical drive.
// - TryDeleteArray(facade, array): performs its delete operation, when it offers one, through the
//   shared perform frame; a failure is printed through the facade (code 1), a success is silent.
// - DevicesOfTypeBelow(under, type): the devices of that type below under, in tree order (none
//   below no device).
// - GetPercentFree, GetPercentUsed: the attribute trimmed, else "Unknown"; GetFreeSpaceMB: the
//   free kilobytes / 1024 as a whole number, else "0"; GetUsedSpace: the used kilobytes as a
//   size text, else "Unknown".
//
// Thread-safety: the executor's thread.
#pragma once

#include <string>

#include "COMMON/inc/SharedPtr.h"
#include "LIBKVTSCL/src/perform/CMFacade.h"
#include "VELDMOD/core/src/DeviceAssociation.h"

namespace KVTSCL_PRIVATE {

Core::DeviceList DevicesOfTypeBelow(const Common::shared_ptr<Core::Device>& under,
                                    const char* type);
bool IsInHBAMode(const Common::shared_ptr<Core::Device>& device);
bool CheckBootConnectorDrives(const CMFacade& facade, const Common::shared_ptr<Core::Device>& array,
                              const Core::DeviceList& drives, bool& error);
bool HasCacheLogicalDrive(const Common::shared_ptr<Core::Device>& device);
void TryDeleteArray(const CMFacade& facade, const Common::shared_ptr<Core::Device>& array);
std::string GetPercentFree(const Common::shared_ptr<Core::Device>& device);
std::string GetFreeSpaceMB(const Common::shared_ptr<Core::Device>& device);
std::string GetPercentUsed(const Common::shared_ptr<Core::Device>& device);
std::string GetUsedSpace(const Common::shared_ptr<Core::Device>& device);

}  // namespace KVTSCL_PRIVATE
