// CBaseComponent's base install by INF type (LEGACY, PNP, VIRTUAL), then the declared shell file.
// The plug-in's own component is a CBaseMSIComponent, whose install replaces this one.
#include "installer/src/BaseComponent.h"
#include "installer/src/Exports.h"
#include "installer/src/Inf.h"
#include "installer/src/PnpDriver.h"
#include "installer/winhost/WinHost.h"

namespace {

// A text of the base install: Japanese for "ja" when there is one, else English.
struct InstallText {
    const char16_t* english;
    const char16_t* japanese;
    const char16_t* For(const char16_t* language) const {
        return LanguageIndex(language) == 5 && japanese && *japanese ? japanese : english;
    }
};

constexpr InstallText kUnknownType = {
    u"Unknown INF file type -- installation will not continue.",
    u"不明なINFファイル タイプです -- インストールを続行できません"};
constexpr InstallText kShellFailed = {u"An error occurred during the ShellExecute command.",
                                      nullptr};
constexpr InstallText kNoIds = {u"No supported devices were specified.",
                                u"サポートされているデバイスが指定されていません。"};
constexpr InstallText kNoDevices = {u"No devices were found to install.",
                                    u"インストールするデバイスが見つかりませんでした。"};
constexpr InstallText kInstallError = {u"An error occurred during installation.",
                                       u"インストール中にエラーが発生しました。"};
constexpr InstallText kDeviceFailed = {
    u"Installation failed on at least one device.  One of the devices may have been deleted "
    u"through Device Manager and a reboot may be necessary to complete the driver installation "
    u"for this device.",
    u"1つ以上のデバイスでインストールが失敗しました。デバイスのうちの1つがデバイス "
    u"マネージャによって削除された可能性があり、このデバイスのドライバのインストールを完了するには"
    u"、"
    u"再起動が必要な場合があります。"};

void SetResult(char16_t* resultText, const char16_t* text) {
    if (resultText) CopyBounded(resultText, kCorvinstResultTextUnits, text);
}

}  // namespace

int CBaseComponent::Install(int, void*, char16_t* resultText, int, const char16_t* language) {
    Log(kLogBothBare, kUnitBaseComp, __LINE__, u"Initiating installation... ");
    int result = 0;
    switch (installType_) {
        case kTypeLegacy:
            Log(kLogMain, kUnitBaseComp, __LINE__, u"\r\n");
            Log(kLogVerboseBare, kUnitBaseComp, __LINE__, u"Type=LEGACY\r\n");
            result = InstallLegacy(resultText, language);
            break;
        case kTypePnp:
            Log(kLogMain, kUnitBaseComp, __LINE__, u"\r\n");
            Log(kLogVerboseBare, kUnitBaseComp, __LINE__, u"Type=PNP\r\n");
            result = InstallPnP(resultText, language);
            break;
        case kTypeVirtual:
            Log(kLogMain, kUnitBaseComp, __LINE__, u"\r\n");
            Log(kLogVerboseBare, kUnitBaseComp, __LINE__, u"Type=LEGACY\r\n");
            result = InstallVirtual(resultText, language);
            break;
        default:
            SetResult(resultText, kUnknownType.For(language));
            Log(kLogBothBare, kUnitBaseComp, __LINE__, u"\r\n");
            LogError(kLogBothBare, kUnitBaseComp, __LINE__, u"%s\r\n", kUnknownType.english);
            result = 0;
            break;
    }
    if (!shellExecuteFile_.empty()) {
        Log(kLogVerbose, kUnitBaseComp, __LINE__, u"Executing ShellExecute command - open %s... ",
            shellExecuteFile_);
        const std::intptr_t shell = WinHost::Current().shell.Execute(
            u"open", shellExecuteFile_, u"", shellExecuteDirectory_, 0 /* SW_HIDE */);
        if (shell <= 32) {
            SetResult(resultText, kShellFailed.For(language));
            Log(kLogVerboseBare, kUnitBaseComp, __LINE__, u"Failed!\r\n");
            return 0;
        }
        Log(kLogVerboseBare, kUnitBaseComp, __LINE__, u"Done.\r\n");
    }
    return result;
}

namespace {

int InstallInf(CInf& inf, const CStr& section, int descriptorReboot) {
    if (!inf.IsOpen()) return 0;
    int reboot = 0;
    const int done = section.empty() ? inf.InstallAll(reboot)
                                     : inf.InstallNamedSection(section.Text(), reboot, 1);
    if (!done) return 0;
    return descriptorReboot || reboot ? 2 : 1;
}

}  // namespace

int CBaseComponent::InstallLegacy(char16_t*, const char16_t*) {
    CInf inf(infFile_.Text());
    return InstallInf(inf, infSection_, rebootRequired_);
}

int CBaseComponent::InstallVirtual(char16_t*, const char16_t*) {
    CInf inf(infFile_.Text());
    inf.SetVirtualDevice(true);
    return InstallInf(inf, infSection_, rebootRequired_);
}

int CBaseComponent::InstallPnP(char16_t* resultText, const char16_t* language) {
    if (pnpIds_.empty()) {
        SetResult(resultText, kNoIds.For(language));
        Log(kLogBothBare, kUnitBaseComp, __LINE__, u"%s\r\n", kNoIds.For(language));
        return 0;
    }
    CWin2000PnPDriver driver(infFile_.Text(), 1);
    bool otherDriverFound = false;
    CStr ownService;
    if (noOverwrite_) ownService = CInf(infFile_.Text()).ServiceName();
    for (const CStr& id : pnpIds_) {
        ComponentDevice record;
        if (!FindDevice(id.Text(), &record)) continue;
        if (noOverwrite_ && record.device.DriverFlags(W2KDEVINST::kInboxDriver) == 0) {
            // The device runs another package's driver: keep it unless it is this package's
            // own service.
            CStr installed = record.device.DriverInfName();
            if (installed.find(u'\\') == CStr::npos)
                installed =
                    WinHost::Current().process.ExpandVariables(u"%SystemRoot%\\inf\\") + installed;
            if (CInf(installed.Text()).ServiceName().CompareNoCase(ownService.Text()) != 0) {
                otherDriverFound = true;
                continue;
            }
        }
        driver.AddHardwareId(id.Text());
    }
    switch (driver.Update(noOverwrite_, otherDriverFound)) {
        case CWin2000PnPDriver::kUpdated:
            return rebootRequired_ || driver.RebootFlag() ? 2 : 1;
        case CWin2000PnPDriver::kNothingToInstall:
            SetResult(resultText, kNoDevices.For(language));
            return 0;
        case CWin2000PnPDriver::kDeviceFailed:
            SetResult(resultText, kDeviceFailed.For(language));
            return 0;
        default:
            SetResult(resultText, kInstallError.For(language));
            return 0;
    }
}
