// Capacity texts: a size in a binary unit (views and console printers), in binary and decimal
// units, and a drive's capacity in decimal units (name and label). GetCapacityUnitKey picks a
// size's unit in KiB: tera above 2^30 KiB, giga above 2^20, else mega; it answers the text ("TiB",
// "GiB", "MiB") or the key ("STR_TIB", ...; "_PERCENT" added for the percent form). FormatCapacity
// takes any key or text of a unit (STR_TB, TB, STR_TIB, STR_TIB_PERCENT, TiB and the giga and mega
// forms): tera and giga with one decimal, mega whole, rounded down, every divisor binary; any other
// unit gives an empty text.
// Thread-safety: stateless.
#pragma once

#include <cstdint>
#include <string>

#include "COMMON/inc/SharedPtr.h"

namespace Core {
class Device;
}

namespace KVTCOMMON {

std::string GetCapacityUnitKey(double sizeKiB, bool percent, bool unitText);
std::string FormatCapacity(double sizeKiB, std::string unit);

}  // namespace KVTCOMMON

namespace KVTSAL {

// Final text: the binary size, then the decimal one in brackets ("465.76 GiB (500.11 GB)"); below
// 2^30 bytes whole MiB and MB, from there two decimals (half up).
std::string FormatCapacityText(std::uint64_t bytes);
// FormatCapacityText of the logical drive's ATTR_NAME_VOLUME_SIZE_KB (0 when absent).
std::string GetLogicalDriveSizeText(Common::shared_ptr<Core::Device> logicalDrive);

// A byte count in decimal units: below 10^12 bytes whole GB ("600 GB"; exactly 73,407,865,856
// bytes shows as "72 GB"), from there TB with one decimal rounded down, the decimal left out when
// it is 0 ("1.2 TB", "2 TB").
std::string FormatDecimalCapacity(std::uint64_t bytes);

}  // namespace KVTSAL
