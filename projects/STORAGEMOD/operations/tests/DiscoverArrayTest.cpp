// Array and logical-drive discovery over a simulated controller: how logical drives group into
// arrays, which logical drives count, the maps each array carries, how many logical drives are
// read, the sizes the reads learn, arrays kept without logical drives, a failed pass, and the two
// ways logical drives are placed below an array.

#include "STORAGEMOD/operations/src/discovery/DiscoverArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "COMMANDMOD/core/src/CommandAttributeKeys.h"
#include "COMMANDMOD/core/src/cache/CommandCache.h"
#include "COMMANDMOD/core/src/status/CommandStatus.h"
#include "STORAGEMOD/operations/src/RegisterOperations.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverLogicalDrive.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/operations/tests/DiscoveryTestSupport.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "VELDMOD/core/src/AttributeSource.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "VELDMOD/core/src/ReenumerateContext.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

using namespace discoverytest;

std::string Bits(const DriveMap& map) {
    std::string text;
    for (std::uint64_t n = 0; n < map.BitCapacity(); ++n)
        if (map.IsBitSet(n)) text += (text.empty() ? "" : ",") + std::to_string(n);
    return text;
}

// "A<number> ld{...} d{...}" with the extra maps named when not empty.
std::string Shape(Schema::Array& a) {
    std::string text = "A" + std::to_string(a.GetArrayNumber()) + " ld{" +
                       Bits(a.GetLogicalDriveMap()) + "} d{" + Bits(a.GetDataDriveMap()) + "}";
    const std::pair<const char*, DriveMap*> extra[] = {{"t", &a.GetTransientDriveMap()},
                                                       {"s", &a.GetSpareDriveMap()},
                                                       {"as", &a.GetActiveSpareDriveMap()},
                                                       {"f", &a.GetFailedDriveMap()}};
    for (const auto& [tag, map] : extra)
        if (!map->IsEmpty()) text += std::string(" ") + tag + "{" + Bits(*map) + "}";
    return text;
}

// Eight 300 GB drives at bays 1I:1:1 to 1I:1:8 (indexes 0 to 7).
std::string Drives() {
    std::string list;
    for (int bay = 1; bay <= 8; ++bay)
        list += std::string(bay > 1 ? ", " : "") + R"({"at": "1I:1:)" + std::to_string(bay) +
                R"(", "gb": 300)" + (bay == 8 ? R"(, "failed": true)" : "") + "}";
    return R"("drives": [)" + list + "]";
}

std::string Bays(std::initializer_list<int> bays) {
    std::string list;
    for (int bay : bays)
        list += std::string(list.empty() ? "" : ", ") + "\"1I:1:" + std::to_string(bay) + "\"";
    return "[" + list + "]";
}

// A RAID 1 logical drive on two bays, with more members.
std::string Mirror(int a, int b, const std::string& more = "") {
    return R"({"raid": "1", "gb": 10, "drives": )" + Bays({a, b}) +
           (more.empty() ? std::string() : ", " + more) + "}";
}

// Runs array discovery on the controller alone and logical-drive discovery on its arrays, as a
// reenumeration of the controller does, with its pruning.
class ArraysOnly : public Core::Device::ReenumeratePredicate {
public:
    bool ShouldAssociate(Core::DevicePtr, const std::string&) override { return false; }
    bool ShouldReadDevice(Core::DevicePtr, const std::string&) override { return false; }
    bool ShouldReadChildren(Core::DevicePtr, const std::string& name) override {
        return name == OPERATION_DISCOVER_ARRAYS || name == OPERATION_DISCOVER_LOGICAL_DRIVES;
    }
    bool ShouldRegisterWriteOperation(Core::DevicePtr, const std::string&) override {
        return false;
    }
};

class ArrayDiscovery : public simtest::SimCommandTest {
protected:
    static void SetUpTestSuite() { STORAGEMOD::RegisterOperations(); }

