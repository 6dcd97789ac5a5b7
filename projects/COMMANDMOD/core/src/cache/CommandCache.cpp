#include "COMMANDMOD/core/src/cache/CommandCache.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "COMMANDMOD/catalogue/src/CatalogueField.h"
#include "COMMANDMOD/core/src/cache/PackedBytes.h"
#include "SYSMOD/core/src/address/DeviceAddress.h"
#include "SYSMOD/core/src/discovery/AdapterDiscovery.h"
#include "SYSMOD/core/src/routing/CommandRequests.h"
#include "SYSMOD/core/src/routing/ScsiCommandHandler.h"
#include "VELDMOD/core/src/TypeSnapshot.h"

namespace CommandCache {
namespace {

using Interface::SysMod::Command::BMICRequest;
using Interface::SysMod::Command::kDirectionIn;
using Interface::SysMod::Command::SCSIRequest;

// One stored answer: the data packed (PackedBytes). The sense of an answer that succeeded is mostly
// zeros too: it is kept up to its last byte other than 0.
struct Answer {
    PackedBytes data;
    std::string sense;
    std::uint32_t senseLength = 0;
    std::uint32_t blockCount = 0;
    std::uint8_t scsiStatus = 0;
    std::uint16_t commandStatus = 0;
    // An answer a LogicalDriveReadScope keeps: a number no other answer kept so gets.
    std::uint64_t stamp = 0;
};

// 'S', the 8-byte target identifier, the CDB zero-padded to 16 bytes with its allocation length
// zeroed.
using ScsiKey = std::array<std::uint8_t, 25>;

// A drive's SCSI reads are many (a state holds every drive's of the controller): hashed, a
// lookup compares one or two keys where an ordered map compared some fourteen.
struct ScsiKeyHash {
    std::size_t operator()(const ScsiKey& key) const noexcept {
        std::uint64_t words[3];
        std::memcpy(words, key.data(), sizeof words);
        constexpr std::uint64_t kMix = 0x9E3779B97F4A7C15ull;
        std::uint64_t hash = key[24];
        for (const std::uint64_t word : words) {
            hash = (hash ^ word) * kMix;
            hash ^= hash >> 29;
        }
        return static_cast<std::size_t>(hash);
    }
};

struct DeviceState {
    bool enabled = false;
    // Changes whenever the state is created or its contents dropped; an answer is stored only
    // when the generation it was sent under is still current.
    std::uint64_t generation = 0;
    // Hashed as the SCSI reads are: a lookup among every drive's answers of the controller.
    std::unordered_map<std::uint64_t, Answer> bmicReads;
    std::unordered_map<ScsiKey, Answer, ScsiKeyHash> scsiReads;
    bool physicalValid = false;
    PhysicalDeviceMap physicalDevices;
    bool logicalValid = false;
    AddressList logicalDevices;
    LogicalDeviceMap logicalDeviceNumbers;
    bool childrenValid = false;
    AddressList adapterChildren;
};

// The logical-drive answers a LogicalDriveReadScope keeps for its controller.
struct HeldReads {
    int scopes = 0;
    // The thread served from them: the one that opened the first scope.
    std::thread::id owner;
    // As DeviceState's: an answer is kept only when no drop came between its send and its keeping.
    std::uint64_t generation = 0;
    // Hashed: a controller reread asks every logical drive number's answers each step, where an
    // ordered map walked some ten nodes for each.
    std::unordered_map<std::uint64_t, Answer> answers;
    // The keys of answers by unit (the key's bits from 40 up, BmicReads::Key): a write to one
    // logical drive drops its own answers without a look at every other drive's.
    std::unordered_map<std::uint64_t, std::vector<std::uint64_t>> keysOfUnit;
    // For HeldChanges, in the cache's generations: when the first scope opened, when every
    // answer was last dropped, and when each unit's answers last changed (kept or dropped).
    std::uint64_t opened = 0;
    std::uint64_t dropped = 0;
    std::vector<std::uint64_t> changed;
    void Keep(std::uint64_t key, Answer answer) {
        Changed(key >> 40, answer.stamp);
        if (answers.insert_or_assign(key, std::move(answer)).second)
            keysOfUnit[key >> 40].push_back(key);
    }
    void DropUnit(std::uint64_t unit, std::uint64_t when) {
        Changed(unit, when);
        const auto keys = keysOfUnit.find(unit);
        if (keys == keysOfUnit.end()) return;
        for (const std::uint64_t key : keys->second) answers.erase(key);
        keysOfUnit.erase(keys);
    }
    void Clear(std::uint64_t when) {
        answers.clear();
        keysOfUnit.clear();
        changed.clear();
        dropped = when;
    }

private:
    void Changed(std::uint64_t unit, std::uint64_t when) {
        if (changed.size() <= unit) changed.resize(unit + 1, 0);
        changed[unit] = when;
    }
};

// What an adapter's own queries answered (AdapterAnswerKeeper), for the fields it had before them.
struct AdapterAnswer {
    DeviceAddress::Fields before;
    DeviceAddress::Fields after;
    bool result = false;
};

struct Cache {
    std::mutex mutex;
    // Read without the mutex by the sends, so a send with the cache off takes no lock.
    std::atomic<bool> enabled{false};
    bool deviceDefault = false;
    std::map<std::string, DeviceState, std::less<>> states;
    std::uint64_t nextGeneration = 1;
    // Adapter answers by controller path, the storage ports they were kept among, and a
    // generation that changes whenever they are dropped.
    std::map<std::string, std::vector<AdapterAnswer>, std::less<>> adapterAnswers;
    std::vector<std::string> presentPorts;
    std::uint64_t adapterGeneration = 1;
    // The scopes' answers by controller path; scopes counts the live scopes of every controller,
    // read without the mutex so that a send outside any scope takes no lock for them.
    std::map<std::string, HeldReads, std::less<>> held;
    std::atomic<int> scopes{0};

