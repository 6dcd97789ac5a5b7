// CInf's installing side: CopyFiles, DelFiles and RenFiles lists with DestinationDirs, services,
// software-settings registry sections and a root-enumerated device for the service.
#include <cstdint>

#include "installer/src/Inf.h"
#include "installer/src/SystemAccess.h"
#include "installer/winhost/Texts.h"
#include "installer/winhost/WinHost.h"

namespace {

constexpr std::uint32_t kInstallFlags =
    0x10F;  // log config, INI, registry, INI to registry, profile items

// A field's number: decimal or 0x hexadecimal; -1 when it is none.
long long FieldNumber(const std::u16string& text) {
    if (text.empty()) return -1;
    long long n = 0;
    const bool hex = text.size() > 2 && text[0] == u'0' && (text[1] == u'x' || text[1] == u'X');
    for (std::size_t i = hex ? 2 : 0; i < text.size(); ++i) {
        const char16_t c = WinHost::LowerAscii(text[i]);
        int d = -1;
        if (c >= u'0' && c <= u'9') d = c - u'0';
        if (hex && c >= u'a' && c <= u'f') d = c - u'a' + 10;
        if (d < 0 || n > 0xFFFFFFFFLL) return -1;
        n = n * (hex ? 16 : 10) + d;
    }
    return n;
}

bool IsDeferrable(std::uint32_t error) {
    return error == WinHost::kErrorAccessDenied || error == WinHost::kErrorSharingViolation ||
           error == WinHost::kErrorLockViolation;
}

CStr JoinPath(const CStr& directory, const std::u16string& name) {
    if (directory.empty()) return CStr(name);
    if (directory.back() == u'\\' || (!name.empty() && name.front() == u'\\'))
        return CStr(directory + name);
    return CStr(directory + u"\\" + name);
}

const std::u16string& Field(const WinHost::InfLine& line, std::size_t i) {
    static const std::u16string kEmpty;
    return i < line.fields.size() ? line.fields[i] : kEmpty;
}

}  // namespace

int IsPlainFileName(const std::u16string& name) {
    if (name.empty() || name == u"." || name == u"..") return 0;
    return name.find_first_of(u"\\/:") == std::u16string::npos ? 1 : 0;
}

int CreateDirectoryWithParents(const std::u16string& directory) {
    WinHost::FileSystem& files = WinHost::Current().files;
    CStr path(directory);
    while (path.size() > 3 && path.back() == u'\\') path.pop_back();
    const std::uint32_t error = files.CreateDirectory(path);
    if (error == WinHost::kErrorSuccess || error == WinHost::kErrorAlreadyExists) return 1;
    if (error != WinHost::kErrorPathNotFound) return 0;
    const std::size_t cut = path.find_last_of(u'\\');
    if (cut == CStr::npos || cut == 0 || cut + 1 >= path.size()) return 0;
    if (!CreateDirectoryWithParents(path.substr(0, cut))) return 0;
    const std::uint32_t again = files.CreateDirectory(path);
    return again == WinHost::kErrorSuccess || again == WinHost::kErrorAlreadyExists ? 1 : 0;
}

int CInf::CreateDirectoryTree(const char16_t* directory) {
    return CreateDirectoryWithParents(CStr(directory));
}

int CInf::CreateDirectoryOf(const char16_t* filePath) {
    const CStr path(filePath);
    const std::size_t cut = path.find_last_of(u'\\');
    if (cut == CStr::npos) return 1;
    return CreateDirectoryTree(CStr(path.substr(0, cut)).Text());
}

CStr CInf::GetDirIdPath(std::uint32_t id) {
    WinHost::Process& process = WinHost::Current().process;
    auto variable = [&](const char16_t* name) {
        WinHost::Text value;
        process.GetVariable(name, value);
        return CStr(value);
    };
    const CStr root = variable(u"SystemRoot");
    switch (id) {
        case 10:
            return root;
        case 11:
            return root + u"\\system32";
        case 12:
            return root + u"\\system32\\drivers";
        case 17:
            return root + u"\\inf";
        case 18:
            return root + u"\\help";
        case 20:
            return root + u"\\fonts";
        case 24:
            return variable(u"SystemDrive");
        case 50:
            return root + u"\\system";
        case 16406:
            return variable(u"ALLUSERSPROFILE");
        case 16407:
            return variable(u"ALLUSERSPROFILE") + u"\\Start Menu\\Programs";
        case 16408:
            return variable(u"ALLUSERSPROFILE") + u"\\Start Menu\\Programs\\Startup";
        case 16409:
            return variable(u"ALLUSERSPROFILE") + u"\\Desktop";
        case 16415:
            return variable(u"ALLUSERSPROFILE") + u"\\Favorites";
        case 16419:
            return variable(u"ALLUSERSPROFILE") + u"\\Application Data";
        case 16422:
            return variable(u"ProgramFiles");
        case 16427:
            return variable(u"ProgramFiles") + u"\\Common";
        default:
            return CStr();
    }
}

