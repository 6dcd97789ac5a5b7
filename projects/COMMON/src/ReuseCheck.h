// What is reused of an earlier read, and the check of it. Every reuse (a kept command answer,
// decoding, replayed reread, text or page reply) calls Note, which writes "Reused <kind>: <which>"
// to the debug log (category reenumeration); the log switches no reuse off. With the verify mode
// on (KVT_VERIFY_REUSE=1 in the environment, or SetVerifying), a reuse also computes afresh what it
// stands for and hands both to Compare: a difference is written with the first line that differs
// to standard error and the debug log, counted, and ends the process (exit code kExitCode), so a
// test run under the mode fails; a test of the mode itself may have it counted only (SetFatal).
// Thread-safety: any thread; the switches are process-wide, read without a lock.
#pragma once

#include <cstdint>
#include <string_view>

namespace Common::Reuse {

inline constexpr int kExitCode = 86;

// The verify mode: read once from the environment, unless SetVerifying came first.
bool Verifying();
void SetVerifying(bool on);
// Whether a difference ends the process (true unless a test said otherwise).
void SetFatal(bool fatal);

// kind: what sort of reuse ("command answer", "reread"); which: of what (an address, a device id).
void Note(std::string_view kind, std::string_view which);
// True when kept equals fresh; else reports the difference (above) and answers false.
bool Compare(std::string_view kind, std::string_view which, std::string_view kept,
             std::string_view fresh);
// The differences Compare found since the process started.
std::uint64_t Differences();

// A read the verify mode makes beside what the process does without it (a kept answer sent again,
// a controller read in full after its reread alone). While one is open on the thread InFreshRead
// is true, and the simulator's planted faults pass its commands by uncounted: a fault sweep meets
// the same commands with the mode on as off, and the fresh read sees the machine as it is.
class FreshRead {
public:
    FreshRead();
    ~FreshRead();
    FreshRead(const FreshRead&) = delete;
    FreshRead& operator=(const FreshRead&) = delete;
};
bool InFreshRead();

// The simulator says when a fault planted in it has acted (true) and when faults are planted
// afresh (false). A difference found in between is written to the debug log, not counted: what a
// planted fault left (a read that failed, a reply cut short, kept by the reads after it) is the
// fault sweep's own subject, which its checks judge.
void SetPlantedFaultActed(bool acted);

// The simulator says when the machine changed by itself (a task it runs advanced, began or ended):
// what no change counter sees, and what only asking again finds. ChangesByItself counts them; a
// difference that CompareSince finds after such a change, since the kept value was made under
// byItselfThen, is written to the debug log, not counted: the reuse kept what the machine said
// then, as it is meant to.
void NoteChangedByItself();
std::uint64_t ChangesByItself();
bool CompareSince(std::uint64_t byItselfThen, std::string_view kind, std::string_view which,
                  std::string_view kept, std::string_view fresh);

}  // namespace Common::Reuse
