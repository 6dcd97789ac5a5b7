// KVTCOMMON::Logger: the application log of the web server and the browser layer.
//
// printf-style lines, each with a level; a line is written when its level is at most the library
// log level (0 at start), to every output stream added, in the order added, followed by "\r\n".
// Nothing is written until a stream is added. Level 4 is the hexadecimal-dump level. Separate
// from Common::DebugLog, the storage library's own log.
// Thread-safe: one recursive mutex covers every call (lines of different threads never mix). It
// is the innermost lock of the application; streams must not take other application locks.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "COMMON/inc/SharedPtr.h"

namespace Common {
class OutputStream;
}

namespace KVTCOMMON {

class Logger {
public:
    static constexpr int DumpLevel = 4;
    // Longest formatted line, in characters (longer output is cut).
    static constexpr std::size_t MaxLineLength = 8191;

    // A line at the current library level (written whenever a stream exists).
    static void Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
    // A line of the given level.
    static void PrintLevel(int level, const char* format, ...)
        __attribute__((format(printf, 2, 3)));
    static void VPrint(int level, const char* format, va_list arguments)
        __attribute__((format(printf, 2, 0)));
    // An already formatted text as one line.
    static void LogLine(int level, const char* text);
    // At level 4: two header lines, then one line per 16 bytes: offset, hexadecimal bytes and
    // the printable characters ("." for the others).
    static void HexDump(const unsigned char* bytes, std::size_t length);

    // Appends a stream (the logger keeps its own reference).
    static void AddOutputStream(Common::shared_ptr<Common::OutputStream> stream);
    // Releases every stream.
    static void ClearOutputStreams();

    // The library log level; a negative level is stored as 0.
    static int GetLevel();
    static void SetLevel(int level);
};

}  // namespace KVTCOMMON
