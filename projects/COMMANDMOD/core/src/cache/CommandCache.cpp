#include "COMMANDMOD/core/src/cache/CommandCache.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "COMMANDMOD/core/src/cache/PackedBytes.h"
#include "COMMON/src/DebugLog.h"
#include "COMMON/src/ReuseFields.h"
#include "COMMON/src/Synchronization.h"
#include "SYSMOD/core/src/address/DeviceAddress.h"
#include "SYSMOD/core/src/discovery/AdapterDiscovery.h"
#include "SYSMOD/core/src/routing/CommandRequests.h"
#include "SYSMOD/core/src/routing/ScsiCommandHandler.h"

namespace CommandCache {
namespace {

using Interface::SysMod::Command::BMICRequest;
using Interface::SysMod::Command::Changes;
using Interface::SysMod::Command::kDirectionIn;
using Interface::SysMod::Command::SCSIRequest;

// The recorder living on this thread (WriteReachRecorder), the innermost; none without one.
thread_local WriteReachRecorder* t_reachRecorder = nullptr;

void RecordReach(Changes changes) {
    if (t_reachRecorder != nullptr) t_reachRecorder->Record(changes);
}

// A command to a device whose reach no trait declares (the sends below that pass straight
// through): for the recorder it may change everything.
void RecordUndeclared() {
    RecordReach(Changes::Everything);
}

// One stored answer: the data packed (PackedBytes). The sense of an answer that succeeded is mostly
// zeros too: it is kept up to its last byte other than 0.
struct Answer {
    PackedBytes data;
    std::string sense;
    std::uint32_t senseLength = 0;
    std::uint32_t blockCount = 0;
    std::uint8_t scsiStatus = 0;
    std::uint16_t commandStatus = 0;
    // What the verify mode excuses in it (Common::Reuse::Made, its device the controller's node):
    // a planted fault acted on its send, and its controller's changes by itself before it.
    bool tainted = false;
    std::uint64_t byItself = 0;
    // An answer a LogicalDriveReadScope keeps: its unit's change count when it was sent.
    std::uint64_t count = 0;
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

// A controller's change counters, as the header's ChangeCounts gives them.
using Counts = ChangeCounts;

struct DeviceState {
    bool enabled = false;
    // The controller's counters (Cache::counts), and their count of every non-read when the
    // contents were begun: they are used only while it is the same.
    const Counts* counts = nullptr;
    std::uint64_t builtUnder = 0;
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

// The logical-drive answers a LogicalDriveReadScope keeps for its controller, each served while
// its unit's change count (Counts::Unit) is the one it was sent under.
struct HeldReads {
    int scopes = 0;
    // The thread served from them: the one that opened the first scope.
    std::thread::id owner;
    // As DeviceState's: an answer is kept only when no drop came between its send and its keeping.
    std::uint64_t generation = 0;
    const Counts* counts = nullptr;
    // Hashed: a controller reread asks every logical drive number's answers each step, where an
    // ordered map walked some ten nodes for each.
    std::unordered_map<std::uint64_t, Answer> answers;
};

// What an adapter's own queries answered (AdapterAnswerKeeper), for the fields it had before them.
struct AdapterAnswer {
    DeviceAddress::Fields before;
    DeviceAddress::Fields after;
    bool result = false;
};

struct Cache {
    Common::Synchronization::LeafMutex mutex;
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
    // The change counters by controller path (never removed: states and scopes point at them),
    // and the count of every non-read of them all and every bus rescan (sequentially consistent:
    // a reader that takes no lock, the page's reply cache, sees it as a locked read of a count).
    std::map<std::string, Counts, std::less<>> counts;
    std::atomic<std::uint64_t> changesEverywhere{0};

