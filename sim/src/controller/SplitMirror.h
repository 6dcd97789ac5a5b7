// Join and split of mirrored logical drives (5Eh): a whole LOGICAL_DRIVE_CONFIG for the addressed
// drive, bBreakUpFlags saying what. 1 split: the addressed drive keeps the sent map (one drive of
// each pair, two of each three) with the sent fault tolerance; the others become drive
// wOtherVolumeDriveNumber, RAID 0, same layout and data, dwOtherVolumeSignature as signature and
// each naming the other's as other-signature; hidden when bit 1 of bBIOSDisableFlag is set. 2 join,
// 14 rollback join: drive wOtherVolumeDriveNumber is absorbed (its number freed), the addressed one
// takes the sent map of both with the sent fault tolerance; with 14 the split-mirror backup's data
// wins. Refused (CHECK CONDITION, invalid field, nothing changed): no addressed drive, a map not
// one per pair or group, a split number in use or out of range, a missing or equal partner, any
// other flag. Thread-safety: none of its own; called under the machine's lock.
#pragma once

#include "sim/src/controller/ControllerFirmware.h"

namespace sim {

void JoinSplitLogicalDrive(BmicCall& call);  // 5Eh

}  // namespace sim
