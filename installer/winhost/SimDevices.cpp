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
