// Logical-drive commands that bring a volume back or renumber volumes: Accept Media Exchange (E0h)
// and Reorder Logical Drives (56h); 52h and the heal through 54h live with the configuration
// commands.
// E0h takes a volume whose failed drives were exchanged (bMediaExchanged): the flag clears and it
// rebuilds (status 5, a queued job ending in 0); a volume without the flag, or none, is refused.
// 56h carries REORDER_LOGICAL_DRIVES: entry i is the new number of the volume numbered i (bytes of
// pbUnitNumber up to 32 drives, else words at the header's offset, the controller's maximum of
// them). A map that is no permutation of 0 .. maximum - 1 is refused, changing nothing; otherwise
// every volume takes its new number with configuration, state, label and data.
// Thread-safety: none of its own; called under the machine's lock.
#pragma once

#include "sim/src/controller/ControllerFirmware.h"

namespace sim {

void AcceptMediaExchange(BmicCall& call);
void ReorderLogicalDrives(BmicCall& call);

}  // namespace sim
