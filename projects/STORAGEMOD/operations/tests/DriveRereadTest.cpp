// A controller read again after its drives changed: the tree a reread leaves must be the tree a
// first read of the changed machine gives, whatever the reread kept of the reads before it (a
// drive whose answers did not change is not decoded again). Each row changes one thing on a
// machine read twice already, then compares the reread tree with a fresh one, and checks that the
// change shows at all (so the row tests something).

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "STORAGEMOD/operations/src/RegisterOperations.h"
#include "STORAGEMOD/operations/src/StorageOperationNames.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/operations/tests/DiscoveryTestSupport.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/AttributeSource.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"
#include "sim/src/Machine.h"
#include "sim/src/Model.h"
#include "sim/src/controller/ControllerFirmware.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

// A machine of one controller in slot 2 with one internal port, 1I, and what spec adds.
std::string OnePortMachine(const std::string& spec) {
    return R"({"controllers": [)" +
           discoverytest::PervanController(
               "ctl", 2, R"("slot": 2, "ports": [{"name": "1I", "kind": "internal"}], )" + spec) +
           "]}";
}

// Two boxes of drives; a mirror on the first two; 1I:1:4 holds more than 2 TiB, so its size
// depends on what the controller says of large drives.
std::string RereadMachine() {
    return OnePortMachine(
        R"("enclosures": [{"port": "1I", "box": 1, "bays": 8, "sep": true},
                          {"port": "1I", "box": 2, "bays": 8, "sep": false}],
           "drives": [{"at": "1I:1:1", "gb": 300}, {"at": "1I:1:2", "gb": 300},
                      {"at": "1I:1:3", "gb": 300, "kind": "sas-ssd"},
                      {"at": "1I:1:4", "gb": 3000}, {"at": "1I:2:1", "gb": 600},
                      {"at": "1I:2:2", "gb": 600, "kind": "sata-hdd"}],
           "logicalDrives": [{"raid": "1", "gb": 10, "drives": ["1I:1:1", "1I:1:2"]}])");
}

sim::Drive& DriveAt(sim::Hardware& hw, const std::string& location) {
    for (const auto& drive : hw.controllers.at(0)->drives)
        if (drive->location == location) return *drive;
    throw std::runtime_error("no drive at " + location);
}

// Places logical drive number of RAID level on the drives at those locations.
void PlaceArray(sim::Hardware& hw, std::uint16_t number, const std::string& level,
                std::initializer_list<const char*> locations) {
    std::vector<std::uint16_t> drives;
    for (const char* location : locations) drives.push_back(DriveAt(hw, location).index);
    std::string why;
    ASSERT_NE(nullptr, sim::PlaceLogicalDrive(*hw.controllers.at(0), number, level, drives, why))
        << why;
}

// The dump (it reads the tree again first) without what differs between two roots of one machine:
// the time it was taken and the roots' own ids.
std::string Dump(const Core::DevicePtr& root) {
    const std::string text = static_cast<Schema::ModRoot&>(*root).GetTreeText();
    return std::regex_replace(std::regex_replace(text, std::regex("Date captured: [^\n]*"), ""),
                              std::regex("MR:[0-9]+"), "MR:n");
}

// The first line where two dumps part, with the line before it.
std::string FirstDifference(const std::string& a, const std::string& b) {
    std::istringstream left(a), right(b);
    std::string x, y, previous;
    while (true) {
        const bool more = static_cast<bool>(std::getline(left, x));
        const bool moreToo = static_cast<bool>(std::getline(right, y));
        if (!more && !moreToo) return "none";
        if (!more || !moreToo || x != y)
            return "after \"" + previous + "\": \"" + (more ? x : "(end)") + "\" / \"" +
                   (moreToo ? y : "(end)") + "\"";
        previous = x;
    }
}

// The dump with its read run as the command line's: it may take what the reads before kept.
std::string KeptDump(const Core::DevicePtr& root) {
    const Core::DecodedReadsKept kept;
    return Dump(root);
}

struct Change {
    const char* name;
    std::function<void(sim::Hardware&)> apply;
};

struct TreeChange {
    const char* name;
    std::function<void(sim::Hardware&)> apply;
    // A change made to the tree itself between the reads (what another pass could leave).
    std::function<void(const Core::DevicePtr&)> touch;
};

