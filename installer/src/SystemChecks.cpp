// The checks of the install state and of the MSI install's previous-version decision: operating
// system, disk space, hardware (the PnP device records), installed and marked-for-removal state,
// version comparison and computer model.
#include <cstdint>

#include "installer/src/BaseComponent.h"
#include "installer/src/Inf.h"
#include "installer/src/SystemAccess.h"
#include "installer/winhost/WinHost.h"

namespace {

// The first run of decimal digits in a service-pack text, or 0.
std::int32_t ServicePackNumber(const std::u16string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] < u'0' || text[i] > u'9')) ++i;
    std::int32_t n = 0;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9' && n < 100000000; ++i)
        n = n * 10 + (text[i] - u'0');
    return n;
}

// GetWindowsEditionFromSystemValue: the current edition mask.
std::uint32_t CurrentEdition(std::uint32_t productType, bool r2) {
    switch (productType) {
        case 8:
            return r2 ? 0x0404 : 0x0405;
        case 9:
        case 25:
            return r2 ? 0x0204 : 0x0205;
        case 12:
            return r2 ? 0x0408 : 0x040A;
        case 13:
        case 14:
            return r2 ? 0x0108 : 0x0102;
        default:
            return r2 ? 0xFF04 : 0xFF05;
    }
}

// _wtoi of one piece of a version text.
std::uint32_t VersionPiece(const std::u16string& piece) {
    std::uint32_t n = 0;
    std::size_t i = 0;
    while (i < piece.size() && (piece[i] == u' ' || piece[i] == u'\t')) ++i;
    for (; i < piece.size() && piece[i] >= u'0' && piece[i] <= u'9'; ++i)
        n = (n * 10 + (piece[i] - u'0')) & 0xFFFFFFF;
    return n & 0xFFFF;
}

}  // namespace

void CBaseComponent::RuntimeVersion(std::uint32_t& major, std::uint32_t& minor,
                                    std::uint32_t& build) {
    WinHost::System& system = WinHost::Current().system;
    if (system.GetNtVersionNumbers(major, minor, build)) {
        build &= 0x0FFFFFFF;
        return;
    }
    const std::uint32_t legacy = system.GetVersion();
    major = legacy & 0xFF;
    minor = (legacy >> 8) & 0xFF;
    build = 0;
}

int CBaseComponent::Is64BitOS() {
    WinHost::System& system = WinHost::Current().system;
    if (system.GetVersionEx().platformId != WinHost::kPlatformWin32Nt) return 0;
    const std::uint16_t architecture = system.GetNativeArchitecture();
    if (architecture == WinHost::kArchitectureAmd64) {
        Log(kLogVerbose, kUnitBaseComp, __LINE__,
            u"    - Operating system is 64-bit x64 based.\r\n");
        return 1;
    }
    if (architecture == WinHost::kArchitectureIntel)
        Log(kLogVerbose, kUnitBaseComp, __LINE__,
            u"    - Operating system is not 64-bit but 32-bit.\r\n");
    return 0;
}

