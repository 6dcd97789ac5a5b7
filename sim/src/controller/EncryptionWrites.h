// The controller's encryption writes (BMIC 1Eh, sub-command in the parameter), changing its
// EncryptionState and logical drives, one handler per sub-command. No password or key is kept: a
// role's password is a salted hash (tests set it through Machine::Modify). 14h verifies bPassword
// against the role's hash; a miss lowers the role's attempts, none left locks it out. 10h rekeys
// (dwKeyType 1 controller, 2 a drive's key; 4 encodes keeping blocks, 8 zeroing them, 16 takes
// encryption off). 0Dh sets the mode (bit 0 enabled, bit 1 local keys; refused after a failed
// self-test); 12h returns to factory; 0Ah starts the scripted key exchange; the others set
// passwords, keys and recovery, or are only accepted. A write carrying a login (all but 12h) is
// checked first: dwRole 0 or 1 with that role's password, or 0xFFFFFFFF with a zero password only
// while no crypto-officer password is set; otherwise CHECK CONDITION, nothing changed.
#pragma once

#include "sim/src/controller/ControllerFirmware.h"

namespace sim {

void SetEncryption(BmicCall& call);  // 1Eh write

}  // namespace sim
