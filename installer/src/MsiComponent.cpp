// CBaseMSIComponent: finding the MSI, its Property table, the previous version, the install, the
// status file and the rollback.
#include "installer/src/MsiComponent.h"

#include <string_view>

#include "installer/src/Exports.h"
#include "installer/winhost/WinHost.h"

namespace {

// Whether a text can stand in an SQL string literal of the Windows Installer: its SQL knows no
// escape for a quote, so a text holding one would end the literal early.
bool FitsSqlLiteral(const char16_t* text) {
    return text && std::u16string_view(text).find(u'\'') == std::u16string_view::npos;
}

// A property value between double quotes on the installer's command line: every " doubled.
CStr PropertyQuoted(const std::u16string& text) {
    CStr out(u"\"");
    for (char16_t c : text) {
        out.push_back(c);
        if (c == u'"') out.push_back(u'"');
    }
    return out + u"\"";
}

bool IsSuccessCode(std::uint32_t code) {
    return code == WinHost::kErrorSuccess || code == WinHost::kErrorSuccessRebootInitiated ||
           code == WinHost::kErrorSuccessRebootRequired;
}

// Closes the installer's handles it holds when it goes out of scope.
class MsiHandles {
public:
    explicit MsiHandles(WinHost::Installer& installer) : installer_(installer) {}
    ~MsiHandles() {
        if (view_) {
            installer_.CloseView(view_);
            installer_.CloseHandle(view_);
        }
        if (record_) installer_.CloseHandle(record_);
        if (database_) installer_.CloseHandle(database_);
    }
    std::uint32_t database_ = 0, view_ = 0, record_ = 0;

private:
    WinHost::Installer& installer_;
};

}  // namespace

CBaseMSIComponent::~CBaseMSIComponent() {
    CBaseMSIComponent::Release();
}

void CBaseMSIComponent::Release() {
    report_.reset();
    CBaseComponent::Release();
}

int CBaseMSIComponent::Initialize() {
    CBaseComponent::Initialize();
    report_ = std::make_unique<MSIReport>();
    Log(kLogVerbose, kUnitBaseMsiComp, __LINE__, u"Locating MSI installer... ");
    const std::vector<WinHost::Text> found = WinHost::Current().files.FindFiles(u"*.MSI");
    if (found.empty()) {
        Log(kLogVerboseBare, kUnitBaseMsiComp, __LINE__, u"MSI Installer Not found!\r\n");
        return 0;
    }
    msiFile_ = found.front();
    Log(kLogVerboseBare, kUnitBaseMsiComp, __LINE__, u"Found MSI Installer -> %s\r\n", msiFile_);
    // A file that is no package database, or one without a Property table, is no valid MSI: the
    // install then answers as without one, and the log says why.
    if (!CheckMSIDatabase()) {
        msiFile_.clear();
        return 0;
    }
    return 1;
}

bool CBaseMSIComponent::CheckMSIDatabase() {
    WinHost::Installer& installer = WinHost::Current().installer;
    MsiHandles handles(installer);
    if (const std::uint32_t error = installer.OpenDatabase(msiFile_, 0, handles.database_)) {
        LogError(kLogBoth, kUnitBaseMsiComp, __LINE__,
                 u"MSI Installer %s cannot be opened as a Windows Installer database (error "
                 u"%u)!\r\n",
                 msiFile_, error);
        return false;
    }
    if (installer.OpenView(handles.database_,
                           u"SELECT Property.Value FROM Property WHERE Property='ProductCode'",
                           handles.view_) != 0) {
        LogError(kLogBoth, kUnitBaseMsiComp, __LINE__,
                 u"MSI Installer %s has no Property table!\r\n", msiFile_);
        return false;
    }
    return true;
}

