// The controller's managed self-encrypting-drive writes (BMIC E8h write, the sub-command in the
// parameter) and the SED security status refresh (1Fh), changing the controller's ManagedSedState
// and its drives' dwDriveFeatureFlags (bit 5 locked, 9 factory state, 11 owned by this controller,
// 12 foreign, 16 needs a reset key). Keys, passwords and PSIDs are checked against salted hashes
// of their 32-byte fields; none is kept.
//
//   01h  local mode on: master key at 32 (not zero), identifier at 64, a controller password at 0
//        when not zero; refused while managed SED is on.        10h remote mode on.
//   04h  off: keys, password and mode bits cleared.
//   02h  controller password set (or with a zero field deleted); the master key at 32 must match.
//   05h  unlock: the password at 0; a miss lowers the attempts left, at 0 password operations are
//        suspended (every unlock refused); a match ends the wait for the password.
//   03h  master key and identifier: the key at 0 must match; the key at 32 becomes the key.
//   08h  take the mapped drives (each in factory state); 06h revert the mapped owned drives to
//        factory state, their blocks erased; 07h revert the drive at 0 (32-bit index) whose PSID
//        matches the one at 4, its blocks erased; 0Ah import the mapped foreign drives whose
//        foreign key matches the one at 128, each keeping the hash of the reset key at 160 as
//        ManagedSedState::resetKeys (none when that field is zero).
//   1Fh  refresh: target 0xFFFF every drive, else one drive index (parameter bits 24-31 low, the
//        index byte high); each drive with a scripted lock bit takes it.
// A write that fails a check is refused with CHECK CONDITION and changes nothing.
//
// Thread-safety: none of its own; called under the machine's lock.
#pragma once

#include "sim/src/controller/ControllerFirmware.h"

namespace sim {

void SetManagedSed(BmicCall& call);
void RefreshSedSecurityStatus(BmicCall& call);

}  // namespace sim
