#include "COMMON/src/ReuseCheck.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "COMMON/src/DebugLog.h"
#include "COMMON/src/ImmediateEnd.h"
#include "COMMON/src/Synchronization.h"

namespace Common::Reuse {

struct Device {
    explicit Device(std::string_view named) : path(named) {}
    const std::string path;
    // The device known before it (the list of records, newest first).
    Device* next = nullptr;
    std::atomic<std::uint64_t> byItself{0};
    // The commands sent to it a planted fault acted on.
    std::atomic<std::uint64_t> faults{0};
    std::atomic<std::uint64_t> outside{0};
    // This process's own writes to it begun, and those settled (OwnWrite).
    std::atomic<std::uint64_t> writesBegun{0};
    std::atomic<std::uint64_t> writesSettled{0};
    // The writes the command layer sent it (NoteWriteSent).
    std::atomic<std::uint64_t> writesSent{0};
};

namespace {

constexpr std::size_t kKinds = static_cast<std::size_t>(Kind::kCount);

// Each kind's name, as its row of CACHES.md gives it.
constexpr std::array<std::string_view, kKinds> kKindNames = {"command answer",
                                                             "held answer",
                                                             "drive read",
                                                             "PHYs",
                                                             "drive merge",
                                                             "logical-drive decoding",
                                                             "held array",
                                                             "summary share",
                                                             "pass memo",
                                                             "type walk",
                                                             "controller read alone",
                                                             "controller reread",
                                                             "page reply",
                                                             "manufacturing record",
                                                             "visited device",
                                                             "registered subtree",
                                                             "drive text",
                                                             "association index",
                                                             "report device count",
                                                             "task walk",
                                                             "controller shown alone",
                                                             "missing file",
                                                             "page tree interval",
                                                             "console write note",
                                                             "operation reach"};

// -1: not read from the environment yet.
std::atomic<int> g_verifying{-1};
std::atomic<bool> g_fatal{true};
std::array<std::atomic<std::uint64_t>, kKinds> g_differences{};

// A place in the program (its file and line: the file name is one of its literals) that takes a
// kept value of a kind, and the field of it taken stale.
struct Place {
    std::size_t kind;
    std::string field;
    std::string_view file;
    std::uint_least32_t line;
    bool operator==(const Place&) const = default;
};

// The stale values planted (PlantStale) and the places that took one: a place takes each field of
// each plant of its kind once. Read without the mutex while nothing is planted (every use in the
// mode asks). The counts by field, of the fields taken stale and of the differences found, are
// kept here too: both are counted only where a test planted or a difference is found.
struct Plants {
    // A table: a use asks under the lock of the value it keeps.
    Common::Synchronization::TableMutex mutex;
    std::array<const Stale*, kKinds> planted{};
    std::vector<Place> taken;
    std::array<std::uint64_t, kKinds> spoiled{};
    // By FieldKey.
    std::map<std::string, std::uint64_t> spoiledByField;
    std::map<std::string, std::uint64_t> differencesByField;
    std::map<std::string, Blinding> blinded;
};

// A kind's field as the keys of the counts by field name it.
std::string FieldKey(std::size_t kind, std::string_view field) {
    return std::to_string(kind) + ":" + std::string(field);
}
std::atomic<bool> g_anyPlanted{false};
std::atomic<bool> g_anyBlinded{false};

Plants& ThePlants() {
    static Plants* plants = new Plants();
    return *plants;
}

// The devices' records, newest first, never removed (kept values point at them): found and added
// without a lock, as the simulator notes changes under its hardware locks, which are inner to every
// lock of shared state. Never destroyed: the simulator's threads may note changes during static
// destruction.
std::atomic<Device*> g_devices{nullptr};

// The record of path among the devices from first up to (not including) last.
Device* FindAmong(Device* first, const Device* last, std::string_view path) {
    for (Device* device = first; device != last; device = device->next)
        if (device->path == path) return device;
    return nullptr;
}

Device& FindDevice(std::string_view path) {
    Device* head = g_devices.load(std::memory_order_acquire);
    if (Device* found = FindAmong(head, nullptr, path)) return *found;
    auto* made = new Device(path);
    for (;;) {
        made->next = head;
        if (g_devices.compare_exchange_weak(head, made, std::memory_order_acq_rel,
                                            std::memory_order_acquire))
            return *made;
        // Another thread added records meanwhile: this device's among them serves.
        if (Device* found = FindAmong(head, made->next, path)) {
            delete made;
            return *found;
        }
    }
}

// This thread's own writes to each device (OwnWrite), and what it knew of the others' when its
// request last learnt of them (LearnsOfWrites): their writes settled by then.
struct OwnWrites {
    const Device* device;
    std::uint64_t begun = 0;
    std::uint64_t settled = 0;
};
thread_local std::vector<OwnWrites> t_ownWrites;
struct OthersSettled {
    const Device* device;
    std::uint64_t settled = 0;
};
thread_local std::vector<OthersSettled> t_othersSettled;
thread_local bool t_learntOfWrites = false;

OwnWrites& OwnWritesTo(const Device* device) {
    for (OwnWrites& own : t_ownWrites)
        if (own.device == device) return own;
    return t_ownWrites.emplace_back(OwnWrites{device});
}

// This thread's own writes to device so far, begun or settled.
std::uint64_t OwnWritesOf(const Device* device, bool settled) {
    for (const OwnWrites& own : t_ownWrites)
        if (own.device == device) return settled ? own.settled : own.begun;
    return 0;
}

// A write of device by another thread had not settled when this thread's request learnt of the
// writes elsewhere: under way then, or begun since.
bool OthersWriteUnsettled(const Device* device) {
    if (!t_learntOfWrites || device == nullptr) return false;
    const std::uint64_t othersBegun =
        device->writesBegun.load(std::memory_order_seq_cst) - OwnWritesOf(device, false);
    std::uint64_t settledThen = 0;
    for (const OthersSettled& known : t_othersSettled)
        if (known.device == device) settledThen = known.settled;
    return othersBegun > settledThen;
}

// The answers a planted fault produced (or a kept one used) on this thread, and the fresh reads
// open on it.
thread_local std::uint64_t t_taints = 0;
thread_local int t_freshReads = 0;

// The line of text around position at.
std::string_view LineAt(std::string_view text, std::size_t at) {
    const std::size_t begin = at == 0 ? 0 : text.rfind('\n', at - 1);
    const std::size_t from = begin == std::string_view::npos || at == 0 ? 0 : begin + 1;
    const std::size_t end = text.find('\n', from);
    return text.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
}

// The faults that acted on device's commands and on commands of no device known.
std::uint64_t OwnFaults(const Device* device) {
    return device->faults.load(std::memory_order_relaxed) +
           FindDevice({}).faults.load(std::memory_order_relaxed);
}

// The kinds that may show a kept value for an interval (the page's tree within its interval): a
// change made outside this process within it is no fault of theirs. Every other kind is kept by
// what its validity watches, and a change outside that it missed is counted.
bool ShowsKeptForInterval(Kind kind) {
    return kind == Kind::PageTreeInterval;
}

// Why made, of a value of kind, excuses a difference now; empty: nothing does.
const char* ExcuseOf(const Made& made, Kind kind) {
    if (made.tainted) return " (made from an answer a planted fault produced)";
    if (made.device == nullptr) return "";
    if (ChangesByItself(made.device) != made.byItself)
        return " (its device changed by itself since)";
    if (ShowsKeptForInterval(kind) &&
        made.device->outside.load(std::memory_order_seq_cst) != made.outside)
        return " (its device was changed outside this process within its interval)";
    if (made.withinRequest && OthersWriteUnsettled(made.device))
        return " (a write of this process's own to its device was under way)";
    if (made.sentAtLookup &&
        made.device->writesSent.load(std::memory_order_seq_cst) != *made.sentAtLookup)
        return " (a write of this process's own was sent to its device since it was looked up)";
    return "";
}

}  // namespace

std::string_view KindName(Kind kind) {
    const auto at = static_cast<std::size_t>(kind);
    return at < kKinds ? kKindNames[at] : std::string_view("reuse");
}

namespace {

// Whether the mode is on: asked by this file's classes alone.
bool Verifying() {
    int on = g_verifying.load(std::memory_order_relaxed);
    if (on < 0) {
        const char* value = std::getenv("KVT_VERIFY_REUSE");
        on = value != nullptr && std::string_view(value) == "1" ? 1 : 0;
        g_verifying.store(on, std::memory_order_relaxed);
    }
    return on == 1;
}

}  // namespace

void SetVerifying(bool on) {
    g_verifying.store(on ? 1 : 0, std::memory_order_relaxed);
}

void SetFatal(bool fatal) {
    g_fatal.store(fatal, std::memory_order_relaxed);
}

std::uint64_t Differences() {
    std::uint64_t all = 0;
    for (const auto& count : g_differences) all += count.load(std::memory_order_relaxed);
    return all;
}

std::uint64_t Differences(Kind kind) {
    return g_differences[static_cast<std::size_t>(kind) % kKinds].load(std::memory_order_relaxed);
}

void NoteChangedByItself(std::string_view device) {
    FindDevice(device).byItself.fetch_add(1, std::memory_order_relaxed);
}

void NoteChangedOutside(std::string_view device) {
    FindDevice(device).outside.fetch_add(1, std::memory_order_seq_cst);
}

Made Recorded(std::string_view device, std::uint64_t byItself, bool tainted) {
    if (!Verifying()) return {};
    Made made;
    made.device = DeviceOf(device);
    made.byItself = byItself;
    made.tainted = tainted;
    made.sentAtLookup = made.device->writesSent.load(std::memory_order_seq_cst);
    return made;
}

void NoteWriteSent(std::string_view device) {
    if (Verifying()) FindDevice(device).writesSent.fetch_add(1, std::memory_order_seq_cst);
}

const Device* DeviceOf(std::string_view device) {
    return &FindDevice(device);
}

std::uint64_t ChangesByItself(const Device* device) {
    return device ? device->byItself.load(std::memory_order_relaxed) : 0;
}

void NoteFaultActed(std::string_view device) {
    ++t_taints;
    FindDevice(device).faults.fetch_add(1, std::memory_order_relaxed);
}

void NoteTaintedUsed() {
    ++t_taints;
}

Making::Making(std::string_view device) {
    if (Verifying()) Begin(device);
}

bool Making::On() {
    return Verifying();
}

void Making::Begin(std::string_view device) {
    recording_ = true;
    taints_ = t_taints;
    if (device.empty()) return;
    made_.device = DeviceOf(device);
    made_.byItself = ChangesByItself(made_.device);
    made_.outside = made_.device->outside.load(std::memory_order_seq_cst);
    faults_ = OwnFaults(made_.device);
}

Made Making::Done() const {
    Made made = made_;
    made.tainted = made.tainted || t_taints != taints_;
    return made;
}

Made Making::DoneOwn() const {
    Made made = Done();
    made.tainted = made.tainted && (!made_.device || OwnFaults(made_.device) != faults_);
    return made;
}

bool OwnWrite::On() {
    return Verifying();
}

void OwnWrite::Begin(std::string_view device) {
    if (device.empty()) return;
    device_ = &FindDevice(device);
    ++OwnWritesTo(device_).begun;
    device_->writesBegun.fetch_add(1, std::memory_order_seq_cst);
}

OwnWrite::~OwnWrite() {
    if (device_ == nullptr) return;
    ++OwnWritesTo(device_).settled;
    device_->writesSettled.fetch_add(1, std::memory_order_seq_cst);
}

void LearnsOfWrites() {
    if (!Verifying()) return;
    t_othersSettled.clear();
    for (Device* device = g_devices.load(std::memory_order_acquire); device != nullptr;
         device = device->next)
        t_othersSettled.push_back(OthersSettled{
            device,
            device->writesSettled.load(std::memory_order_seq_cst) - OwnWritesOf(device, true)});
    t_learntOfWrites = true;
}

FreshRead::FreshRead() {
    ++t_freshReads;
}

FreshRead::~FreshRead() {
    --t_freshReads;
}

bool InFreshRead() {
    return t_freshReads > 0;
}

bool Use::On() {
    return Verifying();
}

bool Use::Noting() {
    return DebugLog::IsActive();
}

void Use::Note(Kind kind, std::string_view which) {
    if (!DebugLog::IsActive()) return;
    const std::string_view name = KindName(kind);
    DebugLog::Printf(DebugLog::CategoryReenumeration, "Reused %.*s: %.*s",
                     static_cast<int>(name.size()), name.data(), static_cast<int>(which.size()),
                     which.data());
}

const Stale* Use::Planted() const {
    if (Serves() || !g_anyPlanted.load(std::memory_order_acquire)) return nullptr;
    Plants& plants = ThePlants();
    std::lock_guard lock(plants.mutex);
    return plants.planted[static_cast<std::size_t>(kind_) % kKinds];
}

bool Use::Takes(std::string_view field, std::source_location at) const {
    if (Serves() || !g_anyPlanted.load(std::memory_order_acquire)) return false;
    if (Blinded(field) == Blinding::Dropped) return false;
    Plants& plants = ThePlants();
    const auto kind = static_cast<std::size_t>(kind_) % kKinds;
    std::lock_guard lock(plants.mutex);
    if (plants.planted[kind] == nullptr) return false;
    const Place place{kind, std::string(field), at.file_name(), at.line()};
    return std::find(plants.taken.begin(), plants.taken.end(), place) == plants.taken.end();
}

void Use::Took(std::string_view field, std::source_location at) const {
    Plants& plants = ThePlants();
    const auto kind = static_cast<std::size_t>(kind_) % kKinds;
    std::lock_guard lock(plants.mutex);
    plants.taken.push_back(Place{kind, std::string(field), at.file_name(), at.line()});
    ++plants.spoiled[kind];
    ++plants.spoiledByField[FieldKey(kind, field)];
}

Blinding Use::Blinded(std::string_view field) const {
    if (!g_anyBlinded.load(std::memory_order_acquire)) return Blinding::None;
    Plants& plants = ThePlants();
    std::lock_guard lock(plants.mutex);
    const auto found =
        plants.blinded.find(FieldKey(static_cast<std::size_t>(kind_) % kKinds, field));
    return found == plants.blinded.end() ? Blinding::None : found->second;
}

bool Use::Judge(std::string_view kept, std::string_view fresh) {
    fresh_.reset();
    return JudgeField({}, kept, fresh);
}

bool Use::JudgeField(std::string_view field, std::string_view kept, std::string_view fresh) {
    const auto at = static_cast<std::size_t>(kind_) % kKinds;
    if (kept == fresh) return true;
    std::size_t same = 0;
    while (same < kept.size() && same < fresh.size() && kept[same] == fresh[same]) ++same;
    const std::string line = "kvt: reused " + std::string(KindName(kind_)) + " of " + which_ +
                             (field.empty() ? std::string() : " (its " + std::string(field) + ")") +
                             " differs from a fresh read: kept \"" +
                             std::string(LineAt(kept, same)) + "\", fresh \"" +
                             std::string(LineAt(fresh, same)) + "\"";
    if (const char* excuse = ExcuseOf(made_, kind_); *excuse != '\0') {
        DebugLog::Write(DebugLog::CategoryGeneral, (line + excuse).c_str(), true, true);
        return false;
    }
    g_differences[at].fetch_add(1, std::memory_order_relaxed);
    if (!field.empty()) {
        Plants& plants = ThePlants();
        std::lock_guard lock(plants.mutex);
        ++plants.differencesByField[FieldKey(at, field)];
    }
    std::fprintf(stderr, "%s\n", line.c_str());
    DebugLog::Write(DebugLog::CategoryGeneral, line.c_str(), true, true);
    // Past the destructors, but the files that would stop the next run are still removed.
    if (g_fatal.load(std::memory_order_relaxed)) EndAtOnce(kExitCode);
    return false;
}

void PlantStale(Kind kind, const Stale& stale) {
    Plants& plants = ThePlants();
    std::lock_guard lock(plants.mutex);
    plants.planted[static_cast<std::size_t>(kind) % kKinds] = &stale;
    g_anyPlanted.store(true, std::memory_order_release);
}

void ClearPlants() {
    Plants& plants = ThePlants();
    std::lock_guard lock(plants.mutex);
    plants.planted.fill(nullptr);
    plants.taken.clear();
    g_anyPlanted.store(false, std::memory_order_release);
}

std::uint64_t Spoiled(Kind kind) {
    Plants& plants = ThePlants();
    std::lock_guard lock(plants.mutex);
    return plants.spoiled[static_cast<std::size_t>(kind) % kKinds];
}

std::uint64_t Spoiled(Kind kind, std::string_view field) {
    Plants& plants = ThePlants();
    std::lock_guard lock(plants.mutex);
    const auto found =
        plants.spoiledByField.find(FieldKey(static_cast<std::size_t>(kind) % kKinds, field));
    return found == plants.spoiledByField.end() ? 0 : found->second;
}

std::uint64_t Differences(Kind kind, std::string_view field) {
    Plants& plants = ThePlants();
    std::lock_guard lock(plants.mutex);
    const auto found =
        plants.differencesByField.find(FieldKey(static_cast<std::size_t>(kind) % kKinds, field));
    return found == plants.differencesByField.end() ? 0 : found->second;
}

void Blind(Kind kind, std::string_view field, Blinding how) {
    Plants& plants = ThePlants();
    std::lock_guard lock(plants.mutex);
    plants.blinded[FieldKey(static_cast<std::size_t>(kind) % kKinds, field)] = how;
    g_anyBlinded.store(true, std::memory_order_release);
}

void ClearBlinds() {
    Plants& plants = ThePlants();
    std::lock_guard lock(plants.mutex);
    plants.blinded.clear();
    g_anyBlinded.store(false, std::memory_order_release);
}

}  // namespace Common::Reuse