    // A controller with the drives and logical drives, as the device discovery places.
    void Start(const std::string& logicalDrives, const std::string& more = "",
               std::uint16_t maxLogical = 64, std::uint16_t maxPhysical = 128) {
        LoadConfig(
            R"({"controllers": [)" +
            PervanController("ctl", 2,
                             Drives() + R"(, "logicalDrives": [)" + logicalDrives + "]" + more) +
            "]}");
        Place(AdapterAddress("ctl"), maxLogical, maxPhysical);
    }
    void Place(const std::string& address, std::uint16_t maxLogical, std::uint16_t maxPhysical) {
        root_ = Schema::ModRoot::Create();
        controller_ =
            Core::DevicePtr(new Schema::ArrayController(address, maxLogical, maxPhysical, "ctl"));
        root_->ReceiveDevice(controller_);
        controller_->SetAttributeFromString(ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK);
    }
    Schema::ArrayController& Controller() {
        return static_cast<Schema::ArrayController&>(*controller_);
    }
    Core::OperationReturn Run() {
        mark_ = machine_->Log().Mark();
        Operations::DiscoverArray operation;
        return operation.visit(Controller());
    }
    // A reenumeration of the controller; the result of its array discovery.
    Core::OperationReturn Pass() {
        mark_ = machine_->Log().Mark();
        ArraysOnly policy;
        for (const auto& result : controller_->Reenumerate(policy))
            if (result.AttributeEquals(ATTR_NAME_OPERATION_NAME, OPERATION_DISCOVER_ARRAYS))
                return result;
        ADD_FAILURE() << "array discovery did not run";
        return Core::OperationReturn(ATTR_VALUE_STATUS_FAILURE);
    }
    // The arrays below the controller, by number.
    std::vector<Schema::Array*> Arrays() {
        std::vector<Schema::Array*> arrays;
        for (const Core::DevicePtr& child : Children(*controller_))
            if (auto* a = dynamic_cast<Schema::Array*>(child.Get())) arrays.push_back(a);
        std::stable_sort(arrays.begin(), arrays.end(), [](Schema::Array* a, Schema::Array* b) {
            return a->GetArrayNumber() < b->GetArrayNumber();
        });
        return arrays;
    }
    std::vector<std::string> Shapes() {
        std::vector<std::string> shapes;
        for (Schema::Array* a : Arrays()) shapes.push_back(Shape(*a));
        return shapes;
    }
    // The units of the BMIC commands with opcode since the last run; a read that first asks for
    // its size and then reads again counts once.
    std::vector<int> Units(std::uint8_t opcode) {
        std::vector<int> units;
        for (const auto& r : machine_->Log().BmicSince(opcode, mark_))
            if (units.empty() || units.back() != r.bmicUnit) units.push_back(r.bmicUnit);
        return units;
    }
    static std::vector<const Core::Device*> Nodes(const std::vector<Core::DevicePtr>& devices) {
        std::vector<const Core::Device*> nodes;
        for (const Core::DevicePtr& d : devices) nodes.push_back(d.Get());
        return nodes;
    }
    void Place(std::uint16_t number, const char* level, std::vector<std::uint16_t> drives) {
        OnController("ctl", [&](sim::Controller& c) {
            std::string why;
            ASSERT_NE(nullptr, sim::PlaceLogicalDrive(c, number, level, drives, why)) << why;
        });
    }

    Core::DevicePtr root_;
    Core::DevicePtr controller_;
    std::uint64_t mark_ = 0;
};

TEST_F(ArrayDiscovery, LogicalDrivesSharingADataDriveFormOneArray) {
    Start(Mirror(1, 2) + ", " + Mirror(3, 4) + ", " + Mirror(1, 2));
    ASSERT_TRUE(Run().IsSuccess());
    EXPECT_EQ((std::vector<std::string>{"A0 ld{0,2} d{0,1}", "A1 ld{1} d{2,3}"}), Shapes());
    // Identify, then configuration and status of the three logical drives only.
    EXPECT_EQ(1u, Units(0x11).size());
    EXPECT_EQ((std::vector<int>{0, 1, 2}), Units(0x50));
    EXPECT_EQ((std::vector<int>{0, 1, 2}), Units(0x12));
    EXPECT_TRUE(machine_->Log().StateChangesSince(mark_).empty());

    // Each array knows the address the controller reports for its logical drives.
    const std::vector<Schema::Array*> arrays = Arrays();
    ASSERT_EQ(2u, arrays.size());
    std::vector<int> numbers;
    std::vector<std::string> targets;
    for (const auto& [address, number] : arrays[0]->GetLogicalDevices()) {
        numbers.push_back(number);
        targets.push_back(FieldOf(address, DeviceAddress::kTarget));
        EXPECT_EQ("LOCAL_LOGICAL_DEVICE", FieldOf(address, DeviceAddress::kNodeKind))
            << "reported by the controller";
    }
    EXPECT_EQ((std::vector<int>{0, 2}), numbers);
    ASSERT_EQ(2u, targets.size());
    EXPECT_NE(targets[0], targets[1]);
    EXPECT_EQ("AC:ctl,A:1", arrays[1]->GetAttributeString(ATTR_NAME_UNIQUE_ID));

    // Logical drive 2 on {1,2} shares a drive with both: it joins the first, array 1 keeps its
    // drives.
    Place(2, "1", {1, 2});
    ASSERT_TRUE(Run().IsSuccess());
    EXPECT_EQ((std::vector<std::string>{"A0 ld{0,2} d{0,1,2}", "A1 ld{1} d{2,3}"}), Shapes());
}

