// Transport interfaces: what a device object offers the commands sent to it; a command never talks
// to the system itself. Device classes inherit the interfaces they serve (a controller node BMIC
// and SCSI, a logical drive adds logical I/O, an HBA or NVMe drive SCSI, ATA, CSMI and NVMe). The
// concrete transports carry the commands through the command cache to the system.
// Every send returns false for a failed send and leaves the details in the command's request, which
// Execute turns into status; nothing is thrown. Thread-safety: as each implementation states.
#pragma once

#include <cstdint>
#include <memory>

class BmicCommand;
class ScsiCommand;
class SMPCommand;
class LogicalIOCommand;
class ATACommand;
class CSMICommand;
class NVMECommand;

class BMICDevice {
public:
    // The transport that carries this device's commands, with the handle that keeps the device
    // it belongs to alive while it is used. BmicCommand::Execute resolves it once per command.
    struct Route {
        BMICDevice* transport = nullptr;
        std::shared_ptr<void> hold;
    };
    // This device itself; a forwarding device answers its controller's (BMICForwardDevice).
    virtual Route ResolveRoute() { return {this, nullptr}; }
    // Number of logical drives the controller addresses.
    virtual std::uint16_t GetMaxLogicalDrives() const = 0;
    // Number of physical drives the controller addresses.
    virtual std::uint16_t GetMaxPhysicalDrives() const = 0;
    // Delivers the command's request; true when delivered with SCSI status 0. The request's status
    // fields are filled in either case.
    virtual bool SendBmic(BmicCommand& command) = 0;
    // Remembered reply size of a BMIC opcode on this device; 0 when none is remembered.
    virtual std::uint32_t GetTransferSize(const std::uint8_t& opcode) = 0;
    // Remembers the reply size of an opcode, replacing an older value.
    virtual void SetTransferSize(const std::uint8_t& opcode, const std::uint32_t& size) = 0;
    virtual ~BMICDevice() = default;
};

class SCSIDevice {
public:
    // Delivers the command's request; true when delivered with SCSI status 0.
    virtual bool SendScsi(ScsiCommand& command) = 0;
    // Unused slot; answers false.
    virtual bool Reserved1() { return false; }
    // Has the adapter behind the device rescan its bus; true on success.
    virtual bool RescanBus() = 0;
    virtual ~SCSIDevice() = default;
    // True when the device's address denotes a SAS expander.
    virtual bool IsExpanderAddress() = 0;
    // Delivers an SMP request; true when delivered (the command judges the function result).
    virtual bool SendSmp(SMPCommand& command) = 0;
    // Sends the adapter driver's control request with this code; true when the driver accepted it.
    virtual bool MiniportControl(std::uint8_t code) = 0;
};

class LogicalIODevice {
public:
    // Block transfer; true when delivered and the command's status word is 0.
    virtual bool Transfer(LogicalIOCommand& command) = 0;
    virtual ~LogicalIODevice() = default;
};

class ATADevice {
public:
    // True when the request was delivered (the command checks the returned registers).
    virtual bool SendAta(ATACommand& command) = 0;
    virtual ~ATADevice() = default;
};

class CSMIDevice {
public:
    // True when the request was delivered.
    virtual bool SendCsmi(CSMICommand& command) = 0;
    virtual ~CSMIDevice() = default;
};

class NVMEDevice {
public:
    // True when delivered with completion status 0.
    virtual bool SendNvme(NVMECommand& command) = 0;
    virtual ~NVMEDevice() = default;
};
