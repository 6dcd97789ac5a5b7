// Host-bus-adapter discovery: CSMI adapters, NVMe devices and other adapters placed below the root
// in that order, described from their addresses alone, with the id the node name gives; the
// address fields that decide placement, slot, identifiers and names.

#include "STORAGEMOD/operations/src/discovery/DiscoverHostBusAdapter.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/operations/src/discovery/StorageAdapterIterator.h"
#include "STORAGEMOD/operations/tests/DiscoveryTestSupport.h"
#include "STORAGEMOD/schema/src/controller/HostBusAdapter.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

using namespace discoverytest;

std::string Crc(const std::string& text) {
    return std::to_string(
        crc32(0L, reinterpret_cast<const Bytef*>(text.data()), static_cast<uInt>(text.size())));
}

constexpr char kMachine[] = R"({
  "hbas": [{"id": "hba1", "slot": 6, "model": "ZK HB-9208", "serial": "ZKH0001", "firmware": "16.0.1.0",
            "bios": "7.39.2.0",
            "pci": {"vendor": "0xC2B0", "device": "0x0087", "subvendor": "0xC2B0", "subdevice": "0x3020",
                    "address": "0000:07:00.0"}}],
  "nvme": [{"id": "nvme1", "slot": 9, "model": "ZK NV-3200", "serial": "ZKN0001", "firmware": "1.2.0",
            "gb": 960, "pci": {"vendor": "0xC3C0", "device": "0x2263", "address": "0000:09:00.0"}}],
  "others": [{"id": "plain", "pci": {"vendor": "0xC4D0", "device": "0x0011", "address": "0000:0B:01.2"},
              "driver": {"service": "ZKPLAIN"}, "description": "ZK plain storage adapter", "uiNumber": 12}]
})";

class HostBusAdapterDiscovery : public simtest::SimCommandTest {
protected:
    void SetUp() override { LoadConfig(kMachine); }
    std::vector<Core::DevicePtr> Discover(Core::DevicePtr root = Core::DevicePtr()) {
        root_ = root ? root : Schema::ModRoot::Create();
        Operations::DiscoverHostBusAdapter operation;
        EXPECT_TRUE(operation.visit(static_cast<Schema::ModRoot&>(*root_)).IsSuccess());
        return Children(*root_);
    }
    Core::DevicePtr root_;
};

TEST_F(HostBusAdapterDiscovery, AdaptersArePlacedInListOrderUnderTheirNodeNames) {
    const StorageAdapterIterator adapters;
    ASSERT_EQ(1u, adapters.CsmiAdapters().Size());
    ASSERT_EQ(1u, adapters.NvmeDevices().Size());
    ASSERT_EQ(1u, adapters.OtherAdapters().Size());
    const std::string csmi = *adapters.CsmiAdapters().Begin();
    const std::string nvme = *adapters.NvmeDevices().Begin();
    const std::string plain = *adapters.OtherAdapters().Begin();

    const auto mark = machine_->Log().Mark();
    const std::vector<Core::DevicePtr> found = Discover();
    // Listing the adapters asks the driver about them; nothing is sent to a device.
    for (const auto& record : machine_->Log().Since(mark))
        EXPECT_TRUE(record.cdb.empty() && !record.bmicOpcode && !record.nvmeOpcode)
            << record.Describe();
    ASSERT_EQ(3u, found.size());
    const std::string addresses[] = {csmi, nvme, plain};
    const char* types[] = {ATTR_VALUE_ADAPTER_TYPE_CSMI_HBA, ATTR_VALUE_ADAPTER_TYPE_NVME,
                           ATTR_VALUE_ADAPTER_TYPE_GENERIC_HBA};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        ASSERT_NE(nullptr, dynamic_cast<Schema::HostBusAdapter*>(found[i].Get()));
        const std::string node = FieldOf(addresses[i], DeviceAddress::kNodePath);
        EXPECT_EQ("HBA:" + Crc(node), found[i]->GetAttributeString(ATTR_NAME_UNIQUE_ID));
        EXPECT_EQ(node, found[i]->GetAttributeString(ATTR_NAME_DEVICE_NODE_NAME));
        EXPECT_EQ(types[i], found[i]->GetAttributeString(ATTR_NAME_ADAPTER_TYPE));
        EXPECT_EQ(ATTR_VALUE_STATUS_OK, found[i]->GetAttributeString(ATTR_NAME_STATUS));
        EXPECT_EQ(ATTR_VALUE_BUS_TYPE_PCI, found[i]->GetAttributeString(ATTR_NAME_BUS_TYPE));
    }

    const Core::DevicePtr& hba = found[0];
    const struct {
        const char* name;
        std::string value;
    } expected[] = {
        {ATTR_NAME_SLOT, "6"},
        {ATTR_NAME_PCI_DOMAIN, "0"},
        {ATTR_NAME_PCI_BUS, "7"},
        {ATTR_NAME_PCI_DEVICE, "0"},
        {ATTR_NAME_PCI_FUNCTION, "0"},
        {ATTR_NAME_SUBSYSTEM_ID, std::to_string(0xC2B03020u)},
        {ATTR_NAME_SUBSYSTEM_ID_HEX, "C2B03020"},
        {ATTR_NAME_DEVICE_ID, std::to_string(0xC2B00087u)},
        {ATTR_NAME_DEVICE_ID_HEX, "C2B00087"},
        {ATTR_NAME_HBA_NAME, "ATTR_VALUE_HBA_NAME_HB_9208"},
        {ATTR_NAME_MARKETING_NAME, "Quorvex HB-9208 SAS Host Bus Adapter"},
        {ATTR_NAME_SERIAL_NUMBER, FieldOf(csmi, DeviceAddress::kSerialNumber)},
        {ATTR_NAME_FIRMWARE_VERSION, FieldOf(csmi, DeviceAddress::kFirmwareVersion)},
        {ATTR_NAME_OPTION_ROM_VERSION, FieldOf(csmi, DeviceAddress::kRomVersion)},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        EXPECT_FALSE(e.value.empty());
        EXPECT_EQ(e.value, hba->GetAttributeString(e.name));
    }
    // The plain adapter: no table row, so the operating system's description; slot, PCI
    // function.
    EXPECT_EQ("ZK plain storage adapter", found[2]->GetAttributeString(ATTR_NAME_MARKETING_NAME));
    EXPECT_FALSE(found[2]->HasAttribute(ATTR_NAME_HBA_NAME));
    EXPECT_EQ("12", found[2]->GetAttributeString(ATTR_NAME_SLOT));
    EXPECT_EQ("2", found[2]->GetAttributeString(ATTR_NAME_PCI_FUNCTION));

    // The same adapters found again keep their nodes.
    const std::vector<Core::DevicePtr> again = Discover(root_);
    ASSERT_EQ(3u, again.size());
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(found[i].Get(), again[i].Get());
}

