// Array controller discovery: the order controllers are handled in, the good and failed
// controllers it places with their attributes and identity, the slot rules, the location forms and
// node states (the ones the platform never reports through a transport that lists them), and that
// a second pass keeps every node.

#include "STORAGEMOD/operations/src/discovery/DiscoverArrayController.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/discovery/ControllerIdentityTable.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/operations/src/discovery/StorageAdapterIterator.h"
#include "STORAGEMOD/operations/src/reads/controller/ControllerModelIdentity.h"
#include "STORAGEMOD/operations/tests/DiscoveryTestSupport.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/controller/FailedArrayController.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

using namespace discoverytest;

// The identity text of an address, as the controller key is built from it.
std::string ExpectedIdentity(const std::string& address) {
    const std::string text = Common::Trim(FieldOf(address, DeviceAddress::kSlot)) + ":" +
                             FieldOf(address, DeviceAddress::kPciLocation) + ":" +
                             FieldOf(address, DeviceAddress::kControllerPath);
    std::vector<unsigned char> buffer(256, 0);
    std::copy_n(text.begin(), std::min<std::size_t>(text.size(), 255), buffer.begin());
    return std::to_string(crc32(0L, buffer.data(), 256));
}

std::string Hex8(std::uint16_t high, std::uint16_t low) {
    char text[16];
    std::snprintf(text, sizeof text, "%04X%04X", high, low);
    return text;
}

class ControllerDiscovery : public simtest::SimCommandTest {
protected:
    void TearDown() override {
        AllowedControllerMask::Reset();
        SimCommandTest::TearDown();
    }
    void Start(const std::vector<std::string>& controllers) {
        std::string list;
        for (const auto& c : controllers) list += (list.empty() ? "" : ", ") + c;
        LoadConfig(R"({"controllers": [)" + list + "]}");
    }
    // One pass on a fresh root (or the given one); the root's children.
    std::vector<Core::DevicePtr> Discover(Core::DevicePtr root = Core::DevicePtr()) {
        root_ = root ? root : Schema::ModRoot::Create();
        Operations::DiscoverArrayController operation;
        EXPECT_TRUE(operation.visit(static_cast<Schema::ModRoot&>(*root_)).IsSuccess());
        return Children(*root_);
    }
    // The addresses the platform reports for the RAID controllers, in its order.
    std::vector<std::string> Reported() {
        const StorageAdapterIterator adapters;
        return std::vector<std::string>(adapters.RaidControllers().begin(),
                                        adapters.RaidControllers().end());
    }

    Core::DevicePtr root_;
};

TEST_F(ControllerDiscovery, ControllersAreHandledInLocationOrderAndDescribedFromTheirAddress) {
    Start({PervanController("slot2", 2, R"("slot": 2)"),
           PervanController("slot10", 3, R"("slot": 10)"),
           PervanController("nowhere", 4, R"("slot": 7, "uiNumber": 0)")});
    const std::vector<std::string> reported = Reported();
    ASSERT_EQ(3u, reported.size());
    const std::string& slot2 = reported[0];
    ASSERT_EQ("S:2", FieldOf(slot2, DeviceAddress::kSlot));
    ASSERT_EQ("UNKNOWN", FieldOf(reported[2], DeviceAddress::kSlot));

    const auto mark = machine_->Log().Mark();
    const std::vector<Core::DevicePtr> found = Discover();
    ASSERT_EQ(3u, found.size());
    // "UNKNOWN" sorts as S:0, and S:10 before S:2; the slot of the unknown location is the one
    // the identify data reports.
    std::vector<std::string> slots;
    for (const Core::DevicePtr& c : found) slots.push_back(c->GetAttributeString(ATTR_NAME_SLOT));
    EXPECT_EQ((std::vector<std::string>{"7", "10", "2"}), slots);
    EXPECT_TRUE(machine_->Log().StateChangesSince(mark).empty());
    EXPECT_EQ(3u, machine_->Log().BmicSince(0x11, mark).size()) << "one identify each";

    auto* controller = dynamic_cast<Schema::ArrayController*>(found[2].Get());
    ASSERT_NE(nullptr, controller);
    EXPECT_EQ("AC:" + ExpectedIdentity(slot2), controller->GetAttributeString(ATTR_NAME_UNIQUE_ID));
    EXPECT_EQ(64, controller->GetMaxLogicalDrives());
    EXPECT_EQ(128, controller->GetMaxPhysicalDrives());
    const struct {
        const char* name;
        std::string value;
    } expected[] = {
        {ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER},
        {ATTR_NAME_CONTROLLER_NAME, kPervanName},
        {ATTR_NAME_MARKETING_NAME, "Quorvex RA-501i"},
        {ATTR_NAME_BUS_TYPE, ATTR_VALUE_BUS_TYPE_PCI},
        {ATTR_NAME_PCI_DOMAIN, "0"},
        {ATTR_NAME_PCI_BUS, "2"},
        {ATTR_NAME_PCI_DEVICE, "0"},
        {ATTR_NAME_PCI_FUNCTION, "0"},
        {ATTR_NAME_SUBSYSTEM_ID, std::to_string(0x20000100u)},
        {ATTR_NAME_SUBSYSTEM_ID_HEX, FieldOf(slot2, DeviceAddress::kPciSubsystemIds)},
        {ATTR_NAME_DEVICE_ID, std::to_string(0x1E2B0400u)},
        {ATTR_NAME_DEVICE_ID_HEX, FieldOf(slot2, DeviceAddress::kPciIds)},
        {ATTR_NAME_DRIVER_NAME, FieldOf(slot2, DeviceAddress::kDriverFile)},
        {ATTR_NAME_DRIVER_VERSION, FieldOf(slot2, DeviceAddress::kDriverVersion)},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        EXPECT_FALSE(e.value.empty());
        EXPECT_EQ(e.value, controller->GetAttributeString(e.name));
    }
    EXPECT_FALSE(controller->HasAttribute(ATTR_NAME_BLADE_SLOT));

    // A second pass finds the same controllers: the same nodes, with the same ids.
    std::vector<std::string> before;
    CollectIds(*root_, before);
    const std::vector<Core::DevicePtr> again = Discover(root_);
    ASSERT_EQ(3u, again.size());
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(found[i].Get(), again[i].Get());
    std::vector<std::string> after;
    CollectIds(*root_, after);
    EXPECT_EQ(before, after);
}