class DriveReread : public simtest::SimCommandTest {
protected:
    static void SetUpTestSuite() { STORAGEMOD::RegisterOperations(); }
    // As the command line reads before each command: what the drives decoded is kept, and the
    // dump's read after the change may take it.
    static void Read(const Core::DevicePtr& root) {
        const Core::DecodedReadsKept kept;
        Core::Device::ReenumeratePredicate everything;
        root->Reenumerate(everything);
    }
    // Reads the machine's tree twice, makes the change and compares the reread (with what the
    // reads kept) with a fresh tree's, and checks that a change of the machine shows. found
    // checks the tree after the first two reads.
    void ExpectRereadAsFresh(const std::string& machine, const TreeChange& change,
                             const std::function<void(const Core::DevicePtr&)>& found = nullptr) {
        SCOPED_TRACE(change.name);
        LoadConfig(machine);
        const Core::DevicePtr root = Schema::ModRoot::Create();
        Read(root);
        Read(root);
        if (found) {
            found(root);
            if (HasFatalFailure()) return;
        }
        const std::string before = KeptDump(root);
        if (change.apply) machine_->Modify(change.apply);
        if (change.touch) change.touch(root);
        const std::string reread = KeptDump(root);
        const std::string fresh = Dump(Schema::ModRoot::Create());
        EXPECT_TRUE(fresh == reread)
            << "first difference (fresh / reread) " << FirstDifference(fresh, reread);
        if (change.apply) {
            EXPECT_TRUE(before != reread) << "the change shows nowhere";
        }
    }
};

TEST_F(DriveReread, AReadAfterAChangeGivesTheTreeAFirstReadOfTheChangedMachineGives) {
    const Change changes[] = {
        {"nothing", nullptr},
        {"a data drive fails", [](sim::Hardware& hw) { DriveAt(hw, "1I:1:1").failed = true; }},
        {"a drive warms up", [](sim::Hardware& hw) { DriveAt(hw, "1I:1:3").temperature = 47; }},
        {"a drive takes new firmware",
         [](sim::Hardware& hw) { DriveAt(hw, "1I:2:1").firmware = "ZK9Z"; }},
        {"a drive predicts its failure",
         [](sim::Hardware& hw) { DriveAt(hw, "1I:2:2").predictiveFailure = true; }},
        {"free drives join an array",
         [](sim::Hardware& hw) {
             PlaceArray(hw, 1, "1", {"1I:2:1", "1I:2:2"});
         }},
        // Nothing the drive answers changes, only what its controller says it supports.
        {"the controller stops reading large drives",
         [](sim::Hardware& hw) { hw.controllers.at(0)->largeDrives = false; }},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        LoadConfig(RereadMachine());
        const Core::DevicePtr root = Schema::ModRoot::Create();
        Read(root);
        Read(root);
        const std::string before = Dump(root);
        if (change.apply) machine_->Modify(change.apply);
        const std::string reread = Dump(root);
        const std::string fresh = Dump(Schema::ModRoot::Create());
        EXPECT_TRUE(fresh == reread)
            << "first difference (fresh / reread) " << FirstDifference(fresh, reread);
        if (change.apply) {
            EXPECT_TRUE(before != reread) << "the change shows nowhere";
        }
    }
}

// The drives of one box look up the same of their controller, and a drive's lookups are asked
// again on each read: the controller's answer changing between two reads that ask them alike must
// show on every drive, the last checked as the first.
TEST_F(DriveReread, AControllerChangeShowsOnEachDriveOfABoxReadAlike) {
    const std::string machine = OnePortMachine(
        R"("enclosures": [{"port": "1I", "box": 1, "bays": 8, "sep": true}],
           "drives": [{"at": "1I:1:1", "gb": 3000}, {"at": "1I:1:2", "gb": 3000},
                      {"at": "1I:1:3", "gb": 3000}])");
    const Change changes[] = {
        {"the controller stops reading large drives",
         [](sim::Hardware& hw) { hw.controllers.at(0)->largeDrives = false; }},
        {"the controller reads large drives again",
         [](sim::Hardware& hw) { hw.controllers.at(0)->largeDrives = true; }},
    };
    LoadConfig(machine);
    const Core::DevicePtr root = Schema::ModRoot::Create();
    Read(root);
    Read(root);
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        const std::string before = KeptDump(root);
        machine_->Modify(change.apply);
        Read(root);
        const std::string reread = KeptDump(root);
        const std::string fresh = Dump(Schema::ModRoot::Create());
        EXPECT_TRUE(fresh == reread)
            << "first difference (fresh / reread) " << FirstDifference(fresh, reread);
        EXPECT_TRUE(before != reread) << "the change shows nowhere";
    }
}

