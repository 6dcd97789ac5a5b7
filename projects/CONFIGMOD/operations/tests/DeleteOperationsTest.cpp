// Deleting logical drives and arrays: the deletable-drive and deletable-array filters on small
// trees, and the deletions against the simulated controller.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CONFIGMOD/operations/src/RegisterOperations.h"
#include "CONFIGMOD/operations/src/create/ControllerDefaults.h"
#include "CONFIGMOD/operations/src/create/CreateKeys.h"
#include "CONFIGMOD/operations/src/create/CreateOperations.h"
#include "CONFIGMOD/operations/src/filters/ClearFilters.h"
#include "CONFIGMOD/operations/src/filters/DeletionFilters.h"
#include "CONFIGMOD/operations/tests/ConfigTestSupport.h"
#include "STORAGEMOD/operations/src/maintenance/WriteStorageReenumerate.h"
#include "STORAGEMOD/operations/src/reads/logicaldrive/LogicalDriveReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"

namespace {

using configtest::Attributes;

// A healthy controller whose array 0 holds volumes 1 and 2, 2 being the last deletable one.
struct DeletableTree : configtest::Tree {
    // Every case in ReasonsByCase starts from this state and then edits it, so a verdict other
    // than the one for a healthy tree comes from that edit. The three controller attributes are
    // set here because several cases work by taking one of them away again.
    DeletableTree() {
        configtest::Set(controller,
                        {{ATTR_NAME_SSD_CACHING_ENABLED, ATTR_VALUE_SSD_CACHING_ENABLED_TRUE},
                         {ATTR_NAME_MOVE_LUN_SUPPORTED, ATTR_VALUE_MOVE_LUN_SUPPORTED_TRUE},
                         {ATTR_NAME_CACHE_STATUS, ATTR_VALUE_CACHE_STATUS_OK}});
        // The value "2" has to equal the number given to the second AddLogicalDrive below; that
        // match is what makes `last` the last deletable volume and `first` the one that needs move
        // support.
        array = AddArray(0, {{ATTR_NAME_LAST_DELETEABLE_LOGICAL_DRIVE, "2"},
                             {ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK}});
        first = AddLogicalDrive(array, 1, {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK}});
        last = AddLogicalDrive(array, 2, {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK}});
    }
    // Handles into the tree, kept so that an edit can reach a single device without searching for
    // it.
    Core::DevicePtr array, first, last;
};

// Builds a new filter for each question and reduces its answer to one string: "available" when the
// drive may be deleted, otherwise the unavailable reason. Expected values in the table can
// therefore be plain strings.
std::string DeleteVerdict(const Core::DevicePtr& drive) {
    return configtest::Reason(FilterDeleteableLogicalDrive().Apply(drive));
}

// Table-driven: each row names an edit to a healthy DeletableTree, the volume to ask about and the
// expected answer. Neighbouring rows often differ in one condition, so read them in pairs: the
// first row of a pair shows the refusal or approval, the second what turns it around.
TEST(DeleteableLogicalDrive, ReasonsByCase) {
    struct Case {
        const char* what;
        // A plain function pointer is enough because the lambdas in the table capture nothing; an
        // edit reaches its devices through the tree it is handed.
        void (*edit)(DeletableTree&);
        bool onLast;  // the filter asks about volume 2, else volume 1
        const char* reason;
    };
    const Case cases[] = {
        {"last deletable, healthy", [](DeletableTree&) {}, true, "available"},
        {"not last, movable", [](DeletableTree&) {}, false, "available"},
        {"array without a last deletable volume",
         [](DeletableTree& t) {
             // Volume 2 is asked about, which was deletable in the first row. With the array no
             // longer naming a last deletable volume the filter cannot place it, and the answer is
             // the unknown reason, not approval.
             t.array->RemoveAttribute(ATTR_NAME_LAST_DELETEABLE_LOGICAL_DRIVE);
         },
         true, ATTR_VALUE_UNAVAILABLE_REASON_UNKNOWN},
        {"not last without move support",
         [](DeletableTree& t) { t.controller->RemoveAttribute(ATTR_NAME_MOVE_LUN_SUPPORTED); },
         false, ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED},
        {"last needs no move support",
         [](DeletableTree& t) { t.controller->RemoveAttribute(ATTR_NAME_MOVE_LUN_SUPPORTED); },
         true, "available"},
        {"one failed volume, the one asked about",
         [](DeletableTree& t) {
             // Volume 1 is both the failed one and the one asked about, so its own failure does
             // not stand in the way of its deletion. The next row adds a failure on volume 2, and
             // the same question is refused.
             configtest::Set(t.first, {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_FAILED}});
         },
         false, "available"},
        {"two failed volumes",
         [](DeletableTree& t) {
             // Volume 1 is still the one asked about, but now another volume of the array has
             // failed too. That second failure is what turns the previous row's "available" into a
             // refusal.
             configtest::Set(t.first, {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_FAILED}});
             configtest::Set(t.last, {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_FAILED}});
         },
         false, ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_FAILED_LOGICAL_DRIVE},
        {"cache volume failing SED qualification, controller waiting",
         [](DeletableTree& t) {
             // Volume 1 is not the last of its array, and as a cache volume that would normally
             // refuse it, as the next row shows. The failed qualification status together with the
             // missing SSD caching attribute lifts that rule.
             configtest::Set(t.first, {{ATTR_NAME_CACHING_ASSOCIATION,
                                        ATTR_VALUE_CACHING_ASSOCIATION_CACHE_LUN},
                                       {ATTR_NAME_STATUS, ATTR_VALUE_STATUS_SED_QUAL_FAILED}});
             t.controller->RemoveAttribute(ATTR_NAME_SSD_CACHING_ENABLED);
         },
         false, "available"},
        {"cache volume not last in its cache array",
         [](DeletableTree& t) {
             // Move support is still on the controller here, and an ordinary volume 1 would be
             // available because of it. For a cache volume it does not help: the position in the
             // array decides.
             configtest::Set(t.first, {{ATTR_NAME_CACHING_ASSOCIATION,
                                        ATTR_VALUE_CACHING_ASSOCIATION_CACHE_LUN}});
         },
         false, ATTR_VALUE_UNAVAILABLE_REASON_NOT_LAST_CACHE_LOGICAL_DRIVE_IN_CACHE_ARRAY},
        {"write-back cache volume",
         [](DeletableTree& t) {
             // Volume 2 is used so that the position rule just above cannot be the cause; the
             // write-back policy alone brings the refusal.
             configtest::Set(
                 t.last, {{ATTR_NAME_CACHING_ASSOCIATION, ATTR_VALUE_CACHING_ASSOCIATION_CACHE_LUN},
                          {ATTR_NAME_CACHE_WRITE_POLICY, ATTR_VALUE_CACHE_WRITE_POLICY_WRITEBACK}});
         },
         true, ATTR_VALUE_UNAVAILABLE_REASON_CACHE_IS_WRITEBACK},
        {"write-back cache volume whose pair failed at power-up",
         [](DeletableTree& t) {
             // Same state as the row before plus the pair's failed state, which overrides the
             // write-back refusal.
             configtest::Set(
                 t.last,
                 {{ATTR_NAME_CACHING_ASSOCIATION, ATTR_VALUE_CACHING_ASSOCIATION_CACHE_LUN},
                  {ATTR_NAME_CACHE_WRITE_POLICY, ATTR_VALUE_CACHE_WRITE_POLICY_WRITEBACK},
                  {ATTR_NAME_LU_CACHE_STATE, ATTR_VALUE_LU_CACHE_STATE_PAIR_FAIL_AT_POWERUP}});
         },
         true, "available"},
        {"not yet available without SSD caching",
         [](DeletableTree& t) {
             // Two edits are needed: the status on its own is not what the row is about, but the
             // status on a controller that does not report SSD caching as enabled.
             t.controller->RemoveAttribute(ATTR_NAME_SSD_CACHING_ENABLED);
             configtest::Set(t.last, {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_NOT_YET_AVAILABLE}});
         },
         true, ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_STATUS_NOT_OK},
    };
    // The case's description is appended to the expectation, so a failure names its row; EXPECT
    // lets the remaining rows run.
    for (const Case& c : cases) {
        // A new tree for each row. The edits remove attributes and change statuses, and a shared
        // tree would carry them into later rows.
        DeletableTree tree;
        c.edit(tree);
        EXPECT_EQ(DeleteVerdict(c.onLast ? tree.last : tree.first), c.reason) << c.what;
    }
}

