#include "COMMANDMOD/core/src/transport/SysModTransport.h"

#include <atomic>

#include "SYSMOD/core/src/discovery/AdapterDiscovery.h"
#include "SYSMOD/core/src/discovery/OsDisks.h"
#include "SYSMOD/core/src/discovery/PhysicalDeviceDiscovery.h"
#include "SYSMOD/core/src/routing/CommandRequests.h"
#include "SYSMOD/core/src/routing/CommandRouting.h"
#include "SYSMOD/core/src/routing/SisInterface.h"

namespace {

namespace Cmd = Interface::SysMod::Command;
namespace Disc = Interface::SysMod::Discovery;

// The operating-system interface's entry points, the sends and the discovery queries alike.
class OperatingSystem final : public SysModTransport {
public:
    bool SendBmic(const std::string& path, Cmd::BMICRequest& request) override {
        return Cmd::SendBmic(path, request);
    }
    bool SendScsi(const std::string& path, Cmd::SCSIRequest& request) override {
        return Cmd::SendScsi(path, request);
    }
    bool SendAta(const std::string& path, Cmd::ATARequest& request) override {
        return Cmd::SendAta(path, request);
    }
    bool SendCsmi(const std::string& path, Cmd::CSMIRequest& request) override {
        return Cmd::SendCsmi(path, request);
    }
    bool SendSmp(const std::string& path, Cmd::SMPRequest& request) override {
        return Cmd::SendSmp(path, request);
    }
    bool SendNvme(const std::string& path, Cmd::NVMERequest& request) override {
        return Cmd::SendNvme(path, request);
    }
    bool SendLogicalIO(const std::string& path, Cmd::LogicalIORequest& request) override {
        return Cmd::SendLogicalIO(path, request);
    }
    bool SendBmic(const DeviceAddress::Parsed& address, Cmd::BMICRequest& request) override {
        return Cmd::SendBmic(address, request);
    }
    bool SendScsi(const DeviceAddress::Parsed& address, Cmd::SCSIRequest& request) override {
        return Cmd::SendScsi(address, request);
    }
    bool SendAta(const DeviceAddress::Parsed& address, Cmd::ATARequest& request) override {
        return Cmd::SendAta(address, request);
    }
    bool SendCsmi(const DeviceAddress::Parsed& address, Cmd::CSMIRequest& request) override {
        return Cmd::SendCsmi(address, request);
    }
    bool SendSmp(const DeviceAddress::Parsed& address, Cmd::SMPRequest& request) override {
        return Cmd::SendSmp(address, request);
    }
    bool SendNvme(const DeviceAddress::Parsed& address, Cmd::NVMERequest& request) override {
        return Cmd::SendNvme(address, request);
    }
    bool SendLogicalIO(const DeviceAddress::Parsed& address,
                       Cmd::LogicalIORequest& request) override {
        return Cmd::SendLogicalIO(address, request);
    }
    bool RescanBus(const std::string& path) override { return Cmd::SendRescanBus(path); }
    bool IsExpanderAddress(const std::string& path) override {
        return Cmd::IsExpanderAddress(path);
    }
    bool MiniportControl(const std::string& path, std::uint8_t code) override {
        return Cmd::ResetController(path, code);
    }
    void DiscoverStorageAdapters(AddressList& raid, AddressList& csmi, AddressList& nvme,
                                 AddressList& other,
                                 Disc::StorageAdapterDiscoveryPredicate* predicate,
                                 Disc::AdapterAnswerKeeper* keeper) override {
        Disc::DiscoverStorageAdapters(raid, csmi, nvme, other, predicate, keeper);
    }
    bool DiscoverUnmaskedPhysicalDevices(const std::string& path,
                                         PhysicalDeviceMap& devices) override {
        bool answered = false;
        Disc::DiscoverUnmaskedPhysicalDevices(path, devices, &answered);
        return answered;
    }
    void DiscoverLogicalDevices(const std::string& path, AddressList& addresses,
                                LogicalDeviceMap& numbers) override {
        Disc::DiscoverLogicalDevices(path, addresses, numbers);
    }
    bool DiscoverAdapterChildren(const std::string& path, AddressList& children) override {
        unsigned unreadable = 0;
        Disc::DiscoverAdapterChildren(path, children, &unreadable);
        return unreadable == 0;
    }
    bool LogicalDeviceAddressForNumber(const std::string& path, std::uint16_t number,
                                       LogicalDeviceMap& numbers) override {
        return Disc::LogicalDeviceAddressForNumber(path, number, numbers);
    }
    bool PhysicalDeviceAddressForIndex(const std::string& path, std::uint16_t index,
                                       AddressList& list) override {
        return Disc::PhysicalDeviceAddressForIndex(path, index, list);
    }
    void ReadDriveLayout(const std::string& path, DiskPartitionRecords& partitions) override {
        Disc::ReadDriveLayout(path, partitions);
    }
};

std::atomic<SysModTransport*>& Installed() {
    static std::atomic<SysModTransport*> installed{nullptr};
    return installed;
}

}  // namespace

SysModTransport& OperatingSystemTransport() {
    static OperatingSystem* os = new OperatingSystem();
    return *os;
}

SysModTransport& GetSysModTransport() {
    SysModTransport* installed = Installed().load(std::memory_order_acquire);
    return installed ? *installed : OperatingSystemTransport();
}

ScopedSysModTransport::ScopedSysModTransport(SysModTransport& transport)
    : previous_(Installed().exchange(&transport, std::memory_order_acq_rel)) {}

ScopedSysModTransport::~ScopedSysModTransport() {
    Installed().store(previous_, std::memory_order_release);
}
