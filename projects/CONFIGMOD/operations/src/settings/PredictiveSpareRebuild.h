// The predictive spare rebuild switch of an array controller: bit 7 of bDriveConfigurationFlags in
// its parameters (64h / 63h), set for predictive, clear for legacy. In predictive mode RAID 0
// logical drives carry their array's spares in their spare map (50h / 51h); in legacy it is empty.
// On sends 63h first, then fills the RAID 0 maps; off empties them first, then 63h, so a RAID 0
// drive never holds spares in legacy mode. SetPredictiveSpareRebuild sends nothing more (and
// answers false) when the sense finds that mode already. ApplyRaid0SpareMaps touches only present
// RAID 0 drives neither failed nor locked. Commands go through ExecuteAndReport with the caller's
// result (a failure stops the rest). Writes are built only from replies read fresh in the same
// call, maps placed bounded (one that does not fit fails that drive). No rollback of drives already
// rewritten; nothing is published until the next reenumeration. The caller holds the controller.
#pragma once

#include "VELDMOD/core/src/OperationReturn.h"

namespace Schema {
class ArrayController;
}

namespace Operations {

void TogglePredictiveSpareRebuild(Schema::ArrayController& controller,
                                  Core::OperationReturn& result);
bool SetPredictiveSpareRebuild(Schema::ArrayController& controller, bool on,
                               Core::OperationReturn& result);
void DisablePredictiveSpareRebuild(Schema::ArrayController& controller,
                                   Core::OperationReturn& result);
void ApplyRaid0SpareMaps(Schema::ArrayController& controller, Core::OperationReturn& result,
                         bool clear);

}  // namespace Operations
