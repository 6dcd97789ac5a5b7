// What is reused of an earlier read, and the verify mode's check of it. Every reuse of a kept value
// (a kind, one per row of COMMANDMOD/core/src/cache/CACHES.md) goes through Use or Reused: it
// writes "Reused <kind>: <which>" to the debug log (category reenumeration), which switches no
// reuse off; with the mode on (KVT_VERIFY_REUSE=1, or SetVerifying) it computes afresh what the
// kept value stands for, compares (as values where it can; renders both only when they differ),
// and goes on with the fresh value. A difference is written with its first differing line to
// standard error and the debug log, counted, and ends the process (kExitCode) unless a test said
// otherwise (SetFatal). Excused, logged and not counted, is only what the kept value's Made record
// excuses, each for its own device alone (Made below). Only this file's classes ask whether the
// mode is on. "which" is made only with the log or the mode on. Thread-safety: any thread.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <source_location>
#include <string>
#include <string_view>
#include <utility>

namespace Common::Reuse {

inline constexpr int kExitCode = 86;

// What is reused: one kind per row of CACHES.md, named as the row is (KindName).
enum class Kind : std::uint8_t {
    CommandAnswer,
    HeldAnswer,
    DriveRead,
    Phys,
    DriveMerge,
    LogicalDriveDecoding,
    HeldArray,
    SummaryShare,
    PassMemo,
    TypeWalk,
    ControllerReadAlone,
    ControllerReread,
    PageReply,
    ManufacturingRecord,
    VisitedDevice,
    RegisteredSubtree,
    DriveText,
    AssociationIndex,
    ReportDeviceCount,
    TaskWalk,
    ControllerShownAlone,
    MissingFile,
    PageTreeInterval,
    ConsoleWriteNote,
    OperationReach,
    kCount
};
std::string_view KindName(Kind kind);

// The verify mode: read once from the environment, unless SetVerifying came first. Whether it is on
// is asked by Use, Making, OwnWrite and Recorded alone, each doing nothing without it.
void SetVerifying(bool on);
// Whether a difference ends the process (true unless a test said otherwise).
void SetFatal(bool fatal);
// The differences counted since the process started, of all kinds or of one.
std::uint64_t Differences();
std::uint64_t Differences(Kind kind);

// A device's record, named by the path its node is opened with (a controller's address field 4,
// the path the platform's DeviceIo opens), of what no change counter sees and only asking again
// finds: the changes it made by itself (a task it runs began, moved on or ended) and those made
// outside any command of this process (another tool's, the machine's own seams). The simulator
// notes each, taking no lock (it notes under its hardware locks); DeviceOf finds (or starts) a
// device's record, which is never removed.
struct Device;
void NoteChangedByItself(std::string_view device);
void NoteChangedOutside(std::string_view device);
const Device* DeviceOf(std::string_view device);
std::uint64_t ChangesByItself(const Device* device);

// The simulator notes on the sending thread each command a planted fault acted on, with the path of
// the device it was sent to (empty: none known): what the thread builds from then on until its
// value is complete is the fault's (Making). NoteTaintedUsed says a kept answer a fault produced
// was used on the thread.
void NoteFaultActed(std::string_view device = {});
void NoteTaintedUsed();

// What a kept value was made under, for its device alone (null device: nothing of a device excuses
// it): its device's changes by itself then, excusing a change by itself since; its changes outside
// this process then, excusing one since for a kind that may show a kept value for an interval
// (the page's tree within its interval) and for no other; whether an answer a planted fault
// produced went into it; and withinRequest, whether it is judged within a request (a page's, a
// console line) that learnt at its start of this process's writes elsewhere (LearnsOfWrites): a
// write of the device by another thread that had not settled then (OwnWrite) excuses it. Empty
// unless made in the mode, as only the mode reads it.
struct Made {
    const Device* device = nullptr;
    std::uint64_t byItself = 0;
    std::uint64_t outside = 0;
    bool tainted = false;
    bool withinRequest = false;
};

// The same of a record kept in parts (the command layer keeps byItself and tainted with each
// answer), its device found by path; empty with the mode off.
Made Recorded(std::string_view device, std::uint64_t byItself, bool tainted);

// Begun where a kept value's building begins (before the commands it is built from are sent),
// Done where it is complete. device: the path of the device whose changes excuse it (empty:
// none), or a call giving it, made only in the mode. Does nothing with the mode off, and
// Recording then says so.
class Making {
public:
    explicit Making(std::string_view device = {});
    template <class PathOf>
    requires std::invocable<PathOf&>
    explicit Making(PathOf&& device) {
        if (On()) Begin(std::forward<PathOf>(device)());
    }
    bool Recording() const { return recording_; }
    Made Done() const;
    // The same for a value made in one read of several devices at once (the top level): only a
    // fault that acted on its own device's commands (or on a command of no device known) went
    // into it.
    Made DoneOwn() const;

private:
    static bool On();
    void Begin(std::string_view device);