    Counts& CountsOf(std::string_view key) {
        auto it = counts.find(key);
        if (it == counts.end()) it = counts.emplace(std::string(key), Counts()).first;
        return it->second;
    }
    // The one place a change is counted: a non-read of the controller at key.
    void CountChange(std::string_view key, Changes changes, std::uint16_t unit) {
        Counts& c = CountsOf(key);
        // Read without the cache's lock (ControllerCount::Count).
        std::atomic_ref<std::uint64_t>(c.all).fetch_add(1, std::memory_order_release);
        changesEverywhere.fetch_add(1);
        switch (changes) {
            case Changes::ControllerSettings:  // the controller's count alone
            case Changes::ControllerOwnSettings:
                break;
            case Changes::OneLogicalDrive:
                if (c.units.size() <= unit) c.units.resize(std::size_t{unit} + 1, 0);
                ++c.units[unit];
                break;
            case Changes::Everything:
                ++c.everything;
                break;
        }
    }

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
        state.builtUnder = state.counts ? state.counts->all : 0;
    }
    DeviceState* Find(std::string_view key) {
        auto it = states.find(key);
        return it == states.end() ? nullptr : &it->second;
    }
    // The state that caches for key: cache on, state present and enabled, its contents those
    // built under the controller's change count now (else dropped first).
    DeviceState* Caching(std::string_view key) {
        if (!enabled) return nullptr;
        DeviceState* state = Find(key);
        if (state == nullptr || !state->enabled) return nullptr;
        if (state->builtUnder != state->counts->all) Drop(*state);
        return state;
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
        reads.answers.clear();
    }
    void DropHeld(std::string_view key) {
        if (HeldReads* reads = FindHeld(key)) DropHeld(*reads);
    }
    void Add(const std::string& key) {
        if (states.count(key)) return;
        DeviceState& state = states[key];
        state.enabled = deviceDefault;
        state.generation = nextGeneration++;
        state.counts = &CountsOf(key);
        state.builtUnder = state.counts->all;
    }
};

Cache& TheCache() {
    // Never destroyed: sending threads may outlive static destruction order.
    static Cache* cache = new Cache();
    return *cache;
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

// Hands the caller the cache's packing of an answer's data when it is all the request's data.
void ShareAnswerData(PackedBytes* answered, const PackedBytes& data, std::uint32_t requestLength) {
    if (answered && data.Length() == requestLength && requestLength != 0) *answered = data;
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
    if (kept == 0 && expected.quietSense) return true;
    return std::memcmp(expected.sense, answer.sense.data(), kept) == 0 &&
           AllZero(expected.sense + kept, expected.sense + request.senseLength);
}

// Whether the stored answer fits the request: long enough, the same sense size and block count,
// buffers to write to.
template <class Request>
bool Fits(const Answer& answer, const Request& request, std::uint32_t requestBlockCount,
          bool checkBlockCount) {
    if (answer.data.Length() < request.length) return false;
    if (answer.senseLength != request.senseLength) return false;
    if (checkBlockCount && answer.blockCount != requestBlockCount) return false;
    if (request.length && request.buffer == nullptr) return false;
    return !(request.senseLength && request.sense == nullptr);
}

// Serves a hit that fits into the request. With expected, the buffers are written only when the
// answer differs from it.
template <class Request>
void Serve(const Answer& answer, Request& request, Expected* expected, bool zeroed) {
    if (expected) expected->compared = true;
    if (expected && SameAnswer(answer, request, *expected)) {
        expected->equal = expected->same = true;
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
}

// The answer as the request holds it after the send. The data is bounded by the buffer the caller
// supplied; the sense is kept at the size the caller supplied, so answers from paths that report
// fewer sense bytes still match the next request.
// With expected the same, the buffers were left as they were: the answer is expected's bytes. The
// data shares a packing of the same bytes where there is one, packed (a cache's, the caller's
// when the answer is expected's), instead of packing them again.
template <class Request>
Answer Capture(const Request& request, std::uint32_t suppliedLength,
               std::uint32_t suppliedSenseLength, const Expected* expected = nullptr,
               const PackedBytes* packed = nullptr) {
    const bool same = expected && expected->same;
    const std::uint8_t* data = same ? expected->data : request.buffer;
    const std::uint8_t* sense = same ? expected->sense : request.sense;
    Answer answer;
    const std::uint32_t length = std::min(request.length, suppliedLength);
    if (expected && expected->equal && expected->packed && !packed) packed = expected->packed;
    if (packed && length && packed->Length() == length) {
        answer.data = *packed;
    } else if (data && length) {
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
    // A write's reach, from its trait (carried in the request).
    static Changes ChangesOf(const BMICRequest& request) { return request.changes; }
    static std::uint16_t Unit(const BMICRequest& request) { return request.unit; }
    static std::string Describe(const DeviceAddress::Parsed& address, const BMICRequest& request) {
        char text[48];
        std::snprintf(text, sizeof text, "BMIC %02Xh unit %04X parameter %X of ", request.opcode,
                      request.unit, request.parameter);
        return text + address.ControllerPath();
    }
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
    // A SCSI command declares no reach.
    static Changes ChangesOf(const SCSIRequest&) { return Changes::Everything; }
    static std::uint16_t Unit(const SCSIRequest&) { return 0; }
    static std::string Describe(const DeviceAddress::Parsed& address, const SCSIRequest& request) {
        std::string text = "SCSI";
        for (std::size_t i = 0; request.cdb && i < request.cdbLength; ++i) {
            char byte[4];
            std::snprintf(byte, sizeof byte, " %02X", request.cdb[i]);
            text += byte;
        }
        text += " to";
        for (const std::uint8_t byte : address.TargetId()) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%02X", byte);
            text += hex;
        }
        return text + " of " + address.ControllerPath();
    }
};

// The length bytes of data a request of that length is handed.
std::vector<std::uint8_t> AnswerBytes(const Answer& answer, std::uint32_t length) {
    std::vector<std::uint8_t> bytes(length, 0);
    answer.data.Unpack(bytes.data(), std::min<std::size_t>(length, answer.data.Length()), true);
    return bytes;
}

// The command status as a request of length is handed it: 0 for every status that succeeds (an
// exact answer, an underrun, an overrun where the answer kept is longer: Serve).
std::uint16_t StatusAsHanded(const Answer& answer, std::uint32_t length) {
    const std::uint16_t status = answer.data.Length() == length ? answer.commandStatus : 3;
    return status == 2 || status == 3 ? 0 : status;
}

// An answer as a request of length is handed it: what the verify mode compares of a kept answer
// and a fresh one (kAnswerFields).
struct HandedAnswer {
    Answer answer;
    std::uint32_t length = 0;
};

void AppendHex(std::string& text, std::uint8_t byte) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    text += ' ';
    text += kDigits[byte >> 4];
    text += kDigits[byte & 15];
}

// The length bytes of data a request of that length is handed, 32 to a line.
void HandedDataText(const HandedAnswer& handed, std::string& text) {
    const std::vector<std::uint8_t> bytes = AnswerBytes(handed.answer, handed.length);
    char offset[24];
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        if (at % 32 == 0) {
            std::snprintf(offset, sizeof offset, "%s%05zX:", at == 0 ? "" : "\n", at);
            text += offset;
        }
        AppendHex(text, bytes[at]);
    }
    text += "\n";
}

// A kept answer's data changed where the request is handed it, its length kept.
bool PlantInHandedData(HandedAnswer& kept, const Common::Reuse::Stale& stale) {
    const std::size_t length = kept.answer.data.Length();
    if (length == 0 || kept.length == 0) return false;
    std::string bytes(length, '\0');
    kept.answer.data.Unpack(reinterpret_cast<std::uint8_t*>(bytes.data()), length, false);
    stale.Change(bytes);
    bytes.resize(length);
    kept.answer.data = PackedBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), length);
    return true;
}

// The fields of an answer as handed: its data, its sense, its SCSI status, its command status.
constexpr Common::Reuse::Fields<HandedAnswer, 4> kAnswerFields = {{
    {"data",
     [](const HandedAnswer& kept, const HandedAnswer& fresh) {
         return kept.answer.data == fresh.answer.data ||
                AnswerBytes(kept.answer, kept.length) == AnswerBytes(fresh.answer, fresh.length);
     },
     HandedDataText, PlantInHandedData},
    {"sense",
     [](const HandedAnswer& kept, const HandedAnswer& fresh) {
         return kept.answer.sense == fresh.answer.sense;
     },
     [](const HandedAnswer& handed, std::string& text) {
         for (const char byte : handed.answer.sense)
             AppendHex(text, static_cast<std::uint8_t>(byte));
         text += "\n";
     },
     [](HandedAnswer& kept, const Common::Reuse::Stale& stale) {
         stale.Change(kept.answer.sense);
         return true;
     }},
    {"SCSI status",
     [](const HandedAnswer& kept, const HandedAnswer& fresh) {
         return kept.answer.scsiStatus == fresh.answer.scsiStatus;
     },
     [](const HandedAnswer& handed, std::string& text) {
         text += std::to_string(handed.answer.scsiStatus) + "\n";
     },
     [](HandedAnswer& kept, const Common::Reuse::Stale& stale) {
         std::uint64_t status = kept.answer.scsiStatus;
         stale.Change(status);
         kept.answer.scsiStatus = static_cast<std::uint8_t>(status);
         return true;
     }},
    {"command status",
     [](const HandedAnswer& kept, const HandedAnswer& fresh) {
         return StatusAsHanded(kept.answer, kept.length) ==
                StatusAsHanded(fresh.answer, fresh.length);
     },
     [](const HandedAnswer& handed, std::string& text) {
         const std::uint16_t status = StatusAsHanded(handed.answer, handed.length);
         text += (status == 0 ? std::string("success") : std::to_string(status)) + "\n";
     },
     // An answer of another length than the request's is handed as an overrun, whatever it says.
     [](HandedAnswer& kept, const Common::Reuse::Stale& stale) {
         if (kept.answer.data.Length() != kept.length) return false;
         std::uint64_t status = StatusAsHanded(kept.answer, kept.length);
         stale.Change(status);
         kept.answer.commandStatus = static_cast<std::uint16_t>(status);
         return true;
     }},
}};

// The controller node's path: the device whose changes by itself the verify mode excuses in an
// answer kept of it.
const std::string& NodeOf(const DeviceAddress::Parsed& address) {
    return address.RouteField(DeviceAddress::kNodePath);
}

// The answer's record of what excuses it (the verify mode's: made only in the mode).
Common::Reuse::Made MadeOf(const Answer& answer, const DeviceAddress::Parsed& address) {
    return Common::Reuse::Recorded(NodeOf(address), answer.byItself, answer.tainted);
}

// Keeps answer under key in entries. The verify mode's own reads (Common::Reuse::FreshRead) add
// none, only renew one there: what the process keeps, and so what it sends and a planted fault
// counts, stays what it is without the mode.
template <class Entries, class Key>
void KeepAnswer(Entries& entries, const Key& key, Answer&& answer) {
    if (!Common::Reuse::InFreshRead()) {
        entries.insert_or_assign(key, std::move(answer));
        return;
    }
    if (const auto it = entries.find(key); it != entries.end()) it->second = std::move(answer);
}

// Records in answer what it was made under.
void Record(Answer& answer, const Common::Reuse::Making& making) {
    const Common::Reuse::Made made = making.Done();
    answer.tainted = made.tainted;
    answer.byItself = made.byItself;
}

// The verify mode's check of an answer kept in memory against the one the device just gave the
// request (sent with the sizes supplied); without an answer to compare, the fresh read just ends.
template <class Reads>
void CompareWithDevice(std::optional<Common::Reuse::Use>& use,
                       const typename Reads::Request& request, bool answered,
                       const HandedAnswer& kept, std::uint32_t suppliedLength,
                       std::uint32_t suppliedSense, const Expected* expected) {
    if (!use) return;
    if (!answered) {
        use.reset();
        return;
    }
    const HandedAnswer fresh{Capture(request, suppliedLength, suppliedSense, expected),
                             suppliedLength};
    Common::Reuse::Judge(*use, kAnswerFields, kept, fresh);
}

// The send below the cache. With expected, the buffers, which hold anything, are cleared first
// (a hit is compared before it is written instead: Serve).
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

// Compares the answer a send below left in the request's buffers (the length and sense length
// supplied) with expected's, as the caller would in place (SendJournal::Resend); left to the
// caller when expected's packing is of another length.
template <class Request>
void CompareBelow(const Request& request, std::uint32_t suppliedLength, std::uint32_t suppliedSense,
                  Expected& expected) {
    const bool data = request.buffer && suppliedLength;
    if (data && expected.packed && expected.packed->Length() != suppliedLength) return;
    expected.compared = true;
    expected.equal =
        (!data || (expected.packed ? expected.packed->Same(request.buffer, suppliedLength)
                                   : expected.data && std::memcmp(request.buffer, expected.data,
                                                                  suppliedLength) == 0)) &&
        (!(request.sense && suppliedSense) ||
         (expected.sense && std::memcmp(request.sense, expected.sense, suppliedSense) == 0));
}

// A kept answer found for request: served (true), or in the verify mode taken for the comparison
// with the answer sent on (false, verifying set, use holding the reuse and its fresh read).
template <class Reads>
bool ServeOrVerify(const Answer& kept, const DeviceAddress::Parsed& address,
                   typename Reads::Request& request, Expected* expected, bool zeroed,
                   PackedBytes* answered, Common::Reuse::Kind kind,
                   std::optional<Common::Reuse::Use>& use, std::optional<HandedAnswer>& verifying) {
    use.emplace(kind, MadeOf(kept, address), [&] { return Reads::Describe(address, request); });
    if (!use->Serves()) {
        verifying = HandedAnswer{kept, request.length};
        Common::Reuse::Plant(*use, kAnswerFields, *verifying);
        return false;
    }
    use.reset();
    Serve(kept, request, expected, zeroed);
    ShareAnswerData(answered, kept.data, request.length);
    if (kept.tainted) Common::Reuse::NoteTaintedUsed();
    return true;
}

// The one send path of BMIC and SCSI requests below the held answers, and the one place a change
// is counted: a non-read advances its controller's counters (Counts), cache on or off. With the
// cache off, a read goes straight down; otherwise it is served from the controller's state when
// the state holds its answer (built under the controller's change count now), and a read sent on
// is stored when it succeeded and the state is still current. In the verify mode a read the state
// answers is sent all the same, compared and stored afresh. answered: see ShareAnswerData.
template <class Reads>
bool SendThroughCache(const DeviceAddress::Parsed& address, typename Reads::Request& request,
                      bool bypass, bool doNotCache, Expected* expected, bool zeroed,
                      PackedBytes* answered) {
    Cache& cache = TheCache();
    const bool write = request.direction != kDirectionIn;
    if (write) {
        RecordReach(Reads::ChangesOf(request));
        std::lock_guard lock(cache.mutex);
        cache.CountChange(address.ControllerPath(), Reads::ChangesOf(request),
                          Reads::Unit(request));
        // After the count, which a lookup under this lock sees or not: an answer looked up before
        // it may be read afresh once the write is on the device.
        Common::Reuse::NoteWriteSent(NodeOf(address));
    }
    if (!cache.enabled.load(std::memory_order_relaxed))
        return SendBelow<Reads>(address, request, expected);
    if (Reads::IsSecret(request)) bypass = doNotCache = true;
    const std::string& key = address.ControllerPath();
    std::uint64_t generation = 0;
    decltype(Reads::Key(address, request)) entryKey{};
    std::optional<HandedAnswer> verifying;
    std::optional<Common::Reuse::Use> use;
    {
        std::lock_guard lock(cache.mutex);
        DeviceState* state = write ? nullptr : cache.Caching(key);
        if (state != nullptr && !bypass) {
            entryKey = Reads::Key(address, request);
            auto& entries = Reads::Entries(*state);
            auto it = entries.find(entryKey);
            if (it != entries.end() &&
                Fits(it->second, request, Reads::BlockCount(request), Reads::kChecksBlockCount) &&
                ServeOrVerify<Reads>(it->second, address, request, expected, zeroed, answered,
                                     Common::Reuse::Kind::CommandAnswer, use, verifying))
                return true;
            generation = state->generation;
        }
    }
    const std::uint32_t suppliedLength = request.length;
    const std::uint32_t suppliedSense = request.senseLength;
    const Common::Reuse::Making making(NodeOf(address));
    const bool ok = SendBelow<Reads>(address, request, expected);
    if (expected) CompareBelow(request, suppliedLength, suppliedSense, *expected);
    // A fresh read that failed is the device's failure, not a reuse that differs: it is answered.
    if (verifying)
        CompareWithDevice<Reads>(use, request, ok && Succeeded(request), *verifying, suppliedLength,
                                 suppliedSense, nullptr);
    if (!ok || generation == 0 || doNotCache || !Succeeded(request)) return ok;

    Answer answer = Capture(request, suppliedLength, suppliedSense, expected);
    Record(answer, making);
    answer.blockCount = Reads::BlockCount(request);
    ShareAnswerData(answered, answer.data, request.length);
    std::lock_guard lock(cache.mutex);
    if (DeviceState* state = cache.StillCaching(key, generation))
        KeepAnswer(Reads::Entries(*state), entryKey, std::move(answer));
    return ok;
}

// A held read (its trait's kHeld) while some scope is alive: served from the controller's held
// answers when the scope's thread sends it and the answer was sent under its unit's change count
// now, or kept after its send (under the count from before it). The verify mode sends it all the
// same and compares.
bool SendHolding(const DeviceAddress::Parsed& address, BMICRequest& request, bool bypass,
                 bool doNotCache, Expected* expected, bool zeroed, PackedBytes* answered) {
    Cache& cache = TheCache();
    const std::string& key = address.ControllerPath();
    std::uint64_t generation = 0;
    std::uint64_t count = 0;
    std::uint64_t entryKey = 0;
    std::optional<HandedAnswer> verifying;
    std::optional<Common::Reuse::Use> use;
    if (!bypass && !request.secret) {
        std::lock_guard lock(cache.mutex);
        HeldReads* reads = cache.FindHeld(key);
        if (reads != nullptr && reads->owner == std::this_thread::get_id()) {
            entryKey = BmicReads::Key(address, request);
            count = reads->counts->Unit(request.unit);
            const auto it = reads->answers.find(entryKey);
            if (it != reads->answers.end() && it->second.count == count &&
                Fits(it->second, request, request.blockCount, BmicReads::kChecksBlockCount) &&
                ServeOrVerify<BmicReads>(it->second, address, request, expected, zeroed, answered,
                                         Common::Reuse::Kind::HeldAnswer, use, verifying))
                return true;
            generation = reads->generation;
        }
    }
    const std::uint32_t suppliedLength = request.length;
    const std::uint32_t suppliedSense = request.senseLength;
    const Common::Reuse::Making making(NodeOf(address));
    // The state's packing of the answer, which the held answer and the caller then share.
    PackedBytes handed;
    const bool ok = SendThroughCache<BmicReads>(address, request, bypass, doNotCache, expected,
                                                zeroed, &handed);
    if (verifying)
        CompareWithDevice<BmicReads>(use, request, ok && Succeeded(request), *verifying,
                                     suppliedLength, suppliedSense, expected);
    if (!ok || generation == 0 || doNotCache || !Succeeded(request)) {
        ShareAnswerData(answered, handed, request.length);
        return ok;
    }
    Answer answer = Capture(request, suppliedLength, suppliedSense, expected,
                            handed.Length() != 0 ? &handed : nullptr);
    Record(answer, making);
    ShareAnswerData(answered, answer.data, request.length);
    answer.blockCount = request.blockCount;
    answer.count = count;
    std::lock_guard lock(cache.mutex);
    HeldReads* reads = cache.FindHeld(key);
    if (reads != nullptr && reads->generation == generation &&
        reads->counts->Unit(request.unit) == count)
        KeepAnswer(reads->answers, entryKey, std::move(answer));
    return ok;
}

}  // namespace

