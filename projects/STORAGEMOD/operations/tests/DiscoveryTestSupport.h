// Helpers of the discovery tests: a transport that lists adapter addresses the test writes
// (locations and node states the platform never reports) while every command still reaches the
// simulated machine, a controller whose PCI identity the identity table names, a CSMI adapter
// with expanders and SEPs, and walks of the device tree.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMANDMOD/core/src/cache/CommandCache.h"
#include "COMMANDMOD/core/src/transport/SysModTransport.h"
#include "COMMON/inc/Containers.h"
#include "SYSMOD/core/src/address/DeviceAddress.h"
#include "SYSMOD/core/src/routing/CommandRequests.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/Device.h"

namespace discoverytest {

// A label write to logical drive unit of the controller at path, through the command cache as any
// write goes (the cache drops what it held of that drive); its answer does not matter.
inline void WriteLogicalDriveLabel(const std::string& path, std::uint16_t unit) {
    std::vector<std::uint8_t> label(64, 0);
    Interface::SysMod::Command::BMICRequest request;
    request.direction = Interface::SysMod::Command::kDirectionOut;
    request.opcode = LabelLogicalDriveTrait::kOpcode;
    // What the trait says it changes, as a command of it carries it.
    request.changes = LabelLogicalDriveTrait::kChanges;
    request.unit = unit;
    request.buffer = label.data();
    request.length = static_cast<std::uint32_t>(label.size());
    CommandCache::SendBmic(path, request, false, false);
}

// The PCI identity of ATTR_VALUE_CONTROLLER_NAME_PERVAN_001, as a configuration's "pci" members
// without the address.
inline constexpr char kPervanPci[] =
    R"("vendor": "0x1E2B", "device": "0x0400", "subvendor": "0x2000", "subdevice": "0x0100")";
inline constexpr char kPervanName[] = "ATTR_VALUE_CONTROLLER_NAME_PERVAN_001";

// A controller entry named PERVAN_001 at that PCI bus, with more members.
inline std::string PervanController(const std::string& id, int bus, const std::string& more = "") {
    char address[16];
    std::snprintf(address, sizeof address, "0000:%02X:00.0", bus);
    return R"({"id": ")" + id + R"(", "model": "ZK RA-420", "serial": "ZKT)" + id +
           R"(", "firmware": "2.10", "pci": {)" + kPervanPci + R"(, "address": ")" + address +
           "\"}" + (more.empty() ? std::string() : ", " + more) + "}";
}

// A drive on the adapter; expander a (SEP, two drives) on phy 1; expander b (no SEP, one drive)
// on phy 2 with expander c (SEP, one drive) cascaded below it.
inline constexpr char kCsmiAdapterTopology[] =
    R"({"hbas": [{"id": "hba", "slot": 2, "model": "ZK HB-9208",
    "serial": "ZKH1", "pci": {"vendor": "0xC2B0", "device": "0x0087", "address": "0000:07:00.0"},
    "sasAddress": "500C1A0040000000", "phys": 8,
    "drives": [{"phy": 0, "gb": 100, "sasAddress": "500C1A0040000010"}],
    "expanders": [
      {"id": "a", "phy": 1, "phyCount": 12, "sep": true, "sepSerial": "ENCA-0001",
       "sasAddress": "500C1A0040000100",
       "drives": [{"phy": 2, "gb": 100, "sasAddress": "500C1A0040000011"},
                  {"phy": 3, "gb": 100, "sasAddress": "500C1A0040000012"}]},
      {"id": "b", "phy": 2, "phyCount": 8, "sasAddress": "500C1A0040000200",
       "drives": [{"phy": 1, "gb": 100, "sasAddress": "500C1A0040000013"}]},
      {"id": "c", "parent": "b", "parentPhy": 3, "phyCount": 8, "sep": true,
       "sepSerial": "ENCC-0001", "sasAddress": "500C1A0040000300",
       "drives": [{"phy": 1, "gb": 100, "sasAddress": "500C1A0040000014"}]}]}]})";

// Lists the addresses the test gives (each list replacing the platform's), lets the test change
// the physical-device tables, the logical-device and child lists and the SCSI and NVMe replies,
// and hands everything else to the transport that was installed before.
class ListedAdapters final : public SysModTransport {
public:
    explicit ListedAdapters(SysModTransport& lower) : lower_(lower), scope_(*this) {}

    AddressList raid, csmi, nvme, other;
    // When set, changes the physical-device tables the lower transport lists.
    std::function<void(PhysicalDeviceMap&)> physical;
    // When set, changes the logical-device addresses the lower transport lists.
    std::function<void(AddressList&, LogicalDeviceMap&)> logical;
    // When set, changes the child disks of an adapter the lower transport lists.
    std::function<void(AddressList&)> children;
    // When set, sees (and may change) each SCSI request after the lower transport answered it.
    std::function<void(const std::string&, Interface::SysMod::Command::SCSIRequest&)> scsiAnswered;
    // When set, sees (and may change) each NVMe request after the lower transport answered it.
    std::function<void(Interface::SysMod::Command::NVMERequest&)> nvmeAnswered;

