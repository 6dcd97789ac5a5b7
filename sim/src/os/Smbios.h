// The simulated firmware's SMBIOS table as the firmware-table interface returns it for provider
// 'RSMB', table 0: the 8-byte raw header (calling method 0, major and minor version, revision 0,
// table length), then BIOS Information (type 0), System Information (type 1), one Processor
// Information (type 4) per processor, System Slots (type 9) and End of Table (type 127), each its
// formatted area and its string set (two zero bytes when it has no strings). OEM structures (type
// 0xC0) pad the table to `fillerBytes` when set.
//
// Thread-safety: a pure function of the model.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/src/Model.h"

namespace sim {

// The whole block, header included; empty when the machine has no table.
std::vector<std::uint8_t> EncodeSmbiosTable(const Hardware& hardware);

}  // namespace sim
