// Concrete transports: the transport interfaces of a device with an address, split once
// (DeviceAddress::Parsed, shared with the same device's transports in other trees). Each command
// goes to the command cache's send of its kind with its cache flags (a secret command has both
// set); bus rescan, expander test and miniport control go straight to the system (a rescan through
// the cache, which forgets what it may change). BMIC, SCSI, ATA and NVMe sends are kept in the
// thread's open send journal; others make it unfit. With command timing on, every send logs its
// duration; off, the clock is not read. ConcreteBMICDevice also keeps the drive maxima and
// per-opcode transfer sizes; a copy copies them. Thread-safety: the size map has its own mutex; the
// rest is fixed at construction.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "COMMANDMOD/core/src/transport/Transports.h"
#include "COMMON/inc/Containers.h"
#include "COMMON/src/Synchronization.h"
#include "SYSMOD/core/src/address/DeviceAddress.h"

// The command-timing switch (off unless start-up turns it on).
bool CommandTimingEnabled();
void SetCommandTimingEnabled(bool on);

class ConcreteBMICDevice : public BMICDevice {
public:
    ConcreteBMICDevice(const std::string& path, const std::uint16_t& maxLogicalDrives,
                       const std::uint16_t& maxPhysicalDrives);
    ConcreteBMICDevice(const ConcreteBMICDevice& other);
    ConcreteBMICDevice& operator=(const ConcreteBMICDevice& other);
    ~ConcreteBMICDevice() override;

    std::uint16_t GetMaxLogicalDrives() const override { return maxLogicalDrives_; }
    std::uint16_t GetMaxPhysicalDrives() const override { return maxPhysicalDrives_; }
    // True when the cache's send did and the request's SCSI status is 0.
    bool SendBmic(BmicCommand& command) override;
    // The size stored under the opcode; 0 (and an entry of 0) when none is stored.
    std::uint32_t GetTransferSize(const std::uint8_t& opcode) override;
    void SetTransferSize(const std::uint8_t& opcode, const std::uint32_t& size) override;

    const std::string& GetDevicePath() const { return address_.Text(); }

private:
    DeviceAddress::Parsed address_;
    std::uint16_t maxLogicalDrives_;
    std::uint16_t maxPhysicalDrives_;
    Common::map<std::uint8_t, std::uint32_t> transferSizes_;
    mutable Common::Synchronization::LeafMutex transferSizesMutex_;
};

class ConcreteSCSIDevice : public SCSIDevice {
public:
    explicit ConcreteSCSIDevice(const std::string& path);
    ~ConcreteSCSIDevice() override;

    // True when the cache's send did and the request's SCSI status is 0.
    bool SendScsi(ScsiCommand& command) override;
    bool Reserved1() override { return false; }
    bool RescanBus() override;
    bool IsExpanderAddress() override;
    // The cache's result, unchanged.
    bool SendSmp(SMPCommand& command) override;
    bool MiniportControl(std::uint8_t code) override;

    const std::string& GetDevicePath() const { return address_.Text(); }

private:
    DeviceAddress::Parsed address_;
};

class ConcreteLogicalIODevice : public LogicalIODevice {
public:
    explicit ConcreteLogicalIODevice(const std::string& path);
    ~ConcreteLogicalIODevice() override;
    // True when the cache's send did and the command's status word is 0.
    bool Transfer(LogicalIOCommand& command) override;

private:
    DeviceAddress::Parsed address_;
};

class ConcreteATADevice : public ATADevice {
public:
    explicit ConcreteATADevice(const std::string& path);
    ~ConcreteATADevice() override;
    // The cache's result, unchanged.
    bool SendAta(ATACommand& command) override;

    const std::string& GetDevicePath() const { return address_.Text(); }

private:
    DeviceAddress::Parsed address_;
};

class ConcreteCSMIDevice : public CSMIDevice {
public:
    explicit ConcreteCSMIDevice(const std::string& path);
    ~ConcreteCSMIDevice() override;
    // The cache's result, unchanged.
    bool SendCsmi(CSMICommand& command) override;

    const std::string& GetDevicePath() const { return address_.Text(); }

private:
    DeviceAddress::Parsed address_;
};

class ConcreteNVMEDevice : public NVMEDevice {
public:
    explicit ConcreteNVMEDevice(const std::string& path);
    ~ConcreteNVMEDevice() override;
    // The cache's result, unchanged.
    bool SendNvme(NVMECommand& command) override;

    const std::string& GetDevicePath() const { return address_.Text(); }

private:
    DeviceAddress::Parsed address_;
};
