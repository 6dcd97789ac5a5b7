// Display names of devices: the plain-English texts that reports and the command-line engine
// show for controllers, arrays, enclosures, drives, logical drives and SEPs, for instance
// "Physical Drive (600 GB SAS HDD) 1I:1:3", "Logical Drive 2", "SAS Array A" or a controller's
// marketing name with its slot. Each takes one device, reads its attributes (and, where said, one
// related device's) and gives a new text; an empty handle gives an empty text (false).
//
// - GetControllerModeName (array controller): "HBA Mode" for a controller in HBA mode whose
//   ports are all in HBA port mode, "RAID Mode" / "Unsupported Mode" for a Dravel adapter of a
//   controller that supports HBA mode (by its own mode), else empty; always empty for a device
//   that supports mixed mode.
// - AreAllPortsInHBAMode: every port at or below the device is in HBA port mode (true without
//   ports).
// - GetControllerDisplayName (array controller or host bus adapter): a host bus adapter's
//   marketing name ("Host Bus Adapter" without one; "Standard NVM Express Controller" for an NVMe
//   adapter); a controller's marketing name (else by adapter type "Dravel Controller", "Generic
//   Array Controller" or "Fennix Controller"), its mode in parentheses, its slot (" in slot 3",
//   " in Embedded Slot" for slot 0, " in Unknown Slot") and, with all five cabinet, cell and I/O
//   attributes, those in parentheses.
// - GetArrayDisplayName: the drives' interface word, " Array " (a cache array: " Lumbrel Array "
//   on the maker's controllers, " Tessivo 4.0 Array " elsewhere) and the array's label.
// - GetEnclosureDisplayName (storage enclosure or drive cage): the marketing name, else the
//   product id, else "Storage Enclosure"; "Internal Drive Cage" for an internal one unless it has
//   a marketing name and a serial number; then " at Port P : Box B" as far as known.
// - GetDriveDisplayName (physical or tape drive): "Physical Drive (<capacity> <protocol> <sector
//   format> <recording> <SED> <media>) " or "Tape Drive ", then port, box (not box "0") and bay
//   joined by ":".
// - GetLogicalDriveDisplayName: "Logical Drive " and the one-based number; a cache logical drive
//   adds " (<feature> for Logical Drive <primary>)".
// - GetSEPDisplayName: the marketing name, else "SEP" (under a storage enclosure "Enclosure SEP")
//   followed by " (<vendor> <product>)".
//
// Thread-safety: each function reads the tree under the device's tree mutex.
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
