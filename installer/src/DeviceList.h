// The present Plug and Play devices: W2KDEVINST holds one device with its installed driver's data,
// CWin2000DeviceList enumerates them (all classes at once, or class by class) through the setup
// API.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "installer/src/Str.h"

class W2KDEVINST {
public:
    W2KDEVINST() = default;
    W2KDEVINST(std::uint32_t instance, CStr classGuid, bool hasDriver, CStr driverInf,
               std::uint32_t driverFlags);
    virtual ~W2KDEVINST() = default;

    std::uint32_t Instance() const { return instance_; }
    const CStr& ClassGuid() const { return classGuid_; }
    bool HasDriver() const { return hasDriver_; }
    // The installed driver's INF file name (its detail data).
    const CStr& DriverInfName() const { return driverInf_; }
    // The driver install flags masked with `mask`; 0 without a device.
    std::uint32_t DriverFlags(std::uint32_t mask) const { return valid_ ? driverFlags_ & mask : 0; }

    // The driver flag of an in-box driver.
    static constexpr std::uint32_t kInboxDriver = 0x100000;

private:
    bool valid_ = false;
    std::uint32_t instance_ = 0;
    CStr classGuid_;
    bool hasDriver_ = false;
    CStr driverInf_;
    std::uint32_t driverFlags_ = 0;
};

class CWin2000DeviceList {
public:
    CWin2000DeviceList() = default;
    virtual ~CWin2000DeviceList() = default;

    // All present devices (one enumeration), or class by class through the class list; the
    // result of the last enumeration (0 success, else the error).
    std::uint32_t Enumerate(bool perClass = false);
    std::size_t Count() const { return devices_.size(); }
    const W2KDEVINST* Get(std::size_t index) const;
    // The device's hardware ids as a multi-string of at most `capacity` bytes: 1 when read; else 0
    // with the size needed in `capacity` when the ids did not fit.
    int HardwareIds(std::size_t index, std::vector<CStr>& out, std::size_t& capacity) const;
    void Clear() { devices_.clear(); }

private:
    std::vector<W2KDEVINST> devices_;
};
