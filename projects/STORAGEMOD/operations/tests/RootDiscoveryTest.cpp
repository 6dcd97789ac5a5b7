// Reenumerating the root of a simulated machine with every storage operation registered: the
// controllers with their arrays and logical drives and the host bus adapters come up, a second
// pass keeps every node and id, and a pass whose array discovery fails keeps the arrays and
// logical drives of the pass before.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "STORAGEMOD/operations/src/RegisterOperations.h"
#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/operations/tests/DiscoveryTestSupport.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/controller/HostBusAdapter.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

using namespace discoverytest;

std::string RootMachine() {
    const std::string drives =
        R"("drives": [{"at": "1I:1:1", "gb": 300}, {"at": "1I:1:2", "gb": 300},
                      {"at": "1I:1:3", "gb": 300}, {"at": "1I:1:4", "gb": 300}])";
    return R"({"controllers": [)" +
           PervanController("ctl1", 2, R"("slot": 2, )" + drives + R"(, "logicalDrives": [
                 {"raid": "1", "gb": 10, "drives": ["1I:1:1", "1I:1:2"]},
                 {"raid": "1", "gb": 10, "drives": ["1I:1:1", "1I:1:2"]},
                 {"raid": "0", "gb": 10, "drives": ["1I:1:3", "1I:1:4"]}])") +
           ", " + PervanController("ctl2", 3, R"("slot": 10, )" + drives) + R"(],
      "hbas": [{"id": "hba1", "slot": 6, "model": "ZK HB-9208", "serial": "ZKH0001",
                "pci": {"vendor": "0xC2B0", "device": "0x0087", "address": "0000:07:00.0"}}],
      "nvme": [{"id": "nvme1", "slot": 9, "model": "ZK NV-3200", "serial": "ZKN0001", "gb": 960,
                "pci": {"vendor": "0xC3C0", "device": "0x2263", "address": "0000:09:00.0"}}]})";
}

class RootDiscovery : public simtest::SimCommandTest {
protected:
    static void SetUpTestSuite() { STORAGEMOD::RegisterOperations(); }
    void SetUp() override {
        LoadConfig(RootMachine());
        root_ = Schema::ModRoot::Create();
    }
    Core::OperationReturnList Pass() {
        Core::Device::ReenumeratePredicate everything;
        return root_->Reenumerate(everything);
    }
    // Every node of the tree, depth first.
    static void Collect(const Core::DevicePtr& device, std::vector<Core::DevicePtr>& nodes) {
        nodes.push_back(device);
        for (const Core::DevicePtr& child : Children(*device)) Collect(child, nodes);
    }
    std::vector<std::string> Ids() {
        std::vector<std::string> ids;
        CollectIds(*root_, ids);
        return ids;
    }
    template <class T>
    static std::size_t Count(const std::vector<Core::DevicePtr>& nodes) {
        std::size_t n = 0;
        for (const Core::DevicePtr& node : nodes) n += dynamic_cast<T*>(node.Get()) != nullptr;
        return n;
    }

    Core::DevicePtr root_;
};

TEST_F(RootDiscovery, ASecondPassKeepsEveryNodeAndId) {
    for (const auto& result : Pass()) {
        if (result.AttributeEquals(ATTR_NAME_OPERATION_NAME, OPERATION_DISCOVER_ARRAYS)) {
            EXPECT_TRUE(result.IsSuccess());
        }
    }
    std::vector<Core::DevicePtr> nodes;
    Collect(root_, nodes);
    EXPECT_EQ(2u, Count<Schema::ArrayController>(nodes));
    EXPECT_EQ(2u, Count<Schema::HostBusAdapter>(nodes));
    EXPECT_EQ(2u, Count<Schema::Array>(nodes)) << "logical drives 0 and 1 share drives";
    EXPECT_EQ(3u, Count<Schema::LogicalDrive>(nodes));
    const std::vector<std::string> ids = Ids();

    Pass();
    std::vector<Core::DevicePtr> again;
    Collect(root_, again);
    ASSERT_EQ(nodes.size(), again.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        EXPECT_EQ(nodes[i].Get(), again[i].Get()) << ids[i];
        EXPECT_TRUE(again[i]->IsValid()) << ids[i];
    }
    EXPECT_EQ(ids, Ids());
}

TEST_F(RootDiscovery, AFailedArrayDiscoveryKeepsThePreviousArraysAndLogicalDrives) {
    Pass();
    const std::vector<std::string> ids = Ids();
    std::vector<Core::DevicePtr> nodes;
    Collect(root_, nodes);

    machine_->Inject(sim::Fault::Reject().OnBmic(0x12));
    bool failed = false;
    for (const auto& result : Pass())
        if (result.AttributeEquals(ATTR_NAME_OPERATION_NAME, OPERATION_DISCOVER_ARRAYS))
            failed = failed || !result.IsSuccess();
    EXPECT_TRUE(failed);
    EXPECT_EQ(ids, Ids());
    std::vector<Core::DevicePtr> kept;
    Collect(root_, kept);
    ASSERT_EQ(nodes.size(), kept.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) EXPECT_EQ(nodes[i].Get(), kept[i].Get());
    EXPECT_EQ(3u, Count<Schema::LogicalDrive>(kept));
}

// The demo machine the system runs on by default: both RAID controllers are ones the library
// supports, so they come up with their arrays and logical drives beside the host bus adapters.
class DefaultMachine : public simtest::SimCommandTest {
protected:
    static void SetUpTestSuite() { STORAGEMOD::RegisterOperations(); }
};

TEST_F(DefaultMachine, BothRaidControllersComeUp) {
    LoadDefaultMachine();
    Core::DevicePtr root = Schema::ModRoot::Create();
    Core::Device::ReenumeratePredicate everything;
    root->Reenumerate(everything);
    std::size_t controllers = 0, logicalDrives = 0;
    std::function<void(const Core::DevicePtr&)> walk = [&](const Core::DevicePtr& device) {
        controllers += dynamic_cast<Schema::ArrayController*>(device.Get()) != nullptr;
        logicalDrives += dynamic_cast<Schema::LogicalDrive*>(device.Get()) != nullptr;
        for (const Core::DevicePtr& child : Children(*device)) walk(child);
    };
    walk(root);
    EXPECT_EQ(2u, controllers);
    EXPECT_EQ(7u, logicalDrives);
}

}  // namespace
