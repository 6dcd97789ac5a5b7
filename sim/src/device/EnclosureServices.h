// An enclosure processor (SEP) as the simulated cages and expander cards answer it, beyond what a
// disk answers (ScsiDisk.h): RECEIVE DIAGNOSTIC RESULTS SES pages 00h, 01h, 02h and 07h; READ
// BUFFER mode 01h buffer D0h (subcomponent versions or the ASIC revision) and the subcomponent
// NVRAM images (20h I/O module, 01h backplane); vendor 26h / 27h the configuration mode; WRITE
// BUFFER the firmware download, reassembled in the enclosure's image. The configuration page lists
// one type descriptor header per element type 00h to 15h; the descriptors of versioned types begin
// with the firmware revision.
// Thread-safety: none of its own; called under the machine's lock.
#pragma once

#include <cstdint>
#include <vector>

#include "sim/src/Model.h"
#include "sim/src/device/Exchange.h"

namespace sim {

// Runs one CDB on the SEP of `enclosure`; `occupiedBays` lists the bays (from 1) holding a drive.
void ExecuteEnclosure(Enclosure& enclosure, const std::vector<std::uint8_t>& occupiedBays,
                      Exchange& x);

}  // namespace sim
