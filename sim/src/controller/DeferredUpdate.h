// The controller's deferred drive update: a drive program comes in 32768-byte segments (36h:
// parameter bits 23-16 count, 15-8 number from 1, the drive in bits 31-24 and CDB byte 9), 37h with
// 2 queues it for the next reboot, which runs it; 27h answers its 156-byte record (status block,
// request block). Segments must come in order with one count; one out of order, or 37h with another
// value or early, is refused (5/24h), keeping what came. At the reboot the program is checked
// (signature 72 42 6C 43, sizes and offsets, records, CRC-32s); a failed check does not run (status
// 3, global 1). Otherwise its SCSI records go to the drive in order (wFlags bit 0 tolerates a
// failure; a repeat count retries until success); the first failure ends the run (status 3, global
// 2, its index in dwInstructionOffset, the sense); a complete run gives status 2, the date and time
// the machine clock's. Thread-safety: none of its own; called under the machine's lock.
#pragma once

#include "sim/src/controller/ControllerFirmware.h"

namespace sim {

void WriteDeferredUpdate(BmicCall& call);        // 36h (write)
void SetDeferredUpdateStatus(BmicCall& call);    // 37h (write)
void SenseDeferredUpdateStatus(BmicCall& call);  // 27h

// Runs every queued program of the controller's drives (the reboot).
void RunDeferredUpdates(Controller& controller);

// Status values the record's dwStatus takes, and the dwGlobalStatus of a failed run.
inline constexpr std::uint32_t kDeferredPending = 1;
inline constexpr std::uint32_t kDeferredDone = 2;
inline constexpr std::uint32_t kDeferredFailed = 3;
inline constexpr std::uint32_t kDeferredProgramRejected = 1;
inline constexpr std::uint32_t kDeferredInstructionFailed = 2;

}  // namespace sim
