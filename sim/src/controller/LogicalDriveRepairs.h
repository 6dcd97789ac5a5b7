// Logical-drive commands that bring a volume back or renumber volumes: Accept Media Exchange (E0h)
// and Reorder Logical Drives (56h). Bypass Volume State (52h) and the heal through 54h live with
// the configuration commands (ControllerFirmware.cpp, Transformations.cpp).
//
// E0h takes a volume whose failed drives were exchanged (bMediaExchanged set): the flag clears and
// the volume rebuilds (status 5, a rebuild job of the controller's queue, ending in status 0). A
// volume without the flag, or no volume at the number, is refused.
//
// 56h carries REORDER_LOGICAL_DRIVES: entry i is the new number of the volume now numbered i. Up
// to 32 logical drives the bytes of pbUnitNumber, above that the words at the offset the header
// names (as many as the controller's maximum, whose count the header must state). A map that is
// not a permutation of 0 .. maximum - 1 is refused and changes nothing; otherwise every volume
// takes its new number with its configuration, state, label and data.
//
// Thread-safety: none of its own; called under the machine's lock.
#pragma once

#include "sim/src/controller/ControllerFirmware.h"

namespace sim {

void AcceptMediaExchange(BmicCall& call);
void ReorderLogicalDrives(BmicCall& call);

}  // namespace sim