    void DropAdapterAnswers() {
        adapterAnswers.clear();
        ++adapterGeneration;
    }
    // Adapter answers are kept while the cache is on and the controller's state (or, without
    // one, the flag new states get) is enabled.
    bool KeepsAdapter(std::string_view key) {
        if (!enabled) return false;
        const DeviceState* state = Find(key);
        return state ? state->enabled : deviceDefault;
    }

    // A reset of the controller: its state's contents and its adapter answers.
    void Drop(std::string_view key, DeviceState& state) {
        const auto kept = adapterAnswers.find(key);
        if (kept != adapterAnswers.end()) {
            adapterAnswers.erase(kept);
            ++adapterGeneration;
        }
        Drop(state);
    }
    void Drop(DeviceState& state) {
        state.bmicReads.clear();
        state.scsiReads.clear();
        state.physicalValid = false;
        state.physicalDevices.Clear();
        state.logicalValid = false;
        state.logicalDevices.Clear();
        state.logicalDeviceNumbers.Clear();
        state.childrenValid = false;
        state.adapterChildren.Clear();
        state.generation = nextGeneration++;
    }
    DeviceState* Find(std::string_view key) {
        auto it = states.find(key);
        return it == states.end() ? nullptr : &it->second;
    }
    // The state that caches for key: cache on, state present and enabled.
    DeviceState* Caching(std::string_view key) {
        if (!enabled) return nullptr;
        DeviceState* state = Find(key);
        return state && state->enabled ? state : nullptr;
    }
    // The same state, still holding the generation an answer was sent under.
    DeviceState* StillCaching(std::string_view key, std::uint64_t generation) {
        DeviceState* state = Caching(key);
        return state && state->generation == generation ? state : nullptr;
    }
    HeldReads* FindHeld(std::string_view key) {
        auto it = held.find(key);
        return it == held.end() ? nullptr : &it->second;
    }
    void DropHeld(HeldReads& reads) {
        reads.generation = nextGeneration++;
        reads.Clear(reads.generation);
    }
    void DropHeld(std::string_view key) {
        if (HeldReads* reads = FindHeld(key)) DropHeld(*reads);
    }
    void Add(const std::string& key) {
        if (states.count(key)) return;
        DeviceState& state = states[key];
        state.enabled = deviceDefault;
        state.generation = nextGeneration++;
    }
};

Cache& TheCache() {
    // Never destroyed: sending threads may outlive static destruction order.
    static Cache* cache = new Cache();
    return *cache;
}

// The change counters by controller path, apart from the cache: the sends with the cache off take
// this lock only for what is not a read.
struct ChangeCounters {
    std::mutex mutex;
    std::unordered_map<std::string, std::uint64_t> counts;
};

ChangeCounters& TheChangeCounters() {
    static ChangeCounters* counters = new ChangeCounters();
    return *counters;
}

void AdvanceChangeCount(const std::string& controllerPath) {
    ChangeCounters& counters = TheChangeCounters();
    std::lock_guard lock(counters.mutex);
    ++counters.counts[controllerPath];
}

std::string KeyOf(const std::string& path) {
    return DeviceAddress::GetControllerPath(path);
}

SysModTransport& Lower() {
    return GetSysModTransport();
}

// Only answers that succeeded are kept: delivered, GOOD, command status 0 or a short / long
// transfer.
template <class Request>
bool Succeeded(const Request& request) {
    return request.lowLevelStatus == 0 && request.scsiStatus == 0 &&
           (request.commandStatus == 0 || request.commandStatus == 2 || request.commandStatus == 3);
}

ScsiKey MakeScsiKey(const DeviceAddress::Parsed& address, const SCSIRequest& request) {
    ScsiKey key{};
    key[0] = 0x53;
    std::copy(address.TargetId().begin(), address.TargetId().end(), key.begin() + 1);
    std::uint8_t* cdb = key.data() + 9;
    const std::size_t length = std::min<std::size_t>(request.cdb ? request.cdbLength : 0, 16);
    if (length) std::memcpy(cdb, request.cdb, length);
    auto zero = [&](std::size_t from, std::size_t to) { std::fill(cdb + from, cdb + to + 1, 0); };
    switch (request.cdbLength) {
        case 6:
            zero(4, 4);
            break;
        case 10:
            zero(7, 8);
            break;
        case 12:
            zero(6, 9);
            break;
        case 16:
            zero(10, 13);
            break;
        default:
            break;
    }
    return key;
}

// The data of the answer this thread's last send was served from or kept with (LastAnswerData).
thread_local PackedBytes t_lastAnswerData;
// The unit of the held answer this thread's last BMIC send was served; none when it was not.
thread_local std::optional<std::uint16_t> t_lastHeldUnit;

// The answer's data, kept for LastAnswerData when it is all the request's data.
void NoteAnswerData(const PackedBytes& data, std::uint32_t requestLength) {
    if (data.Length() == requestLength && requestLength != 0) t_lastAnswerData = data;
}

// Whether the first length bytes of data are expected's.
bool SameData(const PackedBytes& data, const Expected& expected, std::size_t length) {
    if (expected.packed) {
        // Both packed alike: equal exactly when the bytes are.
        if (data.Length() == length && expected.packed->Length() == length)
            return data == *expected.packed;
        thread_local std::vector<std::uint8_t> bytes;
        bytes.assign(length, 0);
        expected.packed->Unpack(bytes.data(), std::min(length, expected.packed->Length()), true);
        return data.Same(bytes.data(), length);
    }
    return expected.data != nullptr && data.Same(expected.data, length);
}

// Whether serving the answer would write expected's bytes to the request's buffers.
template <class Request>
bool SameAnswer(const Answer& answer, const Request& request, const Expected& expected) {
    if (request.length && !SameData(answer.data, expected, request.length)) return false;
    if (request.senseLength == 0) return true;
    if (expected.sense == nullptr) return false;
    // Served whole, the sense is the one kept, zeros after it; served shorter, all zeros.
    const std::size_t kept = answer.data.Length() == request.length ? answer.sense.size() : 0;
    return std::memcmp(expected.sense, answer.sense.data(), kept) == 0 &&
           AllZero(expected.sense + kept, expected.sense + request.senseLength);
}

// Serves a hit into the request; false when the stored answer does not fit it. With expected, the
// buffers are written only when the answer differs from it.
template <class Request>
bool Serve(const Answer& answer, Request& request, std::uint32_t requestBlockCount,
           bool checkBlockCount, Expected* expected, bool zeroed) {
    if (answer.data.Length() < request.length) return false;
    if (answer.senseLength != request.senseLength) return false;
    if (checkBlockCount && answer.blockCount != requestBlockCount) return false;
    if (request.length && request.buffer == nullptr) return false;
    if (request.senseLength && request.sense == nullptr) return false;
    if (expected && SameAnswer(answer, request, *expected)) {
        expected->same = true;
    } else {
        if (request.length) answer.data.Unpack(request.buffer, request.length, zeroed);
        if (answer.data.Length() == request.length && request.senseLength) {
            std::memcpy(request.sense, answer.sense.data(), answer.sense.size());
            std::memset(request.sense + answer.sense.size(), 0,
                        request.senseLength - answer.sense.size());
        } else if (request.senseLength) {
            std::memset(request.sense, 0, request.senseLength);
        }
    }
    if (answer.data.Length() == request.length) {
        request.scsiStatus = answer.scsiStatus;
        request.commandStatus = answer.commandStatus;
    } else {
        request.scsiStatus = 0;
        request.commandStatus = 3;  // data overrun: the stored answer is longer than asked for
    }
    return true;
}

// The answer as the request holds it after the send. The data is bounded by the buffer the caller
// supplied; the sense is kept at the size the caller supplied, so answers from paths that report
// fewer sense bytes still match the next request.
// With expected the same, the buffers were left as they were: the answer is expected's bytes.
template <class Request>
Answer Capture(const Request& request, std::uint32_t suppliedLength,
               std::uint32_t suppliedSenseLength, const Expected* expected = nullptr) {
    const bool same = expected && expected->same;
    const std::uint8_t* data = same ? expected->data : request.buffer;
    const std::uint8_t* sense = same ? expected->sense : request.sense;
    Answer answer;
    const std::uint32_t length = std::min(request.length, suppliedLength);
    if (data && length) {
        answer.data = PackedBytes(data, length);
    }
    answer.senseLength = suppliedSenseLength;
    std::size_t senseLength = std::min(request.senseLength, suppliedSenseLength);
    // The sense of an answer that succeeded is nearly always all zeros: found so at once.
    if (!sense || AllZero(sense, sense + senseLength)) senseLength = 0;
    while (senseLength > 0 && sense[senseLength - 1] == 0) --senseLength;
    if (senseLength) answer.sense.assign(reinterpret_cast<const char*>(sense), senseLength);
    answer.scsiStatus = request.scsiStatus;
    answer.commandStatus = request.commandStatus;
    return answer;
}

// What tells the BMIC and SCSI reads apart: the entry key, where the state keeps the answers,
// the secret test, the send below, and what a stored answer must match.
struct BmicReads {
    using Request = BMICRequest;
    static std::uint64_t Key(const DeviceAddress::Parsed&, const BMICRequest& request) {
        return (std::uint64_t{request.unit} << 40) | (std::uint64_t{request.parameter} << 8) |
               request.opcode;
    }
    static std::unordered_map<std::uint64_t, Answer>& Entries(DeviceState& state) {
        return state.bmicReads;
    }
    // The command's trait says whether its data holds secrets; the flag travels in the request.
    static bool IsSecret(const BMICRequest& request) { return request.secret; }
    static bool Send(const DeviceAddress::Parsed& address, BMICRequest& request) {
        return Lower().SendBmic(address, request);
    }
    // A stored answer serves only a request of the same block count.
    static std::uint32_t BlockCount(const BMICRequest& request) { return request.blockCount; }
    static constexpr bool kChecksBlockCount = true;
};

struct ScsiReads {
    using Request = SCSIRequest;
    static ScsiKey Key(const DeviceAddress::Parsed& address, const SCSIRequest& request) {
        return MakeScsiKey(address, request);
    }
    static std::unordered_map<ScsiKey, Answer, ScsiKeyHash>& Entries(DeviceState& state) {
        return state.scsiReads;
    }
    // A command flagged secret, and the security-protocol and ATA security CDBs, whoever sent them.
    static bool IsSecret(const SCSIRequest& request) {
        return request.secret ||
               Interface::SysMod::Command::IsSecurityCommand(request.cdb, request.cdbLength);
    }
    static bool Send(const DeviceAddress::Parsed& address, SCSIRequest& request) {
        return Lower().SendScsi(address, request);
    }
    static std::uint32_t BlockCount(const SCSIRequest&) { return 0; }
    static constexpr bool kChecksBlockCount = false;
};

// The one send path of BMIC and SCSI requests: with the cache off, straight down (no key, no
// lock); otherwise a write drops the controller's state, a read is served from it when it holds
// the answer, and a read sent on is stored when it succeeded and the state is still current.
// With expected, a hit is compared before it is written (Serve), and the buffers, which hold
// anything, are cleared before a send below.
template <class Reads>
bool SendBelow(const DeviceAddress::Parsed& address, typename Reads::Request& request,
               const Expected* expected) {
    if (expected) {
        if (request.buffer && request.length) std::memset(request.buffer, 0, request.length);
        if (request.sense && request.senseLength)
            std::memset(request.sense, 0, request.senseLength);
    }
    return Reads::Send(address, request);
}

template <class Reads>
bool SendThroughCache(const DeviceAddress::Parsed& address, typename Reads::Request& request,
                      bool bypass, bool doNotCache, Expected* expected = nullptr,
                      bool zeroed = false) {
    if (request.direction != kDirectionIn) AdvanceChangeCount(address.ControllerPath());
    // What a reenumeration keeps for its pass holds only while nothing but reads is sent.
    if (request.direction != kDirectionIn) Core::PassMemo::Forget();
    Cache& cache = TheCache();
    if (!cache.enabled.load(std::memory_order_relaxed))
        return SendBelow<Reads>(address, request, expected);
    if (Reads::IsSecret(request)) bypass = doNotCache = true;
    const std::string& key = address.ControllerPath();
    std::uint64_t generation = 0;
    decltype(Reads::Key(address, request)) entryKey{};
    {
        std::lock_guard lock(cache.mutex);
        DeviceState* state = cache.Caching(key);
        if (state != nullptr && request.direction != kDirectionIn) {
            cache.Drop(*state);
            state = nullptr;
        }
        if (state != nullptr && !bypass) {
            entryKey = Reads::Key(address, request);
            auto& entries = Reads::Entries(*state);
            auto it = entries.find(entryKey);
            if (it != entries.end() && Serve(it->second, request, Reads::BlockCount(request),
                                             Reads::kChecksBlockCount, expected, zeroed)) {
                NoteAnswerData(it->second.data, request.length);
                return true;
            }
            generation = state->generation;
        }
    }
    const std::uint32_t suppliedLength = request.length;
    const std::uint32_t suppliedSense = request.senseLength;
    const bool ok = SendBelow<Reads>(address, request, expected);
    if (!ok || generation == 0 || doNotCache || !Succeeded(request)) return ok;

    Answer answer = Capture(request, suppliedLength, suppliedSense);
    answer.blockCount = Reads::BlockCount(request);
    NoteAnswerData(answer.data, request.length);
    std::lock_guard lock(cache.mutex);
    if (DeviceState* state = cache.StillCaching(key, generation))
        Reads::Entries(*state)[entryKey] = std::move(answer);
    return ok;
}

// The logical-drive reads a scope keeps: 50h configuration, 55h original configuration, 12h
// status.
bool IsHeldRead(const BMICRequest& request) {
    return request.direction == kDirectionIn &&
           (request.opcode == 0x50 || request.opcode == 0x55 || request.opcode == 0x12);
}

// What a write that is sent while a scope holds answers leaves of them (LogicalDriveReadScope).
void DropHeldFor(Cache& cache, HeldReads& reads, const BMICRequest& request) {
    switch (request.opcode) {
        case 0xC0:  // cache configuration; unit 1 pairs SSD caches with their volumes
            if (request.UnitByte() == 0) return;
            break;
        case 0x60:  // surface-analysis delay
        case 0x63:  // controller parameters
            return;
        case 0x51:  // set configuration: deleting a drive may end its SSD-cache pair
            if (StructureCatalogue::CatalogueField<"LOGICAL_DRIVE_CONFIG", "wAssignedDrives">()
                    .Number(request.buffer, request.length) == 0)
                break;
            [[fallthrough]];
        case 0x57:    // label
        case 0x30: {  // block write
            reads.generation = cache.nextGeneration++;
            reads.DropUnit(request.unit, reads.generation);
            return;
        }
        default:
            break;
    }
    cache.DropHeld(reads);
}

// A BMIC send while some scope is alive: a write drops what it may change of its controller's
// held answers, a held read of the scope's thread is served from them or kept after its send.
bool SendHolding(const DeviceAddress::Parsed& address, BMICRequest& request, bool bypass,
                 bool doNotCache, Expected* expected, bool zeroed) {
    Cache& cache = TheCache();
    const std::string& key = address.ControllerPath();
    std::uint64_t generation = 0;
    std::uint64_t entryKey = 0;
    {
        std::lock_guard lock(cache.mutex);
        HeldReads* reads = cache.FindHeld(key);
        if (reads != nullptr && request.direction != kDirectionIn) {
            DropHeldFor(cache, *reads, request);
        } else if (reads != nullptr && !bypass && !request.secret && IsHeldRead(request) &&
                   reads->owner == std::this_thread::get_id()) {
            entryKey = BmicReads::Key(address, request);
            auto it = reads->answers.find(entryKey);
            if (it != reads->answers.end() &&
                Serve(it->second, request, request.blockCount, BmicReads::kChecksBlockCount,
                      expected, zeroed)) {
                if (expected && expected->same) expected->heldStamp = it->second.stamp;
                t_lastHeldUnit = request.unit;
                return true;
            }
            generation = reads->generation;
        }
    }
    const std::uint32_t suppliedLength = request.length;
    const std::uint32_t suppliedSense = request.senseLength;
    const bool ok =
        SendThroughCache<BmicReads>(address, request, bypass, doNotCache, expected, zeroed);
    if (!ok || generation == 0 || doNotCache || !Succeeded(request)) return ok;
    Answer answer = Capture(request, suppliedLength, suppliedSense, expected);
    answer.blockCount = request.blockCount;
    std::lock_guard lock(cache.mutex);
    HeldReads* reads = cache.FindHeld(key);
    if (reads != nullptr && reads->generation == generation) {
        answer.stamp = cache.nextGeneration++;
        reads->Keep(entryKey, std::move(answer));
    }
    return ok;
}

// The held-answer part of SendHolding's test, without the send.
bool HeldStands(const DeviceAddress::Parsed& address, const BMICRequest& request, bool bypass,
                std::uint64_t stamp) {
    Cache& cache = TheCache();
    if (stamp == 0 || bypass || request.secret || !IsHeldRead(request) ||
        cache.scopes.load(std::memory_order_relaxed) == 0)
        return false;
    std::lock_guard lock(cache.mutex);
    const HeldReads* reads = cache.FindHeld(address.ControllerPath());
    if (reads == nullptr || reads->owner != std::this_thread::get_id()) return false;
    const auto it = reads->answers.find(BmicReads::Key(address, request));
    return it != reads->answers.end() && it->second.stamp == stamp;
}

}  // namespace

bool SendBmic(const DeviceAddress::Parsed& address, BMICRequest& request, bool bypass,
              bool doNotCache, Expected* expected) {
    // Whatever this send does, the buffer may hold more than zeros after it.
    const bool zeroed = request.bufferZero && expected == nullptr;
    request.bufferZero = false;
    t_lastHeldUnit.reset();
    if (TheCache().scopes.load(std::memory_order_relaxed) > 0)
        return SendHolding(address, request, bypass, doNotCache, expected, zeroed);
    return SendThroughCache<BmicReads>(address, request, bypass, doNotCache, expected, zeroed);
}

bool SendScsi(const DeviceAddress::Parsed& address, SCSIRequest& request, bool bypass,
              bool doNotCache, Expected* expected) {
    Cache& cache = TheCache();
    if (request.direction != kDirectionIn && cache.scopes.load(std::memory_order_relaxed) > 0) {
        std::lock_guard lock(cache.mutex);
        cache.DropHeld(address.ControllerPath());
    }
    return SendThroughCache<ScsiReads>(address, request, bypass, doNotCache, expected);
}

bool SendBmic(const DeviceAddress::Parsed& address, BMICRequest& request, bool bypass,
              bool doNotCache) {
    return SendBmic(address, request, bypass, doNotCache, nullptr);
}

std::uint64_t ChangeCount(const DeviceAddress::Parsed& address) {
    ChangeCounters& counters = TheChangeCounters();
    std::lock_guard lock(counters.mutex);
    const auto found = counters.counts.find(address.ControllerPath());
    return found == counters.counts.end() ? 0 : found->second;
}

std::uint64_t ChangeCount(const std::string& path) {
    return ChangeCount(DeviceAddress::Parsed(path));
}

bool HeldAnswerStands(const DeviceAddress::Parsed& address, const BMICRequest& request, bool bypass,
                      std::uint64_t stamp) {
    return HeldStands(address, request, bypass, stamp);
}

bool SendScsi(const DeviceAddress::Parsed& address, SCSIRequest& request, bool bypass,
              bool doNotCache) {
    return SendScsi(address, request, bypass, doNotCache, nullptr);
}

bool SendBmic(const std::string& path, BMICRequest& request, bool bypass, bool doNotCache) {
    return SendBmic(DeviceAddress::Parsed(path), request, bypass, doNotCache);
}

bool SendScsi(const std::string& path, SCSIRequest& request, bool bypass, bool doNotCache) {
    return SendScsi(DeviceAddress::Parsed(path), request, bypass, doNotCache);
}

bool SendAta(const std::string& path, Interface::SysMod::Command::ATARequest& request, bool, bool) {
    return Lower().SendAta(path, request);
}
bool SendCsmi(const std::string& path, Interface::SysMod::Command::CSMIRequest& request) {
    return Lower().SendCsmi(path, request);
}
bool SendSmp(const std::string& path, Interface::SysMod::Command::SMPRequest& request) {
    return Lower().SendSmp(path, request);
}
bool SendNvme(const std::string& path, Interface::SysMod::Command::NVMERequest& request) {
    return Lower().SendNvme(path, request);
}
bool SendLogicalIO(const std::string& path, Interface::SysMod::Command::LogicalIORequest& request) {
    return Lower().SendLogicalIO(path, request);
}
bool SendAta(const DeviceAddress::Parsed& address, Interface::SysMod::Command::ATARequest& request,
             bool, bool) {
    return Lower().SendAta(address, request);
}
bool SendCsmi(const DeviceAddress::Parsed& address,
              Interface::SysMod::Command::CSMIRequest& request) {
    return Lower().SendCsmi(address, request);
}
bool SendSmp(const DeviceAddress::Parsed& address,
             Interface::SysMod::Command::SMPRequest& request) {
    return Lower().SendSmp(address, request);
}
bool SendNvme(const DeviceAddress::Parsed& address,
              Interface::SysMod::Command::NVMERequest& request) {
    return Lower().SendNvme(address, request);
}
bool SendLogicalIO(const DeviceAddress::Parsed& address,
                   Interface::SysMod::Command::LogicalIORequest& request) {
    return Lower().SendLogicalIO(address, request);
}

bool RescanBus(const std::string& path) {
    Core::PassMemo::Forget();
    const bool ok = Lower().RescanBus(path);
    // The operating system's view may have changed: its disks below every adapter, and what the
    // adapters answer of themselves.
    Cache& cache = TheCache();
    std::lock_guard lock(cache.mutex);
    cache.DropAdapterAnswers();
    for (auto& [key, state] : cache.states) {
        if (!state.childrenValid) continue;
        state.childrenValid = false;
        state.adapterChildren.Clear();
        state.generation = cache.nextGeneration++;
    }
    return ok;
}

namespace {

// The cache as the adapter discovery's keeper of the adapters' own answers, for one discovery.
class AdapterAnswers final : public Interface::SysMod::Discovery::AdapterAnswerKeeper {
public:
    explicit AdapterAnswers(Cache& cache) : cache_(cache) {}

