#include "LIBKVTCOMMON/src/Logger.h"

#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "COMMON/inc/Containers.h"
#include "COMMON/src/Streams.h"
#include "COMMON/src/Synchronization.h"

namespace KVTCOMMON {

namespace {

using Common::Synchronization::LogMutex;
using Common::Synchronization::ScopedMutexLock;

struct LoggerState {
    LogMutex mutex;
    std::atomic<int> level{0};  // written under the mutex, read without it
    Common::list<Common::shared_ptr<Common::OutputStream>> streams;
    // The highest level written now (-1: none, no stream), set under the mutex with level and
    // streams: a line above it returns without the lock (the web server asks for several a
    // request).
    std::atomic<int> written{-1};

    void Update() { written = streams.Empty() ? -1 : level.load(); }
};

// Never destroyed, so threads may still log while the process ends.
LoggerState& SharedLoggerState() {
    static LoggerState* state = new LoggerState;
    return *state;
}

}  // namespace

void Logger::Print(const char* format, ...) {
    LoggerState& state = SharedLoggerState();
    ScopedMutexLock<LogMutex> lock(state.mutex);
    va_list arguments;
    va_start(arguments, format);
    VPrint(state.level, format, arguments);
    va_end(arguments);
}

void Logger::PrintLevel(int level, const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    VPrint(level, format, arguments);
    va_end(arguments);
}

void Logger::VPrint(int level, const char* format, va_list arguments) {
    LoggerState& state = SharedLoggerState();
    if (level > state.written.load(std::memory_order_relaxed)) return;
    ScopedMutexLock<LogMutex> lock(state.mutex);
    if (level > state.level || state.streams.Empty()) return;
    char line[MaxLineLength + 1];
    line[0] = '\0';
    std::vsnprintf(line, sizeof line, format, arguments);
    LogLine(level, line);
}

void Logger::LogLine(int level, const char* text) {
    LoggerState& state = SharedLoggerState();
    ScopedMutexLock<LogMutex> lock(state.mutex);
    if (level > state.level || text == nullptr) return;
    for (auto& stream : state.streams) {
        stream->WriteText(text);
        stream->Write("\r\n", 2);
    }
}

void Logger::HexDump(const unsigned char* bytes, std::size_t length) {
    LoggerState& state = SharedLoggerState();
    ScopedMutexLock<LogMutex> lock(state.mutex);
    if (state.level < DumpLevel || state.streams.Empty()) return;
    PrintLevel(DumpLevel,
               "      00 01 02 03 04 05 06 07 08 09 0A 0B 0C 0D 0E 0F 0123456789ABCDEF\n");
    PrintLevel(DumpLevel,
               "      ----------------------------------------------------------------\n");
    std::string hex;
    std::string characters;
    for (std::size_t i = 0; i < length; ++i) {
        char piece[32];
        if (i % 16 == 0) {
            std::snprintf(piece, sizeof piece, " %03zX  ", i);
            hex += piece;
        }
        std::snprintf(piece, sizeof piece, "%02X ", bytes[i]);
        hex += piece;
        characters += std::isprint(bytes[i]) ? static_cast<char>(bytes[i]) : '.';
        if ((i + 1) % 16 == 0 || i + 1 == length) {
            hex.append(48, ' ');
            LogLine(DumpLevel, (hex + characters).c_str());
            hex.clear();
            characters.clear();
        }
    }
}

void Logger::AddOutputStream(Common::shared_ptr<Common::OutputStream> stream) {
    if (!stream) return;
    LoggerState& state = SharedLoggerState();
    ScopedMutexLock<LogMutex> lock(state.mutex);
    state.streams.PushBack(stream);
    state.Update();
}

void Logger::ClearOutputStreams() {
    LoggerState& state = SharedLoggerState();
    ScopedMutexLock<LogMutex> lock(state.mutex);
    state.streams.Clear();
    state.Update();
}

int Logger::GetLevel() {
    return SharedLoggerState().level;
}

void Logger::SetLevel(int level) {
    LoggerState& state = SharedLoggerState();
    ScopedMutexLock<LogMutex> lock(state.mutex);
    state.level = level < 0 ? 0 : level;
    state.Update();
}

}  // namespace KVTCOMMON
