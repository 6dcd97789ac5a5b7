// The association pass with its per-pass index gives what the tree walks give: random trees below
// a simulated controller (drives of every drive type, some of them multi-actuator actuators
// sharing locations, arrays with random maps, logical drives with mirror and parity groups,
// ports, operating-system volumes and remote volumes sharing identifiers) are associated once
// with the index and once, built again from the same seed, with every search walking the tree;
// both hold the same links in the same order, and the controller received the same commands.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "STORAGEMOD/operations/src/RegisterOperations.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/operations/src/reads/physical/PhysicalDriveReadKeys.h"
#include "STORAGEMOD/operations/tests/ControllerOnSimulator.h"
#include "STORAGEMOD/operations/tests/DiscoveryTestSupport.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/array/MirrorGroup.h"
#include "STORAGEMOD/schema/src/array/ParityGroup.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "STORAGEMOD/schema/src/link/Port.h"
#include "STORAGEMOD/schema/src/volume/RemoteVolume.h"
#include "STORAGEMOD/schema/src/volume/StorageVolume.h"
#include "VELDMOD/core/src/DeviceAssociation.h"
#include "VELDMOD/core/src/TypeSnapshot.h"

namespace {

class AssociationPassOnly : public Core::Device::ReenumeratePredicate {
public:
    bool ShouldReadChildren(Core::DevicePtr, const std::string&) override { return false; }
    bool ShouldReadDevice(Core::DevicePtr, const std::string&) override { return false; }
    bool ShouldRegisterWriteOperation(Core::DevicePtr, const std::string&) override {
        return false;
    }
    bool ShouldMarkChildren(Core::DevicePtr) override { return false; }
};

// The tree's devices in depth-first order.
std::vector<Core::DevicePtr> DepthFirst(const Core::DevicePtr& root) {
    std::vector<Core::DevicePtr> order;
    std::vector<Core::DevicePtr> stack{root};
    while (!stack.empty()) {
        const Core::DevicePtr device = stack.back();
        stack.pop_back();
        order.push_back(device);
        std::vector<Core::DevicePtr> children(device->ChildrenBegin(), device->ChildrenEnd());
        for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
    }
    return order;
}

// Every association of the tree as "owner name: member member ...", devices named by their place
// in the depth-first order.
std::vector<std::string> Links(const Core::DevicePtr& root) {
    std::map<const Core::Device*, std::size_t> place;
    const std::vector<Core::DevicePtr> order = DepthFirst(root);
    for (const Core::DevicePtr& device : order) place.emplace(device.Get(), place.size());
    std::vector<std::string> links;
    for (const Core::DevicePtr& device : order)
        for (auto a = device->AssociationsBegin(); a != device->AssociationsEnd(); ++a) {
            std::string line = std::to_string(place[device.Get()]) + " " + (*a)->GetName() + ":";
            for (auto m = (*a)->DevicesBegin(); m != (*a)->DevicesEnd(); ++m)
                line += " " + (place.count(m->Get()) ? std::to_string(place[m->Get()]) : "?");
            links.push_back(line);
        }
    return links;
}

class AssociationIndex : public storagetest::ControllerOnSimulator {
protected:
    static void SetUpTestSuite() { STORAGEMOD::RegisterOperations(); }
    void TearDown() override { Core::AssociationIndexScope::UseIndexes(true); }

    // A new controller with a random tree below it.
    void Build(unsigned seed) {
        StartController(R"({"controllers": [)" +
                            discoverytest::PervanController("ctl", 2, R"("drives": [
            {"at": "1I:1:1", "gb": 300}, {"at": "1I:1:2", "gb": 300}, {"at": "1I:1:3", "gb": 300}],
            "logicalDrives": [{"raid": "1", "gb": 10, "drives": ["1I:1:1", "1I:1:2"]}],
            "spares": [{"drive": "1I:1:3", "for": ["1I:1:1"]}])") +
                            "]}",
                        nullptr);
        Controller().SetAttributeFromString(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK);
        std::mt19937 random(seed);
        const auto pick = [&](int n) { return static_cast<int>(random() % n); };
        const char* const texts[] = {"A", "B", "C", ""};
        const char* const ports[] = {"1I", "2I", "3E"};

