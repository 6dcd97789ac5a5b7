// CCmpLog2: the setup log. A main log shared by every component installation of the machine
// (%systemdrive%\zktsystem\log\zktsetup.log) and an optional verbose log
// (zktsetup.verbose.log beside it, or the file CMPLOG2_VERBOSE_FILENAME names) whose lines may
// carry a header "[time]::unit[line] ". Lines end in "\r\n" and are written in the system ANSI code
// page, each Write appended whole at the end of the file, so several processes can share the files.
//
// Thread-safety: one writer per process.
#pragma once

#include <memory>

#include "installer/src/Str.h"

namespace WinHost {
class AppendFile;
}

// Where a Write goes.
enum LogDestination {
    kLogMain = 0,         // the main log only
    kLogVerbose = 1,      // the verbose log, with a header
    kLogVerboseBare = 2,  // the verbose log, no header
    kLogBoth = 3,         // both, the verbose line with a header
    kLogBothBare = 4,     // both, no header
};

enum LogKind { kLogPlain = 0, kLogWarning = 1, kLogError = 2, kLogCritical = 3 };

// The source units the plug-in's classes name in the verbose header.
inline constexpr char kUnitBaseComp[] = "basecomp";
inline constexpr char kUnitBaseMsiComp[] = "basemsicomp";
inline constexpr char kUnitPkgDef[] = "pkgdef";

class CCmpLog2 {
public:
    CCmpLog2();
    virtual ~CCmpLog2();
    CCmpLog2(const CCmpLog2&) = delete;
    CCmpLog2& operator=(const CCmpLog2&) = delete;

    // Verbose on, into `name` in the log directory; published as CMPLOG2_VERBOSE_FILENAME for
    // programs started later.
    virtual void SetVerboseFile(const char16_t* name);
    // Verbose on when a verbose path is set.
    virtual void EnableVerbose();
    virtual bool IsVerbose() const { return verbose_; }
    // Creates the log directory and opens the files: 0, or 103 when one cannot be opened.
    virtual int Open();
    virtual void Close();
    // Writes `message` to the destination's files; writes to a closed file are dropped.
    virtual void WriteText(int destination, int kind, const char* source, int line,
                           const std::u16string& message);

    template <class... Args>
    void Write(int destination, int kind, const char* source, int line, const char16_t* format,
               const Args&... args) {
        WriteText(destination, kind, source, line, Format(format, args...));
    }

    const CStr& Directory() const { return directory_; }
    const CStr& MainPath() const { return mainPath_; }
    const CStr& VerbosePath() const { return verbosePath_; }

    static constexpr int kOpenFailed = 103;

private:
    bool verbose_ = false;
    CStr directory_;
    std::unique_ptr<WinHost::AppendFile> main_;
    CStr mainPath_;
    std::unique_ptr<WinHost::AppendFile> verboseFile_;
    CStr verbosePath_;
};