    void Present(const std::vector<std::string>& ports) override {
        std::lock_guard lock(cache_.mutex);
        // A port that arrived or left: nothing kept of the others is trusted either.
        if (ports != cache_.presentPorts) {
            cache_.DropAdapterAnswers();
            cache_.presentPorts = ports;
        }
        generation_ = cache_.adapterGeneration;
    }
    bool Recall(const DeviceAddress::Fields& before, DeviceAddress::Fields& after,
                bool& result) override {
        std::lock_guard lock(cache_.mutex);
        const std::string& key = before[DeviceAddress::kControllerPath];
        if (!cache_.KeepsAdapter(key)) return false;
        const auto kept = cache_.adapterAnswers.find(key);
        if (kept == cache_.adapterAnswers.end()) return false;
        for (const AdapterAnswer& answer : kept->second) {
            if (answer.before != before) continue;
            after = answer.after;
            result = answer.result;
            return true;
        }
        return false;
    }
    void Keep(const DeviceAddress::Fields& before, const DeviceAddress::Fields& after,
              bool result) override {
        std::lock_guard lock(cache_.mutex);
        const std::string& key = before[DeviceAddress::kControllerPath];
        if (cache_.adapterGeneration != generation_ || !cache_.KeepsAdapter(key)) return;
        std::vector<AdapterAnswer>& kept = cache_.adapterAnswers[key];
        std::erase_if(kept, [&](const AdapterAnswer& answer) { return answer.before == before; });
        kept.push_back({before, after, result});
    }

private:
    Cache& cache_;
    // The generation the answers had when the discovery began; an answer sent under an older one
    // is not kept.
    std::uint64_t generation_ = 0;
};

}  // namespace

void DiscoverAdapters(AddressList& raid, AddressList& csmi, AddressList& nvme, AddressList& other,
                      Interface::SysMod::Discovery::StorageAdapterDiscoveryPredicate* predicate) {
    Cache& cache = TheCache();
    if (!cache.enabled) {
        Lower().DiscoverStorageAdapters(raid, csmi, nvme, other, predicate, nullptr);
        return;
    }
    AddressList found[4];
    AdapterAnswers answers(cache);
    Lower().DiscoverStorageAdapters(found[0], found[1], found[2], found[3], predicate, &answers);
    {
        std::lock_guard lock(cache.mutex);
        if (cache.enabled)
            for (const std::string& path : found[0]) cache.Add(KeyOf(path));
    }
    AddressList* outputs[4] = {&raid, &csmi, &nvme, &other};
    for (int i = 0; i < 4; ++i)
        for (const std::string& path : found[i]) outputs[i]->PushBack(path);
}

namespace {

// Runs a per-controller discovery query through the cache: the kept result when valid, else the
// query (outside the lock), kept when it answered and the state is still current. Query fills its
// outputs and answers whether the device answered; Valid, Load and Keep read and write the
// state's copy.
template <class Query, class Valid, class Load, class Keep>
bool Discover(const std::string& path, Query query, Valid valid, Load load, Keep keep) {
    Cache& cache = TheCache();
    const std::string key = KeyOf(path);
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(cache.mutex);
        if (DeviceState* state = cache.Caching(key)) {
            if (valid(*state)) {
                load(*state);
                return true;
            }
            generation = state->generation;
        }
    }
    if (!query()) return false;
    if (generation == 0) return true;
    std::lock_guard lock(cache.mutex);
    if (DeviceState* state = cache.StillCaching(key, generation)) keep(*state);
    return true;
}

}  // namespace

