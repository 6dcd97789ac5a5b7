// Enclosures behind a CSMI host bus adapter: the walk of the adapter's SAS topology from the
// expanders on the adapter down, one enclosure per expander with an answering SEP (keyed by the
// SEP's SAS address, box number = expander depth, the expander's drives as its drive list), the
// SEP adopted by SEP discovery, and the tables no real adapter lists (two SEPs on one expander, a
// SEP on the adapter, an attach graph with a cycle).

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "COMMON/tests/LogCapture.h"
#include "STORAGEMOD/operations/src/RegisterOperations.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverHostBusAdapter.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverSEP.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverStorageEnclosure.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/operations/tests/DiscoveryTestSupport.h"
#include "STORAGEMOD/schema/src/controller/HostBusAdapter.h"
#include "STORAGEMOD/schema/src/enclosure/SEP.h"
#include "STORAGEMOD/schema/src/enclosure/StorageEnclosure.h"
#include "VELDMOD/core/src/Filter.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

using namespace discoverytest;

class AdapterEnclosures : public simtest::SimCommandTest {
protected:
    static void SetUpTestSuite() { STORAGEMOD::RegisterOperations(); }

    void Start(const std::string& config = kCsmiAdapterTopology) {
        LoadConfig(config);
        root_ = Schema::ModRoot::Create();
        Operations::DiscoverHostBusAdapter adapters;
        ASSERT_TRUE(adapters.visit(static_cast<Schema::ModRoot&>(*root_)).IsSuccess());
        const auto found = Children(*root_);
        ASSERT_EQ(1u, found.size());
        hba_ = found[0];
    }
    Schema::HostBusAdapter& Hba() { return static_cast<Schema::HostBusAdapter&>(*hba_); }
    Core::OperationReturn Walk() {
        Operations::DiscoverStorageEnclosure operation;
        return operation.visit(Hba());
    }
    std::vector<Schema::StorageEnclosure*> Enclosures() {
        std::vector<Schema::StorageEnclosure*> list;
        for (const auto& child : Children(*hba_))
            if (auto* e = dynamic_cast<Schema::StorageEnclosure*>(child.Get())) list.push_back(e);
        return list;
    }
    // "key@box" of each enclosure.
    std::vector<std::string> Keys() {
        std::vector<std::string> keys;
        for (auto* e : Enclosures())
            keys.push_back(e->GetEnclosureKey() + "@" + e->GetAttributeString(ATTR_NAME_BOX));
        return keys;
    }
    static std::vector<std::string> Targets(const Schema::StorageEnclosure::AddressList& list) {
        std::vector<std::string> targets;
        for (const auto& a : list) targets.push_back(DeviceAddress::GetTargetText(a));
        return targets;
    }

    Core::DevicePtr root_;
    Core::DevicePtr hba_;
};

// The SEP SAS addresses the simulator gives a and c.
constexpr char kSepA[] = "500C1A0031404800";
constexpr char kSepC[] = "500C1A0031404802";

