// The controller's encryption writes (BMIC 1Eh write, the sub-command in the parameter), changing
// the controller's EncryptionState and its logical drives (Model.h). No password or key is kept:
// a role's password is a salted hash, set by tests through Machine::Modify.
//
//   14h  verify password: bPassword (16 bytes) against the role's (dwRole) hash. A miss lowers that
//        role's attempts; with none left the role is locked out (every verification refused).
//   10h  rekey: dwKeyType 1 the controller key, 2 a drive's data key (the key generations rise);
//        4 encodes a logical drive keeping its blocks, 8 encodes it with its blocks zeroed
//        (bEncryptionFlags bit 0 set), 16 takes its encryption off (bit 0 cleared). An unknown
//        logical drive: CHECK CONDITION.
//   0Ah  remote key set: starts the scripted key-exchange status of the 07h read.
//   0Dh  set mode: dwAction bit 0 enabled, bit 1 local key mode; refused while the self-test has
//        failed.
//   12h  return to factory: encryption off, passwords and the key exchange cleared.
//   0Ch  a role's new password; 0Eh the local key cache on or off (when supported); 15h the
//        recovery question and answer (hashed), 16h a new crypto-officer password given with the
//        matching answer; 19h/1Bh/1Ch/1Dh the boot password set, removed, suspended, resumed;
//        1Ah volumes unlocked (no longer waiting for the boot password); 20h one role's services,
//        21h every role's back to the defaults; 0Bh, 11h, 13h, 17h, 18h, 22h accepted.
// A write that carries a login (every one but 12h) is checked first: dwRole 0 or 1 with that role's
// password, or 0xFFFFFFFF with a zero password only while no crypto-officer password is set;
// anything else is refused with CHECK CONDITION and changes nothing.
//
// Thread-safety: none of its own; called under the machine's lock.
#pragma once

#include "sim/src/controller/ControllerFirmware.h"

namespace sim {

void SetEncryption(BmicCall& call);  // 1Eh write

}  // namespace sim
