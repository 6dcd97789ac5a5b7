// The controller's managed self-encrypting-drive writes (BMIC E8h, sub-command in the parameter)
// and the SED status refresh (1Fh), changing its ManagedSedState and the drives'
// dwDriveFeatureFlags (bit 5 locked, 9 factory, 11 owned here, 12 foreign, 16 needs a reset key).
// Keys, passwords and PSIDs are checked against salted hashes of their 32-byte fields; none is
// kept. 01h local mode on (refused while on), 10h remote on, 04h off; 02h sets or deletes the
// password (the master key must match); 05h unlocks (a miss lowers the attempts, at 0 unlocks are
// suspended); 03h replaces the master key (the old one must match). 08h takes mapped factory
// drives, 06h reverts mapped owned drives, 07h one drive whose PSID matches, 0Ah imports foreign
// drives whose key matches; reverts erase the blocks. 1Fh refreshes one drive or all. A write that
// fails a check is refused with CHECK CONDITION and changes nothing.
#pragma once

#include "sim/src/controller/ControllerFirmware.h"

namespace sim {

void SetManagedSed(BmicCall& call);
void RefreshSedSecurityStatus(BmicCall& call);

}  // namespace sim