int CBaseMSIComponent::Install(int silent, void*, char16_t* resultText, int, const char16_t*) {
    if (!report_) report_ = std::make_unique<MSIReport>();
    Log(kLogBothBare, kUnitBaseMsiComp, __LINE__, u"Initiating MSI installation... \r\n");
    int version = 0, legacy = 0;
    bool previousRemoved = false;
    if (!plainMode_) {
        Log(kLogBothBare, kUnitBaseMsiComp, __LINE__, u"    - Checking for previous version... ");
        version = CheckPreviousVersion(legacy);
        if (legacy) {
            if (UninstallPreviousVersion() == 0) {
                Log(kLogBothBare, kUnitBaseMsiComp, __LINE__,
                    u"\r\n\r\nAn error occurred uninstalling the previous non-MSI version of the "
                    u"component.\r\n");
                return 0;
            }
            previousRemoved = true;
        }
    }
    SetMSIUILevel(silent);
    // The logs end with what came of the installation.
    const auto outcome = [this](int answer) {
        Log(kLogBothBare, kUnitBaseMsiComp, __LINE__,
            answer == 0   ? u"MSI installation failed.\r\n"
            : answer == 2 ? u"MSI installation succeeded; a reboot is required.\r\n"
                          : u"MSI installation succeeded.\r\n");
        return answer;
    };
    const std::uint32_t code = ExecuteMSI(nullptr, version == 1);
    int result = 0;
    if (code == WinHost::kErrorSuccess) {
        result = 1;
    } else if (code == WinHost::kErrorSuccessRebootInitiated ||
               code == WinHost::kErrorSuccessRebootRequired) {
        result = 2;
    } else if (code == kNoMsi) {
        const CStr text = Format(
            u"A valid MSI was not specified or could not be found in the current component %s\r\n",
            packageFileName_);
        if (resultText) CopyBounded(resultText, kCorvinstResultTextUnits, text);
        Log(kLogBothBare, kUnitBaseMsiComp, __LINE__, u"%s", text);
    }
    if (result == 0) return outcome(0);
    if (plainMode_) return outcome(result);

    Log(kLogBothBare, kUnitBaseMsiComp, __LINE__, u"Reading status of MSI installation...\r\n");
    char16_t ignored[kCorvinstResultTextUnits] = {0};
    char16_t* text = resultText ? resultText : ignored;
    const int status = ReadMSIStatus(text);
    if (status != 0) {
        // A removed previous version, or a package that asks for it, needs a reboot.
        return outcome(previousRemoved || status == 2 ? 2 : result);
    }
    if (text[0] != 0)
        Log(kLogBothBare, kUnitBaseMsiComp, __LINE__, u"    - %s\r\n", text);
    else
        Log(kLogBothBare, kUnitBaseMsiComp, __LINE__, u"    - Invalid result string!\r\n");
    if (!report_->failureText.empty())
        Log(kLogBothBare, kUnitBaseMsiComp, __LINE__, u"    - %s\r\n", report_->failureText);
    else
        Log(kLogBothBare, kUnitBaseMsiComp, __LINE__,
            u"    - Invalid report file fail string!\r\n");
    // Only a fresh install is rolled back: removing the product after a failed reinstall or
    // upgrade would take the working version with it.
    if (version == 0)
        RollbackMSI();
    else
        Log(kLogBothBare, kUnitBaseMsiComp, __LINE__,
            u"A previous version is installed: the installation is not rolled back.\r\n");
    return outcome(0);
}

int CBaseMSIComponent::SetMSIUILevel(int silent) {
    Log(kLogVerbose, kUnitBaseMsiComp, __LINE__,
        silent ? u"Setting MSI internal UI to 'NONE'.\r\n"
               : u"Setting MSI internal UI to 'BASIC'.\r\n");
    WinHost::Current().installer.SetInternalUi(silent ? 2 : 3);
    return 1;
}

std::uint32_t CBaseMSIComponent::ExecuteMSI(const char16_t* properties, int force) {
    if (msiFile_.empty()) return kNoMsi;
    Log(kLogVerbose, kUnitBaseMsiComp, __LINE__, u"Adding properties to MSI %s...\r\n", msiFile_);
    auto added = [&](bool ok) {
        Log(kLogVerboseBare, kUnitBaseMsiComp, __LINE__, ok ? u"Added.\r\n" : u"Failed!\r\n");
    };
    if (!plainMode_) {
        Log(kLogVerbose, kUnitBaseMsiComp, __LINE__, u"    - CPNUM=%s ... ", packageFileName_);
        added(SetMSIProperty(u"CPNUM", packageFileName_.Text()) != 0);
    }
    Log(kLogVerbose, kUnitBaseMsiComp, __LINE__, u"    - REBOOT=ReallySuppress ... ");
    CStr text(u"REBOOT=ReallySuppress ");
    added(true);
    if (properties) {
        text = properties;
    } else {
        Log(kLogVerbose, kUnitBaseMsiComp, __LINE__, u"    - ACTION=INSTALL ... ");
        text += u"ACTION=INSTALL ";
        added(true);
        Log(kLogVerbose, kUnitBaseMsiComp, __LINE__, u"    - KEYFILE=%s ... ", targetFile_);
        text += u"KEYFILE=" + PropertyQuoted(targetFile_) + u" ";
        added(true);
        CStr directory = WinHost::Current().process.GetCurrentDirectory();
        if (!directory.empty() && directory.size() <= 260) {
            Log(kLogVerbose, kUnitBaseMsiComp, __LINE__, u"    - CURRENTDIR=%s ... ", directory);
            text += u"CURRENTDIR=" + PropertyQuoted(directory) + u" ";
            added(true);
        }
        Log(kLogVerbose, kUnitBaseMsiComp, __LINE__,
            force ? u"    - ISFORCE=TRUE ... " : u"    - ISFORCE=FALSE ... ");
        text += force ? u"ISFORCE=\"TRUE\" " : u"ISFORCE=\"FALSE\" ";
        added(true);
        Log(kLogVerbose, kUnitBaseMsiComp, __LINE__, u"    - ALLUSERS=1 ... ");
        text += u"ALLUSERS=\"1\" ";
        added(true);
        if (!extraProperties_.empty()) text += extraProperties_ + u" ";
    }
    Log(kLogBothBare, kUnitBaseMsiComp, __LINE__, u"Executing MSI...%s... ", msiFile_);
    const std::uint32_t code = WinHost::Current().installer.InstallProduct(msiFile_, text);
    Log(kLogBothBare, kUnitBaseMsiComp, __LINE__,
        IsSuccessCode(code) ? u"Done.\r\n" : u"Failed!\r\n");
    return code;
}

