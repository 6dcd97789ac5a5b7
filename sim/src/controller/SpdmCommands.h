// The controller's SPDM endpoint (BMIC EBh, sub-command in parameter bits 24-31, slot in bits
// 16-23): reads 00h controller information, 01h slot status, 02h certificate chain (length, then
// the chain), 03h authority key identifier; writes 00h import (slots 1-7 become valid with the
// chain sent; slot 0 and a length past the data are refused) and 01h invalidate (slots 1-7
// become available). A controller without `Controller::spdm` answers invalid opcode. Replies are
// the whole structures, reply overrides of their layout applied; the transport cuts them to the
// host's room.
//
// Thread-safety: none of its own; called under the machine's lock.
#pragma once

#include "sim/src/controller/ControllerFirmware.h"

namespace sim {

void SenseSpdm(BmicCall& call);  // EBh read
void SetSpdm(BmicCall& call);    // EBh write

}  // namespace sim