// An array of the tree that holds everything found but its list of logical devices is not taken
// as it stands: the list comes out as the controller reports it, in logical drive order.
TEST_F(ArrayDiscovery, AnArrayWithOtherLogicalDevicesTakesTheFoundOnes) {
    Start(Mirror(1, 2) + ", " + Mirror(3, 4) + ", " + Mirror(1, 2));
    ASSERT_TRUE(Run().IsSuccess());
    const Schema::Array::LogicalDeviceList found = Arrays()[0]->GetLogicalDevices();
    ASSERT_EQ(2u, found.Size());
    const auto first = *found.Begin(), second = *std::next(found.Begin());
    using List = Schema::Array::LogicalDeviceList;
    const std::vector<std::pair<const char*, List>> stale = {
        {"another address", List{first, {first.first, 2}}},
        {"one missing", List{first}},
        {"one more", List{first, second, {second.first, 5}}},
        {"out of order", List{second, first}},
        {"none", List{}},
    };
    for (const auto& [name, list] : stale) {
        SCOPED_TRACE(name);
        Schema::Array& held = *Arrays()[0];
        const Core::DevicePtr replaced(new Schema::Array(
            held.GetArrayNumber(), held.GetLogicalDriveMap(), held.GetDataDriveMap(),
            held.GetTransientDriveMap(), held.GetSpareDriveMap(), held.GetActiveSpareDriveMap(),
            held.GetFailedDriveMap(), list, held.GetSpareRebuildMode(),
            held.GetAccelerationMode()));
        replaced->SetAttributes(held);
        controller_->RemoveDevice(held.GetSelf());
        controller_->ReceiveDevice(replaced);
        ASSERT_TRUE(Run().IsSuccess());
        EXPECT_TRUE(Arrays()[0]->GetLogicalDevices() == found);
        EXPECT_EQ((std::vector<std::string>{"A0 ld{0,2} d{0,1}", "A1 ld{1} d{2,3}"}), Shapes());
    }
}

TEST_F(ArrayDiscovery, LogicalDrivesInRapidParityInitialisationCountOnlyWhereSupported) {
    for (const char* status : {"rpi-queued", "rpi-in-progress"}) {
        SCOPED_TRACE(status);
        Start(Mirror(1, 2) + ", " + Mirror(3, 4, std::string(R"("status": ")") + status + "\"") +
              ", " + Mirror(5, 6));
        ASSERT_TRUE(Run().IsSuccess());
        EXPECT_EQ((std::vector<std::string>{"A0 ld{0} d{0,1}", "A1 ld{2} d{4,5}"}), Shapes());
        // Logical drive 1 does not count: the reads go on to the controller's last number.
        EXPECT_EQ(64u, Units(0x50).size());

        Controller().SetAttributeFromString(ATTR_NAME_RAPID_PARITY_INITIALIZATION_SUPPORTED,
                                            ATTR_VALUE_RAPID_PARITY_INITIALIZATION_SUPPORTED_TRUE);
        ASSERT_TRUE(Run().IsSuccess());
        EXPECT_EQ(
            (std::vector<std::string>{"A0 ld{0} d{0,1}", "A1 ld{1} d{2,3}", "A2 ld{2} d{4,5}"}),
            Shapes());
        EXPECT_EQ(3u, Units(0x50).size());
        scope_.reset();
        machine_.reset();
    }
}

// Where rereads come again soon each logical drive's decoding is kept: the next pass sends the
// same commands and takes it only when their answers and the controller's inputs are the same.
TEST_F(ArrayDiscovery, KeptDecodingsServeOnlyTheSameAnswersAndInputs) {
    const Core::DecodedReadsKept kept;
    Start(Mirror(1, 2) + ", " + Mirror(3, 4, R"("status": "rpi-queued")") + ", " + Mirror(5, 6));
    const std::vector<std::string> first{"A0 ld{0} d{0,1}", "A1 ld{2} d{4,5}"};
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass);
        ASSERT_TRUE(Run().IsSuccess());
        EXPECT_EQ(first, Shapes());
        EXPECT_EQ(64u, Units(0x50).size());
        EXPECT_EQ(64u, Units(0x12).size());
    }

    // An input no answer shows: logical drive 1 counts now.
    Controller().SetAttributeFromString(ATTR_NAME_RAPID_PARITY_INITIALIZATION_SUPPORTED,
                                        ATTR_VALUE_RAPID_PARITY_INITIALIZATION_SUPPORTED_TRUE);
    ASSERT_TRUE(Run().IsSuccess());
    EXPECT_EQ((std::vector<std::string>{"A0 ld{0} d{0,1}", "A1 ld{1} d{2,3}", "A2 ld{2} d{4,5}"}),
              Shapes());
    EXPECT_EQ((std::vector<int>{0, 1, 2}), Units(0x50));
    EXPECT_EQ((std::vector<int>{0, 1, 2}), Units(0x12));

    // One answer changed: logical drive 2 moved; the others are taken as kept.
    Place(2, "1", {5, 6});
    ASSERT_TRUE(Run().IsSuccess());
    EXPECT_EQ((std::vector<std::string>{"A0 ld{0} d{0,1}", "A1 ld{1} d{2,3}", "A2 ld{2} d{5,6}"}),
              Shapes());
    EXPECT_EQ((std::vector<int>{0, 1, 2}), Units(0x50));
    EXPECT_EQ((std::vector<int>{0, 1, 2}), Units(0x12));
    EXPECT_TRUE(machine_->Log().StateChangesSince(mark_).empty());
}

