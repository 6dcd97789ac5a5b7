#include "installer/src/CmpLog2.h"

#include "installer/winhost/WinHost.h"

namespace {

const char16_t* KindPrefix(int kind) {
    switch (kind) {
        case kLogWarning:
            return u"**WARNING** - ";
        case kLogError:
            return u"**ERROR** - ";
        case kLogCritical:
            return u"**CRITICAL** - ";
        default:
            return u"";
    }
}

CStr Bounded259(CStr text) {
    if (text.size() > 259) text.resize(259);
    return text;
}

// The caller's source file name without its directory.
CStr SourceUnit(const char* source) {
    if (source == nullptr) return CStr();
    const char* name = source;
    for (const char* p = source; *p != 0; ++p)
        if (*p == '/' || *p == '\\') name = p + 1;
    return WideFromUtf8(name);
}

}  // namespace

CCmpLog2::CCmpLog2() {
    WinHost::Process& process = WinHost::Current().process;
    directory_ = Bounded259(process.ExpandVariables(u"%systemdrive%\\zktsystem\\log\\"));
    mainPath_ = Bounded259(directory_ + u"zktsetup.log");
    WinHost::Text named;
    if (process.GetVariable(u"CMPLOG2_VERBOSE_FILENAME", named)) {
        verbosePath_ = Bounded259(named);
        verbose_ = true;
    } else {
        verbosePath_ = Bounded259(directory_ + u"zktsetup.verbose.log");
    }
}

CCmpLog2::~CCmpLog2() {
    Close();
}

void CCmpLog2::SetVerboseFile(const char16_t* name) {
    verbose_ = true;
    verbosePath_ = Bounded259(directory_ + CStr(name));
    WinHost::Current().process.SetVariable(u"CMPLOG2_VERBOSE_FILENAME", verbosePath_);
}

void CCmpLog2::EnableVerbose() {
    if (!verbosePath_.empty()) verbose_ = true;
}

int CCmpLog2::Open() {
    WinHost::FileSystem& files = WinHost::Current().files;
    // Every missing parent of the directory, from the drive down.
    CStr drive, rest = directory_;
    if (rest.size() >= 2 && rest[1] == u':') {
        drive = rest.substr(0, 2);
        rest = rest.substr(2);
    }
    CStr at = drive;
    std::size_t start = 0;
    while (start < rest.size()) {
        std::size_t cut = rest.find_first_of(u"\\/", start);
        if (cut == CStr::npos) cut = rest.size();
        if (cut > start) {
            at.append(u"\\").append(rest, start, cut - start);
            files.CreateDirectory(at);
        }
        start = cut + 1;
    }
    std::uint32_t error = 0;
    if (!mainPath_.empty()) {
        main_ = files.OpenAppend(mainPath_, error);
        if (!main_) return kOpenFailed;
    }
    if (verbose_ && !verbosePath_.empty()) {
        verboseFile_ = files.OpenAppend(verbosePath_, error);
        if (!verboseFile_) return kOpenFailed;
    }
    return 0;
}

void CCmpLog2::Close() {
    main_.reset();
    verboseFile_.reset();
}

void CCmpLog2::WriteText(int destination, int kind, const char* source, int line,
                         const std::u16string& message) {
    WinHost::Host& host = WinHost::Current();
    if ((destination == kLogMain || destination == kLogBoth || destination == kLogBothBare) &&
        main_)
        main_->Append(host.codePage.ToAnsi(KindPrefix(kind) + message));
    if (destination < kLogVerbose || destination > kLogBothBare || !verboseFile_) return;
    CStr text;
    if (destination == kLogVerbose || destination == kLogBoth) {
        const WinHost::LocalTime now = host.clock.Now();
        const CStr time = Format(u"%02d:%02d:%02d", now.hour, now.minute, now.second);
        text = Format(u"[%s]::%s[%d] ", time, SourceUnit(source), line) + KindPrefix(kind);
    } else {
        text = KindPrefix(kind);
    }
    verboseFile_->Append(host.codePage.ToAnsi(text + message));
}