// What discovery reports of each drive (its type, whether a spare is active) changing between
// reads, or the drive's node changed in the tree: a drive found again with the report of its last
// discovery takes what that discovery left it, which must be what merging the report gives.
using DriveRefound = DriveReread;

// A mirror on the first two drives with a spare, 1I:2:1; 1I:2:2 is free.
std::string SpareMachine() {
    return OnePortMachine(
        R"("enclosures": [{"port": "1I", "box": 1, "bays": 8, "sep": true},
                          {"port": "1I", "box": 2, "bays": 8, "sep": false}],
           "drives": [{"at": "1I:1:1", "gb": 300}, {"at": "1I:1:2", "gb": 300},
                      {"at": "1I:2:1", "gb": 300}, {"at": "1I:2:2", "gb": 300}],
           "logicalDrives": [{"raid": "1", "gb": 10, "drives": ["1I:1:1", "1I:1:2"]}],
           "spares": [{"drive": "1I:2:1", "for": ["1I:1:1", "1I:1:2"]}])");
}

// The node of the drive whose device number is number; empty when none.
Core::DevicePtr DriveNode(const Core::DevicePtr& device, const std::string& number) {
    for (auto it = device->ChildrenBegin(); it != device->ChildrenEnd(); ++it) {
        const Core::DevicePtr& child = *it;
        if (child->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PHYSICAL_DRIVE) &&
            child->AttributeEquals(ATTR_NAME_DEVICE_NUMBER, number))
            return child;
        if (Core::DevicePtr found = DriveNode(child, number)) return found;
    }
    return Core::DevicePtr();
}

TEST_F(DriveRefound, AReadAfterAReportChangeGivesTheTreeAFirstReadGives) {
    const TreeChange changes[] = {
        {"nothing", nullptr, nullptr},
        // The spare keeps its type; only its active mark changes.
        {"the spare takes over",
         [](sim::Hardware& hw) {
             sim::Controller& c = *hw.controllers.at(0);
             c.logicalDrives.begin()->second.activeSpares = {DriveAt(hw, "1I:2:1").index};
         },
         nullptr},
        {"the free drive joins an array",
         [](sim::Hardware& hw) { PlaceArray(hw, 1, "0", {"1I:2:2"}); }, nullptr},
        {"a drive's type is overwritten in the tree", nullptr,
         [](const Core::DevicePtr& root) {
             const Core::DevicePtr drive = DriveNode(root, "0");
             ASSERT_TRUE(drive);
             drive->SetAttribute(ATTR_NAME_DRIVE_TYPE,
                                 Core::AttributeValue(ATTR_VALUE_DRIVE_TYPE_SPARE));
         }},
        {"a drive's id is overwritten in the tree", nullptr,
         [](const Core::DevicePtr& root) {
             const Core::DevicePtr drive = DriveNode(root, "1");
             ASSERT_TRUE(drive);
             drive->SetAttribute(ATTR_NAME_UNIQUE_ID, Core::AttributeValue(std::string("x")));
         }},
        // The drive shares its entries with what its reads kept: the writes must stay its own.
        {"a drive's decoded entries are overwritten and removed in the tree", nullptr,
         [](const Core::DevicePtr& root) {
             const Core::DevicePtr drive = DriveNode(root, "1");
             ASSERT_TRUE(drive);
             ASSERT_TRUE(drive->HasAttribute("ATTR_NAME_DRIVE_WRITE_CACHE_STATUS"));
             drive->SetAttribute("ATTR_NAME_INTERFACE", Core::AttributeValue(std::string("x")));
             drive->RemoveAttribute("ATTR_NAME_DRIVE_WRITE_CACHE_STATUS");
         }},
    };
    for (const TreeChange& change : changes) ExpectRereadAsFresh(SpareMachine(), change);
}