// Inside a scope holding the logical drives' answers (the quick configuration's), a logical drive
// whose reads were served standing held answers is taken as kept, its reads not asked again,
// until a write to that drive or a drop of every held answer: then its reads reach the
// controller and what changed there is found. Drive 2 moves on the controller before each change.
TEST_F(ArrayDiscovery, HeldAnswersServeALogicalDriveUntilAWriteToItOrADrop) {
    std::string path;  // the controller's, once loaded
    const auto write = [&path](std::uint16_t unit) {
        return [&path, unit] { WriteLogicalDriveLabel(path, unit); };
    };
    const std::vector<std::string> before{"A0 ld{0} d{0,1}", "A1 ld{1} d{2,3}", "A2 ld{2} d{4,5}"};
    const std::vector<std::string> moved{"A0 ld{0} d{0,1}", "A1 ld{1} d{2,3}", "A2 ld{2} d{5,6}"};
    const struct {
        const char* change;
        std::function<void()> apply;
        std::vector<std::string> found;
        std::vector<int> read;  // the logical drives whose configuration reached the controller
    } cases[] = {
        {"none", [] {}, before, {}},
        {"a write to another logical drive", write(0), before, {0}},
        {"a write to the logical drive", write(2), moved, {2}},
        {"every held answer dropped",
         [&path] { CommandCache::Invalidate(path); },
         moved,
         {0, 1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        Start(Mirror(1, 2) + ", " + Mirror(3, 4) + ", " + Mirror(5, 6));
        path = AdapterAddress("ctl");
        const Core::DecodedReadsKept kept;
        const CommandCache::LogicalDriveReadScope scope(path);
        // Read, then compared with the held answers, then taken as standing.
        for (int pass = 0; pass < 3; ++pass) {
            ASSERT_TRUE(Run().IsSuccess());
            EXPECT_EQ(before, Shapes());
        }
        Place(2, "1", {5, 6});
        c.apply();
        ASSERT_TRUE(Run().IsSuccess());
        EXPECT_EQ(c.found, Shapes());
        EXPECT_EQ(c.read, Units(0x50));
    }
}

// A kept decoding is the logical drive's own: what merged into its array in one discovery is not
// part of it in the next, which finds what a discovery without kept decodings finds.
TEST_F(ArrayDiscovery, KeptDecodingsStayTheirLogicalDrivesOwnThroughAMerge) {
    Start(Mirror(1, 2) + ", " + Mirror(1, 2) + ", " + Mirror(3, 4));
    std::vector<std::string> kept;
    {
        const Core::DecodedReadsKept decodings;
        ASSERT_TRUE(Run().IsSuccess());
        EXPECT_EQ((std::vector<std::string>{"A0 ld{0,1} d{0,1}", "A1 ld{2} d{2,3}"}), Shapes());
        // Logical drive 1 leaves array 0 for drives of its own; 0 and 2 answer as before.
        Place(1, "1", {4, 5});
        ASSERT_TRUE(Run().IsSuccess());
        kept = Shapes();
    }
    EXPECT_EQ((std::vector<std::string>{"A0 ld{0} d{0,1}", "A1 ld{1} d{4,5}", "A2 ld{2} d{2,3}"}),
              kept);
    Place(AdapterAddress("ctl"), 64, 128);
    ASSERT_TRUE(Run().IsSuccess());
    EXPECT_EQ(kept, Shapes());
}

// An array found as the tree holds it is left alone, and the next discovery takes its type, number
// and spare mode as compared then while its attributes stay as they were: one written in between
// makes it compare them, and the array is given what a new one would have.
TEST_F(ArrayDiscovery, AnArrayWrittenSinceItWasLastFoundHeldIsComparedAgain) {
    const struct {
        const char* name;
        const char* written;
        const char* found;
    } cases[] = {
        {ATTR_NAME_ARRAY_NUMBER, "7", "1"},
        {ATTR_NAME_SPARE_REBUILD_MODE, ATTR_VALUE_SPARE_REBUILD_MODE_ROAMING,
         ATTR_VALUE_SPARE_REBUILD_MODE_DEDICATED},
        {ATTR_NAME_TYPE, ATTR_VALUE_TYPE_LOGICAL_DRIVE, ATTR_VALUE_TYPE_ARRAY},
    };
    const std::vector<std::string> shapes{"A0 ld{0} d{0,1}", "A1 ld{1} d{2,3}", "A2 ld{2} d{4,5}"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Core::DecodedReadsKept kept;
        Start(Mirror(1, 2) + ", " + Mirror(3, 4) + ", " + Mirror(5, 6));
        // Built, then found held (compared), then found held again (taken as compared).
        for (int pass = 0; pass < 3; ++pass) ASSERT_TRUE(Run().IsSuccess());
        ASSERT_EQ(shapes, Shapes());
        Schema::Array* const written = Arrays()[1];
        written->SetAttributeFromString(c.name, c.written);
        ASSERT_TRUE(Run().IsSuccess());
        EXPECT_EQ(shapes, Shapes());
        ASSERT_EQ(3u, Arrays().size());
        EXPECT_EQ(c.found, Arrays()[1]->GetAttributeString(c.name));
        // The others, unwritten, stay what they were found.
        for (Schema::Array* a : Arrays()) {
            EXPECT_TRUE(a->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY));
            EXPECT_EQ(std::to_string(a->GetArrayNumber()),
                      a->GetAttributeString(ATTR_NAME_ARRAY_NUMBER));
            EXPECT_TRUE(a->AttributeEquals(ATTR_NAME_SPARE_REBUILD_MODE,
                                           ATTR_VALUE_SPARE_REBUILD_MODE_DEDICATED));
        }
    }
}

TEST_F(ArrayDiscovery, AnExtendedCountIsReadUntilThatManyAreFoundOrTheLastNumber) {
    Start(Mirror(1, 2));
    OnController("ctl", [](sim::Controller& c) {
        c.overrides.SetField("IDENTIFY_CONTROLLER", "bConfiguredLogicalDrives", 0xFF);
        c.overrides.SetField("IDENTIFY_CONTROLLER", "wExtendedLogicalUnitCount", 40);
    });
    for (std::uint16_t n = 1; n < 45; ++n) Place(n, "1", {0, 1});
    ASSERT_TRUE(Run().IsSuccess());
    const std::vector<int> units = Units(0x50);
    ASSERT_EQ(40u, units.size());
    EXPECT_EQ(39, units.back());
    ASSERT_EQ(1u, Arrays().size());
    EXPECT_EQ(40u, Arrays()[0]->GetLogicalDriveMap().CountSetBits());
    EXPECT_EQ(40u, Arrays()[0]->GetLogicalDevices().Size());

    // Fewer logical drives than the count: every number up to the controller's limit is read.
    OnController("ctl", [](sim::Controller& c) {
        for (std::uint16_t n = 10; n < 45; ++n) c.logicalDrives.erase(n);
    });
    ASSERT_TRUE(Run().IsSuccess());
    EXPECT_EQ(64u, Units(0x50).size());
    EXPECT_EQ(10u, Arrays()[0]->GetLogicalDriveMap().CountSetBits());
}

TEST_F(ArrayDiscovery, ArraysCarrySparesFailuresTransformationsAndModes) {
    // Two arrays sharing a spare; the second, on the failed drive 7 among others, being transformed
    // from five drives: of those, the one neither a data drive nor a spare now is its transient
    // drive.
    Start(Mirror(1, 2) + ", " + R"({"raid": "5", "gb": 10, "drives": )" + Bays({3, 4, 8}) +
              R"(, "originalDrives": )" + Bays({3, 4, 5, 6, 8}) + "}",
          R"(, "spares": [{"drive": "1I:1:6", "for": ["1I:1:1", "1I:1:3"]}])");
    OnController("ctl", [](sim::Controller& c) {
        c.overrides.SetField("LOGICAL_DRIVE_CONFIG", "bMoreUnitFlags", 0x09);
    });
    ASSERT_TRUE(Run().IsSuccess());
    EXPECT_EQ(
        (std::vector<std::string>{"A0 ld{0} d{0,1} s{5}", "A1 ld{1} d{2,3,7} t{4} s{5} f{7}"}),
        Shapes());
    EXPECT_EQ(1u, Units(0x55).size()) << "only the drive being transformed";
    for (Schema::Array* a : Arrays()) {
        EXPECT_EQ(1u, a->GetSpareRebuildMode()) << "spares and predictive activation";
        EXPECT_EQ(0, a->GetAccelerationMode()) << "the controller has no I/O bypass";
    }
    Controller().SetAttributeFromString(ATTR_NAME_IO_BYPASS_SUPPORTED,
                                        ATTR_VALUE_IO_BYPASS_SUPPORTED_TRUE);
    OnController("ctl", [](sim::Controller& c) {
        c.overrides.SetField("LOGICAL_DRIVE_CONFIG", "bMoreUnitFlags", 0x08);
    });
    ASSERT_TRUE(Run().IsSuccess());
    for (Schema::Array* a : Arrays()) {
        EXPECT_EQ(1, a->GetAccelerationMode());
        EXPECT_EQ(0u, a->GetSpareRebuildMode()) << "no predictive activation";
    }
}

TEST_F(ArrayDiscovery, ArraysWithoutLogicalDrivesStayUnlessMarkedOrOverlapping) {
    Start(Mirror(1, 2) + ", " + Mirror(3, 4));
    ASSERT_TRUE(Pass().IsSuccess());
    // Three arrays without logical drives: one on free drives, one marked by a configuration
    // operation, one overlapping a found array.
    auto driveless = [&](std::initializer_list<std::uint16_t> drives, std::uint16_t number) {
        PhysicalDriveMap data(std::uint16_t{128});
        for (std::uint16_t d : drives) data.SetBit(d);
        auto* array = new Schema::Array(
            number, LogicalDriveMap(std::uint16_t{64}), data, PhysicalDriveMap(std::uint16_t{128}),
            PhysicalDriveMap(std::uint16_t{128}), PhysicalDriveMap(std::uint16_t{128}),
            PhysicalDriveMap(std::uint16_t{128}), {}, 0, 0);
        controller_->ReceiveDevice(Core::DevicePtr(array));
        return array;
    };
    driveless({4, 5}, 7);
    driveless({6}, 8)->MarkConfigurationChanged();
    driveless({1, 7}, 9);
    ASSERT_EQ(5u, Arrays().size());
    ASSERT_TRUE(Pass().IsSuccess());
    EXPECT_EQ((std::vector<std::string>{"A0 ld{0} d{0,1}", "A1 ld{1} d{2,3}", "A2 ld{} d{4,5}"}),
              Shapes());
}

// An array still waiting for its logical drive is what the pass makes of its data and spare
// drives alone: whatever else the tree's device holds (other maps, a rebuild mode without spares,
// another number, maps of other sizes) is made so again, and one that already is stays as it is.
TEST_F(ArrayDiscovery, ArraysWaitingForALogicalDriveAreMadeOfTheirDataAndSparesAlone) {
    const auto map = [](std::uint16_t drives, std::initializer_list<std::uint16_t> bits) {
        PhysicalDriveMap made(drives);
        for (std::uint16_t d : bits) made.SetBit(d);
        return made;
    };
    const struct {
        const char* name;
        std::uint16_t number;
        std::initializer_list<std::uint16_t> data, transient, spares, activeSpares, failed;
        std::uint32_t mode;
        std::uint16_t logicalSize, physicalSize;
        const char* shape;
        std::uint32_t modeAfter;
    } cases[] = {
        {"as discovery makes it", 1, {4, 5}, {}, {}, {}, {}, 0, 64, 128, "A1 ld{} d{4,5}", 0},
        {"with spares", 1, {4, 5}, {}, {6}, {}, {}, 1, 64, 128, "A1 ld{} d{4,5} s{6}", 1},
        {"transient drives", 1, {4, 5}, {6}, {}, {}, {}, 0, 64, 128, "A1 ld{} d{4,5}", 0},
        {"active spares", 1, {4, 5}, {}, {6}, {6}, {}, 1, 64, 128, "A1 ld{} d{4,5} s{6}", 1},
        {"failed drives", 1, {4, 5}, {}, {}, {}, {5}, 0, 64, 128, "A1 ld{} d{4,5}", 0},
        {"a mode without spares", 1, {4, 5}, {}, {}, {}, {}, 1, 64, 128, "A1 ld{} d{4,5}", 0},
        {"another number", 4, {4, 5}, {}, {}, {}, {}, 0, 64, 128, "A1 ld{} d{4,5}", 0},
        {"smaller maps", 1, {4, 5}, {}, {}, {}, {}, 0, 32, 64, "A1 ld{} d{4,5}", 0},
        {"no data drives", 1, {}, {6}, {}, {}, {}, 0, 64, 128, "A1 ld{} d{}", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start(Mirror(1, 2));
        ASSERT_TRUE(Pass().IsSuccess());
        const PhysicalDriveMap data = map(128, c.data);
        controller_->ReceiveDevice(Core::DevicePtr(new Schema::Array(
            c.number, LogicalDriveMap(c.logicalSize), data, map(c.physicalSize, c.transient),
            map(128, c.spares), map(c.physicalSize, c.activeSpares), map(c.physicalSize, c.failed),
            {}, c.mode, 1)));
        // The discovery alone: a reenumeration would first mark the array, and no marked array
        // is left as it is.
        ASSERT_TRUE(Run().IsSuccess());
        const std::vector<Schema::Array*> arrays = Arrays();
        ASSERT_EQ(2u, arrays.size());
        Schema::Array& waiting = *arrays[1];
        EXPECT_EQ(Shape(waiting), c.shape);
        EXPECT_EQ(waiting.GetSpareRebuildMode(), c.modeAfter);
        EXPECT_EQ(waiting.GetAccelerationMode(), 1u);
        EXPECT_EQ(waiting.GetAttributeString(ATTR_NAME_ARRAY_NUMBER), "1");
        // The sizes of the maps discovery makes for the controller.
        EXPECT_EQ(waiting.GetLogicalDriveMap().BitCapacity(),
                  LogicalDriveMap(Controller()).BitCapacity());
        for (DriveMap* made : {&waiting.GetTransientDriveMap(), &waiting.GetActiveSpareDriveMap(),
                               &waiting.GetFailedDriveMap()})
            EXPECT_EQ(made->BitCapacity(), PhysicalDriveMap(Controller()).BitCapacity());
    }
}

TEST_F(ArrayDiscovery, AFailedPassAddsNothingAndKeepsWhatThePreviousOneFound) {
    Start(Mirror(1, 2) + ", " + Mirror(3, 4) + ", " + Mirror(5, 6) + ", " + Mirror(7, 8), "", 32);
    ASSERT_TRUE(Pass().IsSuccess());
    std::vector<std::string> before;
    CollectIds(*controller_, before);
    ASSERT_EQ(1u + 4 + 4, before.size()) << "four arrays with a logical drive each";
    const std::vector<Core::DevicePtr> arrays = Children(*controller_);

    // The status read of logical drive 3 fails, and logical drive 0 is gone meanwhile.
    OnController("ctl", [](sim::Controller& c) { c.logicalDrives.erase(0); });
    machine_->Inject(sim::Fault::Reject().OnBmic(0x12).After(3).Times(1));
    const Core::OperationReturn failed = Pass();
    EXPECT_FALSE(failed.IsSuccess());
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3}), Units(0x12));
    std::vector<std::string> after;
    CollectIds(*controller_, after);
    EXPECT_EQ(before, after);
    EXPECT_EQ(Nodes(arrays), Nodes(Children(*controller_))) << "the same nodes";
    for (const Core::DevicePtr& a : arrays) EXPECT_TRUE(a->IsValid());

    // The next good pass drops what is really gone.
    ASSERT_TRUE(Pass().IsSuccess());
    EXPECT_EQ(3u, Arrays().size());
}

