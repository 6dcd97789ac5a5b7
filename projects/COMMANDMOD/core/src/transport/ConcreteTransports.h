// Concrete transports: the transport interfaces (Transports.h) of a device that has an address.
//
// Each holds the device's address, split once at construction (DeviceAddress::Parsed), and
// forwards every command with it to the command cache's send of the same kind (which answers from
// memory or passes the request on to the operating-system interface), with the command's
// bypass-cache and do-not-cache flags for BMIC, SCSI and ATA commands; a command marked secret
// travels with both flags set. Bus rescan, the expander test and the miniport control go straight
// to the operating-system interface (a bus rescan through the cache, which forgets what it may
// change). The BMIC, SCSI, ATA and NVMe sends are kept in the thread's open send journal
// (SendJournal.h); the others make it unfit. While the command-timing switch is on, every send
// writes its duration to the debug log ("BMIC Opcode 0x%02X took %s seconds" in category 16, the
// others in category 1); while it is off the clock is not read.
//
// ConcreteBMICDevice also keeps the controller's drive maxima and the per-opcode transfer sizes
// that sense commands learn (opcode -> bytes the controller returns); copying the device copies
// all of it.
//
// Thread-safety: the transfer-size map has its own mutex, held only for the map work; the rest is
// fixed at construction. The timing switch is set at start-up and only read afterwards.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "COMMANDMOD/core/src/transport/Transports.h"
#include "COMMON/inc/Containers.h"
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
    mutable std::mutex transferSizesMutex_;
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