TEST_F(ControllerDiscovery, SlotAndDriveLimitsComeFromTheIdentifyData) {
    struct Case {
        const char* name;
        std::uint64_t fixedLength, byteSlot, wideSlot;
        std::string slot;
    };
    const Case cases[] = {
        {"short structure: the byte slot", 453, 5, 9, "5"},
        {"short structure without a slot: the location's", 453, 255, 9, "3"},
        {"long structure: the 16-bit slot", 1024, 5, 9, "9"},
        {"long structure without a slot: the location's", 1024, 5, 65535, "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start({PervanController("ctl", 2, R"("slot": 3)")});
        OnController("ctl", [&](sim::Controller& x) {
            x.overrides.SetField("IDENTIFY_CONTROLLER", "dwFixedStructureLength", c.fixedLength);
            x.overrides.SetField("IDENTIFY_CONTROLLER", "bPCISlot", c.byteSlot);
            x.overrides.SetField("IDENTIFY_CONTROLLER", "wExtendedPCISlot", c.wideSlot);
            x.overrides.SetField("IDENTIFY_CONTROLLER", "wMaximumLogicalDevicesSupported", 0);
            x.overrides.SetField("IDENTIFY_CONTROLLER", "wMaximumPhysicalDevicesSupported", 0);
        });
        const std::vector<Core::DevicePtr> found = Discover();
        ASSERT_EQ(1u, found.size());
        EXPECT_EQ(c.slot, found[0]->GetAttributeString(ATTR_NAME_SLOT));
        auto* controller = dynamic_cast<Schema::ArrayController*>(found[0].Get());
        ASSERT_NE(nullptr, controller);
        EXPECT_EQ(32, controller->GetMaxLogicalDrives()) << "0 reported";
        EXPECT_EQ(128, controller->GetMaxPhysicalDrives()) << "0 reported";
        scope_.reset();
        machine_.reset();
    }
}

TEST_F(ControllerDiscovery, AControllerThatDoesNotAnswerIdentifyIsPlacedAsFailed) {
    // Refused, or answered with less than the identify structure (nothing, or a few bytes, with
    // GOOD status): a short reply is no identify data.
    struct Case {
        const char* name;
        sim::FaultRule fault;
    };
    const Case cases[] = {
        {"refused", sim::Fault::Reject().OnBmic(0x11)},
        {"nothing moved", sim::Fault::Short(0).OnBmic(0x11)},
        {"a few bytes moved", sim::Fault::Short(40).OnBmic(0x11)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start({PervanController("ctl", 2, R"("slot": 3)")});
        machine_->Inject(c.fault);
        const std::string address = Reported().at(0);
        const std::vector<Core::DevicePtr> found = Discover();
        ASSERT_EQ(1u, found.size());
        ASSERT_NE(nullptr, dynamic_cast<Schema::FailedArrayController*>(found[0].Get()));
        EXPECT_EQ("FAC:" + ExpectedIdentity(address),
                  found[0]->GetAttributeString(ATTR_NAME_UNIQUE_ID));
        EXPECT_EQ(ATTR_VALUE_STATUS_COMMUNICATION_FAILED,
                  found[0]->GetAttributeString(ATTR_NAME_STATUS));
        EXPECT_EQ("UNKNOWN", found[0]->GetAttributeString(ATTR_NAME_SLOT)) << "no identify data";
        EXPECT_EQ(kPervanName, found[0]->GetAttributeString(ATTR_NAME_CONTROLLER_NAME));
        EXPECT_EQ("2", found[0]->GetAttributeString(ATTR_NAME_PCI_BUS));
        scope_.reset();
        machine_.reset();
    }
}

// The adapters below are listed through a transport of the test; commands still reach the
// simulated controller behind the first reported address.
class ListedControllerDiscovery : public ControllerDiscovery {
protected:
    void SetUp() override {
        Start({PervanController("ctl", 2, R"("slot": 3)")});
        base_ = Reported().at(0);
        listed_ = std::make_unique<ListedAdapters>(GetSysModTransport());
    }
    void TearDown() override {
        listed_.reset();
        ControllerDiscovery::TearDown();
    }
    // The controller found for one listed address; empty when none.
    Core::DevicePtr DiscoverOne(const std::string& address) {
        listed_->raid = AddressList{address};
        const std::vector<Core::DevicePtr> found = Discover();
        EXPECT_LE(found.size(), 1u);
        return found.empty() ? Core::DevicePtr() : found[0];
    }

    std::string base_;
    std::unique_ptr<ListedAdapters> listed_;
};

TEST_F(ListedControllerDiscovery, NodeStatesOtherThanOkGiveFailedControllersWithoutACommand) {
    struct Case {
        const char* state;
        const char* status;
        const char* lockupCode;  // null: none
    };
    const Case cases[] = {
        {"OFFLINE", ATTR_VALUE_STATUS_OFFLINE, nullptr},
        {"POWEROFF", ATTR_VALUE_STATUS_POWEROFF, nullptr},
        {"BAD_DRIVER", ATTR_VALUE_STATUS_SYS_PQI_DRIVER_CONFLICT, nullptr},
        {"MISSING_NODE", ATTR_VALUE_STATUS_MISSING_NODE, nullptr},
        {"FAILED:1A", ATTR_VALUE_STATUS_LOCKED_UP, "26"},
        {"FAILED:0000BEEF", ATTR_VALUE_STATUS_LOCKED_UP, "48879"},
        {"FAILED", ATTR_VALUE_STATUS_LOCKED_UP, nullptr},
        {"FAILED:ZZ", ATTR_VALUE_STATUS_LOCKED_UP, "0"},  // a code that does not parse reads 0
        {"RESETTING", ATTR_VALUE_STATUS_UNKNOWN, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        const auto mark = machine_->Log().Mark();
        const std::string address =
            WithFields(base_, {{DeviceAddress::kNodeState, c.state},
                               {DeviceAddress::kSlot, "S:4"},
                               {DeviceAddress::kPciLocation, "0001050302"}});
        const Core::DevicePtr device = DiscoverOne(address);
        ASSERT_TRUE(device);
        ASSERT_NE(nullptr, dynamic_cast<Schema::FailedArrayController*>(device.Get()));
        EXPECT_EQ("FAC:" + ExpectedIdentity(address),
                  device->GetAttributeString(ATTR_NAME_UNIQUE_ID));
        EXPECT_EQ(ATTR_VALUE_TYPE_FAILED_ARRAY_CONTROLLER,
                  device->GetAttributeString(ATTR_NAME_TYPE));
        EXPECT_EQ(c.status, device->GetAttributeString(ATTR_NAME_STATUS));
        if (c.lockupCode)
            EXPECT_EQ(c.lockupCode,
                      device->GetAttributeString(ATTR_NAME_FAILED_ARRAY_CONTROLLER_LOCKUP_CODE));
        else
            EXPECT_FALSE(device->HasAttribute(ATTR_NAME_FAILED_ARRAY_CONTROLLER_LOCKUP_CODE));
        // Driver, PCI, slot, identifiers and name as a good controller has them.
        EXPECT_EQ("UNKNOWN", device->GetAttributeString(ATTR_NAME_SLOT));
        EXPECT_EQ("1", device->GetAttributeString(ATTR_NAME_PCI_DOMAIN));
        EXPECT_EQ("5", device->GetAttributeString(ATTR_NAME_PCI_BUS));
        EXPECT_EQ("3", device->GetAttributeString(ATTR_NAME_PCI_DEVICE));
        EXPECT_EQ("2", device->GetAttributeString(ATTR_NAME_PCI_FUNCTION));
        EXPECT_EQ(kPervanName, device->GetAttributeString(ATTR_NAME_CONTROLLER_NAME));
        EXPECT_EQ(FieldOf(base_, DeviceAddress::kDriverFile),
                  device->GetAttributeString(ATTR_NAME_DRIVER_NAME));
        EXPECT_TRUE(device->HasAttribute(ATTR_NAME_DEVICE_ID));
        EXPECT_TRUE(machine_->Log().BmicSince(0x11, mark).empty());
    }
}

TEST_F(ListedControllerDiscovery, LocationFormsGiveTheirParts) {
    struct Case {
        const char* location;
        std::vector<std::pair<const char*, const char*>> attributes;
        std::vector<const char*> absent;
    };
    const Case cases[] = {
        {"T:2:4", {{ATTR_NAME_BLADE_SLOT, "2"}, {ATTR_NAME_SLOT, "4"}}, {ATTR_NAME_CABINET}},
        {"M:1:6:2:3:riser B:x",
         {{ATTR_NAME_ROOT_PORT, "1"},
          {ATTR_NAME_SLOT, "6"},
          {ATTR_NAME_CABINET, "2"},
          {ATTR_NAME_BLADE, "3"},
          {ATTR_NAME_MEZZ_INFO, "riser B:x"}},
         {ATTR_NAME_BLADE_SLOT, ATTR_NAME_CELL}},
        {"C:1:2:UNKNOWN:4:5:6",
         {{ATTR_NAME_CABINET, "1"},
          {ATTR_NAME_CELL, "2"},
          {ATTR_NAME_IO_CABINET, "-1"},
          {ATTR_NAME_IO_BAY, "4"},
          {ATTR_NAME_IO_CHASSIS, "5"},
          {ATTR_NAME_SLOT, "6"}},
         {ATTR_NAME_BLADE}},
        // An unknown slot takes the identify data's before the parts are published.
        {"C:UNKNOWN:UNKNOWN:UNKNOWN:UNKNOWN:UNKNOWN:UNKNOWN",
         {{ATTR_NAME_CABINET, "-1"}, {ATTR_NAME_CELL, "-1"}, {ATTR_NAME_SLOT, "3"}},
         {}},
        // Another form gives no location: the slot is the identify data's.
        {"X:9", {{ATTR_NAME_SLOT, "3"}}, {ATTR_NAME_CABINET, ATTR_NAME_BLADE_SLOT}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.location);
        const Core::DevicePtr device =
            DiscoverOne(WithFields(base_, {{DeviceAddress::kSlot, c.location}}));
        ASSERT_TRUE(device);
        ASSERT_NE(nullptr, dynamic_cast<Schema::ArrayController*>(device.Get()));
        for (const auto& [name, value] : c.attributes)
            EXPECT_EQ(value, device->GetAttributeString(name)) << name;
        for (const char* name : c.absent) EXPECT_FALSE(device->HasAttribute(name)) << name;
    }
}

TEST_F(ListedControllerDiscovery, AddressFieldsDecideNameKestorAndPciAttributes) {
    // A PCI location of another length, or one without values, publishes no PCI part.
    for (const char* location : {"000102030", "FFFFFFFFFF"}) {
        const Core::DevicePtr device =
            DiscoverOne(WithFields(base_, {{DeviceAddress::kPciLocation, location}}));
        ASSERT_TRUE(device);
        EXPECT_FALSE(device->HasAttribute(ATTR_NAME_PCI_DOMAIN)) << location;
        EXPECT_FALSE(device->HasAttribute(ATTR_NAME_PCI_FUNCTION)) << location;
    }
    const struct {
        const char* field;
        const char* supports;
        const char* enables;
    } kestor[] = {
        {"YES:ENABLED", ATTR_VALUE_DRIVER_SUPPORTS_KESTOR_TRUE,
         ATTR_VALUE_DRIVER_ENABLES_KESTOR_TRUE},
        {"YES", ATTR_VALUE_DRIVER_SUPPORTS_KESTOR_TRUE, ATTR_VALUE_DRIVER_ENABLES_KESTOR_FALSE},
        {"NO", ATTR_VALUE_DRIVER_SUPPORTS_KESTOR_FALSE, ATTR_VALUE_DRIVER_ENABLES_KESTOR_FALSE},
    };
    for (const auto& k : kestor) {
        const Core::DevicePtr device =
            DiscoverOne(WithFields(base_, {{DeviceAddress::kDriverSupport, k.field}}));
        ASSERT_TRUE(device);
        EXPECT_EQ(k.supports, device->GetAttributeString(ATTR_NAME_DRIVER_SUPPORTS_KESTOR));
        EXPECT_EQ(k.enables, device->GetAttributeString(ATTR_NAME_DRIVER_ENABLES_KESTOR));
    }

    // Identities the table does not name, or a name the mask refuses, add nothing.
    EXPECT_FALSE(DiscoverOne(WithFields(base_, {{DeviceAddress::kPciIds, "C1A00301"},
                                                {DeviceAddress::kPciSubsystemIds, "C1A00A41"}})));
    EXPECT_FALSE(DiscoverOne(WithFields(base_, {{DeviceAddress::kPciSubsystemIds, "2000010G"}})));
    AllowedControllerMask::Set(ATTR_VALUE_MASK_TYPE_DISABLED,
                               Common::list<std::string>{kPervanName});
    EXPECT_FALSE(DiscoverOne(base_));
    AllowedControllerMask::Reset();

    // A Dosker controller's slot is "0b"; a name without a model row takes the description.
    const ControllerIdentity* dosker = nullptr;
    const ControllerIdentity* unmodelled = nullptr;
    for (const ControllerIdentity* row = ControllerIdentityTable::Rows(); row->vendorId; ++row) {
        std::string text;
        if (!dosker && row->family == ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_DOSKER) dosker = row;
        const std::string ids[] = {
            std::to_string(std::uint32_t{row->subsystemVendorId} << 16 | row->subsystemDeviceId),
            std::to_string(std::uint32_t{row->vendorId} << 16 | row->deviceId)};
        if (!unmodelled && !Operations::ControllerModels::FindMarketingName(row->name, text) &&
            ResolveControllerName(ids[0], ids[1]) == row->name)
            unmodelled = row;
    }
    ASSERT_TRUE(dosker && unmodelled);
    auto idsOf = [&](const ControllerIdentity& row, const std::string& description) {
        return WithFields(base_, {{DeviceAddress::kPciIds, Hex8(row.vendorId, row.deviceId)},
                                  {DeviceAddress::kPciSubsystemIds,
                                   Hex8(row.subsystemVendorId, row.subsystemDeviceId)},
                                  {DeviceAddress::kDescription, description}});
    };
    const Core::DevicePtr d = DiscoverOne(idsOf(*dosker, ""));
    ASSERT_TRUE(d);
    EXPECT_EQ("0b", d->GetAttributeString(ATTR_NAME_SLOT));
    const Core::DevicePtr u = DiscoverOne(idsOf(*unmodelled, "ZK storage controller"));
    ASSERT_TRUE(u);
    EXPECT_EQ(unmodelled->name, u->GetAttributeString(ATTR_NAME_CONTROLLER_NAME));
    EXPECT_EQ("ZK storage controller", u->GetAttributeString(ATTR_NAME_MARKETING_NAME));
}

TEST_F(ListedControllerDiscovery, EqualLocationsEndInTheReverseOfTheListedOrder) {
    const std::string a = WithFields(
        base_, {{DeviceAddress::kSlot, "S:5"}, {DeviceAddress::kControllerPath, "SIM\\A"}});
    const std::string b = WithFields(
        base_, {{DeviceAddress::kSlot, "S:5"}, {DeviceAddress::kControllerPath, "SIM\\B"}});
    const std::string first = WithFields(base_, {{DeviceAddress::kSlot, "S:1"}});
    const std::string unknown = WithFields(base_, {{DeviceAddress::kSlot, "UNKNOWN"}});
    listed_->raid = AddressList{a, first, b, unknown};
    const std::vector<Core::DevicePtr> found = Discover();
    std::vector<std::string> ids;
    for (const Core::DevicePtr& c : found)
        ids.push_back(c->GetAttributeString(ATTR_NAME_UNIQUE_ID));
    EXPECT_EQ((std::vector<std::string>{"AC:" + ExpectedIdentity(unknown),
                                        "AC:" + ExpectedIdentity(first),
                                        "AC:" + ExpectedIdentity(b), "AC:" + ExpectedIdentity(a)}),
              ids);
}

}  // namespace
