// The order the command line lists devices in: one text key per device, compared byte by byte.
//
// GetDeviceSortKey(device, physicalView): the owning controller's title and a blank; a controller
// adds its serial number (when it has one) and ends there. Then, in the logical view, the title
// (padded) of the array the device goes under (a shared spare under the array ChooseSpareArray
// picks next, recorded with RecordSparePlacement), behind "y" for a drive unsupported for RAID
// and "z" for a hidden one; in the physical view the title of its enclosure, behind "AAA " unless
// the drive is unassigned. Then the device's own padded title: a spare's behind "z", a logical
// drive's behind its array's title and its zero-padded data offset. A SEP's or an expander's key
// is "z" and its own padded title alone. Every part ends with a blank. titles, when given, keeps
// what the keys of one sort share (the titles of owning controllers, arrays and enclosures),
// made once for the sort, and notes when a key depended on the keys made before it; the devices
// must not change while it is used.
//
// ChooseSpareArray(device, reset): for a spare of a RAID array (a physical drive with a drive
// type other than unassigned and spare associations), the first of its spare-associated arrays
// whose placement ("<array number>:<drive title>") is in neither the placement list nor the tried
// list, which it joins; the device itself when none is left or it is no such spare. reset empties
// the tried list first; passedOver, when given, is set when an array was passed over because its
// placement was taken (the choice then depends on the devices met before).
// RecordSparePlacement(drive, placement): the placement of a drive under an array joins the
// placement list once. ClearSparePlacements empties both lists.
//
// Thread-safety: the two lists are process-wide and used on the executor's thread only.
#pragma once

#include <string>
#include <unordered_map>
#include <utility>

#include "COMMON/inc/SharedPtr.h"

namespace Core {
class Device;
}

namespace KVTSCL_PRIVATE {

struct SortKeyTitles {
    // The title of a device's owning controller, by the device's parent.
    std::unordered_map<const Core::Device*, std::string> ownerTitles;
    // The padded title of an array or enclosure that heads devices, by the device.
    std::unordered_map<const Core::Device*, std::string> titles;
    // Set when a spare's placement passed an array over: its key, so the order, depends on the
    // devices keyed before it.
    bool orderDependent = false;
};

std::string GetDeviceSortKey(const Common::shared_ptr<Core::Device>& device, bool physicalView,
                             SortKeyTitles* titles = nullptr);
Common::shared_ptr<Core::Device> ChooseSpareArray(const Common::shared_ptr<Core::Device>& device,
                                                  bool reset, bool* passedOver = nullptr);
void RecordSparePlacement(const Common::shared_ptr<Core::Device>& drive,
                          const Common::shared_ptr<Core::Device>& placement);
void ClearSparePlacements();

}  // namespace KVTSCL_PRIVATE