// Two primaries naming each other's numbers as their cache volumes: the partner is tested once.
TEST(DeleteableLogicalDrive, APairingCycleEndsAfterOneLevel) {
    // The cycle runs from volume 2 in array 0 to volume 5 in array 1 and back to volume 2. Besides
    // the verdict, the test shows that the filter returns at all.
    DeletableTree tree;
    // The second array names 5 as its last deletable volume, so the partner does not bring a
    // refusal of its own through its position.
    const Core::DevicePtr other =
        tree.AddArray(1, {{ATTR_NAME_LAST_DELETEABLE_LOGICAL_DRIVE, "5"}});
    const Core::DevicePtr five = tree.AddLogicalDrive(other, 5);
    configtest::Set(tree.last,
                    {{ATTR_NAME_CACHING_ASSOCIATION, ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN},
                     {ATTR_NAME_CACHE_LUN, "5"}});
    // This back reference closes the cycle. A filter that tested the partner's partner in turn
    // would go from 2 to 5 to 2 without end.
    configtest::Set(five,
                    {{ATTR_NAME_CACHING_ASSOCIATION, ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN},
                     {ATTR_NAME_CACHE_LUN, "2"}});
    EXPECT_EQ(DeleteVerdict(tree.last), "available");
}

// A clear would cut a running transformation short: refused while any array reshapes.
TEST(DeleteableConfiguration, RefusedWhileAnArrayIsTransforming) {
    DeletableTree tree;
    // The count is set by hand to match volumes 1 and 2 of the tree, so that the configuration has
    // something to delete.
    configtest::Set(tree.controller, {{ATTR_NAME_LOGICAL_DRIVE_COUNT, "2"}});
    const Core::DevicePtr other = tree.AddArray(1);
    // Asked once before the change: with the second array present but idle the configuration is
    // deletable, so the refusal further down can come from nothing but the transforming attribute.
    EXPECT_EQ("available",
              configtest::Reason(DeleteableConfigurationFilter().Apply(tree.controller)));
    // The attribute goes on the empty second array, not on the one holding the volumes, which
    // shows that the filter looks at the controller's other arrays as well.
    configtest::Set(other,
                    {{ATTR_NAME_IS_ARRAY_TRANSFORMING, ATTR_VALUE_IS_ARRAY_TRANSFORMING_TRUE}});
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_TRANSFORMATION_IN_PROGRESS,
              configtest::Reason(DeleteableConfigurationFilter().Apply(tree.controller)));
}

// Three arrays; the cache array's top volume serves a primary of another array.
TEST(DeleteableArray, CacheVolumesServingItMustBeOnTop) {
    // The bare tree is used instead of DeletableTree because the volumes need their own layout:
    // one primary in each data array and both cache volumes together in array 2.
    configtest::Tree tree;
    configtest::Set(tree.controller,
                    {{ATTR_NAME_SSD_CACHING_ENABLED, ATTR_VALUE_SSD_CACHING_ENABLED_TRUE}});
    const Core::DevicePtr data = tree.AddArray(0);
    const Core::DevicePtr otherData = tree.AddArray(1);
    const Core::DevicePtr cache =
        tree.AddArray(2, {{ATTR_NAME_ARRAY_TYPE, ATTR_VALUE_ARRAY_TYPE_CACHE}});
    tree.AddLogicalDrive(
        data, 0, {{ATTR_NAME_CACHING_ASSOCIATION, ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN}});
    tree.AddLogicalDrive(
        otherData, 1,
        {{ATTR_NAME_CACHING_ASSOCIATION, ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN}});
    // The pairing is told from the cache side: PRIMARY_LUN "0" ties this volume to volume 0 in the
    // first data array. Its offset 0 puts it below the other cache volume at 5000.
    const Core::DevicePtr lowCache = tree.AddLogicalDrive(
        cache, 2, {{ATTR_NAME_PRIMARY_LUN, "0"}, {ATTR_NAME_DATA_OFFSET, "0"}});
    const Core::DevicePtr topCache = tree.AddLogicalDrive(
        cache, 3, {{ATTR_NAME_PRIMARY_LUN, "1"}, {ATTR_NAME_DATA_OFFSET, "5000"}});
    // Deleting the first data array would also take cache volume 2, which has volume 3 above it in
    // the cache array, so the array is refused. The other data array is served by volume 3, the
    // top one, and passes.
    EXPECT_EQ(configtest::Reason(DeleteableArrayFilter().Apply(data)),
              ATTR_VALUE_UNAVAILABLE_REASON_NOT_ALL_LOGICAL_DRIVES_DELETEABLE);
    EXPECT_EQ(configtest::Reason(DeleteableArrayFilter().Apply(otherData)), "available");
    // With its cache volume on top the first array can go as well.
    configtest::Set(lowCache, {{ATTR_NAME_DATA_OFFSET, "9000"}});
    EXPECT_EQ(configtest::Reason(DeleteableArrayFilter().Apply(data)), "available");
    (void)topCache;
}

// Array 0 (bays 1-2) holds volumes 0 and 2; array 1 (bays 3-4) holds volume 1.
constexpr char kDeleteMachine[] = R"({"name": "delete-ld", "controllers": [{"id": "ctl",
  "protocol": "ciss", "slot": 3, "model": "ZK RA-2400", "serial": "ZKT0DELD01",
  "firmware": "4.00", "pci": {"vendor": "0xC1A0", "device": "0x0501"},
  "maxLogicalDrives": 32, "maxPhysicalDrives": 128, "cache": {"mib": 1024},
  "enclosures": [{"port": "CN0", "box": 1, "bays": 4}],
  "drives": [
    {"at": "CN0:1:1", "kind": "sas-hdd", "gb": 600}, {"at": "CN0:1:2", "kind": "sas-hdd", "gb": 600},
    {"at": "CN0:1:3", "kind": "sas-hdd", "gb": 600}, {"at": "CN0:1:4", "kind": "sas-hdd", "gb": 600}
  ],
  "logicalDrives": [
    {"number": 0, "raid": "1", "drives": ["CN0:1:1", "CN0:1:2"], "gb": 10},
    {"number": 2, "raid": "1", "drives": ["CN0:1:1", "CN0:1:2"], "gb": 10},
    {"number": 1, "raid": "1", "drives": ["CN0:1:3", "CN0:1:4"], "gb": 10,
     "status": "improperly-connected"}]}]})";