        for (int p = pick(3); p > 0; --p) {
            Core::DevicePtr port(new Schema::Port(std::string(), static_cast<std::uint16_t>(p)));
            controller_->ReceiveDevice(port);
            port->SetAttributeFromString(ATTR_NAME_PORT_NAME, ports[pick(3)]);
        }
        const char* const driveTypes[] = {ATTR_VALUE_DRIVE_TYPE_DATA, ATTR_VALUE_DRIVE_TYPE_SPARE,
                                          ATTR_VALUE_DRIVE_TYPE_UNASSIGNED,
                                          ATTR_VALUE_DRIVE_TYPE_HBA_MODE};
        const int drives = pick(30);
        for (int d = 0; d < drives; ++d) {
            // Indexes may repeat (the two actuators of one drive share one).
            const auto index = static_cast<std::uint32_t>(pick(40));
            Core::DevicePtr drive(new Schema::PhysicalDrive(AdapterAddress("ctl"), index, 1, 0));
            controller_->ReceiveDevice(drive);
            drive->SetAttributeFromString(ATTR_NAME_DRIVE_TYPE, driveTypes[pick(4)]);
            drive->SetAttributeFromString(ATTR_NAME_DEVICE_NUMBER, std::to_string(index));
            drive->SetAttributeFromString(ATTR_NAME_UNIQUE_ID, "PD" + std::to_string(pick(25)));
            if (pick(3) == 0)
                drive->SetAttributeFromString(ATTR_NAME_IS_MULTI_ACTUATOR_DRIVE,
                                              "ATTR_VALUE_IS_MULTI_ACTUATOR_DRIVE_TRUE");
            if (pick(5) != 0) drive->SetAttributeFromString(ATTR_NAME_PORT, ports[pick(3)]);
            if (pick(5) != 0) drive->SetAttributeFromString(ATTR_NAME_BOX, std::to_string(pick(2)));
            if (pick(5) != 0) drive->SetAttributeFromString(ATTR_NAME_BAY, std::to_string(pick(3)));
            if (pick(2) == 0) drive->SetAttributeFromString(ATTR_NAME_WWID, texts[pick(4)]);
        }
        const auto map = [&] {
            PhysicalDriveMap bits(128);
            for (int b = pick(6); b > 0; --b) bits.SetBit(static_cast<std::uint64_t>(pick(45)));
            return bits;
        };
        for (int a = pick(4); a > 0; --a) {
            Core::DevicePtr array(new Schema::Array(0, LogicalDriveMap(32), map(), map(), map(),
                                                    PhysicalDriveMap(128), PhysicalDriveMap(128),
                                                    {}, 0, 0));
            controller_->ReceiveDevice(array);
            for (int l = pick(3); l > 0; --l) {
                Core::DevicePtr ld(
                    new Schema::LogicalDrive(static_cast<std::uint16_t>(pick(3)), ""));
                array->ReceiveDevice(ld);
                ld->SetAttributeFromString(ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER, texts[pick(4)]);
                const auto members = [&] {
                    Schema::MemberList list;
                    for (int m = pick(4); m > 0; --m)
                        list.PushBack(static_cast<std::uint16_t>(pick(45)));
                    return list;
                };
                if (pick(2) == 0)
                    ld->ReceiveDevice(Core::DevicePtr(new Schema::MirrorGroup(0, members())));
                if (pick(2) == 0)
                    ld->ReceiveDevice(Core::DevicePtr(new Schema::ParityGroup(0, members())));
            }
        }
        for (int v = pick(4); v > 0; --v) {
            const std::string key = "vol" + std::to_string(v);
            Core::DevicePtr volume(new Schema::StorageVolume(key, key, "", "", ""));
            controller_->ReceiveDevice(volume);
            volume->SetAttributeFromString(ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER, texts[pick(4)]);
        }
        for (int r = pick(3); r > 0; --r) {
            Core::DevicePtr remote(new Schema::RemoteVolume());
            controller_->ReceiveDevice(remote);
            remote->SetAttributeFromString(ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER, texts[pick(4)]);
        }
    }

    // Between two passes: drives leave the tree (every third, by seed), and either a drive joins
    // or only a volume does, so that the drives' list found before stands with drives gone.
    void Change(unsigned seed) {
        std::mt19937 random(seed * 7919u);
        std::vector<Core::DevicePtr> drives;
        for (auto it = controller_->ChildrenBegin(); it != controller_->ChildrenEnd(); ++it)
            if ((*it)->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PHYSICAL_DRIVE))
                drives.push_back(*it);
        for (const Core::DevicePtr& drive : drives)
            if (random() % 3 == 0) controller_->RemoveDevice(drive);
        if (seed % 2 == 0) {
            Core::DevicePtr drive(new Schema::PhysicalDrive(AdapterAddress("ctl"), 41, 1, 0));
            controller_->ReceiveDevice(drive);
            drive->SetAttributeFromString(ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_UNASSIGNED);
            drive->SetAttributeFromString(ATTR_NAME_DEVICE_NUMBER, "41");
            drive->SetAttributeFromString(ATTR_NAME_UNIQUE_ID, "PD41");
            drive->SetAttributeFromString(ATTR_NAME_PORT, "1I");
        } else {
            Core::DevicePtr volume(new Schema::StorageVolume("joined", "joined", "", "", ""));
            controller_->ReceiveDevice(volume);
            volume->SetAttributeFromString(ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER, "A");
        }
    }

    // The links after one association pass, and the commands it sent.
    std::vector<std::string> Pass(std::string& commands) {
        machine_->Log().Clear();
        AssociationPassOnly policy;
        root_->Reenumerate(policy);
        commands.clear();
        for (const auto& record : machine_->Log().Records())
            commands += record.device + " " +
                        std::to_string(record.bmicOpcode ? *record.bmicOpcode : 0) + " " +
                        std::to_string(record.bmicUnit) + ", ";
        return Links(root_);
    }
};

