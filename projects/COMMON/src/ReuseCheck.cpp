#include "COMMON/src/ReuseCheck.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "COMMON/src/DebugLog.h"

namespace Common::Reuse {

namespace {

// -1: not read from the environment yet.
std::atomic<int> g_verifying{-1};
std::atomic<bool> g_fatal{true};
std::atomic<std::uint64_t> g_differences{0};

// The line of text around position at.
std::string_view LineAt(std::string_view text, std::size_t at) {
    const std::size_t begin = at == 0 ? 0 : text.rfind('\n', at - 1);
    const std::size_t from = begin == std::string_view::npos || at == 0 ? 0 : begin + 1;
    const std::size_t end = text.find('\n', from);
    return text.substr(from, end == std::string_view::npos ? std::string_view::npos : end - from);
}

// A fault planted in the simulated machine has acted since faults were last planted.
std::atomic<bool> g_plantedFaultActed{false};

// The changes the simulated machine made by itself.
std::atomic<std::uint64_t> g_changesByItself{0};

// The fresh reads open on this thread.
thread_local int t_freshReads = 0;

}  // namespace

bool Verifying() {
    int on = g_verifying.load(std::memory_order_relaxed);
    if (on < 0) {
        const char* value = std::getenv("KVT_VERIFY_REUSE");
        on = value != nullptr && std::string_view(value) == "1" ? 1 : 0;
        g_verifying.store(on, std::memory_order_relaxed);
    }
    return on == 1;
}

void SetVerifying(bool on) {
    g_verifying.store(on ? 1 : 0, std::memory_order_relaxed);
}

void SetFatal(bool fatal) {
    g_fatal.store(fatal, std::memory_order_relaxed);
}

void Note(std::string_view kind, std::string_view which) {
    if (!DebugLog::IsActive()) return;
    DebugLog::Printf(DebugLog::CategoryReenumeration, "Reused %.*s: %.*s",
                     static_cast<int>(kind.size()), kind.data(), static_cast<int>(which.size()),
                     which.data());
}

namespace {

bool CompareAfter(bool logOnly, std::string_view kind, std::string_view which,
                  std::string_view kept, std::string_view fresh) {
    if (kept == fresh) return true;
    std::size_t at = 0;
    while (at < kept.size() && at < fresh.size() && kept[at] == fresh[at]) ++at;
    const std::string line = "kvt: reused " + std::string(kind) + " of " + std::string(which) +
                             " differs from a fresh read: kept \"" + std::string(LineAt(kept, at)) +
                             "\", fresh \"" + std::string(LineAt(fresh, at)) + "\"";
    if (g_plantedFaultActed.load(std::memory_order_relaxed) || logOnly) {
        DebugLog::Write(DebugLog::CategoryGeneral,
                        (line + (logOnly ? " (the machine changed by itself since)"
                                         : " (after a planted fault)"))
                            .c_str(),
                        true, true);
        return false;
    }
    g_differences.fetch_add(1, std::memory_order_relaxed);
    std::fprintf(stderr, "%s\n", line.c_str());
    DebugLog::Write(DebugLog::CategoryGeneral, line.c_str(), true, true);
    if (g_fatal.load(std::memory_order_relaxed)) {
        std::fflush(stderr);
        std::_Exit(kExitCode);
    }
    return false;
}

}  // namespace

bool Compare(std::string_view kind, std::string_view which, std::string_view kept,
             std::string_view fresh) {
    return CompareAfter(false, kind, which, kept, fresh);
}

bool CompareSince(std::uint64_t byItselfThen, std::string_view kind, std::string_view which,
                  std::string_view kept, std::string_view fresh) {
    return CompareAfter(ChangesByItself() != byItselfThen, kind, which, kept, fresh);
}

void NoteChangedByItself() {
    g_changesByItself.fetch_add(1, std::memory_order_relaxed);
}

std::uint64_t ChangesByItself() {
    return g_changesByItself.load(std::memory_order_relaxed);
}

std::uint64_t Differences() {
    return g_differences.load(std::memory_order_relaxed);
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

void SetPlantedFaultActed(bool acted) {
    g_plantedFaultActed.store(acted, std::memory_order_relaxed);
}

}  // namespace Common::Reuse