int CBaseComponent::IsOSSupported() {
    if (osEntries_.empty()) {
        Log(kLogVerbose, kUnitBaseComp, __LINE__,
            u"IsOSSupported: No supported_operating_system entries in package definition\r\n");
        return 1;
    }
    WinHost::System& system = WinHost::Current().system;
    Log(kLogVerbose, kUnitBaseComp, __LINE__, u"IsOSSupported: Calling GetVersionEx\r\n");
    const WinHost::VersionRecord version = system.GetVersionEx();
    const std::int32_t servicePack = ServicePackNumber(version.servicePack);
    Log(kLogVerbose, kUnitBaseComp, __LINE__,
        u"IsOSSupported: GetVersionEx returned %d.%d Service Pack %d build %u\r\n", version.major,
        version.minor, servicePack, version.build);
    if (!system.LoadKernel32()) {
        Log(kLogVerbose, kUnitBaseComp, __LINE__,
            u"IsOSSupported: LoadLibrary Call for kernel32.dll - fails\r\n");
        return 0;
    }
    CStr platform;
    const std::uint16_t architecture = system.GetNativeArchitecture();
    if (version.platformId != WinHost::kPlatformWin32Nt) {
        Log(kLogVerbose, kUnitBaseComp, __LINE__,
            u"IsOSSupported: sysinfo.wProcessorArchitecture (NULL), osvi.dwPlatformId is not "
            u"VER_PLATFORM_WIN32_NT\r\n");
    } else if (architecture == WinHost::kArchitectureAmd64) {
        platform = u"nt_x86-64";
        Log(kLogVerbose, kUnitBaseComp, __LINE__,
            u"IsOSSupported: sysinfo.wProcessorArchitecture: (nt_x86-64) "
            u"PROCESSOR_ARCHITECTURE_AMD64\r\n");
    } else if (architecture == WinHost::kArchitectureIntel) {
        platform = u"nt";
        Log(kLogVerbose, kUnitBaseComp, __LINE__,
            u"IsOSSupported: sysinfo.wProcessorArchitecture: (nt) "
            u"PROCESSOR_ARCHITECTURE_INTEL\r\n");
    } else {
        Log(kLogVerbose, kUnitBaseComp, __LINE__,
            u"IsOSSupported: sysinfo.wProcessorArchitecture: (NULL) %d\r\n", architecture);
    }
    std::uint32_t productType = 0;
    if (version.major > 5 && system.HasGetProductInfo()) {
        system.GetProductInfo(version.major, version.minor, static_cast<std::uint32_t>(servicePack),
                              0, productType);
        Log(kLogVerbose, kUnitBaseComp, __LINE__,
            u"IsOSSupported: GetProductInfo returned dwEdition (0x%X)\r\n", productType);
    }
    const std::uint32_t edition = CurrentEdition(productType, system.IsServerR2());
    Log(kLogVerbose, kUnitBaseComp, __LINE__,
        u"IsOSSupported: GetWindowsEditionFromSystemValue returned Current.nEdition (0x%X)\r\n",
        edition);
    RuntimeVersion(osMajor_, osMinor_, osBuild_);
    Log(kLogVerbose, kUnitBaseComp, __LINE__,
        u"IsOSSupported: Runtime library returned %d.%d build %u\r\n", osMajor_, osMinor_,
        osBuild_);
    Log(kLogVerbose, kUnitBaseComp, __LINE__,
        u"IsOSSupported: Current OS major %d minor %d SP %d edition 0x%X build %u\r\n", osMajor_,
        osMinor_, servicePack, edition, osBuild_);
    const std::int32_t major = static_cast<std::int32_t>(osMajor_);
    const std::int32_t minor = static_cast<std::int32_t>(osMinor_);

    bool result = false;
    for (std::size_t i = 0; i < osEntries_.size(); ++i) {
        const OSEntry& e = osEntries_[i];
        if (e.platform.CompareNoCase(platform.Text()) != 0) {
            Log(kLogVerbose, kUnitBaseComp, __LINE__,
                u"IsOSSupported: Supported OS entry %d wrong architecture\r\n", i);
            result = false;
            continue;
        }
        Log(kLogVerbose, kUnitBaseComp, __LINE__,
            u"IsOSSupported: Supported OS entry %d major %d minor %d SP %d edition 0x%X build %u "
            u"to %u\r\n",
            i, e.major, e.minor, e.sr, e.edition, e.minimumBuild, e.maximumBuild);
        if (e.major != -1 && e.major != major) {
            Log(kLogVerbose, kUnitBaseComp, __LINE__,
                u"IsOSSupported: Major version does not match\r\n");
            result = false;
            continue;
        }
        result = true;
        if (e.minor != -1 && e.minor != minor) {
            Log(kLogVerbose, kUnitBaseComp, __LINE__,
                u"IsOSSupported: Minor version does not match\r\n");
            result = false;
        }
        if (e.sr != -1 && servicePack < e.sr) {
            Log(kLogVerbose, kUnitBaseComp, __LINE__,
                u"IsOSSupported: Service Pack newer than installed Service Pack\r\n");
            result = false;
        }
        if ((e.edition & edition) != edition) {
            Log(kLogVerbose, kUnitBaseComp, __LINE__, u"IsOSSupported: Edition does not match\r\n");
            result = false;
        }
        if (osBuild_ < e.minimumBuild || osBuild_ > e.maximumBuild) {
            Log(kLogVerbose, kUnitBaseComp, __LINE__,
                u"IsOSSupported: Build number out of range\r\n");
            result = false;
        }
        if (result) {
            Log(kLogVerbose, kUnitBaseComp, __LINE__, u"IsOSSupported: Match found\r\n");
            break;
        }
    }
    return result ? 1 : 0;
}

int CBaseComponent::IsDiskSpaceAvailable(const char16_t* path) {
    if (requiredDiskKb_ == 0) return 1;
    WinHost::Host& host = WinHost::Current();
    const CStr root =
        path ? CStr(path) + u"\\" : CStr(host.process.ExpandVariables(u"%SystemDrive%") + u"\\");
    std::uint64_t bytes = 0;
    if (!host.files.GetFreeSpace(root, bytes)) return 0;
    return bytes / 1024 >= requiredDiskKb_ ? 1 : 0;
}

int CBaseComponent::IsHardwarePresent() {
    if (pnpIds_.empty()) return 1;
    for (const CStr& id : pnpIds_)
        if (FindDevice(id.Text(), nullptr)) return 1;
    return 0;
}

