// Online changes of logical drives: Change Logical Drive Configuration (54h) and the jobs it
// queues. A 54h keeping the layout is only stored (once wAssignedDrives equals its map). Any other
// is checked (healthy drives, level, groups, stripe, a size from the current up to what the drives
// hold, an extent apart from every current extent and a failed job's original), stored with
// bConfigurationFlags bit 1, the former configuration kept for 55h, and queued. A refusal is CHECK
// CONDITION (26h), its reason in Controller::transformRefusals; so is a 54h while the drive's job
// runs. A 54h of a degraded drive that only replaces failed drives with healthy unused ones is a
// heal, queued as a rebuild (status 5, 4 while queued). One job per controller runs at a time on
// the platform clock: status 10 and blocks left falling, drives behind it 12; at 0 it reports 0 (3
// with a failed data drive) and the next starts. Logical blocks keep their contents.
#pragma once

#include "sim/src/controller/ControllerFirmware.h"

namespace sim {

void ChangeLogicalDriveConfiguration(BmicCall& call);
// Runs the controller's jobs up to the platform clock's present.
void AdvanceTransformations(Controller& controller);

}  // namespace sim