// Runs the deletions against a simulated controller. Two views are kept apart: Find and Volume
// search the discovered device tree, while Volumes, Offset and Sent read the simulator itself. The
// tests call Reenumerate between a deletion and a look at what the tree then shows.
class DeleteOnMachine : public configtest::ControllerOnMachine {
protected:
    // Has to run before the other helpers, which need controller_ and machine_. A test that wants
    // a different machine parses kDeleteMachine, edits the JSON and passes the dumped text.
    void Begin(const std::string& config = kDeleteMachine) {
        CONFIGMOD::RegisterOperations();
        // Both deletions are enabled before Start, so they are already in force when the
        // controller is first discovered.
        Core::DeviceOperationRegistration::EnableOperation(ATTR_VALUE_TYPE_LOGICAL_DRIVE,
                                                           OPERATION_WRITE_DELETE_LOGICAL_DRIVE);
        Core::DeviceOperationRegistration::EnableOperation(ATTR_VALUE_TYPE_ARRAY,
                                                           OPERATION_WRITE_DELETE_ARRAY);
        // 32 and 128 repeat maxLogicalDrives and maxPhysicalDrives of kDeleteMachine. The tests
        // that edit the configuration leave those two limits as they are.
        Start(config, 32, 128);
    }
    // Searches from the controller downwards for devices whose attribute equals the value. No
    // match gives an empty list, which several tests check by its size.
    Core::DeviceList Find(const char* name, const std::string& value) {
        Core::DeviceFinder finder(controller_);
        finder.AddAttribute(name, Core::AttributeValue(value));
        Core::DeviceList found;
        finder.FindAll(found, Core::DeviceFinder::DIRECTION_DOWN);
        return found;
    }
    // Looks the volume up anew on each call, so the answer follows the current tree. A number that
    // is not there gives an empty pointer; tests use that as proof of a deletion, and otherwise
    // check the pointer before they rely on it.
    Core::DevicePtr Volume(const std::string& number) {
        for (const auto& d : Find(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_LOGICAL_DRIVE))
            if (d->AttributeEquals(ATTR_NAME_DRIVE_NUMBER, number)) return d;
        return Core::DevicePtr();
    }
    // The deletion itself (its guard, the filter, is tested on small trees above).
    Core::OperationReturn Perform(const Core::DevicePtr& device, const char*) {
        // A new operation object per call keeps one deletion's state out of the next. Which volume
        // goes is decided by the device the operation is performed on.
        Common::shared_ptr<Core::DeviceOperation> operation(
            new Operations::WriteDeleteLogicalDrive());
        return device->PerformOperation(operation);
    }
    // Turns the log since mark into text such as "51/2 51/0 ": opcode in hex, unit in decimal and
    // a blank after each entry, the last one included. Entries come in the order they were sent,
    // not in the order of the opcode list. Listing an opcode that is absent from the expected text
    // asserts that it was not sent.
    std::string Sent(std::uint64_t mark, std::initializer_list<std::uint8_t> opcodes) {
        std::string out;
        for (const auto& r : machine_->Log().Since(mark)) {
            // The opcode is optional, and entries without one are other traffic; they must be
            // skipped before the dereference below.
            if (!r.bmicOpcode) continue;
            for (const std::uint8_t op : opcodes) {
                if (*r.bmicOpcode != op) continue;
                // Large enough for any 32-bit unit: two hex digits, a slash, up to ten decimal
                // digits and a blank make 14 characters, 15 with the terminator.
                char text[16];
                std::snprintf(text, sizeof text, "%02X/%u ", op, r.bmicUnit);
                out += text;
            }
        }
        return out;
    }
    // Numbers of the volumes the simulated controller really holds, whatever the tree says. The
    // tests write their expected lists in ascending order, though kDeleteMachine lists volume 2
    // before volume 1.
    std::vector<std::uint16_t> Volumes() {
        std::vector<std::uint16_t> out;
        machine_->Inspect([&](const sim::Hardware& hw) {
            for (const auto& [n, ld] : hw.controllers[0]->logicalDrives) out.push_back(n);
        });
        return out;
    }
    // The lookup throws for a number the controller does not hold, so an offset needed after a
    // deletion has to be read beforehand.
    std::uint64_t Offset(std::uint16_t n) {
        std::uint64_t offset = 0;
        machine_->Inspect([&](const sim::Hardware& hw) {
            offset = hw.controllers[0]->logicalDrives.at(n).geometry.dataOffset;
        });
        return offset;
    }
};

TEST_F(DeleteOnMachine, AVolumeBelowAnotherIsDeletedAndTheOneAboveMovesDown) {
    // Begin registers and enables operations through static calls, whose effect would outlast the
    // test. A process of its own for each body keeps it from reaching the next test.
    configtest::InFreshProcess([&] {
        Begin();
        const Core::DevicePtr zero = Volume("0");
        ASSERT_TRUE(zero);
        // Read now because volume 0 will be gone afterwards; this is the place volume 2 is
        // expected to take.
        const std::uint64_t start = Offset(0);
        // The precondition of the whole test: volume 2 really lies above volume 0, so deleting
        // volume 0 leaves a gap to close.
        ASSERT_LT(start, Offset(2));
        // Taken after Begin, so the commands of the discovery do not show up in what Sent returns.
        const std::uint64_t mark = machine_->Log().Mark();
        const Core::OperationReturn result = Perform(zero, OPERATION_WRITE_DELETE_LOGICAL_DRIVE);
        ASSERT_TRUE(result.IsSuccess()) << simtest::LogText(*machine_);
        EXPECT_EQ(Volumes(), (std::vector<std::uint16_t>{1, 2}));
        // The deletion, then the layout of the array rewritten once: volume 2 takes the space.
        EXPECT_EQ(Sent(mark, {0x51, 0x54, 0x52}), "51/0 54/2 ");
        // Volume 2 now starts exactly where volume 0 did, which confirms that the 54h sent for
        // unit 2 moved it and did not merely rewrite the same layout.
        EXPECT_EQ(Offset(2), start);
    });
}

TEST_F(DeleteOnMachine, AnImproperlyConnectedVolumeHasItsStateBypassedAfter) {
    configtest::InFreshProcess([&] {
        Begin();
        const Core::DevicePtr one = Volume("1");
        ASSERT_TRUE(one);
        // Makes sure that the "improperly-connected" of the configuration arrived in the tree as
        // this status; without it the 52h expected below would have no cause.
        ASSERT_EQ(one->GetAttributeString(ATTR_NAME_STATUS),
                  ATTR_VALUE_STATUS_DRIVE_IMPROPERLY_CONNECTED);
        const std::uint64_t mark = machine_->Log().Mark();
        const Core::OperationReturn result = Perform(one, OPERATION_WRITE_DELETE_LOGICAL_DRIVE);
        ASSERT_TRUE(result.IsSuccess()) << simtest::LogText(*machine_);
        // Volume 1 is alone in its array, so nothing has to move down and no 54h appears. The 52h
        // for the same unit follows the deletion.
        EXPECT_EQ(Sent(mark, {0x51, 0x54, 0x52}), "51/1 52/1 ");
        Reenumerate();
        EXPECT_FALSE(Volume("1"));
    });
}