bool SendBmic(const DeviceAddress::Parsed& address, BMICRequest& request, bool bypass,
              bool doNotCache, Expected* expected, PackedBytes* answered) {
    // Whatever this send does, the buffer may hold more than zeros after it.
    const bool zeroed = request.bufferZero && expected == nullptr;
    request.bufferZero = false;
    if (request.held && request.direction == kDirectionIn &&
        TheCache().scopes.load(std::memory_order_relaxed) > 0)
        return SendHolding(address, request, bypass, doNotCache, expected, zeroed, answered);
    return SendThroughCache<BmicReads>(address, request, bypass, doNotCache, expected, zeroed,
                                       answered);
}

bool SendScsi(const DeviceAddress::Parsed& address, SCSIRequest& request, bool bypass,
              bool doNotCache, Expected* expected, PackedBytes* answered) {
    return SendThroughCache<ScsiReads>(address, request, bypass, doNotCache, expected, false,
                                       answered);
}

bool SendBmic(const DeviceAddress::Parsed& address, BMICRequest& request, bool bypass,
              bool doNotCache) {
    return SendBmic(address, request, bypass, doNotCache, nullptr, nullptr);
}

namespace {

// The counters of the controller at path, read under the cache's lock.
template <class Read>
std::uint64_t ReadCounts(std::string_view controllerPath, Read read) {
    Cache& cache = TheCache();
    std::lock_guard lock(cache.mutex);
    const auto found = cache.counts.find(controllerPath);
    return found == cache.counts.end() ? 0 : read(found->second);
}

}  // namespace

