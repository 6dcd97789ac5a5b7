// Display names of devices: the plain-English texts reports and the command line show ("Physical
// Drive (600 GB SAS HDD) 1I:1:3", "Logical Drive 2", "SAS Array A", a controller's marketing name
// with mode and slot). Each reads one device (and, where said, one related device) and gives a new
// text; an empty handle gives an empty text (false).
// GetControllerModeName: "HBA Mode" when the controller and all its ports are in HBA mode, "RAID
// Mode" / "Unsupported Mode" for a Dravel adapter of an HBA-capable controller, else empty (always
// with mixed mode). AreAllPortsInHBAMode is true without ports.
// Names fall back from marketing name to product id or adapter type to the class word; locations
// join port, box (not "0") and bay with ":"; logical drives count from 1.
// Thread-safety: each reads the tree under the device's tree mutex.
#pragma once

#include <string>

#include "COMMON/inc/SharedPtr.h"

namespace Core {
class Device;
}

namespace KVTCOMMON {

std::string GetControllerModeName(Common::shared_ptr<Core::Device> device);
bool AreAllPortsInHBAMode(Common::shared_ptr<Core::Device> device);
std::string GetControllerDisplayName(Common::shared_ptr<Core::Device> device);
std::string GetArrayDisplayName(Common::shared_ptr<Core::Device> device);
std::string GetEnclosureDisplayName(Common::shared_ptr<Core::Device> device);
std::string GetDriveDisplayName(Common::shared_ptr<Core::Device> device);
std::string GetLogicalDriveDisplayName(Common::shared_ptr<Core::Device> device);
std::string GetSEPDisplayName(Common::shared_ptr<Core::Device> device);

}  // namespace KVTCOMMON
