// Online changes of logical drives: Change Logical Drive Configuration (54h) and the jobs it
// queues on the controller.
//
// A 54h carries a whole LOGICAL_DRIVE_CONFIG for an existing logical drive. One that keeps the
// layout (drives, offset, blocks per drive, size, level, stripe) is only stored, once its
// wAssignedDrives equals its map. Any other is checked (drives present and healthy, a valid level
// and group count with the drives it consumes, a stripe, a size from the current one up to what
// the drives hold, an extent strictly apart from every other logical drive's current extent and
// from the original extent of a job that failed; a queued job ends before this one starts, so
// the blocks it leaves are free by then), stored with bConfigurationFlags bit 1 set, its former
// configuration kept for 55h, and queued.
// A refused 54h answers CHECK CONDITION (illegal request, 26h) and leaves its reason in
// Controller::transformRefusals; a 54h for a logical drive whose job has not ended is refused.
//
// A 54h of a degraded logical drive (status 3) that only puts healthy unused drives in the place
// of failed ones is a heal: stored as it is and queued as a rebuild (status 5, the first new drive
// rebuilding, the blocks left per drive falling; 4 while queued), which ends in status 0.
//
// One job per controller runs at a time, on the platform clock: its drive reports status 10
// (expanding) and the blocks left falling, the drives behind it 12 (queued). When the blocks left
// reach 0 the drive reports status 0 (3 with a failed data drive), its original configuration is
// dropped and the next job starts. The data stays where the host sees it: logical blocks keep
// their contents.
//
// Thread-safety: none of its own; called under the machine's lock.
#pragma once

#include "sim/src/controller/ControllerFirmware.h"

namespace sim {

void ChangeLogicalDriveConfiguration(BmicCall& call);
// Runs the controller's jobs up to the platform clock's present.
void AdvanceTransformations(Controller& controller);

}  // namespace sim
