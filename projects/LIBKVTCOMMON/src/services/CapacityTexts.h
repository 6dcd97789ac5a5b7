// Capacity texts: a size shown with a binary unit (the browser views and the command-line
// printers), a size in both binary and decimal units, and a drive's capacity in decimal units (its
// display name and label).
//
// GetCapacityUnitKey picks the unit of a size in KiB: above 2^30 KiB tera, above 2^20 KiB giga,
// else mega (both comparisons strict). It answers the unit text ("TiB", "GiB", "MiB") when asked
// for text, else the string-table key ("STR_TIB", "STR_GIB", "STR_MIB") with "_PERCENT" added for
// the percent form. FormatCapacity writes the size in a unit given by any of its keys or texts:
// tera ("STR_TB", "TB", "STR_TIB", "STR_TIB_PERCENT", "TiB") and giga ("STR_GB", "GB",
// "STR_GIB", "STR_GIB_PERCENT", "GiB") with one decimal, rounded down; mega ("STR_MB", "MB",
// "STR_MIB", "STR_MIB_PERCENT", "MiB") whole, rounded down. Every divisor is binary, the
// decimal-looking keys included. Any other unit gives an empty text.
//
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