TEST_F(AssociationIndex, RandomTreesGetTheSameLinksAndCommandsAsTheWalks) {
    std::size_t linked = 0;
    for (unsigned seed = 1; seed <= 60; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Core::AssociationIndexScope::UseIndexes(true);
        Build(seed);
        std::string indexedCommands;
        const std::vector<std::string> indexed = Pass(indexedCommands);
        Core::AssociationIndexScope::UseIndexes(false);
        Build(seed);
        std::string walkedCommands;
        const std::vector<std::string> walked = Pass(walkedCommands);
        ASSERT_EQ(walked, indexed);
        ASSERT_EQ(walkedCommands, indexedCommands);
        linked += indexed.size();
    }
    // The trees are not all empty of links.
    EXPECT_GT(linked, 100u);
}

// Every refused operation of the tree as "place operation: reason / comment".
std::vector<std::string> Refusals(const Core::DevicePtr& root) {
    std::vector<std::string> refusals;
    const std::vector<Core::DevicePtr> order = DepthFirst(root);
    for (std::size_t place = 0; place < order.size(); ++place)
        for (auto r = order[place]->UnavailableOperationsBegin();
             r != order[place]->UnavailableOperationsEnd(); ++r)
            refusals.push_back(std::to_string(place) + " " +
                               (*r)->GetAttributeString(ATTR_NAME_OPERATION_NAME) + ": " +
                               (*r)->GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON) + " / " +
                               (*r)->GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON_COMMENT));
    return refusals;
}

// Drives, spares among them, below two controllers, only one of which holds logical drives, and
// the same after the two swap their counts: each drive's refusals are those of its own controller,
// as when every filter asks afresh, although the drives below one parent share one answer within
// a pass.
TEST_F(AssociationIndex, DrivesAreRefusedForTheirOwnControllerInEachPass) {
    std::vector<std::string> runs[2];
    for (const bool indexes : {false, true}) {
        SCOPED_TRACE(indexes ? "indexed" : "walked");
        Core::AssociationIndexScope::UseIndexes(indexes);
        Build(1);
        const Core::DevicePtr second(
            new Schema::ArrayController(AdapterAddress("ctl"), 32, 128, "ctl2"));
        root_->ReceiveDevice(second);
        second->SetAttributeFromString(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK);
        const Core::DevicePtr port(new Schema::Port(std::string(), 9));
        second->ReceiveDevice(port);
        for (std::uint32_t index = 50; index < 56; ++index) {
            Core::DevicePtr drive(new Schema::PhysicalDrive(AdapterAddress("ctl"), index, 1, 0));
            (index % 2 ? port : second)->ReceiveDevice(drive);
            drive->SetAttributeFromString(ATTR_NAME_DRIVE_TYPE, index % 3
                                                                    ? ATTR_VALUE_DRIVE_TYPE_DATA
                                                                    : ATTR_VALUE_DRIVE_TYPE_SPARE);
            drive->SetAttributeFromString(ATTR_NAME_DEVICE_NUMBER, std::to_string(index));
        }
        std::string commands;
        for (const bool swapped : {false, true}) {
            controller_->SetAttributeFromString(ATTR_NAME_LOGICAL_DRIVE_COUNT, swapped ? "0" : "1");
            second->SetAttributeFromString(ATTR_NAME_LOGICAL_DRIVE_COUNT, swapped ? "2" : "0");
            Pass(commands);
            for (const std::string& refusal : Refusals(root_)) runs[indexes].push_back(refusal);
            runs[indexes].push_back("--");
        }
    }
    EXPECT_EQ(runs[0], runs[1]);
    // Both controllers' drives were refused for either reason over the two passes.
    const auto count = [&](const char* reason) {
        return std::count_if(runs[1].begin(), runs[1].end(), [&](const std::string& refusal) {
            return refusal.find(reason) != std::string::npos;
        });
    };
    EXPECT_GE(count(ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_NOT_CONFIGURED), 8);
    EXPECT_GE(count("not a spare"), 8);
}

// Under a scope of lists by type that outlives the passes (as the quick configuration holds over
// its rereads), a pass after the tree changed links what a pass walking the changed tree links:
// no drive that left, every drive that joined.
TEST_F(AssociationIndex, ListsKeptAcrossPassesFollowTheTreesChanges) {
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        Core::AssociationIndexScope::UseIndexes(false);
        Build(seed);
        Change(seed);
        std::string walkedCommands;
        const std::vector<std::string> walked = Pass(walkedCommands);
        Core::AssociationIndexScope::UseIndexes(true);
        Build(seed);
        std::string keptCommands;
        std::vector<std::string> kept;
        {
            const Core::TypeSnapshotScope lists;
            Pass(keptCommands);
            Change(seed);
            kept = Pass(keptCommands);
        }
        ASSERT_EQ(walked, kept);
        ASSERT_EQ(walkedCommands, keptCommands);
    }
}

}  // namespace
