// An enclosure processor (SEP) as the simulated drive cages and expander cards answer it, over
// the SCSI commands a disk answers (INQUIRY and the like, ScsiDisk.h):
//   RECEIVE DIAGNOSTIC RESULTS  SES pages 00h (supported), 01h (configuration), 02h (enclosure
//                               status) and 07h (element descriptor), page code valid set;
//   READ BUFFER mode 01h        buffer D0h (subcomponent versions on a drive cage, the ASIC
//                               revision on an expander card) and the subcomponent NVRAM images
//                               (20h I/O module, 01h backplane);
//   vendor 26h / 27h            the configuration mode (byte 6 = 11h read, 10h write);
//   WRITE BUFFER                firmware download, reassembled in the enclosure's image.
// The configuration page lists twenty-two type descriptor headers, one per element type 00h to
// 15h in order, and the element descriptors of the types that carry a version (fans, temperature
// sensors, audible alarm) begin with the enclosure's firmware revision.
//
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
