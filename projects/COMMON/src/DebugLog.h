// Common::DebugLog: the storage library's diagnostic log.
//
// Any code writes a line with a category (a bit mask); the line goes, stamped with the local time
// as "[YYYY-MM-DD HH:MM:SS] ", to every sink (output stream) whose mask shares a bit with the
// category. With no sink, or while paused, a call costs one test and formats nothing.
// The class has no data: all calls act on one process-wide log (which is never destroyed, so
// threads may log during shut-down), e.g. Common::DebugLog::Printf(...) or DebugLog().Printf(...).
// Thread-safe: the log's own mutex serialises writes and sink changes, so the parts of one line
// reach each stream together. It is the innermost lock of the library; a sink's Write must not
// take other library locks. Pause and Resume apply to the calls that begin after them.
#pragma once

#include <string>

#include "COMMON/inc/SharedPtr.h"

namespace Common {

class OutputStream;

class DebugLog {
public:
    // Categories (bits of a line's category and of a sink's mask).
    static constexpr int CategoryGeneral = 1;           // default; command timing, retries, results
    static constexpr int CategoryProgress = 2;          // steps of long operations
    static constexpr int CategoryReenumeration = 4;     // reenumeration passes
    static constexpr int CategoryDiscovery = 8;         // controllers, devices, drives found
    static constexpr int CategoryCommandTiming = 16;    // per-opcode timing and command traces
    static constexpr int CategoryAddressing = 32;       // device addresses
    static constexpr int CategoryCsmi = 64;             // CSMI commands
    static constexpr int Category128 = 128;             // used only together with other bits
    static constexpr int CategoryNvmeDriver = 256;      // NVMe driver calls
    static constexpr int CategoryOsCalls = 4096;        // operating-system calls
    static constexpr int CategoryPacketDump = 8192;     // command buffers, hex dumps
    static constexpr int MaskAllButPacketDumps = 8191;  // the verbose log file's mask
    // Longest text of one Printf line, in characters.
    static constexpr int MaxPrintfLength = 2047;

    // Writes "[" time "] " (with timestamp), text and "\n" (with newline) to every matching sink.
    static void Write(int category, const char* text, bool withTimestamp, bool withNewline);
    // Formats with printf rules (cut to MaxPrintfLength characters) and writes one stamped line.
    static void Printf(int category, const char* format, ...) __attribute__((format(printf, 2, 3)));
    // Printf with CategoryGeneral.
    static void PrintfDefault(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // Writes a header, a rule and one line per 16 bytes (offset, hex bytes, printable characters).
    static void HexDump(int category, const unsigned char* data, int count);
    // Adds a sink; the log shares ownership of the stream.
    static void AddSink(int mask, shared_ptr<OutputStream> stream);
    // Removes every sink.
    static void ClearSinks();
    static void Pause();
    static void Resume();
    // Not paused and at least one sink.
    static bool IsActive();
};

// Full path of the running executable; the empty text when it cannot be obtained.
std::string GetExecutablePath();

}  // namespace Common