TEST_F(AdapterEnclosures, EachExpanderWithAnAnsweringSepGivesOneEnclosureAtItsDepth) {
    Start();
    commontest::LogCapture log(Common::DebugLog::CategoryDiscovery);
    ASSERT_TRUE(Walk().IsSuccess());
    const auto enclosures = Enclosures();
    ASSERT_EQ(2u, enclosures.size()) << simtest::LogText(*machine_);
    // a sits on the adapter; c below b, which has no SEP but is walked all the same.
    Schema::StorageEnclosure* a = enclosures[0];
    Schema::StorageEnclosure* c = enclosures[1];
    EXPECT_EQ("1", a->GetAttributeString(ATTR_NAME_BOX));
    EXPECT_EQ("2", c->GetAttributeString(ATTR_NAME_BOX));
    EXPECT_EQ("ENCA-0001", a->GetAttributeString(ATTR_NAME_SERIAL_NUMBER));
    EXPECT_EQ((std::vector<std::string>{"500C1A0040000011", "500C1A0040000012"}),
              Targets(a->GetDriveAddressList()));
    EXPECT_EQ((std::vector<std::string>{"500C1A0040000014"}), Targets(c->GetDriveAddressList()));
    EXPECT_EQ("ZK EXPANDER SEP ", a->GetAttributeString(ATTR_NAME_PRODUCT_ID));
    EXPECT_EQ("0.10", a->GetAttributeString(ATTR_NAME_FIRMWARE_REVISION));

    const auto lines = log.Lines();
    for (const char* line : {"CSMI Enclosure Found. Index: 1, SN: ENCA-0001",
                             "CSMI Enclosure Found. Index: 2, SN: ENCC-0001"})
        EXPECT_NE(lines.end(), std::find(lines.begin(), lines.end(), line)) << line;

    // The SEP waits in the enclosure until SEP discovery adopts it.
    auto* sep = dynamic_cast<Schema::SEP*>(a->GetSEP().Get());
    ASSERT_NE(nullptr, sep);
    EXPECT_EQ(a->GetEnclosureKey(), sep->GetAttributeString(ATTR_NAME_WWID));
    EXPECT_EQ("1", sep->GetAttributeString(ATTR_NAME_BOX));
    EXPECT_TRUE(Children(*a).empty());
    Operations::DiscoverSEP seps;
    EXPECT_TRUE(seps.pFilterImpl()->Apply(a->GetSelf()).IsAvailable());
    ASSERT_TRUE(seps.visit(*a).IsSuccess());
    const auto children = Children(*a);
    ASSERT_EQ(1u, children.size());
    EXPECT_EQ(sep, children[0].Get());
    EXPECT_EQ(hba_->GetAttributeString(ATTR_NAME_UNIQUE_ID) + ",S:" + a->GetEnclosureKey(),
              children[0]->GetAttributeString(ATTR_NAME_UNIQUE_ID));

    // A second pass finds the same enclosures and keeps their nodes.
    ASSERT_TRUE(Walk().IsSuccess());
    const auto again = Enclosures();
    ASSERT_EQ(2u, again.size());
    EXPECT_EQ(a, again[0]);
    EXPECT_EQ(c, again[1]);
}

TEST_F(AdapterEnclosures, KeysAreTheSepAddresses) {
    Start();
    ASSERT_TRUE(Walk().IsSuccess());
    EXPECT_EQ((std::vector<std::string>{std::string(kSepA) + "@1", std::string(kSepC) + "@2"}),
              Keys());
}

TEST_F(AdapterEnclosures, ASepThatDoesNotAnswerMakesNoEnclosure) {
    Start();
    machine_->Inject(sim::Fault::Reject().OnScsi(0x12));
    ASSERT_TRUE(Walk().IsSuccess());
    EXPECT_TRUE(Enclosures().empty());
}

TEST_F(AdapterEnclosures, ASerialLongerThanThePageIsCutToTheBytesReceived) {
    std::string config = kCsmiAdapterTopology;
    const std::string serial(255, 'S');
    config.replace(config.find("ENCA-0001"), 9, serial);
    Start(config);
    ASSERT_TRUE(Walk().IsSuccess());
    ASSERT_FALSE(Enclosures().empty());
    EXPECT_EQ(std::string(251, 'S'), Enclosures()[0]->GetAttributeString(ATTR_NAME_SERIAL_NUMBER));
}

// Runs the adapter, enclosure, SEP and PHY discoveries only.
class AdapterPasses : public Core::Device::ReenumeratePredicate {
public:
    bool ShouldAssociate(Core::DevicePtr, const std::string&) override { return false; }
    bool ShouldReadDevice(Core::DevicePtr, const std::string&) override { return false; }
    bool ShouldReadChildren(Core::DevicePtr, const std::string& name) override {
        return name == OPERATION_DISCOVER_HOST_BUS_ADAPTERS ||
               name == OPERATION_DISCOVER_STORAGE_ENCLOSURES || name == OPERATION_DISCOVER_SEPS ||
               name == OPERATION_DISCOVER_PHYS;
    }
    bool ShouldRegisterWriteOperation(Core::DevicePtr, const std::string&) override {
        return false;
    }
};