bool GetPhysicalDevices(const std::string& path, PhysicalDeviceMap& devices) {
    return Discover(
        path, [&] { return Lower().DiscoverUnmaskedPhysicalDevices(path, devices); },
        [](const DeviceState& s) { return s.physicalValid; },
        [&](const DeviceState& s) { devices = s.physicalDevices; },
        [&](DeviceState& s) {
            s.physicalDevices = devices;
            s.physicalValid = true;
        });
}

void GetLogicalDevices(const std::string& path, AddressList& addresses, LogicalDeviceMap& numbers) {
    Discover(
        path,
        [&] {
            Lower().DiscoverLogicalDevices(path, addresses, numbers);
            return true;
        },
        [](const DeviceState& s) { return s.logicalValid; },
        [&](const DeviceState& s) {
            addresses = s.logicalDevices;
            numbers = s.logicalDeviceNumbers;
        },
        [&](DeviceState& s) {
            s.logicalDevices = addresses;
            s.logicalDeviceNumbers = numbers;
            s.logicalValid = true;
        });
}

bool GetAdapterChildren(const std::string& path, AddressList& children) {
    return Discover(
        path, [&] { return Lower().DiscoverAdapterChildren(path, children); },
        [](const DeviceState& s) { return s.childrenValid; },
        [&](const DeviceState& s) { children = s.adapterChildren; },
        [&](DeviceState& s) {
            s.adapterChildren = children;
            s.childrenValid = true;
        });
}

