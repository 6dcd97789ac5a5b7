// CBaseComponent: initialisation, the property getters and the install state.
#include "installer/src/BaseComponent.h"

#include <cstring>

#include "installer/src/Exports.h"
#include "installer/src/SystemAccess.h"
#include "installer/winhost/WinHost.h"

namespace {

// The install-state texts by language index (Italian, 2, has the English ones).
struct StateTexts {
    const char16_t* osNotSupported;
    const char16_t* diskSpace;
    const char16_t* markedForRemoval;
};

const StateTexts kStateTexts[] = {
    {u"The OS is not supported.\r\n",
     u"There is not enough disk space to install this component.\r\n",
     u"The component is marked for removal upon the next reboot.  Install can not continue.\r\n"},
    {u"Le système d'exploitation n'est pas pris en charge\r\n",
     u"Espace disque insuffisant pour l'installation du composant.\r\n",
     u"Le composant sera supprimé au prochain démarrage.  L'installation ne peut pas "
     u"continuer.\r\n"},
    {u"The OS is not supported.\r\n",
     u"There is not enough disk space to install this component.\r\n",
     u"The component is marked for removal upon the next reboot.  Install can not continue.\r\n"},
    {u"Das Betriebssystem wird nicht unterstützt\r\n",
     u"Für die Installation dieser Komponente steht nicht genügend freier "
     u"Festplattenspeicherplatz zur Verfügung.\r\n",
     u"Die markierte Komponente wird beim nächsten Neustart des Systems entfernt.  Die "
     u"Installation kann nicht fortgesetzt werden.\r\n"},
    {u"El sistema operativo no es compatible.\r\n",
     u"No dispone de suficiente espacio en el disco para instalar este componente.\r\n",
     u"El componente está marcado para eliminarlo la próxima vez que reinicie.  La instalación "
     u"no puede continuar.\r\n"},
    {u"このOSはサポートされていません。\r\n",
     u"このコンポーネントをインストールするために必要なディスク容量がありません。\r\n",
     u"このコンポーネントは次回のリブート時に削除されるようにマークされています。インストールを"
     u"続行できません。\r\n"},
};

const char16_t* const kPropertyNames[] = {u"ZKTPROP_NAME",
                                          u"ZKTPROP_DESCRIPTION",
                                          u"ZKTPROP_VERSIONCURRENT",
                                          u"ZKTPROP_VERSIONNEW",
                                          u"ZKTPROP_INSTALLSTATE",
                                          u"ZKTPROP_SUPPORTSILENTINSTALL",
                                          u"ZKTPROP_SUPPORTSILENTUPDATE",
                                          u"ZKTPROP_SUPPORTDOWNGRADE"};

// Copies a property text into the host's buffer of `size` characters: 0 when it does not fit.
int PutText(char16_t* out, unsigned size, const std::u16string& text) {
    if (out == nullptr || text.size() >= size) return 0;
    std::memcpy(out, text.data(), text.size() * sizeof(char16_t));
    out[text.size()] = 0;
    return 1;
}

}  // namespace

CBaseComponent::CBaseComponent() : log_(new CCmpLog2()) {}

CBaseComponent::~CBaseComponent() {
    CBaseComponent::Release();
}

void CBaseComponent::Release() {
    if (logOwned_) delete log_;
    log_ = nullptr;
    descriptor_.reset();
}

