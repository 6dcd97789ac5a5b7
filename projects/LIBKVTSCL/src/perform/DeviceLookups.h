// Questions the command line keeps asking of the device tree. None changes a device or prints.
// Absence shows in the result: false, an empty text, an empty handle, or the argument itself.
//
// - IsDeviceType(device, type): its ATTR_NAME_TYPE is exactly type.
// - FindOwningEnclosure(device): the device or its nearest storage-enclosure ancestor; the device
//   itself when the walk reaches the root without one (a walk that stops at a device without a
//   type answers that device).
// - FindArrayOfDevice(device): a data, transient-data or spare drive's array (the first device of
//   the first of those associations it holds), a logical drive's parent, an array itself,
//   anything else itself.
// - FindPortOfDevice(device): the first device of its ASSOCIATION_PORT_DEVICE, else itself.
// - FirstAssociatedDevice(device, association): the first device of that association; empty
//   when the device lacks it or it holds none.
// - CopyDevicePointer(device): another handle to the device.
// - UsesBoxBayAddressing(device, tape): the first physical (tape: tape) drive at or below the
//   device carries both ATTR_NAME_BOX and ATTR_NAME_BAY. UsesPortAddressing(device): the first
//   physical drive at or below it carries ATTR_NAME_PORT.
// - GetEffectiveDriveType(device): a physical drive's ATTR_NAME_DRIVE_TYPE, where
//   ..._UNSUPPORTED_FOR_RAID becomes ..._HBA_MODE (exposed) or ..._UNSUPPORTED_HIDDEN when the
//   controller or the drive's port is in HBA mode or the controller has no mixed mode, then
//   ..._UNSUPPORTED_HIDDEN for a hidden drive on a mixed port, then ..._HBA_MODE_PENDING when the
//   controller has no mixed mode and HBA mode is pending; empty for other devices.
// - HaveSameInterface(a, b): both carry ATTR_NAME_INTERFACE with the same text.
// - UnassignedDrives(under): the unassigned physical drives at or below the device, in tree order.
// - StripStarSuffix(text): the text before its first "*".
// - FindDriveByLocation(root, parts, unassignedOnly): the physical drive at the typed location
//   (box:bay, port:box:bay, or port:box:bay:lun counting LUNs from 1) below root; under an array
//   only its data drives; with unassignedOnly only unassigned drives; a port is tried as typed,
//   then in lower case. Empty when nothing fits or the parts do not fit the root's addressing.
// - IsAllowedArgumentValue(device, operation, argument, value): the operation's capability on
//   the device lists value among the instances of argument.
// - GetRelatedDevices(device, filter): the devices related to it (by a fixed table of
//   associations, its children, and for a controller or storage system its tape drives), of the
//   filter's type when one is given, ordered by SortDeviceListByLocation; a device reached twice
//   is listed twice.
// - LocationLess(a, b): a may stay before b in port, box, bay order (internal ports before
//   external ones of the same connector number, a shorter port text first, boxes and bays as
//   numbers). It answers true as soon as either lacks an attribute it compares, so it is no
//   strict order: sort with SortDeviceListByLocation only, never std::sort or an ordered map.
// - SortDeviceListByLocation(first, last): the exchange sort with LocationLess (passes of n-1,
//   n-2 ... 1 comparisons; a pair is exchanged whenever LocationLess answers false).
// - IncrementNumberText, DecrementNumberText(text): the decimal number of the text (optional
//   blanks, sign and fraction; 0 without one) plus or minus one, truncated toward zero and
//   written as a 32-bit decimal ("2.7" gives "3" and "1"); a result beyond 32 bits is saturated.
//
// FindOwningController is KVTCOMMON::FindOwningController.
//
// Thread-safety: the executor's thread; each read takes the device's own lock.
#pragma once

#include <string>
#include <vector>

#include "COMMON/inc/SharedPtr.h"
#include "STORAGEMOD/schema/src/common/DeviceSort.h"
#include "VELDMOD/core/src/DeviceAssociation.h"

namespace Core {
class Device;
class DeviceOperation;
}  // namespace Core

namespace KVTSCL_PRIVATE {

using DevicePtr = Common::shared_ptr<Core::Device>;

bool IsDeviceType(const DevicePtr& device, const std::string& type);
DevicePtr FindOwningEnclosure(DevicePtr device);
DevicePtr FindArrayOfDevice(DevicePtr device);
DevicePtr FindPortOfDevice(DevicePtr device);
DevicePtr FirstAssociatedDevice(const DevicePtr& device, const char* association);
DevicePtr CopyDevicePointer(const DevicePtr& device);
bool UsesBoxBayAddressing(const DevicePtr& device, bool tape);
bool UsesPortAddressing(const DevicePtr& device);
std::string GetEffectiveDriveType(const DevicePtr& device);
bool HaveSameInterface(const DevicePtr& a, const DevicePtr& b);
Core::DeviceList UnassignedDrives(const DevicePtr& under);
std::string StripStarSuffix(const std::string& text);
DevicePtr FindDriveByLocation(DevicePtr root, const std::vector<std::string>& parts,
                              bool unassignedOnly);
bool IsAllowedArgumentValue(const DevicePtr& device,
                            const Common::shared_ptr<Core::DeviceOperation>& operation,
                            const std::string& argument, const std::string& value);
Core::DeviceList GetRelatedDevices(const DevicePtr& device, const std::string& filter);

bool LocationLess(const DevicePtr& a, const DevicePtr& b);

template <class Iterator>
void SortDeviceListByLocation(Iterator first, Iterator last) {
    SortDevicesBy(first, last,
                  [](const DevicePtr& a, const DevicePtr& b) { return LocationLess(a, b); });
}

std::string IncrementNumberText(const std::string& text);
std::string DecrementNumberText(const std::string& text);

}  // namespace KVTSCL_PRIVATE