void GetLogicalDeviceAddress(const std::string& path, std::uint16_t number,
                             LogicalDeviceMap& numbers) {
    if (!numbers.Contains(number)) Lower().LogicalDeviceAddressForNumber(path, number, numbers);
}

bool GetPhysicalDeviceAddress(const std::string& path, std::uint16_t index, AddressList& list) {
    return Lower().PhysicalDeviceAddressForIndex(path, index, list);
}

void SetEnabled(bool on) {
    Cache& cache = TheCache();
    std::lock_guard lock(cache.mutex);
    if (on != cache.enabled) {
        cache.states.clear();
        cache.DropAdapterAnswers();
    }
    cache.enabled = on;
    if (!on) cache.deviceDefault = false;
}

bool IsEnabled() {
    Cache& cache = TheCache();
    std::lock_guard lock(cache.mutex);
    return cache.enabled;
}

void SetSecondaryEnabled(bool on) {
    Cache& cache = TheCache();
    std::lock_guard lock(cache.mutex);
    cache.deviceDefault = on;
}

bool IsSecondaryEnabled() {
    Cache& cache = TheCache();
    std::lock_guard lock(cache.mutex);
    return cache.deviceDefault;
}

void SetDeviceEnabled(const std::string& path, bool on) {
    Cache& cache = TheCache();
    std::lock_guard lock(cache.mutex);
    const std::string key = KeyOf(path);
    DeviceState* state = cache.Find(key);
    if (state == nullptr || state->enabled == on) return;
    if (!on) cache.Drop(key, *state);
    state->enabled = on;
}