TEST_F(AdapterEnclosures, AReenumerationWithSepDiscoveryEnabledAdoptsEachSep) {
    Start();
    using Core::DeviceOperationRegistration;
    DeviceOperationRegistration::EnableOperation(ATTR_VALUE_TYPE_STORAGE_ENCLOSURE,
                                                 OPERATION_DISCOVER_SEPS);
    DeviceOperationRegistration::EnableOperation(ATTR_VALUE_TYPE_SEP, OPERATION_DISCOVER_PHYS);
    AdapterPasses policy;
    root_->Reenumerate(policy);
    // Leave the lists as registration made them for the other tests.
    DeviceOperationRegistry<Schema::StorageEnclosure>::PrototypeList().PopBack();
    DeviceOperationRegistry<Schema::SEP>::PrototypeList().PopBack();

    const auto enclosures = Enclosures();
    ASSERT_EQ(2u, enclosures.size());
    for (auto* enclosure : enclosures) {
        const auto children = Children(*enclosure);
        ASSERT_EQ(1u, children.size());
        EXPECT_EQ(enclosure->GetSEP().Get(), children[0].Get());
        // No controller to ask about its PHYs.
        EXPECT_TRUE(Children(*children[0]).empty());
    }
}

// The adapter's table, changed by edit before the walk sees it.
class EditedTopology : public AdapterEnclosures {
protected:
    // The address of kind whose own SAS address is sas.
    static std::string* Find(PhysicalDeviceMap& map, std::uint16_t kind, const std::string& sas) {
        for (auto& a : map[kind])
            if (DeviceAddress::GetTargetText(a) == sas) return &a;
        return nullptr;
    }
    static std::string Target(const std::string& address) {
        return FieldOf(address, DeviceAddress::kTarget);
    }
};

TEST_F(EditedTopology, TwoSepsOnOneExpanderGiveOneEnclosureKeyedByTheSecond) {
    Start();
    ListedAdapters listed(GetSysModTransport());
    listed.physical = [](PhysicalDeviceMap& map) {
        // c's SEP is listed on expander a, after a's own.
        const std::string a = Target(*Find(map, DeviceAddress::kKindExpander, "500C1A0040000100"));
        std::string* sepC = Find(map, DeviceAddress::kKindSep, kSepC);
        *sepC = WithFields(*sepC, {{DeviceAddress::kParentTarget, a}});
    };
    ASSERT_TRUE(Walk().IsSuccess());
    EXPECT_EQ((std::vector<std::string>{std::string(kSepC) + "@1"}), Keys());
}

TEST_F(EditedTopology, ASepOnTheAdapterItselfMakesNoEnclosure) {
    Start();
    ListedAdapters listed(GetSysModTransport());
    listed.physical = [](PhysicalDeviceMap& map) {
        std::string* sepA = Find(map, DeviceAddress::kKindSep, kSepA);
        *sepA = WithFields(*sepA, {{DeviceAddress::kParentTarget, "CSMI:1:0000000000000000"}});
    };
    ASSERT_TRUE(Walk().IsSuccess());
    EXPECT_EQ((std::vector<std::string>{std::string(kSepC) + "@2"}), Keys());
}

TEST_F(EditedTopology, AnAttachGraphWithACycleIsWalkedOnce) {
    Start();
    ListedAdapters listed(GetSysModTransport());
    listed.physical = [](PhysicalDeviceMap& map) {
        // b is listed a second time, attached to c below it.
        const std::string b = *Find(map, DeviceAddress::kKindExpander, "500C1A0040000200");
        const std::string c = *Find(map, DeviceAddress::kKindExpander, "500C1A0040000300");
        map[DeviceAddress::kKindExpander].PushBack(
            WithFields(b, {{DeviceAddress::kParentTarget, Target(c)}}));
    };
    ASSERT_TRUE(Walk().IsSuccess());
    EXPECT_EQ((std::vector<std::string>{std::string(kSepA) + "@1", std::string(kSepC) + "@2"}),
              Keys());
}

}  // namespace
