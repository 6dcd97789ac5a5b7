// Type snapshots inside a scope give what a fresh finder walk gives: random trees of typed,
// untyped and number-typed nodes are asked for random starts and types between random insertions
// and removals, and after every step the snapshot (less what IsReachedFrom refuses) equals the
// walk of a DeviceFinder with the type criterion, in the same order. The same holds inside
// reenumerations of a changing stub machine, where children are marked deleted until their
// discovery finds them again, and from scope to scope while rereads keep their walks.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/AttributeSource.h"
#include "VELDMOD/core/src/DeviceComposite.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/TypeSnapshot.h"
#include "VELDMOD/core/tests/StubTree.h"

namespace {

// A node identified by object; no type when type is empty, a number type when it is "7".
class SnapshotNode : public Core::DeviceComposite {
public:
    explicit SnapshotNode(const std::string& type) {
        if (type == "7")
            SetAttribute(ATTR_NAME_TYPE, Core::AttributeValue(std::uint64_t{7}));
        else if (!type.empty())
            SetAttribute(ATTR_NAME_TYPE, Core::AttributeValue(type));
    }
    std::string GetIdText() override { return std::string(); }
    bool IsSameDevice(Core::Device& other) override { return &other == this; }
    Core::DevicePtr Clone() override { return Core::DevicePtr(new SnapshotNode(std::string())); }
    Core::OperationReturn accept(Core::VisitorDevice&) override { return Core::OperationReturn(); }
};

const std::vector<std::string> kSnapshotTypes = {"ATTR_VALUE_TYPE_A", "ATTR_VALUE_TYPE_B",
                                                 "ATTR_VALUE_TYPE_C", "7", ""};

std::vector<const Core::Device*> SnapshotReference(const Core::DevicePtr& start,
                                                   const std::string& type) {
    Core::DeviceFinder finder(start);
    finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(type));
    Core::DeviceList found;
    finder.FindAll(found, Core::DeviceFinder::DIRECTION_DOWN);
    std::vector<const Core::Device*> devices;
    for (const auto& device : found) devices.push_back(device.Get());
    return devices;
}

std::vector<const Core::Device*> SnapshotAnswer(const Core::DevicePtr& start,
                                                const std::string& type) {
    std::vector<const Core::Device*> devices;
    for (const auto& device : *Core::TypeSnapshot::Of(start, type))
        if (Core::TypeSnapshot::IsReachedFrom(*device, *start)) devices.push_back(device.Get());
    return devices;
}

// Every node at or below device.
void SnapshotCollect(const Core::DevicePtr& device, std::vector<Core::DevicePtr>& nodes) {
    nodes.push_back(device);
    for (auto child = device->ChildrenBegin(); child != device->ChildrenEnd(); ++child)
        SnapshotCollect(*child, nodes);
}

// A subtree of up to size nodes of random types.
Core::DevicePtr SnapshotSubtree(std::mt19937& random, int size) {
    const Core::DevicePtr top(new SnapshotNode(kSnapshotTypes[random() % kSnapshotTypes.size()]));
    std::vector<Core::DevicePtr> nodes{top};
    for (int i = 1; i < size; ++i) {
        const Core::DevicePtr parent = nodes[random() % nodes.size()];
        const Core::DevicePtr child(
            new SnapshotNode(kSnapshotTypes[random() % kSnapshotTypes.size()]));
        parent->ReceiveDevice(child);
        nodes.push_back(child);
    }
    return top;
}

TEST(TypeSnapshots, AnswerWhatAFreshWalkFindsThroughInsertionsAndRemovals) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        std::mt19937 random(seed);
        const Core::DevicePtr root(new SnapshotNode("ATTR_VALUE_TYPE_ROOT"));
        root->ReceiveDevice(SnapshotSubtree(random, 80));
        Core::TypeSnapshotScope scope;
        for (int step = 0; step < 300; ++step) {
            std::vector<Core::DevicePtr> nodes;
            SnapshotCollect(root, nodes);
            const Core::DevicePtr at = nodes[random() % nodes.size()];
            const unsigned action = random() % 10;
            if (action == 0) {
                at->ReceiveDevice(SnapshotSubtree(random, 1 + static_cast<int>(random() % 6)));
            } else if (action == 1 && at->HasParent() && at->GetParent()) {
                at->GetParent()->RemoveDevice(at);
            } else {
                // Asked again at once, the kept list must still hold; another type of the same
                // start comes from the same walk.
                for (int ask = 0; ask < 2; ++ask) {
                    const std::string type = ask == 0 || random() % 2
                                                 ? kSnapshotTypes[random() % 4]
                                                 : std::string("ATTR_VALUE_TYPE_ABSENT");
                    ASSERT_EQ(SnapshotReference(at, type), SnapshotAnswer(at, type))
                        << "seed " << seed << ", step " << step << ", type " << type;
                }
            }
        }
    }
}