int CInf::LoadDestinationDirs() {
    if (!inf_) return 0;
    if (destinationDirsLoaded_) return destinationDirs_.empty() ? 0 : 1;
    destinationDirsLoaded_ = true;
    if (const WinHost::InfSection* section = inf_->FindSection(u"DestinationDirs")) {
        for (const WinHost::InfLine& line : section->lines) {
            CStr directory;
            for (std::size_t i = 1; i < line.fields.size(); ++i) {
                const long long id = FieldNumber(line.fields[i]);
                const CStr part =
                    id >= 0 ? GetDirIdPath(static_cast<std::uint32_t>(id)) : CStr(line.fields[i]);
                directory = directory.empty() ? part : JoinPath(directory, part);
            }
            if (directory.empty()) continue;
            destinationDirs_.push_back(CStr(line.key));
            destinationDirs_.push_back(directory);
        }
    }
    return destinationDirs_.empty() ? 0 : 1;
}

int CInf::GetDestinationDir(const char16_t* section, CStr& out) {
    if (!LoadDestinationDirs()) return 0;
    if (destinationDirs_.size() == 2) {
        out = destinationDirs_[1];
        return 1;
    }
    for (const char16_t* key : {section, u"DefaultDestDir"})
        for (std::size_t i = 0; key && i + 1 < destinationDirs_.size(); i += 2)
            if (destinationDirs_[i] == key) {
                out = destinationDirs_[i + 1];
                return 1;
            }
    return 0;
}

int CInf::PlainFileNames(const char16_t* section, bool sourcesToo) {
    const WinHost::InfSection* list = inf_ ? inf_->FindSection(CStr(section)) : nullptr;
    if (list == nullptr) return 0;
    for (const WinHost::InfLine& line : list->lines) {
        if (!IsPlainFileName(Field(line, 1))) return 0;
        if (sourcesToo && !Field(line, 2).empty() && !IsPlainFileName(Field(line, 2))) return 0;
    }
    return 1;
}

int CInf::CopyToTemporary(const char16_t* source, CStr& temporary) {
    WinHost::FileSystem& files = WinHost::Current().files;
    const CStr path(source);
    const std::size_t slash = path.find_last_of(u'\\');
    const std::size_t dot = path.find_last_of(u'.');
    const bool hasExtension = dot != CStr::npos && (slash == CStr::npos || dot > slash);
    const CStr stem = hasExtension ? CStr(path.substr(0, dot)) : path;
    const CStr extension = hasExtension ? CStr(path.substr(dot)) : CStr();
    for (int n = 1; n < 10000; ++n) {
        const CStr candidate = Format(u"%s~%d%s", stem, n, extension);
        WinHost::FileAttributes attributes;
        if (files.GetAttributes(candidate, attributes) == WinHost::kErrorSuccess) continue;
        if (files.CopyFile(path, candidate, true) != WinHost::kErrorSuccess) return 0;
        temporary = candidate;
        return 1;
    }
    return 0;
}

int CInf::CopyFileSection(const char16_t* section) {
    // Every name is checked before the first copy, so a refused section copies nothing.
    if (!PlainFileNames(section, true)) return 0;
    CStr directory;
    if (!GetDestinationDir(section, directory)) return 0;
    WinHost::FileSystem& files = WinHost::Current().files;
    for (const WinHost::InfLine& line : inf_->FindSection(CStr(section))->lines) {
        const CStr target = JoinPath(directory, Field(line, 1));
        if (!CreateDirectoryOf(target.Text())) return 0;
        const std::u16string& sourceName = Field(line, 2).empty() ? Field(line, 1) : Field(line, 2);
        const CStr source = JoinPath(directory_, sourceName);
        const long long flags = FieldNumber(Field(line, 4));
        const bool noOverwrite = flags == 16 || flags == 65536;
        const std::uint32_t error = files.CopyFile(source, target, noOverwrite);
        if (error == WinHost::kErrorSuccess) continue;
        if (IsDeferrable(error) || error == WinHost::kErrorUserMappedFile) {
            CStr temporary;
            if (!CopyToTemporary(source.Text(), temporary)) return 0;
            if (files.MoveFileAtReboot(temporary, target, true) != WinHost::kErrorSuccess) return 0;
            rebootNeeded_ = true;
            continue;
        }
        if (error == WinHost::kErrorFileExists && noOverwrite) continue;
        return 0;
    }
    return 1;
}

