// Join/split of mirrored logical drives (5Eh): a whole LOGICAL_DRIVE_CONFIG for the addressed
// logical drive, bBreakUpFlags saying what to do.
//
// - 1 (split): the addressed drive keeps the drives of the sent map, which must hold one drive of
//   each mirror pair (two of each group of three copies), with the sent fault tolerance (0 from a
//   two-way mirror, 2 from three copies). The other drives become logical drive
//   wOtherVolumeDriveNumber, RAID 0, with the same layout and data, dwOtherVolumeSignature as its
//   signature and the source's signature as its other-signature; it is hidden from the host when
//   bit 1 of bBIOSDisableFlag is set in the request. The addressed drive names the new one's
//   signature as its other-signature; its own hidden bit stays as it was.
// - 2 (join), 14 (rollback join): logical drive wOtherVolumeDriveNumber is absorbed (its number
//   is free again) and the addressed drive takes the sent map, which must be the drives of both,
//   and the sent fault tolerance (2 or 6). With 14 the data of the split-mirror backup of the two
//   (bit 1 of bKVTScratchPadLogicalDriveProperty) wins.
// Refused (CHECK CONDITION, invalid field, nothing changed): a missing addressed drive, a map not
// one per pair or group, a split number in use or out of range, a missing or equal partner, any
// other flag value.
//
// Thread-safety: none of its own; called under the machine's lock.
#pragma once

#include "sim/src/controller/ControllerFirmware.h"

namespace sim {

void JoinSplitLogicalDrive(BmicCall& call);  // 5Eh

}  // namespace sim