int CBaseMSIComponent::SetMSIProperty(const char16_t* name, const char16_t* value) {
    const int exists = GetMSIProperty(name, nullptr);
    if (msiFile_.empty()) return 1;
    WinHost::Installer& installer = WinHost::Current().installer;
    // The value may come from the descriptor: one that cannot be a literal is not written.
    if (!FitsSqlLiteral(name) || !FitsSqlLiteral(value)) return 0;
    MsiHandles handles(installer);
    if (installer.OpenDatabase(msiFile_, 1, handles.database_) != 0) return 0;
    const CStr sql =
        exists ? Format(u"UPDATE Property SET Property.Value='%s' WHERE Property.Property='%s'",
                        value, name)
               : Format(
                     u"Insert INTO Property (Property.Property, Property.Value) VALUES ('%s', "
                     u"'%s')",
                     name, value);
    // The statement must fit the 512-character buffer whole: a cut one would mean another.
    if (sql.size() >= 512) return 0;
    if (installer.OpenView(handles.database_, sql, handles.view_) != 0) return 0;
    if (installer.ExecuteView(handles.view_) != 0) return 0;
    return installer.CommitDatabase(handles.database_) == 0 ? 1 : 0;
}

int CBaseMSIComponent::GetMSIProperty(const char16_t* name, char16_t* value) {
    if (value) value[0] = 0;
    if (msiFile_.empty() || !FitsSqlLiteral(name)) return 0;
    WinHost::Installer& installer = WinHost::Current().installer;
    MsiHandles handles(installer);
    if (installer.OpenDatabase(msiFile_, 0, handles.database_) != 0) return 0;
    const CStr sql = Format(u"SELECT Property.Value FROM Property WHERE Property='%s'", name);
    if (installer.OpenView(handles.database_, sql, handles.view_) != 0 ||
        installer.ExecuteView(handles.view_) != 0)
        return 0;
    if (installer.FetchRecord(handles.view_, handles.record_) != 0) return 0;
    WinHost::Text read;
    // A value longer than the buffer is not taken in part.
    if (installer.GetRecordString(handles.record_, 1, 260, read) != 0) return 0;
    if (value) CopyBounded(value, 260, read);
    return 1;
}

int CBaseMSIComponent::CheckPreviousVersion(int& legacyFound) {
    if (!FileExists(targetFile_.Text())) {
        Log(kLogBothBare, kUnitBaseMsiComp, __LINE__,
            u"Checking for Previous Version of %s - Does not exist.\r\n\r\n", targetFile_);
        return 0;
    }
    legacyFound = 0;
    legacyUninstaller_.clear();
    char16_t value[260];
    if (GetMSIProperty(u"LEGACYUNINST", value) && value[0] != 0) {
        const CStr expanded = WinHost::Current().process.ExpandVariables(value);
        if (expanded.size() < 260) {
            legacyFound = PathExists(expanded.Text());
            legacyUninstaller_ = expanded;
        }
    }
    switch (CompareInstalledVersion()) {
        case 1:
            Log(kLogBothBare, kUnitBaseMsiComp, __LINE__, u"Version Same.\r\n");
            return 1;
        case 2:
            Log(kLogBothBare, kUnitBaseMsiComp, __LINE__, u"Version Newer.\r\n");
            return 2;
        default:
            Log(kLogBothBare, kUnitBaseMsiComp, __LINE__, u"Version Older\r\n");
            return 3;
    }
}