// While rereads keep what they decoded, a walk outlives its scope and the next scope's walk of
// the same start begins from it: new subtrees placed as the last child of any device (where a
// configuration step adds its drive or array), removed devices joining again elsewhere (new ones
// too, before the next walk), and subtrees added by another thread all leave the next scope
// answering what a fresh walk finds.
TEST(TypeSnapshots, KeptWalksAnswerWhatAFreshWalkFindsFromScopeToScope) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
        std::mt19937 random(seed);
        const Core::DevicePtr root(new SnapshotNode("ATTR_VALUE_TYPE_ROOT"));
        root->ReceiveDevice(SnapshotSubtree(random, 80));
        const Core::DecodedReadsKept kept;
        std::vector<Core::DevicePtr> removed;
        for (int step = 0; step < 300; ++step) {
            std::vector<Core::DevicePtr> nodes;
            SnapshotCollect(root, nodes);
            const Core::DevicePtr at = nodes[random() % nodes.size()];
            const unsigned action = random() % 12;
            if (action < 4) {
                at->ReceiveDevice(SnapshotSubtree(random, 1 + static_cast<int>(random() % 4)));
            } else if (action == 4 && at->HasParent() && at->GetParent()) {
                at->GetParent()->RemoveDevice(at);
                removed.push_back(at);
            } else if (action == 5 && !removed.empty()) {
                at->ReceiveDevice(removed.back());
                removed.pop_back();
            } else if (action == 6) {
                const Core::DevicePtr subtree = SnapshotSubtree(random, 3);
                std::thread([&] { at->ReceiveDevice(subtree); }).join();
            } else if (action == 7) {
                // Joins, leaves and joins again before the next walk.
                const Core::DevicePtr node(new SnapshotNode(kSnapshotTypes[random() % 4]));
                at->ReceiveDevice(node);
                at->RemoveDevice(node);
                nodes[random() % nodes.size()]->ReceiveDevice(node);
            } else {
                const Core::TypeSnapshotScope scope;
                for (const Core::DevicePtr& start : {root, at}) {
                    const std::string& type = kSnapshotTypes[random() % 4];
                    ASSERT_EQ(SnapshotReference(start, type), SnapshotAnswer(start, type))
                        << "seed " << seed << ", step " << step << ", type " << type;
                }
            }
        }
    }
}

// At every discovery and read of a reenumeration (children marked deleted before a discovery, found
// again by it), compares the snapshots of the device, its parent and the root with a finder's walk.
class SnapshotCheckingPolicy : public Core::Device::ReenumeratePredicate {
public:
    SnapshotCheckingPolicy(Core::DevicePtr root, std::mt19937& random)
        : root_(root), random_(random) {}
    bool ShouldReadChildren(Core::DevicePtr device, const std::string&) override {
        Check(device);
        return true;
    }
    bool ShouldReadDevice(Core::DevicePtr device, const std::string&) override {
        Check(device);
        return true;
    }
    int checks = 0;

private:
    void Check(const Core::DevicePtr& device) {
        const std::vector<std::string> types = {ATTR_VALUE_TYPE_ARRAY_CONTROLLER,
                                                ATTR_VALUE_TYPE_PHYSICAL_DRIVE, ATTR_VALUE_TYPE_HBA,
                                                ATTR_VALUE_TYPE_SERVER};
        for (const Core::DevicePtr& start : {device, device->GetParent(), root_}) {
            if (!start) continue;
            const std::string& type = types[random_() % types.size()];
            ++checks;
            ASSERT_EQ(SnapshotReference(start, type), SnapshotAnswer(start, type))
                << "at " << device->GetAttributeString(ATTR_NAME_UNIQUE_ID) << ", type " << type;
        }
    }
    Core::DevicePtr root_;
    std::mt19937& random_;
};

TEST(TypeSnapshots, AnswerWhatAFreshWalkFindsInsideReenumerations) {
    stubtree::RegisterStubOperations();
    for (unsigned seed = 1; seed <= 6; ++seed) {
        std::mt19937 random(seed);
        stubtree::Hardware::Get().Clear();
        const Core::DevicePtr root = Schema::ModRoot::Create();
        SnapshotCheckingPolicy policy(root, random);
        for (int pass = 0; pass < 6; ++pass) {
            // Controllers and adapters come and go, and so do their drives.
            std::vector<stubtree::Spec> top;
            for (int c = 0; c < 4; ++c) {
                if (random() % 4 == 0) continue;
                const std::string key = "c" + std::to_string(c);
                top.push_back(stubtree::Spec{c % 2 ? "adapter" : "controller", key, {}});
                std::vector<stubtree::Spec> drives;
                for (int d = 0; d < 6; ++d)
                    if (random() % 3 != 0)
                        drives.push_back(stubtree::DriveSpec(key + "d" + std::to_string(d)));
                stubtree::Hardware::Get().SetChildren(key, drives);
            }
            stubtree::Hardware::Get().SetChildren("", top);
            root->Reenumerate(policy);
            ASSERT_FALSE(::testing::Test::HasFatalFailure())
                << "seed " << seed << ", pass " << pass;
        }
        EXPECT_GT(policy.checks, 0);
    }
    stubtree::Hardware::Get().Clear();
}

}  // namespace