bool IsDeviceEnabled(const std::string& path) {
    Cache& cache = TheCache();
    std::lock_guard lock(cache.mutex);
    const DeviceState* state = cache.Find(KeyOf(path));
    return state != nullptr && state->enabled;
}

void AddDevice(const std::string& path) {
    Cache& cache = TheCache();
    std::lock_guard lock(cache.mutex);
    cache.Add(KeyOf(path));
}

bool HasDevice(const std::string& path) {
    Cache& cache = TheCache();
    std::lock_guard lock(cache.mutex);
    return cache.Find(KeyOf(path)) != nullptr;
}

bool HasEntries(const std::string& path) {
    Cache& cache = TheCache();
    std::lock_guard lock(cache.mutex);
    const DeviceState* state = cache.Find(KeyOf(path));
    return state != nullptr && (!state->bmicReads.empty() || !state->scsiReads.empty());
}

void Clear(const std::string& path) {
    Cache& cache = TheCache();
    std::lock_guard lock(cache.mutex);
    const std::string key = KeyOf(path);
    cache.DropHeld(key);
    DeviceState* state = cache.Find(key);
    if (state != nullptr && state->enabled) cache.Drop(key, *state);
}

void Invalidate(const std::string& path) {
    Cache& cache = TheCache();
    std::lock_guard lock(cache.mutex);
    const std::string key = KeyOf(path);
    cache.DropHeld(key);
    DeviceState* state = cache.Find(key);
    if (state != nullptr)
        cache.Drop(key, *state);
    else if (cache.adapterAnswers.erase(key) != 0)
        ++cache.adapterGeneration;
}