// The controller's last volume, or its only array, on a controller with predictive spare rebuild
// on: the settings go to their defaults (63h turning it off) before the 51h deletions, highest
// offset first; the next discovery shows neither volume nor array.
TEST_F(DeleteOnMachine, TheLastVolumeOrArrayGoesAfterTheDefaultsAndTakesItsArrayAlong) {
    struct Case {
        const char* what;
        std::size_t keep;  // the machine's first volumes kept
        bool wholeArray;
        const char* sent;
    };
    // The volumes are listed as 0, 2, 1. Keeping one leaves volume 0; keeping two leaves 0 and 2,
    // both on bays 1 and 2 and so one array. In the second row volume 2 goes before volume 0
    // because it lies higher.
    for (const Case& c : {Case{"the only volume", 1, false, "63/0 51/0 "},
                          Case{"the only array", 2, true, "63/0 51/2 51/0 "}}) {
        SCOPED_TRACE(c.what);
        configtest::InFreshProcess([&] {
            nlohmann::json config = nlohmann::json::parse(kDeleteMachine);
            auto& volumes = config["controllers"][0]["logicalDrives"];
            volumes.erase(volumes.begin() + static_cast<std::ptrdiff_t>(c.keep), volumes.end());
            // The feature starts out both supported and enabled, so that its being off afterwards
            // is a change the deletion made.
            config["controllers"][0]["parameters"] = {
                {"predictiveSpareRebuild", {{"supported", true}, {"enabled", true}}}};
            Begin(config.dump());
            const Core::DevicePtr zero = Volume("0");
            ASSERT_TRUE(zero);
            const std::uint64_t mark = machine_->Log().Mark();
            Core::OperationReturn result;
            if (c.wholeArray) {
                Common::shared_ptr<Core::DeviceOperation> remove(
                    new Operations::WriteDeleteArray());
                // The array is reached through one of its volumes, since the configuration gives
                // arrays no number to search by.
                result = Schema::FindOwningArray(zero)->PerformOperation(remove);
            } else {
                result = Perform(zero, OPERATION_WRITE_DELETE_LOGICAL_DRIVE);
            }
            ASSERT_TRUE(result.IsSuccess()) << simtest::LogText(*machine_);
            // 54h is in the list although no row expects it: where everything goes, no layout is
            // left to rewrite.
            EXPECT_EQ(Sent(mark, {0x51, 0x54, 0x63}), c.sent);
            // Starts with all bits set, so the check of bit 0x80 would fail if the value were not
            // read from the controller.
            std::uint8_t driveFlags = 0xFF;
            machine_->Inspect(
                [&](const sim::Hardware& hw) { driveFlags = hw.controllers[0]->parameters[125]; });
            EXPECT_EQ(driveFlags & 0x80, 0) << "predictive spare rebuild off";
            // First the simulator, then, after a new discovery, the tree: the volumes must be gone
            // from both, and with them the array, for which no command of its own was sent.
            EXPECT_TRUE(Volumes().empty());
            Reenumerate();
            EXPECT_EQ(Find(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_LOGICAL_DRIVE).Size(), 0u);
            EXPECT_EQ(Find(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY).Size(), 0u);
        });
    }
}

// An array made in the tree alone (planned, no logical drive yet) is none the controller holds:
// deleted, it sends nothing, not even the defaults as the controller's only array; beside it, the
// controller's last real array still brings the defaults back before it goes.
TEST_F(DeleteOnMachine, APlannedArrayGoesSendingNothingAndCountsForNoArray) {
    configtest::InFreshProcess([&] {
        nlohmann::json config = nlohmann::json::parse(kDeleteMachine);
        auto& volumes = config["controllers"][0]["logicalDrives"];
        // Volumes 0 and 2 stay, and volume 1 goes. That frees the drives in bays 3 and 4 for the
        // planned array.
        volumes.erase(volumes.begin() + 2, volumes.end());
        config["controllers"][0]["parameters"] = {
            {"predictiveSpareRebuild", {{"supported", true}, {"enabled", true}}}};
        Begin(config.dump());
        Common::shared_ptr<Core::DeviceOperation> create(new Operations::WriteCreateArray());
        // Each unassigned drive is added under the same attribute name, so the operation receives
        // a list of unique IDs, here those of two drives.
        for (const Core::DevicePtr& drive :
             Find(ATTR_NAME_DRIVE_TYPE, ATTR_VALUE_DRIVE_TYPE_UNASSIGNED))
            create->SetAttribute(8, ATTR_NAME_UNIQUE_ID, drive->GetAttribute(ATTR_NAME_UNIQUE_ID));
        ASSERT_TRUE(controller_->PerformOperation(create).IsSuccess());
        // One array with volumes 0 and 2, and one that exists in the tree alone. Had the planned
        // one not been made, the rest of the test would prove nothing.
        ASSERT_EQ(Find(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY).Size(), 2u);

        // Taken after the planned array was created, so only the traffic of the first deletion
        // counts.
        std::uint64_t mark = machine_->Log().Mark();
        Common::shared_ptr<Core::DeviceOperation> remove(new Operations::WriteDeleteArray());
        ASSERT_TRUE(Schema::FindOwningArray(Volume("0"))->PerformOperation(remove).IsSuccess());
        // The 63h in front shows that the array was treated as the controller's only one, although
        // the tree held two.
        EXPECT_EQ(Sent(mark, {0x51, 0x54, 0x63, 0xC0}), "63/0 51/2 51/0 ");
        Reenumerate();
        const Core::DeviceList left = Find(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY);
        ASSERT_EQ(left.Size(), 1u) << "the planned array stays";

        // The mark is moved forward past the first deletion and the discovery after it, so that
        // the empty log below speaks of the planned array alone.
        mark = machine_->Log().Mark();
        Common::shared_ptr<Core::DeviceOperation> again(new Operations::WriteDeleteArray());
        EXPECT_TRUE((*left.Begin())->PerformOperation(again).IsSuccess());
        // Stricter than a check with Sent: the log must have no entry at all, so the deletion may
        // not even read from the controller.
        EXPECT_TRUE(machine_->Log().Since(mark).empty()) << simtest::LogText(*machine_);
        Reenumerate();
        EXPECT_EQ(Find(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY).Size(), 0u);
    });
}