// A drive that joins a box between reads is made new in a pass that keeps the drives before it
// as they were (its address is looked up then alone): the reread must be the fresh tree.
TEST_F(DriveRefound, ADriveJoiningBesideKeptOnesReadsAsInAFirstRead) {
    LoadConfig(RereadMachine());
    std::unique_ptr<sim::Drive> late;
    machine_->Modify([&](sim::Hardware& hw) {
        auto& drives = hw.controllers.at(0)->drives;
        late = std::move(drives.back());
        drives.pop_back();
    });
    ASSERT_EQ("1I:2:2", late->location);
    const std::string number = std::to_string(late->index);
    const Core::DevicePtr root = Schema::ModRoot::Create();
    Read(root);
    Read(root);
    ASSERT_FALSE(DriveNode(root, number));
    machine_->Modify(
        [&](sim::Hardware& hw) { hw.controllers.at(0)->drives.push_back(std::move(late)); });
    const std::string reread = KeptDump(root);
    const std::string fresh = Dump(Schema::ModRoot::Create());
    EXPECT_TRUE(fresh == reread) << "first difference (fresh / reread) "
                                 << FirstDifference(fresh, reread);
    const Core::DevicePtr joined = DriveNode(root, number);
    ASSERT_TRUE(joined);
    EXPECT_EQ(ATTR_VALUE_STATUS_OK, joined->GetAttributeString(ATTR_NAME_STATUS));
}

// The same with the drives' PHYs found as the command line finds them: a drive whose PHY words did
// not change keeps its PHY nodes as they are, which must be what receiving them again gives.
using DrivePhysReread = DriveReread;

// The drives' PHY discovery enabled while it lives; the drives' list is left as registration
// made it for the other tests.
struct DrivePhysFound {
    DrivePhysFound() {
        Core::DeviceOperationRegistration::EnableOperation(ATTR_VALUE_TYPE_PHYSICAL_DRIVE,
                                                           OPERATION_DISCOVER_PHYS);
    }
    ~DrivePhysFound() { DeviceOperationRegistry<Schema::PhysicalDrive>::PrototypeList().PopBack(); }
};

// The PHY nodes of the drive whose device number is number.
std::vector<Core::DevicePtr> PhysOf(const Core::DevicePtr& root, const std::string& number) {
    std::vector<Core::DevicePtr> phys;
    std::function<void(const Core::DevicePtr&)> walk = [&](const Core::DevicePtr& device) {
        for (auto it = device->ChildrenBegin(); it != device->ChildrenEnd(); ++it) {
            const Core::DevicePtr& child = *it;
            if (child->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PHY) &&
                device->AttributeEquals(ATTR_NAME_DEVICE_NUMBER, number))
                phys.push_back(child);
            walk(child);
        }
    };
    walk(root);
    return phys;
}

TEST_F(DrivePhysReread, AReadAfterAPhyChangeGivesTheTreeAFirstReadGives) {
    const TreeChange changes[] = {
        {"nothing", nullptr, nullptr},
        // Two PHYs at the SAS rate become one at the SATA rate.
        {"a SAS drive is replaced by a SATA one",
         [](sim::Hardware& hw) { DriveAt(hw, "1I:2:1").kind = sim::DriveKind::SataHdd; }, nullptr},
        {"a SATA drive is replaced by a SAS one",
         [](sim::Hardware& hw) { DriveAt(hw, "1I:2:2").kind = sim::DriveKind::SasSsd; }, nullptr},
        {"a PHY node's link state is overwritten", nullptr,
         [](const Core::DevicePtr& root) {
             const std::vector<Core::DevicePtr> phys = PhysOf(root, "0");
             ASSERT_FALSE(phys.empty());
             phys.front()->SetAttribute(
                 ATTR_NAME_STATUS, Core::AttributeValue(ATTR_VALUE_STATUS_DEVICE_NOT_ATTACHED));
         }},
    };
    const DrivePhysFound phys;
    for (const TreeChange& change : changes)
        ExpectRereadAsFresh(RereadMachine(), change, [](const Core::DevicePtr& root) {
            ASSERT_FALSE(PhysOf(root, "0").empty()) << "the drives' PHYs are not found";
        });
}

// The drives' association with their spares is refused while the controller holds no array, and
// for another reason once it does: a drive asks the refusing filter again on each read.
using AssociationReread = DriveReread;

