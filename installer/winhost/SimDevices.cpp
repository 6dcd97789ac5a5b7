// The simulated machine's Plug and Play devices, its WMI (one class, Win32_ComputerSystem, whose
// one object carries the computer model) and the setup API's INF reading.
#include <string>

#include "installer/winhost/SimMachine.h"
#include "installer/winhost/Texts.h"

namespace WinHost {

std::uint32_t SimMachine::GetPresentDevices(const Text* classGuid, std::vector<DeviceRecord>& out) {
    out.clear();
    if (const std::uint32_t e = Fault("SetupDiGetClassDevs", classGuid ? *classGuid : Text()))
        return e;
    for (std::size_t i = 0; i < devices_.size(); ++i) {
        if (classGuid && !EqualNoCase(*classGuid, devices_[i].classGuid)) continue;
        out.push_back({static_cast<std::uint32_t>(i), devices_[i].classGuid, devices_[i].driver});
    }
    return kErrorSuccess;
}

std::uint32_t SimMachine::GetHardwareIds(std::uint32_t instance, std::vector<Text>& out) {
    out.clear();
    if (instance >= devices_.size()) return kErrorNoMoreItems;
    const SimDevice& device = devices_[instance];
    const Text subject = device.hardwareIds.empty() ? Text() : device.hardwareIds.front();
    if (const std::uint32_t e = Fault("SetupDiGetDeviceRegistryProperty", subject)) return e;
    if (device.hardwareIdsFail) return kErrorInvalidParameter;
    out = device.hardwareIds;
    return kErrorSuccess;
}

std::int32_t SimMachine::InitializeCom() {
    wmiQueried_ = false;
    wmiCursor_ = -1;
    return wmiConfig_.fail == "com" ? kEFail : kSOk;
}

std::int32_t SimMachine::InitializeSecurity() {
    return kSOk;
}

std::int32_t SimMachine::CreateLocator() {
    return kSOk;
}

std::int32_t SimMachine::ConnectServer(const Text& nameSpace) {
    return wmiConfig_.fail == "connect" || !EqualNoCase(nameSpace, u"ROOT\\CIMV2") ? kEFail : kSOk;
}

std::int32_t SimMachine::SetProxyBlanket() {
    return kSOk;
}

std::int32_t SimMachine::ExecQuery(const Text& language, const Text& query) {
    if (wmiConfig_.fail == "query" || !EqualNoCase(language, u"WQL")) return kEFail;
    wmiQueried_ = EqualNoCase(query, u"SELECT * FROM Win32_ComputerSystem");
    wmiCursor_ = -1;
    return kSOk;
}

std::int32_t SimMachine::Next(std::uint32_t timeoutMs) {
    if (wmiConfig_.neverAnswers) {
        Sleep(timeoutMs);
        return kWbemSTimedOut;
    }
    const int objects = wmiQueried_ && wmiConfig_.model ? 1 : 0;
    if (wmiCursor_ + 1 >= objects) {
        wmiCursor_ = objects;
        return kSFalse;
    }
    ++wmiCursor_;
    return kSOk;
}

std::int32_t SimMachine::Reset() {
    wmiCursor_ = -1;
    return kSOk;
}

std::int32_t SimMachine::GetString(const Text& property, Text& out) {
    if (wmiConfig_.fail == "read" || wmiCursor_ != 0 || !wmiConfig_.model ||
        !EqualNoCase(property, u"Model"))
        return kEFail;
    out = *wmiConfig_.model;
    return kSOk;
}

void SimMachine::Release() {
    wmiQueried_ = false;
    wmiCursor_ = -1;
}

std::shared_ptr<const InfFile> SimMachine::OpenInfFile(const Text& path, std::uint32_t& error) {
    error = Fault("SetupOpenInfFile", path);
    if (error != 0) return nullptr;
    std::string bytes;
    error = ReadFile(path, bytes);
    if (error != 0) return nullptr;
    return std::make_shared<const InfFile>(InfFile::Parse(bytes));
}

}  // namespace WinHost

