// The operating-system interface as the command layer reaches it: the entry points below the
// command cache (the command sends, bus rescan, expander test, miniport control, and the discovery
// queries whose results the cache keeps). Every downward call of the cache and the concrete
// transports goes through the installed SysModTransport: by default the system interface itself;
// tests install a scripted stand-in with ScopedSysModTransport, so nothing above needs the
// simulator.
// Thread-safety: GetSysModTransport from any thread; the installed object must accept concurrent
// calls. Installing is for start-up and tests only.
#pragma once

#include <cstdint>
#include <string>

#include "COMMON/inc/Containers.h"
#include "SYSMOD/core/src/address/DeviceAddress.h"
#include "SYSMOD/core/src/discovery/OsDisks.h"

namespace Interface::SysMod::Command {
struct BMICRequest;
struct SCSIRequest;
struct ATARequest;
struct CSMIRequest;
struct SMPRequest;
struct NVMERequest;
struct LogicalIORequest;
}  // namespace Interface::SysMod::Command

namespace Interface::SysMod::Discovery {
class StorageAdapterDiscoveryPredicate;
class AdapterAnswerKeeper;
}  // namespace Interface::SysMod::Discovery

// Lists of device address texts and the discovery results kept per controller.
using AddressList = Common::list<std::string>;
// Physical-device kind code (0 drive, 1 tape, 5 expander, 6 SEP, 7 external controller) ->
// addresses.
using PhysicalDeviceMap = Common::map<std::uint16_t, AddressList>;
// Logical drive number -> address.
using LogicalDeviceMap = Common::map<std::uint16_t, std::string>;

// One partition of a disk as the drive-layout query reports it.
using DiskPartitionRecord = Interface::SysMod::Discovery::VolumeExtentRecord;
using DiskPartitionRecords = Common::list<DiskPartitionRecord>;

class SysModTransport {
public:
    virtual ~SysModTransport() = default;

    // Sends; true when the request was delivered (and, where the route says so, succeeded). The
    // request's status fields and the caller's buffers receive the answer.
    virtual bool SendBmic(const std::string& path,
                          Interface::SysMod::Command::BMICRequest& request) = 0;
    virtual bool SendScsi(const std::string& path,
                          Interface::SysMod::Command::SCSIRequest& request) = 0;
    virtual bool SendAta(const std::string& path,
                         Interface::SysMod::Command::ATARequest& request) = 0;
    virtual bool SendCsmi(const std::string& path,
                          Interface::SysMod::Command::CSMIRequest& request) = 0;
    virtual bool SendSmp(const std::string& path,
                         Interface::SysMod::Command::SMPRequest& request) = 0;
    virtual bool SendNvme(const std::string& path,
                          Interface::SysMod::Command::NVMERequest& request) = 0;
    virtual bool SendLogicalIO(const std::string& path,
                               Interface::SysMod::Command::LogicalIORequest& request) = 0;
    // The same sends for an address split once (what the concrete transports hold); each is the
    // text's send unless a transport routes the split address itself.
    virtual bool SendBmic(const DeviceAddress::Parsed& address,
                          Interface::SysMod::Command::BMICRequest& request) {
        return SendBmic(address.Text(), request);
    }
    virtual bool SendScsi(const DeviceAddress::Parsed& address,
                          Interface::SysMod::Command::SCSIRequest& request) {
        return SendScsi(address.Text(), request);
    }
    virtual bool SendAta(const DeviceAddress::Parsed& address,
                         Interface::SysMod::Command::ATARequest& request) {
        return SendAta(address.Text(), request);
    }
    virtual bool SendCsmi(const DeviceAddress::Parsed& address,
                          Interface::SysMod::Command::CSMIRequest& request) {
        return SendCsmi(address.Text(), request);
    }
    virtual bool SendSmp(const DeviceAddress::Parsed& address,
                         Interface::SysMod::Command::SMPRequest& request) {
        return SendSmp(address.Text(), request);
    }
    virtual bool SendNvme(const DeviceAddress::Parsed& address,
                          Interface::SysMod::Command::NVMERequest& request) {
        return SendNvme(address.Text(), request);
    }
    virtual bool SendLogicalIO(const DeviceAddress::Parsed& address,
                               Interface::SysMod::Command::LogicalIORequest& request) {
        return SendLogicalIO(address.Text(), request);
    }

    // Rescans the bus of the adapter behind the address.
    virtual bool RescanBus(const std::string& path) = 0;
    // The address denotes a SAS expander.
    virtual bool IsExpanderAddress(const std::string& path) = 0;
    // The adapter driver's control request with a code byte; true when the driver accepted it.
    virtual bool MiniportControl(const std::string& path, std::uint8_t code) = 0;

    // Appends the adapters found (RAID controllers, CSMI adapters, NVMe devices, others); the
    // adapters' own queries are answered from the keeper when it holds them (null: always sent).
    virtual void DiscoverStorageAdapters(
        AddressList& raid, AddressList& csmi, AddressList& nvme, AddressList& other,
        Interface::SysMod::Discovery::StorageAdapterDiscoveryPredicate* predicate,
        Interface::SysMod::Discovery::AdapterAnswerKeeper* keeper) = 0;
    // The physical devices a controller reports, by kind; false when the query failed (a device
    // reporting none answers true).
    virtual bool DiscoverUnmaskedPhysicalDevices(const std::string& path,
                                                 PhysicalDeviceMap& devices) = 0;
    // The logical drives of a controller: address texts and number -> address.
    virtual void DiscoverLogicalDevices(const std::string& path, AddressList& addresses,
                                        LogicalDeviceMap& numbers) = 0;
    // The child nodes of an adapter; false when a child disk could not be read (an adapter with
    // no disks answers true).
    virtual bool DiscoverAdapterChildren(const std::string& path, AddressList& children) = 0;
    // Adds the address of a logical drive number missing from numbers; true when one was added.
    virtual bool LogicalDeviceAddressForNumber(const std::string& path, std::uint16_t number,
                                               LogicalDeviceMap& numbers) = 0;
    // Appends the address of the controller's physical device with that index; true when added.
    virtual bool PhysicalDeviceAddressForIndex(const std::string& path, std::uint16_t index,
                                               AddressList& list) = 0;
    // Appends the partitions of a disk, with their mount points.
    virtual void ReadDriveLayout(const std::string& path, DiskPartitionRecords& partitions) = 0;
};

// The installed transport (the operating-system interface unless a test installed its own).
SysModTransport& GetSysModTransport();
// The operating-system interface.
SysModTransport& OperatingSystemTransport();

// Installs a transport for the object's lifetime and restores the previous one after it.
class ScopedSysModTransport {
public:
    explicit ScopedSysModTransport(SysModTransport& transport);
    ~ScopedSysModTransport();
    ScopedSysModTransport(const ScopedSysModTransport&) = delete;
    ScopedSysModTransport& operator=(const ScopedSysModTransport&) = delete;

private:
    SysModTransport* previous_;
};