std::uint32_t CBaseMSIComponent::UninstallPreviousVersion() {
    WinHost::Host& host = WinHost::Current();
    const CStr& path = legacyUninstaller_;
    // The program's path is quoted, so a blank in it cannot start another program; a path
    // holding a quote could not be quoted.
    if (path.empty() || path.find(u'"') != CStr::npos) return 0;
    CStr directory;
    const std::size_t cut = path.find_last_of(u"\\/");
    if (cut != CStr::npos) directory = path.substr(0, cut + 1);
    const CStr commandLine = Format(u"\"%s\" /s", path);
    std::uint32_t process = 0;
    if (host.process.StartProcess(commandLine, directory, process) != 0) return 0;
    const std::uint64_t start = host.clock.TickCount();
    for (;;) {
        const std::uint32_t waited = host.process.WaitProcess(process, 100);
        if (waited == WinHost::kErrorSuccess) break;
        if (waited != WinHost::kErrorWaitTimeout ||
            host.clock.TickCount() - start >= kUninstallTimeLimitMs) {
            host.process.CloseProcess(process);
            return 0;
        }
        host.process.PumpMessages();
    }
    std::uint32_t code = 0;
    if (!host.process.GetExitCode(process, code)) code = 0;
    host.process.CloseProcess(process);
    if (code == 1 || code == 2) host.files.DeleteFile(path);
    return code;
}

int CBaseMSIComponent::PathExists(const char16_t* path) {
    WinHost::Process& process = WinHost::Current().process;
    const CStr expanded = process.ExpandVariables(CStr(path));
    if (expanded.empty() || expanded.size() >= 16384) return 0;
    WinHost::FileAttributes attributes;
    const std::uint32_t error = WinHost::Current().files.GetAttributes(expanded, attributes);
    return error == WinHost::kErrorSuccess || error == WinHost::kErrorAccessDenied ? 1 : 0;
}

int CBaseMSIComponent::IsTrue(const char16_t* text) {
    return text && std::u16string(text) == u"TRUE" ? 1 : 0;
}

int CBaseMSIComponent::ReadReportFile() {
    WinHost::Host& host = WinHost::Current();
    std::string bytes;
    if (host.files.ReadFile(u"report.file", bytes) != WinHost::kErrorSuccess) return 1;
    const CStr text = host.codePage.FromAnsi(bytes);
    int result = 1;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(u'\n', start);
        std::size_t next = end == CStr::npos ? text.size() : end + 1;
        // Only the line end goes: "\r\n" or "\n"; a last line without one is whole.
        if (end == CStr::npos)
            end = text.size();
        else if (end > start && text[end - 1] == u'\r')
            --end;
        const CStr line = text.substr(start, end - start);
        start = next;
        const std::size_t eq = line.find(u'=');
        const CStr key = line.substr(0, eq);
        CStr value;
        if (eq != CStr::npos) {
            const std::size_t valueEnd = line.find(u'=', eq + 1);
            value = line.substr(eq + 1, valueEnd == CStr::npos ? CStr::npos : valueEnd - eq - 1);
        }
        if (key == u"SUCCESS") {
            report_->success = IsTrue(value.Text());
        } else if (key == u"REBOOT") {
            report_->reboot = IsTrue(value.Text());
        } else if (key == u"FAILDTL") {
            report_->failureText = value.size() > 16383 ? CStr(value.substr(0, 16383)) : value;
        } else {
            report_->failureText = u"Invalid report file format.";
            result = 0;
            break;
        }
    }
    host.files.DeleteFile(u"report.file");
    return result;
}

int CBaseMSIComponent::ReadMSIStatus(char16_t* text) {
    if (!report_) report_ = std::make_unique<MSIReport>();
    if (!ReadReportFile()) {
        CopyBounded(text, kCorvinstResultTextUnits, report_->failureText);
        return 0;
    }
    if (report_->success) return report_->reboot ? 2 : 1;
    CopyBounded(text, kCorvinstResultTextUnits, report_->failureText);
    return report_->reboot ? 2 : 0;
}

std::uint32_t CBaseMSIComponent::RollbackMSI() {
    Log(kLogBothBare, kUnitBaseMsiComp, __LINE__, u"Rolling back installation...on MSI %s... ",
        msiFile_);
    const std::uint32_t code =
        WinHost::Current().installer.InstallProduct(msiFile_, u"REMOVE=\"ALL\"");
    Log(kLogBothBare, kUnitBaseMsiComp, __LINE__, code != 0 ? u"Failed!\r\n" : u"Done.\r\n");
    return code;
}

CStr CBaseMSIComponent::FindComponentXml() {
    const std::vector<WinHost::Text> found = WinHost::Current().files.FindFiles(u"CP0*.XML");
    if (found.empty()) return CStr();
    CStr name = found.front();
    if (name.size() > 16383) name.resize(16383);
    return name;
}