std::uint64_t ChangeCount(const DeviceAddress::Parsed& address) {
    return ReadCounts(address.ControllerPath(), [](const Counts& c) { return c.all; });
}

std::uint64_t ChangeCount(const std::string& path) {
    return ChangeCount(DeviceAddress::Parsed(path));
}

std::uint64_t UnitChangeCount(const std::string& path, std::uint16_t unit) {
    return ReadCounts(KeyOf(path), [unit](const Counts& c) { return c.Unit(unit); });
}

ChangeCounts ChangeCountsOf(const std::string& path) {
    Cache& cache = TheCache();
    std::lock_guard lock(cache.mutex);
    const auto found = cache.counts.find(KeyOf(path));
    return found == cache.counts.end() ? ChangeCounts() : found->second;
}

std::uint64_t ControllerCount::Count() const {
    if (counts_ == nullptr) return 0;
    // Written under the cache's lock, read without it: the reader may hold any other leaf.
    return std::atomic_ref<std::uint64_t>(const_cast<std::uint64_t&>(counts_->all))
        .load(std::memory_order_acquire);
}

ControllerCount ControllerCountOf(const std::string& path) {
    const std::string key = KeyOf(path);
    Cache& cache = TheCache();
    std::lock_guard lock(cache.mutex);
    return ControllerCount(&cache.CountsOf(key));
}

