// The order the command line lists devices in: one text key per device, compared byte by byte, each
// part ending in a blank. GetDeviceSortKey(device, physicalView): the owning controller's title (a
// controller adds its serial number and ends there); then in the logical view the padded title of
// the array it goes under (a shared spare under the array ChooseSpareArray picks), behind "y" for a
// drive unsupported for RAID and "z" for a hidden one, in the physical view its enclosure's title
// behind "AAA " unless unassigned; then its own padded title (a spare's behind "z", a logical
// drive's behind its array's and its zero-padded data offset; SEPs and expanders "z" and their
// title alone). titles keeps what one sort's keys share; the devices must not change meanwhile.
// Thread-safety: the spare lists are process-wide, on the executor's thread only.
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
// For a spare of a RAID array, the first spare-associated array whose placement ("<array
// number>:<drive title>") is in neither the placement nor the tried list, which it joins; the
// device itself when none is left or it is no such spare. reset empties the tried list first;
// passedOver is set when an array was passed over because its placement was taken.
// RecordSparePlacement adds a placement once; ClearSparePlacements empties both lists.
Common::shared_ptr<Core::Device> ChooseSpareArray(const Common::shared_ptr<Core::Device>& device,
                                                  bool reset, bool* passedOver = nullptr);
void RecordSparePlacement(const Common::shared_ptr<Core::Device>& drive,
                          const Common::shared_ptr<Core::Device>& placement);
void ClearSparePlacements();

}  // namespace KVTSCL_PRIVATE
