// The reread of a whole controller that comes again and again (the command line's refresh before
// each command, its reread after each write, each mostly-read console line). RereadController
// reenumerates the controller with everything below (write operations evaluated at first lookup)
// and keeps what it asked the hardware (SendJournal::Tap) with the subtree's stamp (SubtreeStamp)
// and the controller's change counter after it. The next reread, while both are the same, asks
// everything again in order (Replay): every answer the same, the tree is left as it is
// (ReenumerateUnchanged) with the earlier outcomes; an answer different, it rereads in full handed
// the answers asked so far, so the device sees each command once, in order. A reread whose sends
// cannot be repeated keeps nothing, and the next reads in full. Thread-safety: a controller's
// record is used under its tree mutex, held for the whole call; one mutex guards the list.

// In the verify mode (Common::Reuse) a replay that found every answer the same rereads in full as
// well, handed those answers, and compares the tree it left with the full reread's field by field
// as each keeps it (Core::SubtreeFieldTexts of Core::SubtreeView::AsEvaluated: write operations
// waiting for their evaluation, which a lookup makes afresh, stay waiting; those evaluated in the
// kept tree are evaluated in the fresh one); the full reread's tree and record stand.
#pragma once

#include <functional>
#include <optional>

#include "COMMON/inc/SharedPtr.h"
#include "COMMON/src/ReuseCheck.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/SubtreeText.h"

namespace KVTCOMMON {

Core::OperationReturnList RereadController(const Common::shared_ptr<Core::Device>& controller);

// The reread right after a write on controller: read in full and kept as RereadController keeps
// it, for the next line's reread to replay. Nothing is compared first: the write has just changed
// what the controller holds, so a replay would stop at a changed answer after paying for the
// subtree stamp and the answers before it.
Core::OperationReturnList RereadControllerAfterWrite(
    const Common::shared_ptr<Core::Device>& controller);

// After a write of the controller's own settings: the controller read again alone by readAlone
// (ControllerAlonePredicate: nothing below it changed). In the verify mode it is then read in full
// afresh by readInFull, and the two trees compared field by field as each keeps it (as above) as a
// reuse of kind (what let the tree below stand: the write's reach, or a note of the console's
// writes); a difference is excused by what excuses the read alone or the controller's last full
// read (ReadInFull).
void RereadControllerAlone(const Common::shared_ptr<Core::Device>& controller,
                           const std::function<void()>& readAlone,
                           const std::function<void()>& readInFull,
                           Common::Reuse::Kind kind = Common::Reuse::Kind::ControllerReadAlone);

// What excuses a difference in the tree of controller as its last full read left it (ReadInFull):
// made, of a read of the controller that began since, with its changes by itself and outside this
// process taken from the full read's start (its interval's), the full read's planted faults'
// answers added, judged within the request (Made::withinRequest). Empty without the verify mode.
Common::Reuse::Made KeptBelow(const Common::shared_ptr<Core::Device>& controller,
                              Common::Reuse::Made made);

// A controller's tree as the verify mode compares it field by field (Core::kSubtreeFields) with
// itself read again: what shows shows of it, a test's stale value changing the status of its first
// physical drive in place (else the controller's serial number), which a read of the controller
// sets again. Rendered under its tree mutex.
Core::SubtreeView ControllerSubtree(
    const Common::shared_ptr<Core::Device>& controller,
    Core::SubtreeView::Shows shows = Core::SubtreeView::Shows::Everything);

// Alive around each full read of controller (every road's): in the verify mode, the record of
// what excuses the tree it leaves, which a read of the controller alone then keeps below it.
class ReadInFull {
public:
    explicit ReadInFull(const Common::shared_ptr<Core::Device>& controller);
    ~ReadInFull();
    ReadInFull(const ReadInFull&) = delete;
    ReadInFull& operator=(const ReadInFull&) = delete;

private:
    Common::shared_ptr<Core::Device> controller_;
    std::optional<Common::Reuse::Making> making_;
};

// The process's root (Core::DeviceFactory::CreateRoot), its first discovery (DiscoverAfresh) run
// as each line reads a controller: afresh, the library caches reset first. readNow, when given, is
// set when this very call ran that discovery: every controller and adapter has just been read as
// a line's refresh reads it, its record kept (KeptRereadOutcomes gives what it found).
Common::shared_ptr<Core::Device> DiscoveredRoot(bool* readNow = nullptr);
// That discovery of root: the controllers and adapters found and read, then each read in full by
// the reread RereadController makes and keeps (the drives' decodings kept too, as a line's
// refresh keeps them), so the tree is read once and the next line's reread replays. A discovery
// of the whole tree could leave no record: its passes run each filter before the device's own
// reads have set what it asks. False when the process's end broke it off
// (Common::ProcessEndBegun): it stops at the next device, keeps no record to replay, and the root
// stays undiscovered.
bool DiscoverAfresh(const Common::shared_ptr<Core::Device>& root);
// What the last reread of controller that was kept gave back: the outcomes that did not
// succeed, then its own entry; empty when none was kept.
Core::OperationReturnList KeptRereadOutcomes(const Common::shared_ptr<Core::Device>& controller);

// Forgets every record (tests; a record holds its controller), and whether each last read read
// its controller (ForgetReadOutcomes).
void ForgetControllerRereads();

}  // namespace KVTCOMMON