int CBaseComponent::IsComponentInstalled() {
    const CInf inf(infFile_.Text());
    if (!inf.IsOpen()) return FileExists(targetFile_.Text());
    CStr service = serviceName_;
    if (service.empty()) service = inf.ServiceName();
    if (service.empty()) return FileExists(targetFile_.Text());
    ServiceInfo info(service.Text());
    return info.Exists() && !info.Disabled() && !info.MarkedForRemoval() && inf.GetClass() &&
                   inf.GetClassGuid() && installType_ == kTypePnp &&
                   CheckServiceEnumCount(service.Text())
               ? 1
               : 0;
}

int CBaseComponent::CheckServiceEnumCount(const char16_t* service) {
    if (pnpIds_.empty()) return 1;
    RegistryKey key(Format(u"SYSTEM\\CurrentControlSet\\Services\\%s\\Enum", service).Text());
    std::uint32_t count = 0;
    if (!key.ReadDword(u"Count", count)) return 0;
    CStr first;
    if (count == 1 && key.ReadString(u"0", first) && first.find(u"LEGACY_") != CStr::npos) return 0;
    std::uint32_t present = 0;
    for (const CStr& id : pnpIds_)
        if (FindDevice(id.Text(), nullptr)) ++present;
    return count >= present ? 1 : 0;
}

int CBaseComponent::IsMarkedForRemoval() {
    const CInf inf(infFile_.Text());
    if (!inf.IsOpen()) return 0;
    const CStr service = inf.ServiceName();
    if (service.empty()) return 0;
    return ServiceInfo(service.Text()).MarkedForRemoval();
}

int CBaseComponent::CompareInstalledVersion() {
    const FileVersionInfo installed(targetFile_.Text());
    if (!installed.HasData()) return 0;
    char16_t text[255] = {0};
    if (!GetVersionNew(text, 255)) return 0;
    std::uint32_t numbers[4] = {0, 0, 0, 0};
    const std::u16string version(text);
    std::size_t start = 0;
    for (int i = 0; i < 4 && start <= version.size(); ++i) {
        std::size_t dot = version.find(u'.', start);
        if (dot == std::u16string::npos) dot = version.size();
        numbers[i] = VersionPiece(version.substr(start, dot - start));
        start = dot + 1;
    }
    const FileVersionInfo package(0, 0, numbers[0] << 16 | numbers[1],
                                  numbers[2] << 16 | numbers[3], 0, 0, nullptr, 0, 0);
    if (installed.Equal(package)) return 1;
    if (installed.Newer(package)) return 2;
    return 0;
}

int CBaseComponent::IsSystemModelSupported(char16_t* text, std::size_t capacity, const char16_t*) {
    WmiQuery wmi;
    CZktXMLReader dependencies;
    if (dependencies.Load(u"dependency.xml") != 0) return 1;
    bool supported = false;
    const CZktXMLNode* node = dependencies.FindChild(nullptr, u"componentdependencies");
    if (node) node = dependencies.FindChild(node, u"dependent_hardware");
    if (node) node = dependencies.FindChild(node, u"platforms");
    if (node) {
        for (const CZktXMLNode* platform = dependencies.FindChild(node, u"platform"); platform;
             platform = platform->NextNamedSibling()) {
            const char16_t* model = platform->Attribute(u"model");
            if (model == nullptr) continue;
            if (wmi.ModelMatches(model)) {
                supported = true;
                break;
            }
        }
    }
    if (!supported && text) CopyBounded(text, capacity, u"System model not supported.");
    return supported ? 1 : 0;
}

// --- PnP device records ----------------------------------------------------------------------

int CBaseComponent::BuildDeviceList(bool firstIdOnly) {
    deviceRecords_.clear();
    deviceList_.Enumerate(false);
    for (std::size_t i = 0; i < deviceList_.Count(); ++i) {
        std::vector<CStr> ids;
        std::size_t capacity = 2048;
        if (!deviceList_.HardwareIds(i, ids, capacity)) continue;
        for (std::size_t k = 0; k < ids.size(); ++k) {
            if (k > 0) ids[k].MakeUpper();
            if (firstIdOnly) {
                deviceRecords_.push_back({*deviceList_.Get(i), ids[k]});
                break;
            }
            if (ids[k].find(u"&REV") != CStr::npos || ids[k].find(u"&CC") != CStr::npos) continue;
            deviceRecords_.push_back({*deviceList_.Get(i), ids[k]});
        }
    }
    return 1;
}

int CBaseComponent::FindDevice(const char16_t* id, ComponentDevice* out) {
    if (deviceRecords_.empty()) BuildDeviceList(false);
    for (const ComponentDevice& record : deviceRecords_) {
        if (record.hardwareId.CompareNoCase(id) != 0) continue;
        if (out) *out = record;
        return 1;
    }
    return 0;
}
