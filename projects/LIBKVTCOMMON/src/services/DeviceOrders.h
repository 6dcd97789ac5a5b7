// Device orders by location (port, box, bay), serial number, array number, unique id and slot,
// and the exchange sorts of device lists with them, as the browser's lists and the console's
// listings order devices.
//
// Each test answers whether a may stay before b, and answers true when an attribute it needs is
// missing on either side, so such devices keep their place. Such tests are not strict weak
// orders: use them with the exchange sort only (SortDevicesBy, STORAGEMOD/schema), never with
// std::sort or an ordered map.
// - ComparePortBoxBay: two-character ports ("1I", "2E") by digit and letter (E ports last, a port
//   with a digit second after the others), other ports by length then bytes; boxes by number;
//   bays by number, the LUN deciding between the two actuators of one multi-actuator drive.
// - CompareSerialNumber, CompareArrayNumber, CompareUniqueId, CompareSlot: text order ("10"
//   before "9").
// - SortDevicesByPortBoxBay, ...BySerialNumber, ...ByUniqueId, ...BySlot: the exchange sort with
//   those orders: equal neighbours are exchanged every time they meet, a device the order cannot
//   place is never moved.
//
// Thread-safety: reads attributes through the devices' locked accessors; no state.
#pragma once

#include "COMMON/inc/SharedPtr.h"
#include "VELDMOD/core/src/DeviceAssociation.h"

namespace KVTSAL {

bool ComparePortBoxBay(Common::shared_ptr<Core::Device> a, Common::shared_ptr<Core::Device> b);
bool CompareSerialNumber(Common::shared_ptr<Core::Device> a, Common::shared_ptr<Core::Device> b);
bool CompareArrayNumber(Common::shared_ptr<Core::Device> a, Common::shared_ptr<Core::Device> b);
bool CompareUniqueId(Common::shared_ptr<Core::Device> a, const Common::shared_ptr<Core::Device>& b);
bool CompareSlot(Common::shared_ptr<Core::Device> a, const Common::shared_ptr<Core::Device>& b);

void SortDevicesByPortBoxBay(Core::DeviceList::iterator first, Core::DeviceList::iterator end);
void SortDevicesBySerialNumber(Core::DeviceList::iterator first, Core::DeviceList::iterator end);
void SortDevicesByUniqueId(Core::DeviceList::iterator first, Core::DeviceList::iterator end);
void SortDevicesBySlot(Core::DeviceList::iterator first, Core::DeviceList::iterator end);

}  // namespace KVTSAL