// The defaults go before the controller's only array does: a failure after them says how far
// the controller got, as the clear of the whole configuration says it.
TEST_F(DeleteOnMachine, AnOnlyArrayThatFailsAfterTheDefaultsSaysWhatWasDone) {
    // partlyDone is the expected text on how far the controller got, a message key followed by
    // bracketed parts; left holds the volumes that must still exist.
    struct Case {
        const char* what;
        sim::FaultRule fault;
        const char* partlyDone;
        std::vector<std::uint16_t> left;
    };
    // With 63h rejected nothing has been deleted yet, so volumes 0 and 2 both stay. In the second
    // row After(1) lets the first 51h through and Times(1) rejects the next: volume 2, the higher
    // one, is gone and volume 0 remains.
    const Case cases[] = {
        {"defaults refused",
         sim::Fault::Reject().OnBmic(0x63),
         "STR_ERROR_WRITE_PARTLY_DONE|[STR_PARTLY_DONE_CONTROLLER_DEFAULTS_SOME]|"
         "[STR_PARTLY_DONE_LOGICAL_DRIVES_KEPT]",
         {0, 2}},
        {"second deletion refused",
         sim::Fault::Reject().OnBmic(0x51).After(1).Times(1),
         "STR_ERROR_WRITE_PARTLY_DONE|[STR_PARTLY_DONE_CONTROLLER_DEFAULTS]|"
         "[STR_PARTLY_DONE_LOGICAL_DRIVES_NOT_ALL_DELETED]",
         {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        configtest::InFreshProcess([&] {
            nlohmann::json config = nlohmann::json::parse(kDeleteMachine);
            auto& volumes = config["controllers"][0]["logicalDrives"];
            volumes.erase(volumes.begin() + 2, volumes.end());
            config["controllers"][0]["parameters"] = {
                {"predictiveSpareRebuild", {{"supported", true}, {"enabled", true}}}};
            Begin(config.dump());
            // The controller's parameters are among the defaults put back.
            Core::DeviceOperationRegistration::EnableOperation(
                ATTR_VALUE_TYPE_ARRAY_CONTROLLER, OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS);
            // Discovers the controller again with the parameter operation enabled. The array is
            // looked up after this, so the handle belongs to the new discovery.
            Reenumerate();
            const Core::DevicePtr array = Schema::FindOwningArray(Volume("0"));
            ASSERT_TRUE(array);
            // Injected last, when all the setup traffic is over; earlier commands could otherwise
            // meet the fault or use up the one that After(1) lets pass.
            machine_->Inject(c.fault);
            Common::shared_ptr<Core::DeviceOperation> remove(new Operations::WriteDeleteArray());
            const Core::OperationReturn result = array->PerformOperation(remove);
            EXPECT_FALSE(result.IsSuccess());
            EXPECT_EQ(c.partlyDone, result.GetAttributeString("ATTR_NAME_OPERATION_PARTLY_DONE"));
            EXPECT_EQ(c.left, Volumes());
        });
    }
}

// The controller refuses the second deletion of an array: the first volume is gone, the rest
// stays, and the result says so.
TEST_F(DeleteOnMachine, ARefusedDeletionStopsTheArraysDeletion) {
    configtest::InFreshProcess([&] {
        // The unedited machine is used, so array 1 remains beside the one deleted and the case is
        // not that of an only array.
        Begin();
        const Core::DevicePtr array = Schema::FindOwningArray(Volume("0"));
        ASSERT_TRUE(array);
        // The first 51h passes and the second is rejected. Volumes go highest offset first, so
        // volume 2 is deleted and volume 0 meets the fault.
        machine_->Inject(sim::Fault::Reject().OnBmic(0x51).After(1).Times(1));
        Common::shared_ptr<Core::DeviceOperation> remove(new Operations::WriteDeleteArray());
        const Core::OperationReturn result = array->PerformOperation(remove);
        EXPECT_EQ(result.GetAttributeString(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_FAILURE);
        EXPECT_EQ(Volumes(), (std::vector<std::uint16_t>{0, 1}));
        // The tree is read again from the controller, so it must agree with the simulator on the
        // half-finished state: volumes 0 and 1 present, volume 2 gone.
        Reenumerate();
        EXPECT_TRUE(Volume("0"));
        EXPECT_TRUE(Volume("1"));
        EXPECT_FALSE(Volume("2"));
    });
}

// Volume 1 on bays 3-4 is the SSD cache of volume 0.
class DeleteCachedOnMachine : public DeleteOnMachine {
protected:
    // Index 2 is the third entry of the list, which is volume 1. Its faulty status is removed so
    // that it can serve as a working cache, and cacheFor ties it to volume 0.
    void BeginCached() {
        nlohmann::json config = nlohmann::json::parse(kDeleteMachine);
        auto& cache = config["controllers"][0]["logicalDrives"][2];
        cache.erase("status");
        cache["cacheFor"] = 0;
        Begin(config.dump());
        // The array type is set on the discovered tree, so this has to come after Begin, when
        // there is a volume whose parent can be marked.
        Volume("1")->GetParent()->SetAttributeFromString(ATTR_NAME_ARRAY_TYPE,
                                                         ATTR_VALUE_ARRAY_TYPE_CACHE);
    }
    // Tells whether the simulator holds the volume as one half of a cache pair. The count test
    // comes before the lookup, so a deleted volume answers false instead of throwing.
    bool Paired(std::uint16_t cache) {
        bool paired = false;
        machine_->Inspect([&](const sim::Hardware& hw) {
            const auto& volumes = hw.controllers[0]->logicalDrives;
            paired = volumes.count(cache) && volumes.at(cache).ssdCache.has_value();
        });
        return paired;
    }
};

// The last data array beside the cache array: the cache array goes first.
TEST_F(DeleteCachedOnMachine, TheCacheArrayGoesBeforeTheLastDataArray) {
    configtest::InFreshProcess([&] {
        BeginCached();
        // Without a real pair on the controller the order checked below would not be about
        // caching.
        ASSERT_TRUE(Paired(1));
        const Core::DevicePtr array = Schema::FindOwningArray(Volume("0"));
        const std::uint64_t mark = machine_->Log().Mark();
        Common::shared_ptr<Core::DeviceOperation> remove(new Operations::WriteDeleteArray());
        const Core::OperationReturn result = array->PerformOperation(remove);
        ASSERT_TRUE(result.IsSuccess()) << simtest::LogText(*machine_);
        // One deletion of the data array leads to three commands: first cache volume 1 from the
        // other array, then the array's own volumes, 2 before 0.
        EXPECT_EQ(Sent(mark, {0x51}), "51/1 51/2 51/0 ");
        EXPECT_TRUE(Volumes().empty());
    });
}

// Deleting the cache volume ends the pair: the primary stays, no longer cached.
TEST_F(DeleteCachedOnMachine, DeletingTheCacheVolumeEndsItsPair) {
    configtest::InFreshProcess([&] {
        BeginCached();
        ASSERT_TRUE(Paired(1));
        ASSERT_TRUE(Volume("0")->AttributeEquals(ATTR_NAME_CACHING_ASSOCIATION,
                                                 ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN));
        const std::uint64_t mark = machine_->Log().Mark();
        const Core::OperationReturn result = Perform(Volume("1"), "");
        ASSERT_TRUE(result.IsSuccess()) << simtest::LogText(*machine_);
        // "C0/1 " has five characters, so this compares the first command alone: the C0h for the
        // cache volume must precede its 51h. What else follows is left to the next check.
        EXPECT_EQ(Sent(mark, {0xC0, 0x51}).substr(0, 5), "C0/1 ") << "destroyed first";
        EXPECT_EQ(Sent(mark, {0x51}), "51/1 ");
        // Volume 0 survives although its cache went, and volume 2 beside it is untouched.
        EXPECT_EQ(Volumes(), (std::vector<std::uint16_t>{0, 2}));
        Reenumerate();
        ASSERT_TRUE(Volume("0"));
        EXPECT_FALSE(Volume("0")->AttributeEquals(ATTR_NAME_CACHING_ASSOCIATION,
                                                  ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN));
    });
}

// The defaults step given the cache volume puts the controller's cache split back; given a data
// volume it does not.
TEST_F(DeleteCachedOnMachine, TheDefaultsOfACacheVolumePutTheCacheSplitBack) {
    configtest::InFreshProcess([&] {
        BeginCached();
        // The operation tells a cache volume by its type, so the test first makes sure that volume
        // 1 is discovered as one.
        ASSERT_TRUE(Volume("1")->AttributeEquals(ATTR_NAME_LOGICAL_DRIVE_TYPE,
                                                 ATTR_VALUE_LOGICAL_DRIVE_TYPE_CACHE));
        // Nothing is deleted here; the defaults step is called directly. The data volume comes
        // first, so its empty result cannot be due to a split that was already put back.
        for (const char* number : {"0", "1"}) {
            SCOPED_TRACE(number);
            const std::uint64_t mark = machine_->Log().Mark();
            EXPECT_TRUE(
                Operations::ApplyDefaultControllerSettings(Volume(number), true).IsSuccess());
            // The number is wrapped in a string because comparing two const char pointers would
            // compare addresses, not text. The C0h goes to unit 0 although volume 1 was given.
            EXPECT_EQ(Sent(mark, {0xC0}), std::string(number) == "1" ? "C0/0 " : "");
        }
    });
}

// Volume 0 holds an MBR, volume 2 a GPT; the controller's boot entries are set.
class ClearOnMachine : public DeleteOnMachine {
protected:
    // The partitions go to entries 0 and 1 of the list, which are volumes 0 and 2. Volume 1 gets
    // none. The two flags choose which features the controller reports, and so which path the
    // clear takes.
    void BeginPartitioned(bool predictiveSupported, bool clearSupported) {
        nlohmann::json config = nlohmann::json::parse(kDeleteMachine);
        config["controllers"][0]["clearConfiguration"] = clearSupported;
        auto& volumes = config["controllers"][0]["logicalDrives"];
        volumes[0]["partitions"] = {{"style", "mbr"}, {"entries", {{{"mib", 100}}}}};
        volumes[1]["partitions"] = {{"style", "gpt"}, {"entries", {{{"mib", 100}}}}};
        if (predictiveSupported)
            config["controllers"][0]["parameters"] = {
                {"predictiveSpareRebuild", {{"supported", true}, {"enabled", false}}}};
        Begin(config.dump());
        // Written straight into the simulator after Begin. The 32 bytes from 156 to 187 get a
        // value other than zero so that clearing them shows, and bit 0x80 of byte 125 is set even
        // without the feature, to show that it is then left alone.
        machine_->Modify([](sim::Hardware& hw) {
            auto& parameters = hw.controllers[0]->parameters;
            std::fill(parameters.begin() + 156, parameters.begin() + 188, 0x11);
            parameters[125] |= 0x80;
        });
    }
    // Block 0 and the GPT headers (block 1 and the last block) of a volume.
    std::vector<std::uint8_t> Marks(std::uint16_t n) {
        // Three blocks of 512 bytes: block 0 at offset 0, block 1 at 512 and the volume's last
        // block at 1024. A volume that no longer exists makes the lookup throw, so take the marks
        // while it is there.
        std::vector<std::uint8_t> out(3 * 512);
        machine_->Inspect([&](const sim::Hardware& hw) {
            const auto& ld = hw.controllers[0]->logicalDrives.at(n);
            ld.data.Read(0, 1024, out.data());
            ld.data.Read((ld.geometry.blocks - 1) * 512, 512, out.data() + 1024);
        });
        return out;
    }
    // Performs the clear without setting the forced attribute, so the refusals that forcing would
    // lift still apply.
    Core::OperationReturn Clear() {
        Common::shared_ptr<Core::DeviceOperation> clear(new Operations::WriteClearConfiguration());
        return controller_->PerformOperation(clear);
    }
    // The block writes to volumes ("ld 0") and the BMIC writes since mark, in order.
    std::string Writes(std::uint64_t mark) {
        // Block writes are recognised by 0x8A, the SCSI WRITE(16) opcode, and the cdb is tested
        // for being empty before its first byte is read. Unlike Sent, this leaves out the unit of
        // a BMIC command, so "51 51" does not say which volumes were meant.
        std::string out;
        for (const auto& r : machine_->Log().Since(mark)) {
            if (!r.bmicOpcode && !r.cdb.empty() && r.cdb[0] == 0x8A)
                out += r.device + " ";
            else if (r.bmicOpcode && r.bmicWrite)
                out += Hex(*r.bmicOpcode) + " ";
        }
        return out;
    }
    static std::string Hex(std::uint8_t op) {
        // Two hex digits and the terminator need three of the four characters.
        char text[4];
        std::snprintf(text, sizeof text, "%02X", op);
        return text;
    }
    std::vector<std::uint8_t> Parameters() {
        std::vector<std::uint8_t> out;
        machine_->Inspect([&](const sim::Hardware& hw) { out = hw.controllers[0]->parameters; });
        return out;
    }
};

// With the clear command: the partition marks are hidden first (block writes), then one 6Eh
// clears every volume; the boot entries go, and the predictive-spare bit only where the
// controller has the feature. Without it, each volume is deleted on its own.
TEST_F(ClearOnMachine, ClearConfigurationHidesThePartitionsThenClearsOnce) {
    struct Case {
        bool clearSupported, predictiveSupported;
        const char* sent;
        std::uint8_t driveFlags;
    };
    // Block 0 of each volume (the GPT's protective MBR too) and both GPT headers, then the clear;
    // per drive, each volume's marks go just before its deletion (volume 1 is not accessible).
    const char* hidden = "ld 0 ld 2 ld 2 ld 2 6E 63 ";
    // In the per-drive row volume 2 has three mark writes and then its 51h; the second 51h is
    // volume 1, which has no marks written; then come volume 0's single block and its 51h. The 63h
    // stands last in all three rows, whereas the deletion of an only array sends it first.
    for (const Case& c : {Case{true, false, hidden, 0x80}, Case{true, true, hidden, 0x00},
                          Case{false, false, "ld 2 ld 2 ld 2 51 51 ld 0 51 63 ", 0x80}}) {
        SCOPED_TRACE(std::string(c.clearSupported ? "clear" : "per drive") +
                     (c.predictiveSupported ? ", predictive" : ""));
        configtest::InFreshProcess([&] {
            BeginPartitioned(c.predictiveSupported, c.clearSupported);
            const std::uint64_t mark = machine_->Log().Mark();
            const Core::OperationReturn result = Clear();
            ASSERT_TRUE(result.IsSuccess()) << simtest::LogText(*machine_);
            EXPECT_TRUE(Volumes().empty());
            EXPECT_EQ(Writes(mark), c.sent);
            const std::vector<std::uint8_t> parameters = Parameters();
            // These are the bytes BeginPartitioned filled with 0x11; all 32 must be zero now.
            for (std::size_t i = 156; i < 188; ++i) EXPECT_EQ(parameters[i], 0) << "byte " << i;
            // 0x80 is expected where the feature is not supported, meaning the bit was left as
            // set, and 0 where it is.
            EXPECT_EQ(parameters[125] & 0x80, c.driveFlags);
            Reenumerate();
            EXPECT_EQ(Find(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY).Size(), 0u);
        });
    }
}

// A refused clear leaves every volume, and its partition marks read as before.
TEST_F(ClearOnMachine, ARefusedClearPutsThePartitionMarksBack) {
    configtest::InFreshProcess([&] {
        BeginPartitioned(false, true);
        // Copied before the clear, as the reference for the comparison at the end.
        const std::vector<std::uint8_t> mbr = Marks(0), gpt = Marks(2);
        // 0x55 is the first byte of the MBR signature, and "EFI PART" opens the GPT header in
        // block 1, at offset 512 of the copy. If the marks were missing from the start, equal
        // copies before and after would prove nothing.
        ASSERT_EQ(mbr[510], 0x55);
        ASSERT_EQ(std::string(gpt.begin() + 512, gpt.begin() + 520), "EFI PART");
        // The marks are hidden before the 6Eh is sent, so its rejection comes when they are
        // already overwritten and have to be put back.
        machine_->Inject(sim::Fault::Reject().OnBmic(0x6E).Times(1));
        const Core::OperationReturn result = Clear();
        EXPECT_EQ(result.GetAttributeString(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_FAILURE);
        EXPECT_EQ(Volumes().size(), 3u);
        // Volume 2's copy includes the header in its last block, so all three of its writes must
        // have been undone, not just the one to block 0.
        EXPECT_EQ(Marks(0), mbr);
        EXPECT_EQ(Marks(2), gpt);
    });
}

// The command form sends what it is asked: both options (0x24) put the parameters back and
// empty the logs, the volumes stay; with delete-all-volumes (0x25) every volume goes; without
// parameters (0) nothing changes.
TEST_F(DeleteOnMachine, CommandFormClearsWhatItIsAsked) {
    configtest::InFreshProcess([&] {
        Begin();
        // A null volumes argument leaves the attribute out altogether, which is a different
        // request from passing the "false" value. Both are tried below.
        auto perform = [&](std::vector<const char*> options, const char* volumes) {
            Common::shared_ptr<Core::DeviceOperation> clear(
                new Operations::WriteClearControllerConfigBMIC());
            for (const char* option : options)
                clear->SetAttribute(8, ATTR_NAME_OPTIONS, Core::AttributeValue(option));
            if (volumes)
                clear->SetAttribute(8, ATTR_NAME_DELETE_ALL_VOLUMES, Core::AttributeValue(volumes));
            return controller_->PerformOperation(clear);
        };
        std::vector<std::uint8_t> loaded;
        // The parameters are saved first and then byte 20 is changed. The XOR with 0xFF flips all
        // its bits, so the byte differs from the saved one whatever it held. The log entry makes
        // sure there is something to empty.
        machine_->Modify([&](sim::Hardware& hw) {
            auto& c = *hw.controllers[0];
            loaded = c.parameters;
            c.parameters[20] ^= 0xFF;
            c.debugLogs[1] = {1, 2, 3};
        });
        // Takes parameters and log count in a single look at the machine, so both belong to the
        // same moment.
        auto state = [&](std::vector<std::uint8_t>& parameters, std::size_t& logs) {
            machine_->Inspect([&](const sim::Hardware& hw) {
                parameters = hw.controllers[0]->parameters;
                logs = hw.controllers[0]->debugLogs.size();
            });
        };
        std::vector<std::uint8_t> parameters;
        std::size_t logs = 0, logsBefore = 0;
        state(parameters, logsBefore);
        ASSERT_GT(logsBefore, 0u);
        // Two ways to ask for nothing: no attribute at all, and delete-all-volumes set to false.
        // After both, the flipped byte is still there and the logs and the three volumes are
        // unchanged.
        EXPECT_TRUE(perform({}, nullptr).IsSuccess());
        EXPECT_TRUE(perform({}, ATTR_VALUE_DELETE_ALL_VOLUMES_FALSE).IsSuccess());
        state(parameters, logs);
        EXPECT_NE(parameters, loaded);
        EXPECT_EQ(logs, logsBefore);
        EXPECT_EQ(Volumes().size(), 3u);
        EXPECT_TRUE(
            perform({ATTR_VALUE_OPTIONS_CLEAR_NVRAM, ATTR_VALUE_OPTIONS_CLEAR_LOGS}, nullptr)
                .IsSuccess());
        state(parameters, logs);
        EXPECT_EQ(parameters, loaded);
        EXPECT_EQ(logs, 0u);
        EXPECT_EQ(Volumes().size(), 3u);
        // Parameters and logs are already back from the step before, so what this call adds is the
        // loss of the volumes.
        EXPECT_TRUE(perform({ATTR_VALUE_OPTIONS_CLEAR_NVRAM, ATTR_VALUE_OPTIONS_CLEAR_LOGS},
                            ATTR_VALUE_DELETE_ALL_VOLUMES_TRUE)
                        .IsSuccess());
        EXPECT_TRUE(Volumes().empty());
    });
}

// Two unassigned drives whose RAID information masks them from the host (bays 5 and 6).
class ClearRisOnMachine : public DeleteOnMachine {
protected:
    void BeginMasked() {
        nlohmann::json config = nlohmann::json::parse(kDeleteMachine);
        auto& c = config["controllers"][0];
        // The machine has four bays; the two extra drives in bays 5 and 6 need the enclosure
        // widened first.
        c["enclosures"][0]["bays"] = 6;
        for (const char* bay : {"CN0:1:5", "CN0:1:6"})
            c["drives"].push_back(
                {{"at", bay}, {"kind", "sas-hdd"}, {"gb", 600}, {"risMasked", true}});
        c["clearConfiguration"] = true;
        Begin(config.dump());
    }
    // The masked drives as the discovered tree shows them; after a clear this needs a Reenumerate,
    // while MaskedOnMachine below reads the simulator directly.
    Core::DeviceList Masked() {
        return Find(ATTR_NAME_MASKED_FROM_HBA_HAS_RIS, ATTR_VALUE_MASKED_FROM_HBA_HAS_RIS_TRUE);
    }
    // Counts the drives still masked in the simulator, independent of what the tree shows.
    std::size_t MaskedOnMachine() {
        std::size_t n = 0;
        machine_->Inspect([&](const sim::Hardware& hw) {
            for (const auto& d : hw.controllers[0]->drives) n += d->risMasked ? 1 : 0;
        });
        return n;
    }
};

TEST_F(ClearRisOnMachine, ADrivesRisIsClearedByItsMapIndex) {
    configtest::InFreshProcess([&] {
        BeginMasked();
        ASSERT_EQ(Masked().Size(), 2u);
        // Either of the two drives will do; the checks below count how many remain masked and do
        // not depend on which one is cleared.
        const Core::DevicePtr drive = *Masked().Begin();
        const std::uint64_t mark = machine_->Log().Mark();
        Common::shared_ptr<Core::DeviceOperation> clear(new Operations::WriteClearRIS());
        // The operation's own filter is asked before it is performed, so the approval here pairs
        // with the refusal at the end of the test.
        ASSERT_TRUE(configtest::Reason(clear->pFilterImpl()->Apply(drive)) == "available");
        ASSERT_TRUE(drive->PerformOperation(clear).IsSuccess()) << simtest::LogText(*machine_);
        // One 6Eh for one drive, and exactly one drive unmasked: the other keeps its RAID
        // information.
        EXPECT_EQ(machine_->Log().BmicSince(0x6E, mark).size(), 1u);
        EXPECT_EQ(MaskedOnMachine(), 1u);
        Reenumerate();
        EXPECT_EQ(Masked().Size(), 1u) << "the cleared drive shows unmasked";

        // The controller form clears the other one; without the command nothing is offered.
        Common::shared_ptr<Core::DeviceOperation> all(new Operations::WriteClearRIS());
        ASSERT_TRUE(controller_->PerformOperation(all).IsSuccess());
        EXPECT_EQ(MaskedOnMachine(), 0u);
        // The controller loses the command and one drive is masked again, so that there is a drive
        // to ask about. Both changes reach the tree with the Reenumerate that follows.
        machine_->Modify([](sim::Hardware& hw) {
            hw.controllers[0]->clearConfiguration = false;
            hw.controllers[0]->drives.back()->risMasked = true;
        });
        Reenumerate();
        ASSERT_EQ(Masked().Size(), 1u);
        // The temporary operation lives until the end of this statement, long enough for its
        // filter to answer; the answer is kept as a value.
        const Core::FilterReturn refused =
            Operations::WriteClearRIS().pFilterImpl()->Apply(*Masked().Begin());
        EXPECT_EQ(configtest::Reason(refused), ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED);
        EXPECT_NE(configtest::Verdict(refused).find("Upgrade the controller or its FW"),
                  std::string::npos);
    });
}

// A volume in use refuses the clear before anything is written, also with forced "false";
// forced "true" passes.
TEST_F(DeleteOnMachine, AVolumeInUseRefusesTheClearUnlessForced) {
    configtest::InFreshProcess([&] {
        nlohmann::json config = nlohmann::json::parse(kDeleteMachine);
        config["controllers"][0]["clearConfiguration"] = true;
        Begin(config.dump());
        Common::shared_ptr<Core::DeviceAssociation> volumes(
            new Core::DeviceAssociation(ASSOCIATION_STORAGE_VOLUME_DEVICE));
        // The idle volume is put in before the mounted one, so a check that stopped at the first
        // entry would miss the volume in use.
        const Core::DevicePtr idle(new Schema::LogicalDrive(90, ""));
        const Core::DevicePtr mounted(new Schema::LogicalDrive(91, ""));
        mounted->SetAttributeFromString(ATTR_NAME_VOLUME_IN_USE, ATTR_VALUE_VOLUME_IN_USE_TRUE);
        volumes->ReceiveDevice(idle);
        volumes->ReceiveDevice(mounted);
        // Volume 2 is the only one of the three with something in use above it, and that is enough
        // to refuse the clear of the whole configuration.
        Volume("2")->AddAssociation(volumes);
        // The cast is needed because the list's element type is deduced from its members: a bare
        // nullptr has a type of its own and would not agree with a string literal.
        for (const char* forced : {static_cast<const char*>(nullptr), "false"}) {
            Common::shared_ptr<Core::DeviceOperation> clear(
                new Operations::WriteClearConfiguration());
            if (forced)
                clear->SetAttribute(8, ATTR_NAME_CLEAR_CONFIGURATION_FORCED,
                                    Core::AttributeValue(forced));
            // A mark per pass, so each refusal is judged by its own traffic. Reads are allowed; no
            // entry may change the controller's state.
            const std::uint64_t mark = machine_->Log().Mark();
            const Core::OperationReturn result = controller_->PerformOperation(clear);
            EXPECT_EQ(result.GetAttributeString(ATTR_NAME_STATUS), ATTR_VALUE_STATUS_FAILURE);
            EXPECT_EQ(result.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON),
                      ATTR_VALUE_OPERATION_FAILURE_REASON_HAS_MOUNTED_VOLUMES);
            for (const auto& r : machine_->Log().Since(mark))
                EXPECT_FALSE(r.ChangesState()) << r.Describe();
        }
        EXPECT_EQ(Volumes().size(), 3u);
        // A new operation with the forced value set; the mounted volume is still attached, so
        // forcing is the one difference from the refused passes.
        Common::shared_ptr<Core::DeviceOperation> clear(new Operations::WriteClearConfiguration());
        clear->SetAttribute(8, ATTR_NAME_CLEAR_CONFIGURATION_FORCED, Core::AttributeValue("true"));
        EXPECT_TRUE(controller_->PerformOperation(clear).IsSuccess());
        EXPECT_TRUE(Volumes().empty());
    });
}

// The deletion's undo record names the volume; empty, it finds nothing to undo or redo (the
// round trip on a discovered tree is in WriteOperationsOverHttpTest).
TEST(DeleteUndoRecord, NamesTheVolumeAndFindsNothingWhenEmpty) {
    // The record is made without a deletion having been performed, so its number is still 0 and
    // the description reads "Delete: 0".
    Operations::WriteDeleteLogicalDrive record;
    EXPECT_EQ(record.GetDescription(), "Delete: 0");
    EXPECT_FALSE(record.Undo());
    EXPECT_FALSE(record.Redo());
    // Record gives access to the stored record itself, so the new number shows in the next
    // description.
    record.Record().number = 2;
    EXPECT_EQ(record.GetDescription(), "Delete: 2");
}

// An array beside another: its volumes go highest offset first, the other array keeps its own.
TEST_F(DeleteOnMachine, AnArrayGoesWithItsVolumesHighestOffsetFirst) {
    configtest::InFreshProcess([&] {
        Begin();
        // The unedited machine has volume 1 on an array of its own, so this is not the
        // controller's only array and its neighbour can show that it is spared.
        const Core::DevicePtr array = Schema::FindOwningArray(Volume("0"));
        ASSERT_TRUE(array);
        const std::uint64_t mark = machine_->Log().Mark();
        Common::shared_ptr<Core::DeviceOperation> remove(new Operations::WriteDeleteArray());
        const Core::OperationReturn result = array->PerformOperation(remove);
        ASSERT_TRUE(result.IsSuccess()) << simtest::LogText(*machine_);
        // Volume 2 lies above volume 0 in the array, hence the order. Going from the top down
        // leaves no volume above a gap, so none has to be moved in between.
        EXPECT_EQ(Sent(mark, {0x51}), "51/2 51/0 ");
        EXPECT_EQ(Volumes(), (std::vector<std::uint16_t>{1}));
    });
}

}  // namespace