namespace WinHost {

namespace {

// The device setup classes the simulated setup API knows by name.
constexpr struct {
    const char16_t* name;
    const char16_t* guid;
} kSetupClasses[] = {
    {u"SCSIAdapter", u"{4D36E97B-E325-11CE-BFC1-08002BE10318}"},
    {u"System", u"{4D36E97D-E325-11CE-BFC1-08002BE10318}"},
    {u"HDC", u"{4D36E96A-E325-11CE-BFC1-08002BE10318}"},
    {u"Net", u"{4D36E972-E325-11CE-BFC1-08002BE10318}"},
    {u"DiskDrive", u"{4D36E967-E325-11CE-BFC1-08002BE10318}"},
    {u"SecurityDevices", u"{D94EE5D8-D189-4994-83D2-F68D7D41B0E6}"},
};

std::uint32_t Number(const Text& text) {
    std::uint32_t n = 0;
    if (text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X')) {
        for (std::size_t i = 2; i < text.size(); ++i) {
            const char16_t c = LowerAscii(text[i]);
            const int d = c >= u'0' && c <= u'9'   ? c - u'0'
                          : c >= u'a' && c <= u'f' ? c - u'a' + 10
                                                   : -1;
            if (d < 0) break;
            n = n * 16 + static_cast<std::uint32_t>(d);
        }
        return n;
    }
    for (char16_t c : text) {
        if (c < u'0' || c > u'9') break;
        n = n * 10 + (c - u'0');
    }
    return n;
}

// An INF service binary ("%12%\zkt.sys") as the service's ImagePath.
Text ImagePath(const Text& binary) {
    const struct {
        const char16_t* dirid;
        const char16_t* path;
    } dirids[] = {{u"%10%", u"\\SystemRoot"},
                  {u"%11%", u"\\SystemRoot\\System32"},
                  {u"%12%", u"\\SystemRoot\\System32\\drivers"}};
    for (const auto& d : dirids) {
        const Text id = d.dirid;
        if (binary.compare(0, id.size(), id) == 0) return d.path + binary.substr(id.size());
    }
    return binary;
}

}  // namespace

std::uint32_t SimMachine::GetClassGuid(const Text& className, Text& guid) {
    if (const std::uint32_t e = Fault("SetupDiClassGuidsFromName", className)) return e;
    for (const auto& c : kSetupClasses)
        if (EqualNoCase(className, c.name)) {
            guid = c.guid;
            return kErrorSuccess;
        }
    return 0xE0000209u;  // ERROR_INVALID_CLASS
}

std::uint32_t SimMachine::CreateRootDevice(const Text& classGuid, const Text& name,
                                           const Text& infPath, std::uint32_t& instance) {
    if (const std::uint32_t e = Fault("SetupDiCreateDeviceInfo", name)) return e;
    SimDevice device;
    device.classGuid = classGuid;
    device.hardwareIds.push_back(u"ROOT\\" + name);
    const std::size_t cut = infPath.find_last_of(u'\\');
    device.driver = DeviceDriver{cut == Text::npos ? infPath : infPath.substr(cut + 1), 0, 0};
    Journal("SetupDiCreateDeviceInfo ROOT\\" + ToUtf8(name) + "\\0000 " + ToUtf8(classGuid));
    devices_.push_back(std::move(device));
    instance = static_cast<std::uint32_t>(devices_.size() - 1);
    CreateKey(kHkeyLocalMachine, u"SYSTEM\\CurrentControlSet\\Enum\\Root\\" + name + u"\\0000");
    Persist();
    return kErrorSuccess;
}

std::uint32_t SimMachine::BuildDriverList(std::uint32_t instance, std::uint32_t& drivers) {
    if (instance >= devices_.size()) return kErrorNoSuchDevinst;
    if (const std::uint32_t e = Fault("SetupDiBuildDriverInfoList", Text())) return e;
    drivers = 1;
    return kErrorSuccess;
}

std::uint32_t SimMachine::InstallDevice(std::uint32_t instance, bool& reboot) {
    if (instance >= devices_.size()) return kErrorNoSuchDevinst;
    const Text id =
        devices_[instance].hardwareIds.empty() ? Text() : devices_[instance].hardwareIds[0];
    if (const std::uint32_t e = Fault("DIF_INSTALLDEVICE", id)) return e;
    reboot = installDeviceReboot_;
    Journal("DIF_INSTALLDEVICE " + ToUtf8(id) + (reboot ? " (reboot)" : ""));
    return kErrorSuccess;
}

std::uint32_t SimMachine::UpdateDriver(const Text& hardwareId, const Text& infPath,
                                       std::uint32_t flags, bool& reboot) {
    reboot = false;
    if (const std::uint32_t e = Fault("UpdateDriverForPlugAndPlayDevices", hardwareId)) return e;
    std::uint32_t error = kErrorNoSuchDevinst;
    const auto scripted = driverUpdates_.find(LowerAscii(hardwareId));
    if (scripted != driverUpdates_.end()) {
        error = scripted->second.error;
        reboot = error == 0 && scripted->second.reboot;
    } else {
        for (const SimDevice& d : devices_)
            for (const Text& id : d.hardwareIds)
                if (EqualNoCase(id, hardwareId)) error = kErrorSuccess;
    }
    Journal("UpdateDriverForPlugAndPlayDevices " + ToUtf8(hardwareId) + " " + ToUtf8(infPath) +
            " flags " + std::to_string(flags) + " -> " + std::to_string(error) +
            (reboot ? " (reboot)" : ""));
    if (error == 0) {
        const std::size_t cut = infPath.find_last_of(u'\\');
        for (SimDevice& d : devices_)
            for (const Text& id : d.hardwareIds)
                if (EqualNoCase(id, hardwareId))
                    d.driver =
                        DeviceDriver{cut == Text::npos ? infPath : infPath.substr(cut + 1), 0, 0};
        Persist();
    }
    return error;
}

std::uint32_t SimMachine::InstallFromInfSection(const InfFile& inf, const Text& section,
                                                std::uint32_t flags, std::uint32_t root,
                                                const Text& relativeKey, const Text&) {
    if (const std::uint32_t e = Fault("SetupInstallFromInfSection", section)) return e;
    const InfSection* install = inf.FindSection(section);
    if (install == nullptr) return 0xE0000102u;  // ERROR_SECTION_NOT_FOUND
    if ((flags & kInstallRegistry) == 0) return kErrorSuccess;
    for (const InfLine& line : install->lines) {
        if (!EqualNoCase(line.key, u"AddReg")) continue;
        for (std::size_t f = 1; f < line.fields.size(); ++f) {
            const InfSection* addReg = inf.FindSection(line.fields[f]);
            if (addReg == nullptr) continue;
            for (const InfLine& entry : addReg->lines) {
                const std::vector<Text>& v = entry.fields;
                if (v.size() < 3) continue;
                Text key;
                if (EqualNoCase(v[1], u"HKR"))
                    key = relativeKey + (v[2].empty() ? Text() : u"\\" + v[2]);
                else if (EqualNoCase(v[1], u"HKLM") || EqualNoCase(v[1], u"HKEY_LOCAL_MACHINE"))
                    key = v[2];
                else
                    continue;
                const Text name = v.size() > 3 ? v[3] : Text();
                const std::uint32_t type = v.size() > 4 ? Number(v[4]) : 0;
                const Text data = v.size() > 5 ? v[5] : Text();
                std::uint32_t error = kErrorSuccess;
                if ((type & 0x10) != 0 || v.size() <= 3) {  // FLG_ADDREG_KEYONLY
                    error = CreateKey(root, key);
                } else if ((type & 0xFFFF0001u) == 0x00010001u) {
                    error = SetValue(root, key, name, RegistryValue::OfDword(Number(data)));
                } else if ((type & 0xFFFF0001u) == 0x00020000u) {
                    error = SetValue(root, key, name, RegistryValue::OfText(kRegExpandSz, data));
                } else if ((type & 0xFFFF0001u) == 0x00010000u) {
                    Text all;
                    for (std::size_t k = 5; k < v.size(); ++k) all += v[k] + u'\0';
                    error = SetValue(root, key, name, RegistryValue::OfText(kRegMultiSz, all));
                } else {
                    error = SetValue(root, key, name, RegistryValue::OfText(kRegSz, data));
                }
                if (error != kErrorSuccess) return error;
            }
        }
    }
    return kErrorSuccess;
}

std::uint32_t SimMachine::InstallServicesFromInfSection(const InfFile& inf, const Text& section) {
    if (const std::uint32_t e = Fault("SetupInstallServicesFromInfSection", section)) return e;
    const InfSection* services = inf.FindSection(section);
    if (services == nullptr) return 0xE0000102u;  // ERROR_SECTION_NOT_FOUND
    std::uint32_t result = kErrorSuccess;
    for (const InfLine& line : services->lines) {
        if (!EqualNoCase(line.key, u"AddService") || line.fields.size() < 2) continue;
        const Text& name = line.fields[1];
        if (OpenService(name, kKeyAllAccess) == kErrorSuccess) {
            result = kErrorServiceExists;
            continue;
        }
        const InfSection* settings =
            line.fields.size() > 3 ? inf.FindSection(line.fields[3]) : nullptr;
        const Text key = u"SYSTEM\\CurrentControlSet\\Services\\" + name;
        auto setting = [&](const char16_t* which) -> const InfLine* {
            if (settings == nullptr) return nullptr;
            for (const InfLine& l : settings->lines)
                if (EqualNoCase(l.key, which) && l.fields.size() > 1) return &l;
            return nullptr;
        };
        const InfLine* type = setting(u"ServiceType");
        const InfLine* start = setting(u"StartType");
        const InfLine* errors = setting(u"ErrorControl");
        const InfLine* binary = setting(u"ServiceBinary");
        const Text image = binary ? ImagePath(binary->fields[1]) : Text();
        Journal("CreateService " + ToUtf8(name) + " " + ToUtf8(image));
        SetValue(kHkeyLocalMachine, key, u"Type",
                 RegistryValue::OfDword(type ? Number(type->fields[1]) : 1));
        SetValue(kHkeyLocalMachine, key, u"Start",
                 RegistryValue::OfDword(start ? Number(start->fields[1]) : 3));
        SetValue(kHkeyLocalMachine, key, u"ErrorControl",
                 RegistryValue::OfDword(errors ? Number(errors->fields[1]) : 1));
        if (!image.empty())
            SetValue(kHkeyLocalMachine, key, u"ImagePath",
                     RegistryValue::OfText(kRegExpandSz, image));
    }
    return result;
}

}  // namespace WinHost
