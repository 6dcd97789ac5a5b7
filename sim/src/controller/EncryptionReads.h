// The controller's encryption reads (BMIC 1Eh, sub-command in the parameter: 1 local key cache, 2
// role attributes (at most ten roles), 3 recovery question, 6 boot password, 7 initial key exchange
// (a scripted status while an exchange started by the 0Ah write runs), 8 boot status, 9 password
// counters, 10 key manager, 13 available features) and the encryption flags of the identify data
// and feature page 7/1, all from the controller's EncryptionState. Without one it answers no
// encryption read and reports no support. No password, key or recovery answer is held: the reads
// report states, counters and the question. Each read has its own kBmicTable row naming its
// structure, so field overrides reach it.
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
