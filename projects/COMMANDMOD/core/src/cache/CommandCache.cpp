#include "COMMANDMOD/core/src/cache/CommandCache.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <mutex>
#include <utility>

#include "SYSMOD/core/src/address/DeviceAddress.h"
#include "SYSMOD/core/src/routing/CommandRequests.h"
#include "SYSMOD/core/src/routing/ScsiCommandHandler.h"

namespace CommandCache {
namespace {

using Interface::SysMod::Command::BMICRequest;
using Interface::SysMod::Command::kDirectionIn;
using Interface::SysMod::Command::SCSIRequest;

// One stored answer.
struct Answer {
    std::string data;
    std::string sense;
    std::uint32_t blockCount = 0;
    std::uint8_t scsiStatus = 0;
    std::uint16_t commandStatus = 0;
};

// 'S', the 8-byte target identifier, the CDB zero-padded to 16 bytes with its allocation length
// zeroed.
using ScsiKey = std::array<std::uint8_t, 25>;

struct DeviceState {
    bool enabled = false;
    // Changes whenever the state is created or its contents dropped; an answer is stored only
    // when the generation it was sent under is still current.
    std::uint64_t generation = 0;
    std::map<std::uint64_t, Answer> bmicReads;
    std::map<ScsiKey, Answer> scsiReads;
    bool physicalValid = false;
    PhysicalDeviceMap physicalDevices;
    bool logicalValid = false;
    AddressList logicalDevices;
    LogicalDeviceMap logicalDeviceNumbers;
    bool childrenValid = false;
    AddressList adapterChildren;
};

struct Cache {
    std::mutex mutex;
    bool enabled = false;
    bool deviceDefault = false;
    std::map<std::string, DeviceState> states;
    std::uint64_t nextGeneration = 1;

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
    DeviceState* Find(const std::string& key) {
        auto it = states.find(key);
        return it == states.end() ? nullptr : &it->second;
    }
    // The state that caches for key: cache on, state present and enabled.
    DeviceState* Caching(const std::string& key) {
        if (!enabled) return nullptr;
        DeviceState* state = Find(key);
        return state && state->enabled ? state : nullptr;
    }
    // The same state, still holding the generation an answer was sent under.
    DeviceState* StillCaching(const std::string& key, std::uint64_t generation) {
        DeviceState* state = Caching(key);
        return state && state->generation == generation ? state : nullptr;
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

std::string KeyOf(const std::string& path) {
    return DeviceAddress::GetControllerPath(path);
}

SysModTransport& Lower() {
    return GetSysModTransport();
}

// Encryption, SED status and managed-SED opcodes and security-protocol CDBs carry secrets.
bool IsSecretBmic(const BMICRequest& request) {
    const std::uint8_t cdb[10] = {0x26, 0, 0, 0, 0, 0, request.opcode, 0, 0, 0};
    return Interface::SysMod::Command::IsSecurityCommand(cdb, sizeof cdb);
}

bool IsSecretScsi(const SCSIRequest& request) {
    return Interface::SysMod::Command::IsSecurityCommand(request.cdb, request.cdbLength);
}

// Only answers that succeeded are kept: delivered, GOOD, command status 0 or a short / long
// transfer.
template <class Request>
bool Succeeded(const Request& request) {
    return request.lowLevelStatus == 0 && request.scsiStatus == 0 &&
           (request.commandStatus == 0 || request.commandStatus == 2 || request.commandStatus == 3);
}

std::uint64_t BmicKey(const BMICRequest& request) {
    return (std::uint64_t{request.unit} << 40) | (std::uint64_t{request.parameter} << 8) |
           request.opcode;
}

ScsiKey MakeScsiKey(const std::string& path, const SCSIRequest& request) {
    ScsiKey key{};
    key[0] = 0x53;
    DeviceAddress::TargetIdBytes(path, key.data() + 1);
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

// Serves a hit into the request; false when the stored answer does not fit it (requestBlockCount
// is the request's block count, 0 for a kind that has none).
template <class Request>
bool Serve(const Answer& answer, Request& request, std::uint32_t requestBlockCount) {
    if (answer.data.size() < request.length) return false;
    if (answer.sense.size() != request.senseLength) return false;
    if (answer.blockCount != requestBlockCount) return false;
    if (request.length && request.buffer == nullptr) return false;
    if (request.senseLength && request.sense == nullptr) return false;
    if (request.length) std::memcpy(request.buffer, answer.data.data(), request.length);
    if (answer.data.size() == request.length) {
        if (request.senseLength)
            std::memcpy(request.sense, answer.sense.data(), request.senseLength);
        request.scsiStatus = answer.scsiStatus;
        request.commandStatus = answer.commandStatus;
    } else {
        if (request.senseLength) std::memset(request.sense, 0, request.senseLength);
        request.scsiStatus = 0;
        request.commandStatus = 3;  // data overrun: the stored answer is longer than asked for
    }
    return true;
}

// The answer as the request holds it after the send. The data is bounded by the buffer the caller
// supplied; the sense is kept at the size the caller supplied, so answers from paths that report
// fewer sense bytes still match the next request.
template <class Request>
Answer Capture(const Request& request, std::uint32_t suppliedLength,
               std::uint32_t suppliedSenseLength) {
    Answer answer;
    const std::uint32_t length = std::min(request.length, suppliedLength);
    if (request.buffer && length)
        answer.data.assign(reinterpret_cast<const char*>(request.buffer), length);
    answer.sense.assign(suppliedSenseLength, '\0');
    const std::uint32_t senseLength = std::min(request.senseLength, suppliedSenseLength);
    if (request.sense && senseLength) std::memcpy(answer.sense.data(), request.sense, senseLength);
    answer.scsiStatus = request.scsiStatus;
    answer.commandStatus = request.commandStatus;
    return answer;
}

// What the cached send path needs of each kind of command: whether it carries a secret, the key
// its answer is stored under, the store, the block count an answer must match (0 where the kind
// has none) and the send below the cache.
struct BmicKind {
    using Request = BMICRequest;
    using Key = std::uint64_t;
    static bool IsSecret(const Request& request) { return IsSecretBmic(request); }
    static Key MakeKey(const std::string&, const Request& request) { return BmicKey(request); }
    static std::map<Key, Answer>& Reads(DeviceState& state) { return state.bmicReads; }
    static std::uint32_t BlockCount(const Request& request) { return request.blockCount; }
    static bool SendLower(const std::string& path, Request& request) {
        return Lower().SendBmic(path, request);
    }
};

struct ScsiKind {
    using Request = SCSIRequest;
    using Key = ScsiKey;
    static bool IsSecret(const Request& request) { return IsSecretScsi(request); }
    static Key MakeKey(const std::string& path, const Request& request) {
        return MakeScsiKey(path, request);
    }
    static std::map<Key, Answer>& Reads(DeviceState& state) { return state.scsiReads; }
    static std::uint32_t BlockCount(const Request&) { return 0; }
    static bool SendLower(const std::string& path, Request& request) {
        return Lower().SendScsi(path, request);
    }
};

// A command that is not a read drops its controller's stored answers; a read is served from the
// answer stored under its key when one fits, else sent and its answer stored when it succeeded
// and nothing dropped the store meanwhile. Secrets are neither served nor stored.
template <class Kind>
bool SendCached(const std::string& path, typename Kind::Request& request, bool bypass,
                bool doNotCache) {
    if (Kind::IsSecret(request)) bypass = doNotCache = true;
    Cache& cache = TheCache();
    const std::string key = KeyOf(path);
    std::uint64_t generation = 0;
    typename Kind::Key readKey{};
    {
        std::lock_guard lock(cache.mutex);
        DeviceState* state = cache.Caching(key);
        if (state != nullptr && request.direction != kDirectionIn) {
            cache.Drop(*state);
            state = nullptr;
        }
        if (state != nullptr && !bypass) {
            readKey = Kind::MakeKey(path, request);
            auto& reads = Kind::Reads(*state);
            auto it = reads.find(readKey);
            if (it != reads.end() && Serve(it->second, request, Kind::BlockCount(request)))
                return true;
            generation = state->generation;
        }
    }
    const std::uint32_t suppliedLength = request.length;
    const std::uint32_t suppliedSense = request.senseLength;
    const bool ok = Kind::SendLower(path, request);
    if (!ok || generation == 0 || doNotCache || !Succeeded(request)) return ok;

    Answer answer = Capture(request, suppliedLength, suppliedSense);
    answer.blockCount = Kind::BlockCount(request);
    std::lock_guard lock(cache.mutex);
    if (DeviceState* state = cache.StillCaching(key, generation))
        Kind::Reads(*state)[readKey] = std::move(answer);
    return ok;
}

}  // namespace

bool SendBmic(const std::string& path, BMICRequest& request, bool bypass, bool doNotCache) {
    return SendCached<BmicKind>(path, request, bypass, doNotCache);
}

bool SendScsi(const std::string& path, SCSIRequest& request, bool bypass, bool doNotCache) {
    return SendCached<ScsiKind>(path, request, bypass, doNotCache);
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

void DiscoverAdapters(AddressList& raid, AddressList& csmi, AddressList& nvme, AddressList& other,
                      Interface::SysMod::Discovery::StorageAdapterDiscoveryPredicate* predicate) {
    Cache& cache = TheCache();
    bool on = false;
    {
        std::lock_guard lock(cache.mutex);
        on = cache.enabled;
    }
    if (!on) {
        Lower().DiscoverStorageAdapters(raid, csmi, nvme, other, predicate);
        return;
    }
    AddressList found[4];
    Lower().DiscoverStorageAdapters(found[0], found[1], found[2], found[3], predicate);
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
// query (outside the lock), kept when the state is still current. Query fills its outputs;
// Valid, Load and Keep read and write the state's copy.
template <class Query, class Valid, class Load, class Keep>
void Discover(const std::string& path, Query query, Valid valid, Load load, Keep keep) {
    Cache& cache = TheCache();
    const std::string key = KeyOf(path);
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(cache.mutex);
        if (DeviceState* state = cache.Caching(key)) {
            if (valid(*state)) {
                load(*state);
                return;
            }
            generation = state->generation;
        }
    }
    query();
    if (generation == 0) return;
    std::lock_guard lock(cache.mutex);
    if (DeviceState* state = cache.StillCaching(key, generation)) keep(*state);
}

}  // namespace

void GetPhysicalDevices(const std::string& path, PhysicalDeviceMap& devices) {
    Discover(
        path, [&] { Lower().DiscoverUnmaskedPhysicalDevices(path, devices); },
        [](const DeviceState& s) { return s.physicalValid; },
        [&](const DeviceState& s) { devices = s.physicalDevices; },
        [&](DeviceState& s) {
            s.physicalDevices = devices;
            s.physicalValid = true;
        });
}

void GetLogicalDevices(const std::string& path, AddressList& addresses, LogicalDeviceMap& numbers) {
    Discover(
        path, [&] { Lower().DiscoverLogicalDevices(path, addresses, numbers); },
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

void GetAdapterChildren(const std::string& path, AddressList& children) {
    Discover(
        path, [&] { Lower().DiscoverAdapterChildren(path, children); },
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
    if (on != cache.enabled) cache.states.clear();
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
    DeviceState* state = cache.Find(KeyOf(path));
    if (state == nullptr || state->enabled == on) return;
    if (!on) cache.Drop(*state);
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
    DeviceState* state = cache.Find(KeyOf(path));
    if (state != nullptr && state->enabled) cache.Drop(*state);
}

void Invalidate(const std::string& path) {
    Cache& cache = TheCache();
    std::lock_guard lock(cache.mutex);
    if (DeviceState* state = cache.Find(KeyOf(path))) cache.Drop(*state);
}

}  // namespace CommandCache
