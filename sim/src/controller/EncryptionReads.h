// The controller's encryption reads (BMIC 1Eh read, the sub-command in the parameter) and the
// flags the identify data and feature page 7 sub-page 1 carry about encryption, all from the
// controller's EncryptionState (Model.h). A controller without one answers no encryption read and
// reports no encryption support. Passwords, keys and recovery answers are never held: the reads
// report states and counters, and the recovery question.
//
// Sub-commands answered: 2 role attributes (the state's roles, at most ten), 3 recovery question,
// 1 local key cache, 6 boot password, 9 password counters, 10 key manager, 8 boot status, 7 initial
// key exchange (while an exchange started by the 0Ah write is under way, the state's script, step
// by step), 13 available features (only when the state breaks the features out). Each has its own
// row in kBmicTable, naming its reply structure, so field overrides reach it.
//
// Thread-safety: none of its own; called under the machine's lock.
#pragma once

#include <cstdint>

#include "sim/src/controller/ControllerFirmware.h"

namespace sim {

void SenseEncryption(BmicCall& call);  // 1Eh read

// The local key cache's control word (01h dwFlags, 0Eh dwControl).
std::uint32_t LocalKeyCacheControl(const EncryptionState& state);

// dwEncryptionStatus of IDENTIFY_CONTROLLER (0 without encryption).
std::uint32_t EncryptionStatusBits(const Controller& controller);
// bFlags1 of feature page 7 sub-page 1: bit 0 supported, bit 5 the boot password may be
// skipped, bit 6 the features are broken out.
std::uint8_t EncryptionPageFlags(const Controller& controller);
// Byte 8 of the identify data's pbFeaturesSupported: bit 0 supported, bit 6 the boot password may
// be skipped.
std::uint8_t EncryptionIdentifyFlags(const Controller& controller);

}  // namespace sim
