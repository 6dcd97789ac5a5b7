#include "installer/src/DeviceList.h"

#include "installer/winhost/WinHost.h"

namespace {

// The classes of the per-class enumeration, in order.
constexpr const char16_t* kDeviceClasses[] = {
    u"{4D36E97B-E325-11CE-BFC1-08002BE10318}", u"{4D36E972-E325-11CE-BFC1-08002BE10318}",
    u"{4D36E96A-E325-11CE-BFC1-08002BE10318}", u"{4D36E968-E325-11CE-BFC1-08002BE10318}",
    u"{4D36E97D-E325-11CE-BFC1-08002BE10318}", u"{4D36E978-E325-11CE-BFC1-08002BE10318}",
    u"{4D36E971-E325-11CE-BFC1-08002BE10318}", u"{36FC9E60-C465-11CF-8056-444553540000}",
    u"{6BDD1FC1-810F-11D0-BEC7-08002BE2092F}", u"{4D36E964-E325-11CE-BFC1-08002BE10318}",
    u"{4D36E966-E325-11CE-BFC1-08002BE10318}", u"{4D36E969-E325-11CE-BFC1-08002BE10318}",
    u"{30EF7132-D858-4A0C-AC24-B9028A5CCA3F}", u"{4D36E970-E325-11CE-BFC1-08002BE10318}",
    u"{4D36E976-E325-11CE-BFC1-08002BE10318}", u"{50127DC3-0F36-415E-A6CC-4CB3BE910B65}",
    u"{4D36E97E-E325-11CE-BFC1-08002BE10318}"};

}  // namespace

W2KDEVINST::W2KDEVINST(std::uint32_t instance, CStr classGuid, bool hasDriver, CStr driverInf,
                       std::uint32_t driverFlags)
    : valid_(true),
      instance_(instance),
      classGuid_(std::move(classGuid)),
      hasDriver_(hasDriver),
      driverInf_(std::move(driverInf)),
      driverFlags_(driverFlags) {}

std::uint32_t CWin2000DeviceList::Enumerate(bool perClass) {
    Clear();
    WinHost::Devices& devices = WinHost::Current().devices;
    std::uint32_t result = 0;
    auto add = [&](const WinHost::Text* classGuid) {
        std::vector<WinHost::DeviceRecord> present;
        result = devices.GetPresentDevices(classGuid, present);
        for (const WinHost::DeviceRecord& d : present)
            devices_.emplace_back(d.instance, CStr(d.classGuid), d.driver.has_value(),
                                  d.driver ? CStr(d.driver->infName) : CStr(),
                                  d.driver ? d.driver->flags : 0);
    };
    if (!perClass) {
        add(nullptr);
        return result;
    }
    for (const char16_t* guid : kDeviceClasses) {
        const WinHost::Text text(guid);
        add(&text);
    }
    return result;
}

const W2KDEVINST* CWin2000DeviceList::Get(std::size_t index) const {
    return index < devices_.size() ? &devices_[index] : nullptr;
}

int CWin2000DeviceList::HardwareIds(std::size_t index, std::vector<CStr>& out,
                                    std::size_t& capacity) const {
    out.clear();
    if (index >= devices_.size()) return 0;
    std::vector<WinHost::Text> ids;
    if (WinHost::Current().devices.GetHardwareIds(devices_[index].Instance(), ids) != 0) return 0;
    std::size_t bytes = 2;  // the multi-string's final NUL
    for (const WinHost::Text& id : ids) bytes += (id.size() + 1) * 2;
    if (bytes > capacity) {
        capacity = bytes;
        return 0;
    }
    for (const WinHost::Text& id : ids) out.emplace_back(id);
    return 1;
}