TEST_F(HostBusAdapterDiscovery, AddressFieldsDecidePlacementSlotIdentifiersAndNames) {
    std::string base;
    {
        const StorageAdapterIterator adapters;
        base = *adapters.OtherAdapters().Begin();
    }
    ListedAdapters listed(GetSysModTransport());
    auto one = [&](std::initializer_list<std::pair<DeviceAddress::Field, std::string>> set) {
        listed.other = AddressList{WithFields(base, set)};
        const std::vector<Core::DevicePtr> found = Discover();
        EXPECT_LE(found.size(), 1u);
        return found.empty() ? Core::DevicePtr() : found[0];
    };

    // Only a PCI location of exactly 10 characters places the adapter; all F gives no PCI part.
    EXPECT_FALSE(one({{DeviceAddress::kPciLocation, "00000B012"}}));
    EXPECT_FALSE(one({{DeviceAddress::kPciLocation, ""}}));
    const Core::DevicePtr unlocated = one({{DeviceAddress::kPciLocation, "FFFFFFFFFF"}});
    ASSERT_TRUE(unlocated);
    for (const char* name :
         {ATTR_NAME_PCI_DOMAIN, ATTR_NAME_PCI_BUS, ATTR_NAME_PCI_DEVICE, ATTR_NAME_PCI_FUNCTION})
        EXPECT_FALSE(unlocated->HasAttribute(name)) << name;

    const struct {
        const char* field;
        const char* slot;
    } slots[] = {{"S:3", "3"},
                 {"UNKNOWN", ATTR_VALUE_SLOT_UNKNOWN},
                 {"T:3", ATTR_VALUE_SLOT_UNKNOWN},
                 {"S:UNKNOWN", ATTR_VALUE_SLOT_UNKNOWN}};
    for (const auto& s : slots) {
        const Core::DevicePtr adapter = one({{DeviceAddress::kSlot, s.field}});
        ASSERT_TRUE(adapter);
        EXPECT_EQ(s.slot, adapter->GetAttributeString(ATTR_NAME_SLOT)) << s.field;
    }

    // Identifier fields that do not parse read 0; no description gives the generic name.
    const Core::DevicePtr bare = one({{DeviceAddress::kPciSubsystemIds, ""},
                                      {DeviceAddress::kPciIds, "1234567890"},
                                      {DeviceAddress::kDescription, ""},
                                      {DeviceAddress::kIdeChannel, "1"}});
    ASSERT_TRUE(bare);
    EXPECT_EQ("0", bare->GetAttributeString(ATTR_NAME_SUBSYSTEM_ID));
    EXPECT_EQ("00000000", bare->GetAttributeString(ATTR_NAME_SUBSYSTEM_ID_HEX));
    EXPECT_EQ("0", bare->GetAttributeString(ATTR_NAME_DEVICE_ID));
    EXPECT_EQ("Host Bus Adapter", bare->GetAttributeString(ATTR_NAME_MARKETING_NAME));
    EXPECT_EQ("1", bare->GetAttributeString(ATTR_NAME_DEVICE_IDE_CHANNEL));
    EXPECT_EQ("HBA:" + Crc(FieldOf(base, DeviceAddress::kNodePath)) + ":1",
              bare->GetAttributeString(ATTR_NAME_UNIQUE_ID));
    EXPECT_FALSE(bare->HasAttribute(ATTR_NAME_SERIAL_NUMBER)) << "empty texts are left out";
}

}  // namespace
