#include "COMMANDMOD/core/src/transport/SysModTransport.h"

#include <atomic>

#include "SYSMOD/core/src/CommandRequests.h"
#include "SYSMOD/core/src/CommandRouting.h"
#include "SYSMOD/core/src/SisInterface.h"

namespace {

namespace Cmd = Interface::SysMod::Command;

// The operating-system interface's entry points. The discovery queries that the cache keeps per
// controller come from the discovery part of the interface; until a back end offers them they
// find nothing.
class OperatingSystem final : public SysModTransport {
public:
    bool SendBmic(const std::string& path, Cmd::BMICRequest& request) override { return Cmd::SendBmic(path, request); }
    bool SendScsi(const std::string& path, Cmd::SCSIRequest& request) override { return Cmd::SendScsi(path, request); }
    bool SendAta(const std::string& path, Cmd::ATARequest& request) override { return Cmd::SendAta(path, request); }
    bool SendCsmi(const std::string& path, Cmd::CSMIRequest& request) override { return Cmd::SendCsmi(path, request); }
    bool SendSmp(const std::string& path, Cmd::SMPRequest& request) override { return Cmd::SendSmp(path, request); }
    bool SendNvme(const std::string& path, Cmd::NVMERequest& request) override { return Cmd::SendNvme(path, request); }
    bool SendLogicalIO(const std::string& path, Cmd::LogicalIORequest& request) override {
        return Cmd::SendLogicalIO(path, request);
    }
    bool RescanBus(const std::string& path) override { return Cmd::SendRescanBus(path); }
    bool IsExpanderAddress(const std::string& path) override { return Cmd::IsExpanderAddress(path); }
    bool MiniportControl(const std::string& path, std::uint8_t code) override {
        return Cmd::ResetController(path, code);
    }
    void DiscoverStorageAdapters(AddressList&, AddressList&, AddressList&, AddressList&,
                                 Interface::SysMod::Discovery::StorageAdapterDiscoveryPredicate*) override {}
    void DiscoverUnmaskedPhysicalDevices(const std::string&, PhysicalDeviceMap& devices) override { devices.Clear(); }
    void DiscoverLogicalDevices(const std::string&, AddressList&, LogicalDeviceMap&) override {}
    void DiscoverAdapterChildren(const std::string&, AddressList&) override {}
    bool LogicalDeviceAddressForNumber(const std::string&, std::uint16_t, LogicalDeviceMap&) override { return false; }
    bool PhysicalDeviceAddressForIndex(const std::string&, std::uint16_t, AddressList&) override { return false; }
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

ScopedSysModTransport::~ScopedSysModTransport() { Installed().store(previous_, std::memory_order_release); }
