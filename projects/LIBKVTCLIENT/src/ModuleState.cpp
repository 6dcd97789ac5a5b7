/*
 * Holds the state shared by the host's thread and the request threads: the module state, the
 * access token, the requests being routed, the start-up barrier and the exit event. The barrier
 * holds requests back until the host raises it. The exit event is published by the waiting host,
 * set or reset by requests through NoteRequestForExit, and withdrawn once the wait is over. One
 * mutex guards both events and the signal count, while the request list has its own.
 */
#include "LIBKVTCLIENT/src/ModuleState.h"

#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "COMMON/src/Synchronization.h"
#include "LIBKVTCOMMON/src/Paths.h"
#include "platform/src/Clock.h"
#include "platform/src/Random.h"
#include "platform/src/Services.h"

namespace KVTCLIENT_PRIVATE {

namespace {

Common::Synchronization::LeafMutex g_eventMutex;
std::shared_ptr<KVTCOMMON::Event> g_barrier;
std::shared_ptr<KVTCOMMON::Event> g_exitEvent;
std::uint64_t g_exitSignals = 0;  // exit requests that signalled an event

// The requests being routed, by name, with their counts. Never destroyed: the forced end reads it
// while the process ends under threads still routing.
struct RunningRequestList {
    Common::Synchronization::LeafMutex mutex;
    std::map<std::string, int> counts;
};
// Kept behind a function so that the list exists before the first request uses it, whatever the
// order of static initialization.
RunningRequestList& RunningRequests() {
    static auto* list = new RunningRequestList();
    return *list;
}

// Takes the input as a stream of bits and writes a character for every 6, without "=" padding. The
// single byte 0xFF gives "_w": six bits make 63, and the two left over are shifted up to 48. The
// 32 token bytes are 256 bits, so 42 full characters and one for the last 4 bits, 43 in all.
std::string Base64Url(const unsigned char* bytes, std::size_t size) {
    static const char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    std::uint32_t bits = 0;
    int count = 0;
    for (std::size_t i = 0; i < size; ++i) {
        // Old bits run off the top of the 32-bit value harmlessly: at most 12 are still unwritten
        // at any time.
        bits = (bits << 8) | bytes[i];
        count += 8;
        while (count >= 6) {
            count -= 6;
            out += kAlphabet[(bits >> count) & 0x3F];
        }
    }
    if (count > 0) out += kAlphabet[(bits << (6 - count)) & 0x3F];
    return out;
}

}  // namespace

// Never destroyed, so threads still running at the process's end can go on reading it.
ModuleState& GetModuleState() {
    static ModuleState* state = new ModuleState();
    return *state;
}

// Counts the name for as long as the object lives, so a request that leaves early or by an
// exception is still taken off the list.
RunningRequest::RunningRequest(const std::string& name) : name_(name) {
    RunningRequestList& list = RunningRequests();
    std::lock_guard<Common::Synchronization::LeafMutex> lock(list.mutex);
    ++list.counts[name_];
}

RunningRequest::~RunningRequest() {
    RunningRequestList& list = RunningRequests();
    std::lock_guard<Common::Synchronization::LeafMutex> lock(list.mutex);
    const auto found = list.counts.find(name_);
    // The entry goes with its last request, so the map holds only names that are running now.
    if (found != list.counts.end() && --found->second <= 0) list.counts.erase(found);
}

std::vector<std::string> RunningRequestNames() {
    RunningRequestList& list = RunningRequests();
    std::vector<std::string> names;
    // Held only for a count's change: a few tries find it free.
    std::unique_lock<Common::Synchronization::LeafMutex> lock(list.mutex, std::defer_lock);
    // Gives up after about 50 ms and returns an empty list, so a forced end can't hang on a thread
    // that stopped while holding the lock.
    for (int tries = 0; tries < 50 && !lock.try_lock(); ++tries)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!lock.owns_lock()) return names;
    for (const auto& [name, count] : list.counts)
        names.push_back(count > 1 ? name + " (" + std::to_string(count) + ")" : name);
    return names;
}

long long NowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               Platform::Services::GetClock().Now().time_since_epoch())
        .count();
}

void TouchLastRequestTime() {
    GetModuleState().lastRequestTime = NowSeconds();
}

std::string GetHTMLRoot() {
    const std::string& root = GetModuleState().htmlRoot;
    return root.empty() ? KVTCOMMON::GetDefaultHTMLRoot() : root;
}

std::string MakeAccessToken() {
    unsigned char bytes[32];
    // No randomness: no token, every request refused.
    if (!Platform::Services::GetRandom().Fill(bytes, sizeof bytes)) return std::string();
    return Base64Url(bytes, sizeof bytes);
}

// Looks at every character whatever the first difference, so the time taken doesn't tell how much
// of a guess was right. An empty token matches nothing, not even an empty text.
bool IsAccessToken(const std::string& text) {
    const std::string& token = GetModuleState().accessToken;
    if (token.empty() || text.size() != token.size()) return false;
    unsigned char difference = 0;
    for (std::size_t i = 0; i < token.size(); ++i)
        difference |= static_cast<unsigned char>(text[i] ^ token[i]);
    return difference == 0;
}

void PublishStartupBarrier() {
    std::lock_guard<Common::Synchronization::LeafMutex> lock(g_eventMutex);
    g_barrier = std::make_shared<KVTCOMMON::Event>();
}

void RaiseStartupBarrierEvent() {
    std::lock_guard<Common::Synchronization::LeafMutex> lock(g_eventMutex);
    if (g_barrier) g_barrier->Set();
}

void WaitForStartupBarrier() {
    std::shared_ptr<KVTCOMMON::Event> barrier;
    {
        // Only the pointer is copied under the lock. Waiting with the mutex held would keep
        // RaiseStartupBarrierEvent from ever setting the event.
        std::lock_guard<Common::Synchronization::LeafMutex> lock(g_eventMutex);
        barrier = g_barrier;
    }
    if (barrier) barrier->Wait();
}

std::shared_ptr<KVTCOMMON::Event> PublishExitEvent() {
    std::lock_guard<Common::Synchronization::LeafMutex> lock(g_eventMutex);
    // An event already published is handed out again, with its state, rather than replaced.
    if (!g_exitEvent) g_exitEvent = std::make_shared<KVTCOMMON::Event>();
    return g_exitEvent;
}

void WithdrawExitEvent() {
    std::lock_guard<Common::Synchronization::LeafMutex> lock(g_eventMutex);
    // Drops this reference only; the waiting host's own copy stays valid.
    g_exitEvent.reset();
}

std::uint64_t ExitSignalsSoFar() {
    std::lock_guard<Common::Synchronization::LeafMutex> lock(g_eventMutex);
    return g_exitSignals;
}

// signalsAtArrival is ExitSignalsSoFar as read when the request came in. A request that arrived at
// count 0 and finishes after an exit raised it to 1 leaves the event set, as it is older than the
// exit. One that arrived at count 1 is newer, for instance a page being reloaded, and cancels the
// exit.
void NoteRequestForExit(bool exitRequested, std::uint64_t signalsAtArrival) {
    std::lock_guard<Common::Synchronization::LeafMutex> lock(g_eventMutex);
    if (!g_exitEvent) return;
    if (exitRequested) {
        g_exitEvent->Set();
        ++g_exitSignals;
    } else if (g_exitEvent->IsSet() && signalsAtArrival == g_exitSignals) {
        g_exitEvent->Reset();
    }
}

}  // namespace KVTCLIENT_PRIVATE
