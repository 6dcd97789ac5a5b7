// The controller's deferred drive update: a drive program arrives in 32768-byte segments (36h:
// parameter bits 23-16 the segment count, 15-8 the segment number from 1, the drive in bits 31-24
// and CDB byte 9), 37h with the value 2 queues it for the next reboot, and the reboot runs it
// against the drive; 27h answers the program's 156-byte record (its status block, then its
// request block).
//
// At the reboot the program is checked first: the signature 72 42 6C 43, the block sizes and
// offsets, the instruction records and the data inside the program, and the CRC-32 of the header,
// the status block, the request with its records, and the data. A program that fails a check is
// not run (status 3, global status 1). Otherwise its instructions run in order: SCSI records go
// to the drive as they are (a record with wFlags bit 0 tolerates a failure; one with a repeat
// count is retried until it succeeds), the controller's own pause and bus device reset records do
// nothing more here. The first failing SCSI record ends the run (status 3, global status 2, the
// record's index in dwInstructionOffset and the drive's sense key, ASC and ASCQ); a complete run
// gives status 2. Either way the update date and time are the machine clock's.
//
// Segments must come in order with one count; a segment out of order, or 37h with anything but 2
// or before the last segment, is refused (5/24h) and leaves what came before.
//
// Thread-safety: none of its own; called under the machine's lock.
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