    Made made_;
    std::uint64_t taints_ = 0;
    std::uint64_t faults_ = 0;
    bool recording_ = false;
};

// A write of this process's own to a device (the path as for NoteChangedByItself, given by a call
// made only in the mode), alive from before its first command until what the other trees learn of
// it is noted (its reread, its note for the page): the perform frame's. Does nothing with the mode
// off. A request's values judged with Made::withinRequest are excused by one that ran on another
// thread and had not settled when the request learnt of the writes elsewhere (LearnsOfWrites).
class OwnWrite {
public:
    template <class PathOf>
    explicit OwnWrite(PathOf&& device) {
        if (On()) Begin(std::forward<PathOf>(device)());
    }
    ~OwnWrite();
    OwnWrite(const OwnWrite&) = delete;
    OwnWrite& operator=(const OwnWrite&) = delete;

private:
    static bool On();
    void Begin(std::string_view device);

    Device* device_ = nullptr;
};

// Said where a request begins to learn of this process's writes through other trees (the page:
// before it takes the console's write notes; a console line: before its first read), on its thread:
// what settled of them by then is what its kept values may be judged to show (Made::withinRequest).
void LearnsOfWrites();

// A read the verify mode makes beside what the process does without it. While one is open on the
// thread InFreshRead is true, and the simulator's planted faults let its commands pass uncounted:
// a fault sweep meets the same commands with the mode on as off. Use opens one for its fresh part.
class FreshRead {
public:
    FreshRead();
    ~FreshRead();
    FreshRead(const FreshRead&) = delete;
    FreshRead& operator=(const FreshRead&) = delete;
};
bool InFreshRead();

// One reuse of a value kept under made. Serves: the mode is off, the kept value serves. Else the
// caller takes the kept value through Kept (or TakesStale, for one changed in place), computes
// afresh (under the FreshRead the Use holds until Judge) and hands Judge both, or both renderings;
// it goes on with the fresh value. which() gives the text of what is reused.
class Use {
public:
    template <class Which>
    Use(Kind kind, const Made& made, Which&& which) : kind_(kind), made_(made) {
        const bool verifying = On();
        if (!verifying && !Noting()) return;
        which_ = std::forward<Which>(which)();
        Note(kind_, which_);
        if (verifying) fresh_.emplace();
    }
    bool Serves() const { return !fresh_.has_value(); }
    const std::string& Which() const { return which_; }
    // The kept value as the mode compares it, where it is kept: the first time this place (at)
    // takes one while a stale value is planted for the kind (PlantStale), spoil changes it there:
    // a change no validity of the kind saw, which its fresh computation, comparison and rendering
    // must find (the caller then keeps the fresh value in its place). Only where the kept value is
    // not served.
    template <class T, class Spoil>
    T& Kept(T& kept, Spoil&& spoil, std::source_location at = std::source_location::current()) {
        if (TakesStale(at)) std::forward<Spoil>(spoil)(kept);
        return kept;
    }
    // The same decision for a kept value the caller changes itself (a tree): true once per place
    // and plant, when the caller is to change it before it is rendered.
    bool TakesStale(std::source_location at = std::source_location::current());
    // True when the renderings are the same; else reports the difference (above). Ends the fresh
    // read.
    bool Judge(std::string_view kept, std::string_view fresh);
    // The same, rendering only on a difference: same says whether the values are equal (equal
    // values render alike); keptText() and freshText() render them when they are not, to find the
    // first differing line.
    template <class KeptText, class FreshText>
    bool Judge(bool same, KeptText&& keptText, FreshText&& freshText) {
        if (same) {
            fresh_.reset();
            return true;
        }
        return Judge(std::string_view(keptText()), std::string_view(freshText()));
    }

private:
    static bool On();
    static bool Noting();
    static void Note(Kind kind, std::string_view which);

    Kind kind_;
    Made made_;
    std::string which_;
    std::optional<FreshRead> fresh_;
};

// The whole of a reuse where the fresh value is computed by a call: kept with the mode off, else
// fresh(), judged against kept (taken through Use::Kept: spoil changes it when a stale value is
// planted) by render's texts of both (rendered only when T's == finds them unequal), and answered:
// the caller keeps the answer in kept's place.
template <class T, class Which, class Fresh, class Render, class Spoil>
T Reused(Kind kind, const Made& made, Which&& which, T& kept, Fresh&& fresh, Render&& render,
         Spoil&& spoil, std::source_location at = std::source_location::current()) {
    Use use(kind, made, std::forward<Which>(which));
    if (use.Serves()) return kept;
    use.Kept(kept, std::forward<Spoil>(spoil), at);
    T now = std::forward<Fresh>(fresh)();
    if constexpr (std::equality_comparable<T>)
        use.Judge(
            kept == now, [&] { return render(kept); }, [&] { return render(now); });
    else
        use.Judge(render(kept), render(now));
    return now;
}

// A test's plant: from now until ClearPlants, each place that takes a kept value of kind in the
// mode (Use::Kept, Use::TakesStale) takes it stale once. Spoiled: the kept values of kind taken
// stale so far; each should be counted as a difference (Differences) unless its record excuses it.
void PlantStale(Kind kind);
void ClearPlants();
std::uint64_t Spoiled(Kind kind);

}  // namespace Common::Reuse