    bool SendBmic(const std::string& p, Interface::SysMod::Command::BMICRequest& r) override {
        return lower_.SendBmic(p, r);
    }
    bool SendScsi(const std::string& p, Interface::SysMod::Command::SCSIRequest& r) override {
        const bool sent = lower_.SendScsi(p, r);
        if (scsiAnswered) scsiAnswered(p, r);
        return sent;
    }
    bool SendAta(const std::string& p, Interface::SysMod::Command::ATARequest& r) override {
        return lower_.SendAta(p, r);
    }
    bool SendCsmi(const std::string& p, Interface::SysMod::Command::CSMIRequest& r) override {
        return lower_.SendCsmi(p, r);
    }
    bool SendSmp(const std::string& p, Interface::SysMod::Command::SMPRequest& r) override {
        return lower_.SendSmp(p, r);
    }
    bool SendNvme(const std::string& p, Interface::SysMod::Command::NVMERequest& r) override {
        const bool sent = lower_.SendNvme(p, r);
        if (nvmeAnswered) nvmeAnswered(r);
        return sent;
    }
    bool SendLogicalIO(const std::string& p,
                       Interface::SysMod::Command::LogicalIORequest& r) override {
        return lower_.SendLogicalIO(p, r);
    }
    bool RescanBus(const std::string& p) override { return lower_.RescanBus(p); }
    bool IsExpanderAddress(const std::string& p) override { return lower_.IsExpanderAddress(p); }
    bool MiniportControl(const std::string& p, std::uint8_t code) override {
        return lower_.MiniportControl(p, code);
    }
    void DiscoverStorageAdapters(AddressList& r, AddressList& c, AddressList& n, AddressList& o,
                                 Interface::SysMod::Discovery::StorageAdapterDiscoveryPredicate*,
                                 Interface::SysMod::Discovery::AdapterAnswerKeeper*) override {
        for (const auto& a : raid) r.PushBack(a);
        for (const auto& a : csmi) c.PushBack(a);
        for (const auto& a : nvme) n.PushBack(a);
        for (const auto& a : other) o.PushBack(a);
    }
    bool DiscoverUnmaskedPhysicalDevices(const std::string& p, PhysicalDeviceMap& d) override {
        const bool answered = lower_.DiscoverUnmaskedPhysicalDevices(p, d);
        if (physical) physical(d);
        return answered;
    }
    void DiscoverLogicalDevices(const std::string& p, AddressList& a,
                                LogicalDeviceMap& n) override {
        lower_.DiscoverLogicalDevices(p, a, n);
        if (logical) logical(a, n);
    }
    bool DiscoverAdapterChildren(const std::string& p, AddressList& c) override {
        const bool answered = lower_.DiscoverAdapterChildren(p, c);
        if (children) children(c);
        return answered;
    }
    bool LogicalDeviceAddressForNumber(const std::string& p, std::uint16_t number,
                                       LogicalDeviceMap& n) override {
        return lower_.LogicalDeviceAddressForNumber(p, number, n);
    }
    bool PhysicalDeviceAddressForIndex(const std::string& p, std::uint16_t index,
                                       AddressList& l) override {
        return lower_.PhysicalDeviceAddressForIndex(p, index, l);
    }
    void ReadDriveLayout(const std::string& p, DiskPartitionRecords& d) override {
        lower_.ReadDriveLayout(p, d);
    }

private:
    SysModTransport& lower_;
    ScopedSysModTransport scope_;
};

// address with some fields replaced.
inline std::string WithFields(
    const std::string& address,
    std::initializer_list<std::pair<DeviceAddress::Field, std::string>> set) {
    DeviceAddress::Fields f;
    DeviceAddress::Split(address, f);
    for (const auto& [field, text] : set) f[field] = text;
    return DeviceAddress::Join(f);
}

inline std::string FieldOf(const std::string& address, DeviceAddress::Field field) {
    DeviceAddress::Fields f;
    DeviceAddress::Split(address, f);
    return f[field];
}

// The children of device, in order.
inline std::vector<Common::shared_ptr<Core::Device>> Children(Core::Device& device) {
    return std::vector<Common::shared_ptr<Core::Device>>(device.ChildrenBegin(),
                                                         device.ChildrenEnd());
}

// The unique ids of device's subtree (device first, depth first).
inline void CollectIds(Core::Device& device, std::vector<std::string>& ids) {
    ids.push_back(device.GetAttributeString(ATTR_NAME_UNIQUE_ID));
    for (const auto& child : Children(device)) CollectIds(*child, ids);
}

}  // namespace discoverytest
