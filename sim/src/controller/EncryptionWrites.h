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
//   12h  return to factory: encryption off, passwords, roles' counters and exchange cleared.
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
