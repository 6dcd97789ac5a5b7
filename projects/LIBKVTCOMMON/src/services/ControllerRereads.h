// The reread of a whole controller that comes again and again: the command line's refresh before
// each command and its reread after each write, each line of a console that is mostly read.
//
// RereadController reenumerates the controller with everything below it, write operations
// evaluated when a lookup first asks for them (KVTCOMMON::DeferredReenumeratePredicate), and keeps
// what the reread asked the hardware (SendJournal::Tap: every send and listing in order) with a
// stamp of what the subtree held afterwards (Core::Device::SubtreeStamp). The next reread of the
// same controller, when the subtree is as that one left it, asks everything again in the same
// order (SendJournal::Replay):
//   - every answer the same: a reread would leave the tree as it is (a reread is a fixed point:
//     read again on the answers that made it, a tree stays as it is), so it is left so
//     (Core::Device::ReenumerateUnchanged: the change event, write operations waiting for their
//     evaluation again), and the outcomes are those of the reread that read it;
//   - an answer differs: reread in full, the answers asked up to it handed out instead of being
//     asked twice.
// So the device sees each command once, in the order a reread sends it, either way, and a line
// that changed nothing on the controller pays little more than its commands. A reread whose sends
// cannot be repeated (a send of another kind, a retry after a pause, command timing on) keeps
// nothing, and the next reads in full.
//
// Thread-safety: a controller's record is used under its tree mutex, held for the whole call; one
// mutex guards the list of records.
#pragma once

#include "COMMON/inc/SharedPtr.h"
#include "VELDMOD/core/src/Device.h"

namespace KVTCOMMON {

Core::OperationReturnList RereadController(const Common::shared_ptr<Core::Device>& controller);

// The reread right after a write on controller: read in full and kept as RereadController keeps
// it, for the next line's reread to replay. Nothing is compared first: the write has just changed
// what the controller holds, so a replay would stop at a changed answer after paying for the
// subtree stamp and the answers before it.
Core::OperationReturnList RereadControllerAfterWrite(
    const Common::shared_ptr<Core::Device>& controller);

// Forgets every record (tests; a record holds its controller).
void ForgetControllerRereads();

}  // namespace KVTCOMMON