// Four free drives, no array.
std::string UnconfiguredMachine() {
    return OnePortMachine(
        R"("enclosures": [{"port": "1I", "box": 1, "bays": 8, "sep": true}],
           "drives": [{"at": "1I:1:1", "gb": 300}, {"at": "1I:1:2", "gb": 300},
                      {"at": "1I:1:3", "gb": 300}, {"at": "1I:1:4", "gb": 300}])");
}

// Why drive 0's spare association is refused ("not refused" when it is not).
std::string SpareRefusalOfDriveZero(const Core::DevicePtr& root) {
    const Core::DevicePtr drive = DriveNode(root, "0");
    if (!drive) return "no drive";
    const Common::shared_ptr<Core::AttributeSource> record =
        drive->GetUnavailableOperation(OPERATION_ASSOCIATION_PHYSICAL_DRIVE_PHYSICAL_DRIVE);
    return record ? record->GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON) : "not refused";
}

TEST_F(AssociationReread, ARefusedAssociationIsAskedAgainOnAReadAfterAChange) {
    const TreeChange changes[] = {
        {"nothing", nullptr, nullptr},
        {"the first array is made",
         [](sim::Hardware& hw) {
             PlaceArray(hw, 0, "1", {"1I:1:1", "1I:1:2"});
         },
         nullptr},
    };
    for (const TreeChange& change : changes)
        ExpectRereadAsFresh(UnconfiguredMachine(), change, [](const Core::DevicePtr& root) {
            ASSERT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_NOT_CONFIGURED,
                      SpareRefusalOfDriveZero(root));
        });
}

// Per array controller, the reasons its drives' spare associations are refused for, sorted.
std::vector<std::set<std::string>> SpareRefusalsByController(const Core::DevicePtr& root) {
    std::vector<std::set<std::string>> found;
    std::function<void(const Core::DevicePtr&, std::set<std::string>*)> walk =
        [&](const Core::DevicePtr& device, std::set<std::string>* into) {
            for (auto it = device->ChildrenBegin(); it != device->ChildrenEnd(); ++it) {
                const Core::DevicePtr& child = *it;
                std::set<std::string>* reasons = into;
                if (child->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
                    found.emplace_back();
                    reasons = &found.back();
                }
                if (reasons &&
                    child->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_PHYSICAL_DRIVE)) {
                    const Common::shared_ptr<Core::AttributeSource> record =
                        child->GetUnavailableOperation(
                            OPERATION_ASSOCIATION_PHYSICAL_DRIVE_PHYSICAL_DRIVE);
                    reasons->insert(record
                                        ? record->GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON)
                                        : "not refused");
                }
                walk(child, reasons);
            }
        };
    walk(root, nullptr);
    std::sort(found.begin(), found.end());
    return found;
}

// One pass refuses the drives' spare association on one controller for one reason and on the
// other for another: each drive records its own controller's (a fresh tree read on this thread
// would share a wrong record with the reread, so the reasons are checked themselves).
TEST_F(AssociationReread, DrivesRefusedForDifferentReasonsInOnePassRecordTheirOwn) {
    const std::string drives = R"("enclosures": [{"port": "1I", "box": 1, "bays": 8, "sep": true}],
        "drives": [{"at": "1I:1:1", "gb": 300}, {"at": "1I:1:2", "gb": 300}])";
    LoadConfig(
        R"({"controllers": [)" +
        discoverytest::PervanController(
            "free", 2, R"("slot": 2, "ports": [{"name": "1I", "kind": "internal"}], )" + drives) +
        ", " +
        discoverytest::PervanController(
            "mirror", 3,
            R"("slot": 3, "ports": [{"name": "1I", "kind": "internal"}], )" + drives +
                R"(, "logicalDrives": [{"raid": "1", "gb": 10,
                                              "drives": ["1I:1:1", "1I:1:2"]}])") +
        "]}");
    const std::vector<std::set<std::string>> expected = {
        {ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_NOT_CONFIGURED},
        {ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE}};
    const Core::DevicePtr root = Schema::ModRoot::Create();
    for (int read = 1; read <= 2; ++read) {
        SCOPED_TRACE(read);
        Read(root);
        EXPECT_EQ(expected, SpareRefusalsByController(root));
    }
}

}  // namespace