std::uint64_t ChangeCountEverywhere() {
    return TheCache().changesEverywhere.load();
}

bool SendScsi(const DeviceAddress::Parsed& address, SCSIRequest& request, bool bypass,
              bool doNotCache) {
    return SendScsi(address, request, bypass, doNotCache, nullptr, nullptr);
}

bool SendBmic(const std::string& path, BMICRequest& request, bool bypass, bool doNotCache) {
    return SendBmic(DeviceAddress::Parsed(path), request, bypass, doNotCache);
}

bool SendScsi(const std::string& path, SCSIRequest& request, bool bypass, bool doNotCache) {
    return SendScsi(DeviceAddress::Parsed(path), request, bypass, doNotCache);
}

bool SendAta(const std::string& path, Interface::SysMod::Command::ATARequest& request, bool, bool) {
    RecordUndeclared();
    return Lower().SendAta(path, request);
}
bool SendCsmi(const std::string& path, Interface::SysMod::Command::CSMIRequest& request) {
    RecordUndeclared();
    return Lower().SendCsmi(path, request);
}
bool SendSmp(const std::string& path, Interface::SysMod::Command::SMPRequest& request) {
    RecordUndeclared();
    return Lower().SendSmp(path, request);
}
bool SendNvme(const std::string& path, Interface::SysMod::Command::NVMERequest& request) {
    RecordUndeclared();
    return Lower().SendNvme(path, request);
}
bool SendLogicalIO(const std::string& path, Interface::SysMod::Command::LogicalIORequest& request) {
    RecordUndeclared();
    return Lower().SendLogicalIO(path, request);
}
bool SendAta(const DeviceAddress::Parsed& address, Interface::SysMod::Command::ATARequest& request,
             bool, bool) {
    RecordUndeclared();
    return Lower().SendAta(address, request);
}
bool SendCsmi(const DeviceAddress::Parsed& address,
              Interface::SysMod::Command::CSMIRequest& request) {
    RecordUndeclared();
    return Lower().SendCsmi(address, request);
}
bool SendSmp(const DeviceAddress::Parsed& address,
             Interface::SysMod::Command::SMPRequest& request) {
    RecordUndeclared();
    return Lower().SendSmp(address, request);
}
bool SendNvme(const DeviceAddress::Parsed& address,
              Interface::SysMod::Command::NVMERequest& request) {
    RecordUndeclared();
    return Lower().SendNvme(address, request);
}
bool SendLogicalIO(const DeviceAddress::Parsed& address,
                   Interface::SysMod::Command::LogicalIORequest& request) {
    RecordUndeclared();
    return Lower().SendLogicalIO(address, request);
}

void RecordWriteBesideCommands() {
    RecordUndeclared();
}

WriteReachRecorder::WriteReachRecorder() : outer_(t_reachRecorder) {
    t_reachRecorder = this;
}

WriteReachRecorder::~WriteReachRecorder() {
    t_reachRecorder = outer_;
    if (outer_ != nullptr && sent_) outer_->Record(widest_);
}

void WriteReachRecorder::Record(Changes changes) {
    widest_ = !sent_ || widest_ == changes ? changes : Changes::Everything;
    sent_ = true;
}

bool RescanBus(const std::string& path) {
    RecordUndeclared();
    const bool ok = Lower().RescanBus(path);
    // The operating system's view may have changed: its disks below every adapter, and what the
    // adapters answer of themselves; what a pass keeps of them is made again (a change everywhere,
    // not of the controller's answers).
    Cache& cache = TheCache();
    cache.changesEverywhere.fetch_add(1);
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
    return state != nullptr && state->builtUnder == state->counts->all &&
           (!state->bmicReads.empty() || !state->scsiReads.empty());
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
        reads.counts = &cache.CountsOf(key_);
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

}  // namespace CommandCache