LogicalDriveReadScope::LogicalDriveReadScope(const std::string& path) : key_(KeyOf(path)) {
    Cache& cache = TheCache();
    std::lock_guard lock(cache.mutex);
    HeldReads& reads = cache.held[key_];
    if (reads.scopes++ == 0) {
        reads.owner = std::this_thread::get_id();
        reads.generation = cache.nextGeneration++;
        reads.opened = reads.generation;
    }
    ++cache.scopes;
}

LogicalDriveReadScope::~LogicalDriveReadScope() {
    Cache& cache = TheCache();
    std::lock_guard lock(cache.mutex);
    const auto it = cache.held.find(key_);
    if (it != cache.held.end() && --it->second.scopes == 0) cache.held.erase(it);
    --cache.scopes;
}

HeldChanges HeldChanges::Of(const std::string& path) {
    HeldChanges view;
    Cache& cache = TheCache();
    if (cache.scopes.load(std::memory_order_relaxed) == 0) return view;
    std::lock_guard lock(cache.mutex);
    const HeldReads* reads = cache.FindHeld(KeyOf(path));
    if (reads == nullptr || reads->owner != std::this_thread::get_id()) return view;
    view.scope_ = reads->opened;
    view.now_ = cache.nextGeneration - 1;
    view.dropped_ = reads->dropped;
    view.changed_ = reads->changed;
    return view;
}

bool HeldChanges::Stands(std::uint64_t scope, std::uint64_t since, std::uint64_t unit) const {
    return scope != 0 && scope == scope_ && dropped_ <= since &&
           (unit >= changed_.size() || changed_[unit] <= since);
}

const PackedBytes& LastAnswerData() {
    return t_lastAnswerData;
}

std::optional<std::uint16_t> LastServedHeldUnit() {
    return t_lastHeldUnit;
}

}  // namespace CommandCache
