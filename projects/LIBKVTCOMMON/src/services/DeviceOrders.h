// Device orders by location (port, box, bay), serial number, array number, unique id and slot, and
// the exchange sorts by them, as both roads order devices. Each test answers whether a may stay
// before b, true when either side lacks the attribute: not a strict weak order, so use the exchange
// sort (SortDevicesBy), never std::sort or an ordered map.
// - ComparePortBoxBay: two-character ports ("1I", "2E") by digit and letter (E last), others by
//   length then bytes; boxes and bays by number, the LUN between a drive's two actuators.
// - The other tests compare text ("10" before "9").
// - SortDevicesBy...: equal neighbours are exchanged each time they meet; an unplaceable device
//   never moves.
// Thread-safety: reads through the devices' locked accessors; no state.
#pragma once

#include <cstdint>
#include <string>

#include "COMMON/inc/SharedPtr.h"
#include "VELDMOD/core/src/DeviceAssociation.h"

namespace KVTSAL {

bool ComparePortBoxBay(Common::shared_ptr<Core::Device> a, Common::shared_ptr<Core::Device> b);
bool CompareSerialNumber(Common::shared_ptr<Core::Device> a, Common::shared_ptr<Core::Device> b);
bool CompareArrayNumber(Common::shared_ptr<Core::Device> a, Common::shared_ptr<Core::Device> b);
bool CompareUniqueId(Common::shared_ptr<Core::Device> a, const Common::shared_ptr<Core::Device>& b);
bool CompareSlot(Common::shared_ptr<Core::Device> a, const Common::shared_ptr<Core::Device>& b);

// What ComparePortBoxBay reads of one device, read once for a sort that compares each device
// many times: LocationKeyBefore(LocationKey(a), LocationKey(b)) is ComparePortBoxBay(a, b).
struct LocationKey {
    explicit LocationKey(const Common::shared_ptr<Core::Device>& d);

    Common::shared_ptr<Core::Device> device;
    bool hasPort = false, hasBox = false, hasBay = false, multiActuator = false;
    std::string port, box;
    int boxNumber = 0;
    std::uint64_t bay = 0, lun = 0;
};
bool LocationKeyBefore(const LocationKey& a, const LocationKey& b);

void SortDevicesByPortBoxBay(Core::DeviceList::iterator first, Core::DeviceList::iterator end);
void SortDevicesBySerialNumber(Core::DeviceList::iterator first, Core::DeviceList::iterator end);
void SortDevicesByUniqueId(Core::DeviceList::iterator first, Core::DeviceList::iterator end);
void SortDevicesBySlot(Core::DeviceList::iterator first, Core::DeviceList::iterator end);

}  // namespace KVTSAL
