// The simulated registry (HKEY_LOCAL_MACHINE; keys and value names without regard to case) and the
// service control manager over it: a service is a key below
// System\CurrentControlSet\Services holding a DWORD "Type", its binary the value "ImagePath".
#include <algorithm>

#include "installer/winhost/SimMachine.h"
#include "installer/winhost/Texts.h"

namespace WinHost {

namespace {

const Text kServicesKey = u"system\\currentcontrolset\\services\\";

Text NormalKey(Text path) {
    std::replace(path.begin(), path.end(), u'/', u'\\');
    while (!path.empty() && path.front() == u'\\') path.erase(0, 1);
    while (!path.empty() && path.back() == u'\\') path.pop_back();
    Text out;
    for (char16_t c : path)
        if (c != u'\\' || out.empty() || out.back() != u'\\') out.push_back(LowerAscii(c));
    return out;
}

}  // namespace

const SimRegistryKey* SimMachine::FindKey(const Text& subKey) const {
    const auto it = registry_.find(NormalKey(subKey));
    return it == registry_.end() ? nullptr : &it->second;
}

std::uint32_t SimMachine::OpenKey(std::uint32_t root, const Text& subKey, std::uint32_t) {
    if (const std::uint32_t e = Fault("RegOpenKeyEx", subKey)) return e;
    if (root != kHkeyLocalMachine) return kErrorFileNotFound;
    const Text key = NormalKey(subKey);
    if (key.empty() || registry_.count(key)) return kErrorSuccess;
    // A key exists when it or a key below it was written.
    const auto below = registry_.lower_bound(key + u"\\");
    return below != registry_.end() && below->first.compare(0, key.size() + 1, key + u"\\") == 0
               ? kErrorSuccess
               : kErrorFileNotFound;
}

std::uint32_t SimMachine::QueryValue(std::uint32_t root, const Text& subKey, const Text& name,
                                     RegistryValue& out) {
    if (const std::uint32_t e = OpenKey(root, subKey, kKeyRead)) return e;
    if (const std::uint32_t e = Fault("RegQueryValueEx", subKey + u"\\" + name)) return e;
    const SimRegistryKey* key = FindKey(subKey);
    if (key == nullptr) return kErrorFileNotFound;
    const auto it = key->values.find(LowerAscii(name));
    if (it == key->values.end()) return kErrorFileNotFound;
    out = it->second.second;
    return kErrorSuccess;
}

std::uint32_t SimMachine::OpenManager(std::uint32_t) {
    return Fault("OpenSCManager", Text());
}

std::uint32_t SimMachine::EnumerateServices(std::uint32_t typeMask,
                                            std::vector<ServiceEntry>& out) {
    out.clear();
    if (const std::uint32_t e = Fault("EnumServicesStatus", Text())) return e;
    for (const auto& [path, key] : registry_) {
        if (path.compare(0, kServicesKey.size(), kServicesKey) != 0) continue;
        const Text name = path.substr(kServicesKey.size());
        if (name.empty() || name.find(u'\\') != Text::npos) continue;
        const auto type = key.values.find(u"type");
        std::uint32_t kind = 0;
        if (type == key.values.end() || !type->second.second.AsDword(kind)) continue;
        if ((kind & typeMask) == 0) continue;
        out.push_back({key.path.substr(key.path.size() - name.size()), kind});
    }
    return kErrorSuccess;
}

std::uint32_t SimMachine::OpenService(const Text& name, std::uint32_t) {
    if (const std::uint32_t e = Fault("OpenService", name)) return e;
    const SimRegistryKey* key = name.empty() ? nullptr : FindKey(kServicesKey + name);
    std::uint32_t kind = 0;
    if (key == nullptr || !key->values.count(u"type") ||
        !key->values.at(u"type").second.AsDword(kind))
        return kErrorServiceDoesNotExist;
    return kErrorSuccess;
}

std::uint32_t SimMachine::QueryServiceConfig(const Text& name, ServiceConfig& out) {
    if (const std::uint32_t e = OpenService(name, kKeyAllAccess)) return e;
    if (const std::uint32_t e = Fault("QueryServiceConfig", name)) return e;
    const SimRegistryKey& key = *FindKey(kServicesKey + name);
    out = ServiceConfig();
    key.values.at(u"type").second.AsDword(out.type);
    if (const auto start = key.values.find(u"start"); start != key.values.end())
        start->second.second.AsDword(out.startType);
    if (const auto image = key.values.find(u"imagepath"); image != key.values.end()) {
        const RegistryValue& v = image->second.second;
        if (v.type == kRegSz || v.type == kRegExpandSz)
            out.binaryPath = FromUtf16Le(v.data.data(), v.data.size());
    }
    return kErrorSuccess;
}

std::uint32_t SimMachine::CreateKey(std::uint32_t root, const Text& subKey) {
    if (const std::uint32_t e = Fault("RegCreateKeyEx", subKey)) return e;
    if (root != kHkeyLocalMachine) return kErrorAccessDenied;
    const Text key = NormalKey(subKey);
    if (key.empty()) return kErrorInvalidParameter;
    if (registry_.count(key)) return kErrorSuccess;
    Text path = subKey;
    std::replace(path.begin(), path.end(), u'/', u'\\');
    while (!path.empty() && path.front() == u'\\') path.erase(0, 1);
    while (!path.empty() && path.back() == u'\\') path.pop_back();
    registry_[key].path = path;
    Journal("RegCreateKeyEx HKLM\\" + ToUtf8(path));
    Persist();
    return kErrorSuccess;
}

std::uint32_t SimMachine::SetValue(std::uint32_t root, const Text& subKey, const Text& name,
                                   const RegistryValue& value) {
    if (const std::uint32_t e = Fault("RegSetValueEx", subKey + u"\\" + name)) return e;
    if (const std::uint32_t e = CreateKey(root, subKey)) return e;
    SimRegistryKey& key = registry_[NormalKey(subKey)];
    key.values[LowerAscii(name)] = {name, value};
    std::string shown;
    std::uint32_t number = 0;
    if (value.AsDword(number)) {
        shown = "dword:" + std::to_string(number);
    } else if (value.type == kRegSz || value.type == kRegExpandSz) {
        shown = std::string(value.type == kRegSz ? "sz:" : "expand_sz:") +
                ToUtf8(FromUtf16Le(value.data.data(), value.data.size()));
    } else {
        shown = "type " + std::to_string(value.type) + ", " + std::to_string(value.data.size()) +
                " bytes";
    }
    Journal("RegSetValueEx HKLM\\" + ToUtf8(key.path) + " " + ToUtf8(name) + " = " + shown);
    Persist();
    return kErrorSuccess;
}

}  // namespace WinHost