TEST_F(ArrayDiscovery, FailingCommandsStopThePass) {
    struct Case {
        std::uint8_t opcode;
        std::uint32_t after;
        std::vector<int> statusUnits;
    };
    const Case cases[] = {{0x11, 0, {}}, {0x50, 1, {0}}, {0x12, 0, {0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.opcode);
        Start(Mirror(1, 2) + ", " + Mirror(3, 4), "", 32);
        machine_->Inject(sim::Fault::Reject().OnBmic(c.opcode).After(c.after).Times(1));
        const Core::OperationReturn result = Run();
        EXPECT_FALSE(result.IsSuccess());
        EXPECT_TRUE(result.HasAttribute(ATTR_NAME_SCSI_STATUS));
        EXPECT_TRUE(Arrays().empty());
        EXPECT_EQ(c.statusUnits, Units(0x12));
        scope_.reset();
        machine_.reset();
    }
}

TEST_F(ArrayDiscovery, AnIdentifyThatMovedTooLittleStopsThePassWithItsLowLevelStatus) {
    // GOOD status with nothing, or with less than the identify structure, is no identify data:
    // the pass stops as on a refusal, with the short transfer as its low-level status.
    for (const std::uint32_t moved : {0u, 64u}) {
        SCOPED_TRACE(moved);
        Start(Mirror(1, 2), "", 32);
        machine_->Inject(sim::Fault::Short(moved).OnBmic(0x11).Times(1));
        const Core::OperationReturn result = Run();
        EXPECT_FALSE(result.IsSuccess());
        EXPECT_EQ(std::to_string(kShortTransfer),
                  result.GetAttributeString(ATTR_NAME_LOW_LEVEL_STATUS));
        EXPECT_TRUE(Arrays().empty());
        EXPECT_TRUE(Units(0x12).empty()) << "nothing read after the identify";
        scope_.reset();
        machine_.reset();
    }
}

TEST_F(ArrayDiscovery, LargeControllersReadAtTheSizesTheirRepliesState) {
    auto loaded =
        sim::Machine::FromFile(std::string(KVT_ROOT_DIR) + "/sim/tests/configs/large.json");
    ASSERT_TRUE(loaded.ok()) << loaded.error;
    Install(std::move(loaded.machine));
    Place(AdapterAddress("big"), 64, 256);
    ASSERT_TRUE(Run().IsSuccess());
    // Identify Controller asks for its size, then reads the 1120 bytes it states.
    auto lengths = [&](std::uint8_t opcode) {
        std::vector<std::uint32_t> out;
        for (const auto& r : machine_->Log().BmicSince(opcode, mark_)) out.push_back(r.length);
        return out;
    };
    EXPECT_EQ((std::vector<std::uint32_t>{1024, 1120}), lengths(0x11));
    const std::vector<Schema::Array*> arrays = Arrays();
    ASSERT_EQ(40u, arrays.size());
    EXPECT_EQ("A0 ld{0} d{0,1} s{140}", Shape(*arrays[0]));
    EXPECT_EQ("A39 ld{39} d{84,85,86,87}", Shape(*arrays[39]));
    EXPECT_EQ(32u, arrays[0]->GetDataDriveMap().GetSize());

    // The controller remembers the size: the next pass reads it at once.
    ASSERT_TRUE(Run().IsSuccess());
    EXPECT_EQ((std::vector<std::uint32_t>{1120}), lengths(0x11));
    EXPECT_EQ(40u, Units(0x12).size()) << "one status read each";
}

TEST_F(ArrayDiscovery, SizesClaimedByRepliesAreBoundedByTheTransferLength) {
    Start(Mirror(1, 2));
    OnController("ctl", [](sim::Controller& c) {
        c.overrides.SetField("IDENTIFY_CONTROLLER", "dwTotalStructureLength", 0xFFFFFFFF);
        c.overrides.SetField("LOGICAL_DRIVE_CONFIG", "dwTotalStructureLength", 0x7FFFFFFF);
        c.overrides.SetField("LOGICAL_DRIVE_STATUS", "dwTotalStructureLength", 0x00100000);
    });
    ASSERT_TRUE(Run().IsSuccess());
    EXPECT_EQ((std::vector<std::string>{"A0 ld{0} d{0,1}"}), Shapes());
    // Identify Controller is bounded by the CDB's 16 bits; the logical-drive reads believe only a
    // length between their default and 64 KiB and otherwise read their default again.
    const struct {
        std::uint8_t opcode;
        std::uint32_t length;
    } reads[] = {{0x11, 65535}, {0x50, 1024}, {0x12, 3584}};
    for (const auto& read : reads) {
        const auto sent = machine_->Log().BmicSince(read.opcode, mark_);
        ASSERT_EQ(2u, sent.size()) << int(read.opcode);
        EXPECT_EQ(read.length, sent.back().length) << int(read.opcode);
    }
}

// Logical-drive discovery on an array the test places.
class LogicalDriveDiscovery : public ArrayDiscovery {
protected:
    // An array on one drive (arrays on the same drive are one device).
    Schema::Array& AddArray(std::initializer_list<std::uint16_t> logicalDrives,
                            const Schema::Array::LogicalDeviceList& records,
                            std::uint16_t drive = 0) {
        LogicalDriveMap map(std::uint16_t{64});
        for (std::uint16_t n : logicalDrives) map.SetBit(n);
        PhysicalDriveMap data(std::uint16_t{128});
        data.SetBit(drive);
        auto* array = new Schema::Array(0, map, data, data, data, data, data, records, 0, 0);
        controller_->ReceiveDevice(Core::DevicePtr(array));
        return *array;
    }
    // One run with a context whose source id is source (none: no setting).
    std::vector<std::pair<int, std::string>> Discover(Schema::Array& array, const char* source) {
        Operations::DiscoverLogicalDrive operation;
        Common::shared_ptr<Core::ReenumerateContext> context(new Core::ReenumerateContext());
        if (source) context->SetSetting(ATTR_NAME_REENUMERATE_SOURCE_DEVICE_ID, source);
        operation.SetReenumerateContext(context);
        EXPECT_TRUE(operation.visit(array).IsSuccess());
        std::vector<std::pair<int, std::string>> drives;
        for (const Core::DevicePtr& child : Children(array)) {
            auto* drive = dynamic_cast<Schema::LogicalDrive*>(child.Get());
            if (drive)
                drives.emplace_back(std::stoi(drive->GetAttributeString(ATTR_NAME_DRIVE_NUMBER)),
                                    drive->GetDevicePath());
        }
        return drives;
    }
};

TEST_F(LogicalDriveDiscovery, APassStartedOnTheArrayRebuildsFromItsMap) {
    Start(Mirror(1, 2));
    Schema::Array& array = AddArray({0, 5, 31}, {{"stored", 7}});
    const std::string id = array.GetAttributeString(ATTR_NAME_UNIQUE_ID);
    const auto drives = Discover(array, id.c_str());
    ASSERT_EQ(3u, drives.size());
    EXPECT_EQ((std::vector<int>{0, 5, 31}),
              (std::vector<int>{drives[0].first, drives[1].first, drives[2].first}));
    // Logical drive 0 is reported; 5 and 31 get the local address of their number.
    EXPECT_EQ("LOCAL_LOGICAL_DEVICE", FieldOf(drives[0].second, DeviceAddress::kNodeKind));
    EXPECT_EQ(0, DeviceAddress::GetLogicalDeviceNumber(drives[0].second));
    EXPECT_EQ("LOCAL_LOGICAL_DRIVE", FieldOf(drives[2].second, DeviceAddress::kNodeKind));
    EXPECT_EQ("BMIC:31", FieldOf(drives[2].second, DeviceAddress::kTarget));
    // Found again: merged, not added.
    const std::vector<Core::DevicePtr> children = Children(array);
    Discover(array, id.c_str());
    EXPECT_EQ(Nodes(children), Nodes(Children(array)));
}

TEST_F(LogicalDriveDiscovery, OtherPassesTakeTheStoredRecords) {
    Start(Mirror(1, 2));
    Schema::Array& array = AddArray({0, 5}, {{"first", 3}, {"second", 1}});
    std::string other = array.GetAttributeString(ATTR_NAME_UNIQUE_ID);
    for (char& c : other) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* source : {static_cast<const char*>(nullptr), "AC:ctl", other.c_str()}) {
        SCOPED_TRACE(source ? source : "no setting");
        const auto drives = Discover(array, source);
        EXPECT_EQ((std::vector<std::pair<int, std::string>>{{3, "first"}, {1, "second"}}), drives);
    }
    Schema::Array& empty = AddArray({}, {}, 1);
    EXPECT_TRUE(Discover(empty, nullptr).empty());
}

}  // namespace