int CInf::DeleteFileSection(const char16_t* section) {
    if (!PlainFileNames(section, false)) return 0;
    CStr directory;
    if (!GetDestinationDir(section, directory)) return 0;
    WinHost::FileSystem& files = WinHost::Current().files;
    for (const WinHost::InfLine& line : inf_->FindSection(CStr(section))->lines) {
        const CStr file = JoinPath(directory, Field(line, 1));
        const long long flags = FieldNumber(Field(line, 4));
        if (flags == 1 || flags == 65536) {
            if (files.MoveFileAtReboot(file, u"", false) != WinHost::kErrorSuccess) return 0;
            rebootNeeded_ = true;
            continue;
        }
        const std::uint32_t error = files.DeleteFile(file);
        if (error == WinHost::kErrorSuccess || error == WinHost::kErrorFileNotFound ||
            error == WinHost::kErrorPathNotFound)
            continue;
        if (!IsDeferrable(error) || files.MoveFileAtReboot(file, u"", false) != 0) return 0;
        rebootNeeded_ = true;
    }
    return 1;
}

int CInf::RenameFileSection(const char16_t* section) {
    const WinHost::InfSection* list = inf_ ? inf_->FindSection(CStr(section)) : nullptr;
    if (list == nullptr) return 0;
    CStr directory;
    if (!GetDestinationDir(section, directory)) return 0;
    WinHost::FileSystem& files = WinHost::Current().files;
    int result = 1;
    for (const WinHost::InfLine& line : list->lines) {
        // A line of other than two fields ends the section as a failure.
        if (line.fields.size() != 3) return 0;
        if (!IsPlainFileName(Field(line, 1)) || !IsPlainFileName(Field(line, 2))) return 0;
        const CStr newName = JoinPath(directory, Field(line, 1));
        const CStr oldName = JoinPath(directory, Field(line, 2));
        const std::uint32_t error = files.MoveFile(oldName, newName);
        if (error == WinHost::kErrorSuccess) {
            result = 1;
        } else if (IsDeferrable(error)) {
            result = files.MoveFileAtReboot(oldName, newName, true) == 0 ? 1 : 0;
            if (result) rebootNeeded_ = true;
        } else {
            return 0;
        }
    }
    return result;
}

int CInf::ForEachFileList(const char16_t* section, const char16_t* key,
                          int (CInf::*each)(const char16_t*)) {
    if (!LoadDestinationDirs()) return 0;
    const WinHost::InfSection* install = inf_->FindSection(CStr(section));
    if (install == nullptr) return 0;
    int result = 1;
    for (const WinHost::InfLine& line : std::vector<WinHost::InfLine>(install->lines)) {
        if (!WinHost::EqualNoCase(line.key, key)) continue;
        for (std::size_t i = 1; i < line.fields.size(); ++i)
            if (!(this->*each)(CStr(line.fields[i]).Text())) result = 0;
    }
    return result;
}

int CInf::InstallCopyFiles(const char16_t* section) {
    return ForEachFileList(section, u"CopyFiles", &CInf::CopyFileSection);
}

int CInf::InstallDelFiles(const char16_t* section) {
    return ForEachFileList(section, u"DelFiles", &CInf::DeleteFileSection);
}

int CInf::InstallRenFiles(const char16_t* section) {
    return ForEachFileList(section, u"RenFiles", &CInf::RenameFileSection);
}

int CInf::InstallSection(const char16_t* section, std::uint32_t rootKey) {
    if (!inf_ || section == nullptr || rootKey == 0 || !inf_->FindSection(CStr(section))) return 0;
    if (!InstallCopyFiles(section) || !InstallDelFiles(section) || !InstallRenFiles(section))
        return 0;
    return WinHost::Current().setup.InstallFromInfSection(*inf_, CStr(section), kInstallFlags,
                                                          rootKey, u"", directory_) == 0
               ? 1
               : 0;
}

int CInf::InstallServices(const char16_t* section) {
    if (!inf_) return 0;
    const std::uint32_t error =
        WinHost::Current().setup.InstallServicesFromInfSection(*inf_, CStr(section));
    return error == WinHost::kErrorSuccess || error == WinHost::kErrorServiceExists ||
                   error == WinHost::kErrorDuplicateServiceName
               ? 1
               : 0;
}

