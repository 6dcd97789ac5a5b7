// What is reused of an earlier read, and the verify mode's check of it. Every reuse of a kept value
// (a kind, one per row of COMMANDMOD/core/src/cache/CACHES.md) goes through Use (or Reused,
// ReuseFields.h): it writes "Reused <kind>: <which>" to the debug log (category reenumeration),
// which switches no reuse off; with the mode on (KVT_VERIFY_REUSE=1, or SetVerifying) it computes
// afresh what the kept value stands for, compares it field by field (ReuseFields.h) and goes on
// with the fresh value. A difference is written with its field and first differing line to
// standard error and the debug log, counted, and ends the process (kExitCode) unless a test said
// otherwise (SetFatal). Excused, logged and not counted, is only what the kept value's Made record
// excuses, each for its own device alone (Made below). Only this file's classes ask whether the
// mode is on. "which" is made only with the log or the mode on. Thread-safety: any thread.
#pragma once

#include <concepts>
#include <cstddef>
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
    // A command answer's: its device's writes sent (NoteWriteSent) when it was looked up.
    std::optional<std::uint64_t> sentAtLookup;
};

// The same of a record kept in parts (the command layer keeps byItself and tainted with each
// answer), its device found by path, as the answer is looked up: a write of this process's sent
// to the device between the lookup and the fresh read, which may show it, excuses the answer (a
// write noted before the lookup dropped it). Empty with the mode off.
Made Recorded(std::string_view device, std::uint64_t byItself, bool tainted);
// The command layer notes each write to a device (its node path) once its change is counted and
// before it is sent, on any thread; nothing with the mode off.
void NoteWriteSent(std::string_view device);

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

// What a test plants in a kept value's field (PlantStale), by the field's shape: the seam tests
// fill, so that no stale value is written in product code. Each field of a kept value's list
// (ReuseFields.h) takes its stale value through one of these.
class Stale {
public:
    virtual ~Stale() = default;
    virtual void Change(bool& flag) const = 0;
    virtual void Change(std::uint64_t& number) const = 0;
    // A text, or bytes held as one.
    virtual void Change(std::string& text) const = 0;
    // A list of size elements (size > 0) loses one: the index of the element it loses.
    virtual std::size_t Lose(std::size_t size) const = 0;
};

// A test's blinding of one field of a kind (Blind), as a one-line mutant of the field's list
// would: the field dropped from the list, its comparison finding no difference, or its rendering
// showing nothing. The kinds' test must then fail (scripts/blind-reuse-checks.py).
enum class Blinding : std::uint8_t { None, Dropped, NeverDiffers, RenderedAlike };

// One reuse of a value kept under made. Serves: the mode is off, the kept value serves. Else the
// caller plants a test's stale value in it through its fields' list (Plant, ReuseFields.h),
// computes afresh (under the FreshRead the Use holds until it is judged) and has both judged,
// field by field (Judge there); it goes on with the fresh value. which() gives the text of what is
// reused.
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
    // The stale value a test planted for the kind (PlantStale), where the kept value is not
    // served; else null.
    const Stale* Planted() const;
    // Whether the place at still takes the plant in field (each place takes each field of a plant
    // once), and that it took it (counted: Spoiled).
    bool Takes(std::string_view field, std::source_location at) const;
    void Took(std::string_view field, std::source_location at) const;
    // How a test blinded field (None but in a blinding's run).
    Blinding Blinded(std::string_view field) const;
    // Ends the fresh read: what the caller does from now on is no longer the mode's own read.
    void EndFresh() { fresh_.reset(); }
    // True when the renderings are the same; else reports the difference (above). Ends the fresh
    // read.
    bool Judge(std::string_view kept, std::string_view fresh);
    // The same of one field of a list: the difference named by the field and counted for it.
    bool JudgeField(std::string_view field, std::string_view kept, std::string_view fresh);

private:
    static bool On();
    static bool Noting();
    static void Note(Kind kind, std::string_view which);

    Kind kind_;
    Made made_;
    std::string which_;
    std::optional<FreshRead> fresh_;
};

// A test's plant: from now until ClearPlants, each place that takes a kept value of kind in the
// mode takes stale in each field of its list (Plant), once per field. Spoiled: the fields of kind
// taken stale so far (of all fields, or of one); each should be counted as a difference
// (Differences) unless its record excuses it. stale outlives the plant.
void PlantStale(Kind kind, const Stale& stale);
void ClearPlants();
std::uint64_t Spoiled(Kind kind);
std::uint64_t Spoiled(Kind kind, std::string_view field);
std::uint64_t Differences(Kind kind, std::string_view field);

// A test's blinding of a field of kind's lists, until ClearBlinds.
void Blind(Kind kind, std::string_view field, Blinding how);
void ClearBlinds();

}  // namespace Common::Reuse