int CBaseComponent::Initialize() {
    WinHost::Host& host = WinHost::Current();
    const CStr commandLine = host.process.GetCommandLine();
    if (FindSwitch(commandLine, u"/verbose_log") >= 0) log_->EnableVerbose();
    if (FindSwitch(commandLine, u"/consoleout") >= 0) host.process.OpenConsole(500);
    if (FindSwitch(commandLine, u"/no_overwrite") >= 0) noOverwrite_ = 1;

    log_->Open();
    Log(kLogVerbose, kUnitBaseComp, __LINE__, u"Initializing installer DLL\r\n");
    Log(kLogVerbose, kUnitBaseComp, __LINE__,
        noOverwrite_ ? u"/no_overwrite DETECTED\r\n" : u"/no_overwrite ABSENT\r\n");

    Log(kLogVerbose, kUnitBaseComp, __LINE__, u"Detecting if 64-bit operating system... \r\n");
    is64Bit_ = Is64BitOS();

    int result = 1;
    Log(kLogVerbose, kUnitBaseComp, __LINE__, u"Locating package definition file %s... ", u"");
    char16_t name[260] = {0};
    if (!LocatePackageDefinition(name, 260)) {
        Log(kLogVerboseBare, kUnitBaseComp, __LINE__, u"Failed!\r\n");
    } else {
        Log(kLogVerboseBare, kUnitBaseComp, __LINE__, u"Done.\r\n");
        Log(kLogVerbose, kUnitBaseComp, __LINE__, u"    - Reading package definition file %s... ",
            name);
        if (ReadPackageDefinition(name) != 0) {
            Log(kLogVerboseBare, kUnitBaseComp, __LINE__, u"Failed!\r\n");
            result = 0;
        } else {
            Log(kLogVerbose, kUnitBaseComp, __LINE__,
                u"    - Reading package definition file... Done.\r\n");
        }
    }

    Log(kLogVerbose, kUnitBaseComp, __LINE__, u"Checking for install.xml... ");
    const std::vector<WinHost::Text> installXml = host.files.FindFiles(u"install.xml");
    if (installXml.empty()) {
        Log(kLogVerboseBare, kUnitBaseComp, __LINE__, u"Not found.\r\n");
    } else {
        Log(kLogVerboseBare, kUnitBaseComp, __LINE__, u"Found.\r\n");
        Log(kLogVerbose, kUnitBaseComp, __LINE__, u"    - Reading installer XML %s... ",
            installXml.front());
        if (ReadInstallXml(CStr(installXml.front()).Text()) != 0) {
            Log(kLogVerboseBare, kUnitBaseComp, __LINE__, u"Failed!\r\n");
            result = 0;
        } else {
            Log(kLogVerboseBare, kUnitBaseComp, __LINE__, u"Done.\r\n");
        }
    }

    if (!pnpIds_.empty()) {
        Log(kLogVerbose, kUnitBaseComp, __LINE__, u"Building PnP device list... ");
        Log(kLogVerboseBare, kUnitBaseComp, __LINE__,
            BuildDeviceList(false) ? u"Done.\r\n" : u"Failed!\r\n");
    }
    return result;
}

void CBaseComponent::SetInfFile(const char16_t* name, int type) {
    infFile_ = name;
    installType_ = type;
}

// --- Properties ------------------------------------------------------------------------------

int CBaseComponent::GetProperty(int type, void* out, unsigned size, const char16_t* language) {
    if (type >= ZKTPROP_NAME && type <= ZKTPROP_SUPPORTDOWNGRADE)
        Log(kLogVerbose, kUnitBaseComp, __LINE__, u"GetProperty(%s)\r\n", kPropertyNames[type - 1]);
    else
        Log(kLogVerbose, kUnitBaseComp, __LINE__, u"GetProperty(0x%02X) - unknown type\r\n", type);
    if (out == nullptr) return 0;
    auto* text = static_cast<char16_t*>(out);
    switch (type) {
        case ZKTPROP_NAME:
            return GetName(text, size, language);
        case ZKTPROP_DESCRIPTION:
            return GetDescription(text, size, language);
        case ZKTPROP_VERSIONCURRENT:
            return GetVersionCurrent(text, size);
        case ZKTPROP_VERSIONNEW:
            return GetVersionNew(text, size);
        case ZKTPROP_INSTALLSTATE:
            return GetInstallState(out, size, language);
        case ZKTPROP_SUPPORTSILENTINSTALL:
        case ZKTPROP_SUPPORTSILENTUPDATE:
        case ZKTPROP_SUPPORTDOWNGRADE: {
            // A 32-bit value: never written into a buffer the host says is smaller.
            if (size < sizeof(std::int32_t)) return 0;
            const std::int32_t value =
                type == ZKTPROP_SUPPORTDOWNGRADE ? SupportsDowngrade() : SupportsSilentInstall();
            std::memcpy(out, &value, sizeof value);
            return 1;
        }
        default:
            return 0;
    }
}

CZktXMLNode* CBaseComponent::Package() const {
    return descriptor_ ? descriptor_->FindChild(nullptr, u"zkt_package") : nullptr;
}

CZktXMLNode* CBaseComponent::Translation(const char16_t* group, const char16_t* xlate,
                                         const char16_t* language) const {
    CZktXMLNode* package = Package();
    CZktXMLNode* node = package ? descriptor_->FindChild(package, group) : nullptr;
    if (node == nullptr) return nullptr;
    CZktXMLNode* found =
        language ? descriptor_->FindChild(node, xlate, u"lang", language) : nullptr;
    return found ? found : descriptor_->FindChild(node, xlate, u"lang", u"en");
}

