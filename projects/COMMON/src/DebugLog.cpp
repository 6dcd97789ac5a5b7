/*
 * Sends diagnostic lines to a process-wide list of output streams, each with its own category
 * mask. The printf-style calls format into a fixed buffer and HexDump builds its rows as text;
 * both then go through Write, which picks the matching sinks and writes to them under the log's
 * mutex. An atomic pause flag and sink count let callers leave early without taking that mutex.
 */
#include "COMMON/src/DebugLog.h"

#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "COMMON/inc/Containers.h"
#include "COMMON/src/Streams.h"
#include "COMMON/src/Synchronization.h"

namespace Common {

namespace {

struct LogState {
    Synchronization::LogMutex mutex;
    list<pair<int, shared_ptr<OutputStream>>> sinks;  // guarded by mutex
    std::atomic<bool> paused{false};
    std::atomic<int> sinkCount{0};  // mirrors sinks.Size() for the lock-free IsActive
};

// Never destroyed: threads may still log while static objects are torn down at exit.
LogState& State() {
    static LogState* const state = new LogState;
    return *state;
}

std::string LocalTimeStamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    char text[32] = {};
    // On failure the stamp is empty, and Write then puts "[] " before the line.
    if (localtime_r(&now, &local) == nullptr) return std::string();
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return text;
}

void VPrintf(int category, const char* format, va_list args) {
    if (!DebugLog::IsActive() || format == nullptr) return;
    // The extra byte holds the terminating zero; vsnprintf cuts longer text to fit.
    char text[DebugLog::MaxPrintfLength + 1] = {};
    std::vsnprintf(text, sizeof text, format, args);
    DebugLog::Write(category, text, true, true);
}

}  // namespace

void DebugLog::Write(int category, const char* text, bool withTimestamp, bool withNewline) {
    if (!IsActive()) return;
    LogState& state = State();
    Synchronization::ScopedMutexLock<Synchronization::LogMutex> lock(state.mutex);
    // Made once before the loop, so every sink shows the same time for this line.
    const std::string stamp = withTimestamp ? LocalTimeStamp() : std::string();
    const char* body = text ? text : "";
    for (auto& sink : state.sinks) {
        // A line of category 8192 skips a sink with mask 8191 (no common bit), while 4096 reaches
        // it. Category 0 reaches no sink.
        if ((sink.first & category) == 0 || !sink.second) continue;
        OutputStream& stream = *sink.second;
        if (withTimestamp) {
            stream.WriteText("[");
            stream.WriteString(stamp);
            stream.WriteText("] ");
        }
        stream.WriteText(body);
        if (withNewline) stream.WriteText("\n");
    }
}

void DebugLog::Printf(int category, const char* format, ...) {
    if (!IsActive()) return;
    va_list args;
    va_start(args, format);
    VPrintf(category, format, args);
    va_end(args);
}

void DebugLog::PrintfDefault(const char* format, ...) {
    if (!IsActive()) return;
    va_list args;
    va_start(args, format);
    VPrintf(CategoryGeneral, format, args);
    va_end(args);
}

// Each row is a separate Write that takes the mutex anew, so lines from other threads may fall
// between rows. Null data or a count of 0 or less leaves just the two heading lines.
void DebugLog::HexDump(int category, const unsigned char* data, int count) {
    if (!IsActive()) return;
    Write(category, "      00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 0123456789ABCDEF", true,
          true);
    Write(category, "      ----------------------------------------------------------------", true,
          true);
    if (data == nullptr) return;
    for (int offset = 0; offset < count; offset += 16) {
        // The last row may be short: with count 20, offset 0 takes 16 bytes and offset 16 takes 4.
        const int n = count - offset < 16 ? count - offset : 16;
        char piece[16];
        std::snprintf(piece, sizeof piece, " %03X  ", static_cast<unsigned int>(offset));
        std::string line = piece;
        for (int i = 0; i < n; ++i) {
            std::snprintf(piece, sizeof piece, "%02X ",
                          static_cast<unsigned int>(data[offset + i]));
            line += piece;
        }
        line.append(48, ' ');
        for (int i = 0; i < n; ++i) {
            const unsigned char c = data[offset + i];
            line += c >= 0x20 && c <= 0x7E ? static_cast<char>(c) : '.';
        }
        Write(category, line.c_str(), true, true);
    }
}

void DebugLog::AddSink(int mask, shared_ptr<OutputStream> stream) {
    LogState& state = State();
    Synchronization::ScopedMutexLock<Synchronization::LogMutex> lock(state.mutex);
    state.sinks.PushBack(pair<int, shared_ptr<OutputStream>>(mask, stream));
    // Stored while the mutex is still held, so sink changes cannot leave the count out of step
    // with the list.
    state.sinkCount.store(static_cast<int>(state.sinks.Size()));
}

void DebugLog::ClearSinks() {
    LogState& state = State();
    // Declared outside the locked block so that it outlives the lock; the swap leaves the shared
    // list empty.
    list<pair<int, shared_ptr<OutputStream>>> released;
    {
        Synchronization::ScopedMutexLock<Synchronization::LogMutex> lock(state.mutex);
        released.Std().swap(state.sinks.Std());
        state.sinkCount.store(0);
    }
    // The streams are released (and possibly closed) outside the log's mutex.
}

void DebugLog::Pause() {
    State().paused.store(true);
}

void DebugLog::Resume() {
    State().paused.store(false);
}

bool DebugLog::IsActive() {
    const LogState& state = State();
    // Relaxed loads suffice because Write reads the list itself under the mutex: a stale count
    // costs at most a missed line or a walk over no sinks.
    return !state.paused.load(std::memory_order_relaxed) &&
           state.sinkCount.load(std::memory_order_relaxed) > 0;
}

std::string GetExecutablePath() {
    char path[4096];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path);
    // readlink adds no terminating zero and cuts a long path silently, so a completely filled
    // buffer counts as failure.
    if (n <= 0 || static_cast<std::size_t>(n) >= sizeof path) return std::string();
    return std::string(path, static_cast<std::size_t>(n));
}

}  // namespace Common
