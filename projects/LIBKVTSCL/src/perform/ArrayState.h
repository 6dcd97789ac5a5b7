// Small decisions about a controller, an array or its drives that several commands share.
// - IsInHBAMode: the controller's mode is HBA, HBA mode is enabled (pending), or a port is or will
//   be in HBA port mode.
// - CheckBootConnectorDrives(facade, array, drives, error): whether the array's place (boot
//   connector or not) is that of all the drives; drives on both kinds print an error (code 1), set
//   error, and compare the array with false.
// - TryDeleteArray: performs its delete, when offered, through the shared perform frame; a failure
//   printed (code 1), a success silent. DevicesOfTypeBelow: tree order. GetPercentFree / Used:
//   trimmed, else "Unknown"; GetFreeSpaceMB: free KiB / 1024 whole, else "0"; GetUsedSpace: a size
//   text, else "Unknown". Thread-safety: the executor's thread.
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
