// The predictive spare rebuild switch of an array controller.
//
// The controller's spare activation mode is bit 7 of bDriveConfigurationFlags (byte 125) of its
// 512-byte parameters (sense 64h, set 63h): set for predictive spare rebuild, clear for legacy. In
// predictive spare rebuild the RAID 0 logical drives carry their array's spares in the spare map
// of their configuration (sense 50h, set 51h); in legacy mode that map is empty.
//
//   TogglePredictiveSpareRebuild  flips the bit. Turning it on: 63h first, then the RAID 0 maps
//       filled; turning it off: the maps emptied first, then 63h. So a RAID 0 logical drive never
//       holds spares while the controller is in legacy mode.
//   SetPredictiveSpareRebuild  sets the bit to the mode asked for, in the order above; when the
//       sense finds the controller in that mode already, nothing more is sent.
//   DisablePredictiveSpareRebuild  SetPredictiveSpareRebuild to off.
//   ApplyRaid0SpareMaps  for every array below the controller, every RAID 0 logical drive whose
//       status is present and neither failed nor a locked self-encrypting volume gets the array's
//       spare map (clear: an empty one); its data map is written back in place. Other drives are
//       never touched.
//
// Commands go through ExecuteAndReport with the caller's result: a failure is recorded there and
// nothing more is sent. A write is only ever built from a reply read in the same call, and maps go
// into a configuration only through the bounded map placement: a map that does not fit the reply
// fails the result (ATTR_VALUE_STATUS_FAILURE) and that drive gets no 51h. Fresh replies are read
// (the command cache is bypassed). There is no rollback of drives already rewritten. Nothing is
// published: the new mode and maps show after the next reenumeration.
//
// Thread-safety: the caller holds the controller (its tree mutex and controller lock).
#pragma once

#include "VELDMOD/core/src/OperationReturn.h"

namespace Schema {
class ArrayController;
}

namespace Operations {

void TogglePredictiveSpareRebuild(Schema::ArrayController& controller,
                                  Core::OperationReturn& result);
void SetPredictiveSpareRebuild(Schema::ArrayController& controller, bool on,
                               Core::OperationReturn& result);
void DisablePredictiveSpareRebuild(Schema::ArrayController& controller,
                                   Core::OperationReturn& result);
void ApplyRaid0SpareMaps(Schema::ArrayController& controller, Core::OperationReturn& result,
                         bool clear);

}  // namespace Operations