int CBaseComponent::GetName(char16_t* out, unsigned size, const char16_t* language) {
    const CZktXMLNode* name = Translation(u"name", u"name_xlate", language);
    const char16_t* text = name ? name->FirstText() : nullptr;
    return text ? PutText(out, size, text) : 0;
}

int CBaseComponent::GetDescription(char16_t* out, unsigned size, const char16_t* language) {
    const CZktXMLNode* description = Translation(u"description", u"description_xlate", language);
    const CZktXMLNode* cdata = description ? description->FindChild(u"#CDATA") : nullptr;
    return cdata ? PutText(out, size, cdata->Text()) : 0;
}

int CBaseComponent::GetVersionNew(char16_t* out, unsigned size) {
    CZktXMLNode* package = Package();
    const CZktXMLNode* version = package ? descriptor_->FindChild(package, u"version") : nullptr;
    const char16_t* value = version ? version->Attribute(u"value") : nullptr;
    if (value == nullptr || *value == 0) return 0;
    return PutText(out, size, value);
}

int CBaseComponent::GetVersionCurrent(char16_t* out, unsigned size) {
    const FileVersionInfo info(targetFile_.Text());
    const CStr text = info.VersionText();
    return text.empty() ? 0 : PutText(out, size, text);
}

int CBaseComponent::CheckDependencies(char16_t*, std::size_t, const char16_t*) {
    return 1;
}

int CBaseComponent::GetInstallState(void* out, unsigned size, const char16_t* language) {
    if (out == nullptr || size < sizeof(CorvinstInstallState)) return 0;
    auto* record = static_cast<CorvinstInstallState*>(out);
    record->text[0] = 0;
    const StateTexts& texts = kStateTexts[LanguageIndex(language)];
    auto setText = [&](const std::u16string& text) {
        CopyBounded(record->text, kCorvinstResultTextUnits, text);
    };

    // One line per check: its question and the answer.
    auto answered = [&](const char16_t* question, int answer) {
        Log(kLogBoth, kUnitBaseComp, __LINE__, u"%s%s\r\n", question, answer ? u"Yes" : u"No");
        return answer;
    };
    if (!answered(u"    - Is operating system supported...", IsOSSupported())) {
        record->state = kStateCannotInstall;
        setText(texts.osNotSupported);
        return 1;
    }
    if (!answered(u"    - Is necessary disk space available...", IsDiskSpaceAvailable(nullptr))) {
        record->state = kStateCannotInstall;
        setText(texts.diskSpace);
        return 1;
    }
    const int hardware = answered(u"    - Is hardware present...", IsHardwarePresent());
    const int installed =
        answered(u"    - Is component already installed...", IsComponentInstalled());
    const int removal = answered(u"    - Is component marked for removal...", IsMarkedForRemoval());
    const int version = CompareInstalledVersion();
    const char16_t* const versionStatus[] = {u"Older", u"Same", u"Newer"};
    if (version >= 0 && version <= 2)
        Log(kLogBoth, kUnitBaseComp, __LINE__, u"    - Installed component version status...%s\r\n",
            versionStatus[version]);
    std::u16string dependencyText(4096, u'\0');
    const int dependencies = CheckDependencies(dependencyText.data(), 4096, language);
    dependencyText.resize(TextLength(dependencyText.c_str()));
    Log(kLogBoth, kUnitBaseComp, __LINE__, u"    - Checking dependency list...");
    std::u16string modelText(4096, u'\0');
    const int model = IsSystemModelSupported(modelText.data(), 4096, language);
    modelText.resize(TextLength(modelText.c_str()));
    Log(kLogBothBare, kUnitBaseComp, __LINE__, model ? u"Done.\r\n\r\n" : u"Failed!\r\n\r\n");

    int state = kStateUndetermined;
    if (hardware) {
        if (dependencies && !removal) {
            if (!installed)
                state = kStateInstallable;
            else if (version == 0)
                state = kStateInstalledOlder;
            else if (version == 1)
                state = kStateInstalledSame;
            else if (version == 2)
                state = kStateInstalledNewer;
        } else {
            if (!dependencies && !dependencyText.empty()) setText(dependencyText);
            state = kStateCannotInstall;
            if (removal) setText(texts.markedForRemoval);
        }
    } else {
        state = installed ? kStateInstalledNoDevice : kStateNotInstallableHere;
    }
    if (!model) {
        state = kStateNotInstallableHere;
        if (!modelText.empty()) setText(modelText);
    }
    record->state = state;
    return 1;
}