int CInf::InstallSoftwareSettings(const char16_t* section) {
    char16_t service[2048] = {0};
    if (!GetServiceName(nullptr, service, 2048) || service[0] == 0) return 0;
    WinHost::Host& host = WinHost::Current();
    const CStr key = Format(u"System\\CurrentControlSet\\Services\\%s\\Device%d", service, 0);
    if (host.registry.CreateKey(WinHost::kHkeyLocalMachine, key) != 0) return 0;
    return host.setup.InstallFromInfSection(*inf_, CStr(section), WinHost::Setup::kInstallRegistry,
                                            WinHost::kHkeyLocalMachine, key, directory_) == 0
               ? 1
               : 0;
}

int CInf::CreateDevice(std::uint32_t& instance, const char16_t* name) {
    WinHost::Devices& devices = WinHost::Current().devices;
    WinHost::Text guid;
    if (class_.empty() || devices.GetClassGuid(class_, guid) != 0) return 0;
    if (devices.CreateRootDevice(guid, CStr(name), fullPath_, instance) != 0) return 0;
    std::uint32_t drivers = 0;
    return devices.BuildDriverList(instance, drivers) == 0 ? 1 : 0;
}

int CInf::InstallDevice(int& reboot) {
    char16_t buffer[255] = {0};
    if (!GetServiceName(nullptr, buffer, 255)) return 0;
    CStr service(buffer);
    service.MakeUpper();
    const CStr name = virtualDevice_ ? service : Format(u"LEGACY_%s", service);
    std::uint32_t instance = 0;
    if (!CreateDevice(instance, name.Text())) return 0;
    WinHost::Devices& devices = WinHost::Current().devices;
    bool restart = false;
    if (devices.InstallDevice(instance, restart) != 0) return 0;
    if (virtualDevice_) {
        std::vector<WinHost::Text> ids;
        if (devices.GetHardwareIds(instance, ids) == 0 && !ids.empty() && ids[0].size() < 256) {
            bool updateReboot = false;
            devices.UpdateDriver(ids[0], fullPath_, 0, updateReboot);
            restart = restart || updateReboot;
        }
    }
    if (restart) reboot = 1;
    return 1;
}

int CInf::InstallDeviceWhenMissing(int& reboot, bool virtualForm) {
    // An INF without a service has no device to make for it.
    const CStr service = ServiceName();
    if (service.empty()) return 1;
    ServiceInfo info(service.Text());
    const int present = virtualForm ? info.RootEnumKeyExists() : info.LegacyEnumKeyExists();
    if (present || !GetClass() || !GetClassGuid()) return 1;
    int deviceReboot = 0;
    const int result = InstallDevice(deviceReboot);
    if (deviceReboot) reboot = 1;
    return result;
}

int CInf::InstallAll(int& reboot) {
    if (!inf_) return 0;
    reboot = 0;
    int result = 1;
    for (const CStr& section : std::vector<CStr>(copyFilesSections_))
        if (!InstallSection(section.Text(), WinHost::kHkeyLocalMachine)) result = 0;
    if (!InstallDeviceWhenMissing(reboot, virtualDevice_)) result = 0;
    for (const CStr& section : std::vector<CStr>(addServiceSections_))
        if (!InstallServices(section.Text())) result = 0;
    for (const CStr& section : std::vector<CStr>(softwareSettingsSections_))
        if (!InstallSoftwareSettings(section.Text())) result = 0;
    Finish();
    if (result && rebootNeeded_) reboot = 1;
    return result;
}

int CInf::InstallNamedSection(const char16_t* section, int& reboot, int mode) {
    if (!inf_) return 0;
    mode_ = mode;
    reboot = 0;
    const CStr name(section);
    int result = InstallSection(section, WinHost::kHkeyLocalMachine);
    if (!InstallDeviceWhenMissing(reboot, false)) result = 0;
    const CStr services = name + u".Services";
    for (const WinHost::InfSection& s : inf_->Sections()) {
        bool hasService = false;
        for (const WinHost::InfLine& line : s.lines)
            if (WinHost::EqualNoCase(line.key, u"AddService") ||
                WinHost::EqualNoCase(line.key, u"DelService"))
                hasService = true;
        if (hasService && CStr(s.name).CompareNoCase(services.Text()) == 0) {
            if (!InstallServices(CStr(s.name).Text())) result = 0;
            break;
        }
    }
    const CStr settings = name + u".SoftwareSettings";
    for (const CStr& s : softwareSettingsSections_)
        if (s.FindNoCase(settings.Text()) >= 0) {
            if (!InstallSoftwareSettings(settings.Text())) result = 0;
            break;
        }
    Finish();
    if (result && rebootNeeded_) reboot = 1;
    return result;
}
