// Display names shared by the details pages: a controller's labels and location by its slot, a
// SEP's heading, a PCIe transfer size and an array's name by its kind; the capacity texts
// (FormatCapacityText, GetLogicalDriveSizeText) come from
// LIBKVTCOMMON/src/services/CapacityTexts.h.
//
// Names and locations are composed display texts (DisplayText.h) whose device texts are escaped.
//
// Thread-safety: stateless; the device reads take the devices' own locks.
#pragma once

#include <cstdint>
#include <string>

#include "COMMON/inc/SharedPtr.h"
#include "LIBKVTCOMMON/src/services/CapacityTexts.h"

namespace Core {
class Device;
}

namespace KVTSAL {

// Location starts as unknown, label empty, embedded false; the marketing label is set only when
// the controller has both a slot and a name.
void GetControllerName(Common::shared_ptr<Core::Device> controller, bool& embedded,
                       std::string& location, std::string& label, std::string& marketingLabel);
std::string GetSEPDisplayText(Common::shared_ptr<Core::Device> sep);
// Codes 1 to 6: 128 to 4096 bytes; any other: "ATTR_NAME_DEFAULT_VALUE".
std::string FormatPcieTransferSize(std::uint8_t code);
// key + "|" + label + "|" + number of logical drives below the array; the key by kind (split
// mirror backup, cache array, with spare, plain) and form (short or long).
std::string GetArrayDisplayName(Common::shared_ptr<Core::Device> array, bool shortForm);

}  // namespace KVTSAL
