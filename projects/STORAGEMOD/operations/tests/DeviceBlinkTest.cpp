// The identify blink against simulated controllers of 64 and 200 drives: what the controller's
// maintenance structure holds after each edit, the two reads of a self-sizing sense beyond 128
// drives, structures that would put the flags outside the bytes read, and the filter's reasons.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "COMMANDMOD/core/src/CommandAttributeKeys.h"
#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMANDMOD/core/src/cache/CommandCache.h"
#include "COMMON/src/ByteOrder.h"
#include "STORAGEMOD/operations/src/maintenance/MaintenanceKeys.h"
#include "STORAGEMOD/operations/src/maintenance/WriteDeviceBlink.h"
#include "STORAGEMOD/schema/src/array/Array.h"
#include "STORAGEMOD/schema/src/array/LogicalDrive.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/drive/PhysicalDrive.h"
#include "STORAGEMOD/schema/src/link/Port.h"
#include "VELDMOD/core/src/AttributeKeys.h"
#include "VELDMOD/core/src/DeviceAssociation.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

// Run sets both the interval and the concatenate choice under this one action, so the operation
// finds them together.
constexpr Core::DeviceOperation::EnAction kBlinkPerform = 8;

// The ids are what Controller() and State() look controllers up by. Each controller has one
// configured drive, while the tests attach drive objects of their own at indexes such as 2, 5 and
// 7; a flag depends on the index and the controller's maximum, not on a configured drive.
constexpr char kConfig[] = R"({
  "name": "blink",
  "controllers": [
    {"id": "c64", "model": "ZK RA-420", "serial": "ZKTBLINK64", "firmware": "4.02",
     "pci": {"vendor": "0xC1A0", "device": "0x0301"}, "maxPhysicalDrives": 64,
     "drives": [{"at": "1I:1:1", "kind": "sas-hdd", "gb": 300}]},
    {"id": "c200", "protocol": "pqi", "model": "ZK RA-1680", "serial": "ZKTBLINK200",
     "firmware": "5.10", "pci": {"vendor": "0xC1A0", "device": "0x0401"},
     "maxPhysicalDrives": 200,
     "drives": [{"at": "CN0:1:1", "kind": "sas-ssd", "gb": 400}]}
  ]
})";

// A copy of the controller's blink fields at one moment. It does not follow later commands, so a
// test calls State() again after each Run.
struct Blink {
    // The duration reads back as ten times the interval in seconds plus one: 15 gives 151, 3600
    // gives 36001 and a stop with 0 gives 1.
    std::uint32_t duration = 0, elapsed = 0;
    std::vector<std::uint8_t> flags;    // the controller's flags after the last set
    std::vector<std::uint8_t> lastSet;  // the whole structure the last 16h carried
};

class DeviceBlink : public simtest::SimCommandTest {
protected:
    void SetUp() override { LoadConfig(kConfig); }

    // A controller of that id under a fresh root, with the maxima discovery passes.
    Common::shared_ptr<Core::Device> Controller(const std::string& id, std::uint16_t drives) {
        // Replacing the root gives each call a tree of its own, so the second controller of a loop
        // does not join the first one's tree.
        root_ = Schema::ModRoot::Create();
        // The address ties this object to the simulated controller of the same id. The drive
        // maximum has to match maxPhysicalDrives in the configuration, as the tests compare it
        // with the number of flags the controller holds.
        Common::shared_ptr<Core::Device> controller(
            new Schema::ArrayController(AdapterAddress(id), 32, drives, id));
        root_->ReceiveDevice(controller);
        return controller;
    }
    Common::shared_ptr<Core::Device> Drive(const Common::shared_ptr<Core::Device>& parent,
                                           const std::string& id, std::uint16_t index) {
        // The index goes into both the address and the drive itself. It is also the position of
        // the drive's byte among the flags: a blink of index 5 lights flag 5.
        Common::shared_ptr<Core::Device> drive(
            new Schema::PhysicalDrive(PhysicalAddress(id, index), index, 0, 0));
        parent->ReceiveDevice(drive);
        return drive;
    }
    Core::OperationReturn Run(Core::Device& device, const char* interval,
                              bool concatenate = false) {
        // The mark is taken before the operation runs, so Bmic() afterwards lists the commands of
        // this run and none from earlier ones.
        mark_ = machine_->Log().Mark();
        // A new operation for each run keeps an interval or concatenate setting from carrying
        // over. What one run leaves for the next is therefore held outside the operation.
        Operations::WriteDeviceBlink operation;
        operation.SetAttribute(kBlinkPerform, ATTR_NAME_BLINK_INTERVAL,
                               Core::AttributeValue(interval));
        // Without concatenation the attribute is left unset rather than set to a false value, so
        // the plain runs also cover its absence.
        if (concatenate)
            operation.SetAttribute(kBlinkPerform, ATTR_NAME_CONCATENATE,
                                   Core::AttributeValue(ATTR_VALUE_CONCATENATE_TRUE));
        // The visit is called directly, so the availability filter has no part in these runs;
        // DeviceBlinkFilter tests that on its own.
        return operation.visit(device);
    }
    Blink State(const std::string& id) {
        Blink b;
        OnController(id, [&](sim::Controller& c) {
            b.duration = c.blinkDuration;
            b.elapsed = c.blinkElapsedWritten;
            b.flags = c.maintenanceFlags;
            b.lastSet = c.lastMaintenanceSet;
        });
        return b;
    }
    // Drive indexes whose bit 0 is set.
    static std::vector<std::size_t> Lit(const std::vector<std::uint8_t>& flags) {
        std::vector<std::size_t> lit;
        // Bits other than bit 0 are ignored: flags of 0x00, 0x01, 0x02, 0x03 give the indexes 1
        // and 3.
        for (std::size_t i = 0; i < flags.size(); ++i)
            if (flags[i] & 0x01) lit.push_back(i);
        return lit;
    }
    // (opcode, transfer length) of each BMIC command of the last run.
    std::vector<std::pair<int, std::uint32_t>> Bmic() const {
        std::vector<std::pair<int, std::uint32_t>> sent;
        // Records without a BMIC opcode are skipped, so the expected lists need to name BMIC
        // commands alone. A test may also set mark_ itself to look at commands sent outside Run.
        for (const sim::CommandRecord& r : machine_->Log().Since(mark_))
            if (r.bmicOpcode) sent.emplace_back(*r.bmicOpcode, r.bmicTransfer);
        return sent;
    }

    // Held by the fixture because Controller() returns just the controller, and the tree has to
    // last until the test ends.
    Common::shared_ptr<Core::Device> root_;
    std::uint64_t mark_ = 0;
};

// The steps build on one another: each run edits the structure the previous one left in the
// simulated controller, so their order matters.
TEST_F(DeviceBlink, ReplaceStopAndReadIntervalOnBothSizesOfController) {
    // The two sizes take different paths for the same edits: 64 drives fit the fixed flag array,
    // while 200 need the extended one.
    for (const auto& [id, drives] : {std::pair<std::string, std::uint16_t>{"c64", 64},
                                     std::pair<std::string, std::uint16_t>{"c200", 200}}) {
        SCOPED_TRACE(id);
        auto controller = Controller(id, drives);
        auto drive = Drive(controller, id, 5);
        // A drive another request lit stays lit through a stop of the full-day blink.
        ASSERT_TRUE(Run(*drive, "86400").IsSuccess());
        Blink b = State(id);
        EXPECT_EQ(864001u, b.duration);
        EXPECT_EQ(0u, b.elapsed);
        EXPECT_EQ(std::vector<std::size_t>{5}, Lit(b.flags));
        EXPECT_EQ(drives, b.flags.size());
        // Flag 9 is set inside the controller without a command, so the operation can learn of it
        // only by reading the structure before it writes.
        OnController(id, [](sim::Controller& c) { c.maintenanceFlags[9] = 0x01; });

        // Stopping the full-day blink clears flag 5 alone. Flag 9 stays lit, which needs the
        // duration of 864001 to stay as well.
        ASSERT_TRUE(Run(*drive, "0").IsSuccess());
        b = State(id);
        EXPECT_EQ(864001u, b.duration) << "stopping a full-day blink keeps its duration";
        EXPECT_EQ(std::vector<std::size_t>{9}, Lit(b.flags));

        // A leading space and a plus sign are accepted, so this reads as 15. As 151 differs from
        // the 864001 in force, flag 9 goes out and the selected drive is left alone in the set.
        ASSERT_TRUE(Run(*drive, " +15").IsSuccess());
        b = State(id);
        EXPECT_EQ(151u, b.duration);
        EXPECT_EQ(std::vector<std::size_t>{5}, Lit(b.flags)) << "a new duration replaces the set";

        // After a shorter blink, a stop writes duration 1 and keeps only the selection marked.
        ASSERT_TRUE(Run(*drive, "0").IsSuccess());
        // Unlike the stop of the full-day blink, this one leaves flag 5 set; it is the duration of
        // 0 * 10 + 1 = 1 that changes.
        b = State(id);
        EXPECT_EQ(1u, b.duration);
        EXPECT_EQ(std::vector<std::size_t>{5}, Lit(b.flags));
        // Texts without digits read as 0.
        for (const char* text : {"abc", ""}) {
            ASSERT_TRUE(Run(*drive, text).IsSuccess());
            EXPECT_EQ(1u, State(id).duration) << '"' << text << '"';
        }
    }
}

// Both drives use the same interval, so what differs between the runs is the selection and the
// concatenate attribute.
TEST_F(DeviceBlink, ConcatenationAddsAndTakesAwayOnlyTheSelectedDrives) {
    auto controller = Controller("c64", 64);
    auto first = Drive(controller, "c64", 2);
    auto second = Drive(controller, "c64", 7);
    ASSERT_TRUE(Run(*first, "3600").IsSuccess());
    // A non-zero elapsed time is planted so that the 0 read after the next run shows that the
    // write reset it.
    OnController("c64", [](sim::Controller& c) { c.blinkElapsedWritten = 300; });
    ASSERT_TRUE(Run(*second, "3600", true).IsSuccess());
    Blink b = State("c64");
    EXPECT_EQ((std::vector<std::size_t>{2, 7}), Lit(b.flags));
    EXPECT_EQ(36001u, b.duration);
    EXPECT_EQ(0u, b.elapsed) << "adding restarts the time for all";

    // With concatenation a stop clears flag 2 and leaves the duration at 36001. The plain stop
    // after a shorter blink would write 1 and end it for drive 7 too.
    ASSERT_TRUE(Run(*first, "0", true).IsSuccess());
    b = State("c64");
    EXPECT_EQ(std::vector<std::size_t>{7}, Lit(b.flags));
    EXPECT_EQ(36001u, b.duration);
}

TEST_F(DeviceBlink, TheSmallControllerWritesSixtyFourFlagBytesAtOffsetEightOnly) {
    auto controller = Controller("c64", 64);
    auto drive = Drive(controller, "c64", 5);
    ASSERT_TRUE(Run(*drive, "86400").IsSuccess());
    const Blink b = State("c64");
    // Asserted first because the lines below index the structure up to byte 265.
    ASSERT_EQ(512u, b.lastSet.size());
    // Flags start at byte 8, one byte for each drive, so drive 5 is byte 13.
    EXPECT_EQ(0x01, b.lastSet[8 + 5]);
    EXPECT_EQ(0u, Common::GetLe16(b.lastSet, 264)) << "no extended array";
    // The fixed array spans bytes 8 to 263, but 64 drives use 8 to 71. The remaining 192 bytes, 72
    // to 263, have to go out as zero.
    std::vector<std::uint8_t> rest(b.lastSet.begin() + 8 + 64, b.lastSet.begin() + 264);
    EXPECT_TRUE(std::all_of(rest.begin(), rest.end(), [](std::uint8_t v) { return v == 0; }));
    // One sense (0x17) and one write (0x16) are enough here, as the 512 bytes of the first read
    // already hold the whole structure.
    const std::vector<std::pair<int, std::uint32_t>> sent = {{0x17, 512}, {0x16, 512}};
    EXPECT_EQ(sent, Bmic());
}

TEST_F(DeviceBlink, BeyondOneHundredTwentyEightDrivesTheFlagsGoToTheExtendedArray) {
    auto controller = Controller("c200", 200);
    auto drive = Drive(controller, "c200", 5);
    // Stale bytes in the fixed array are cleared on the way back.
    OnController("c200", [](sim::Controller& c) {
        // Planted so that the zero check over bytes 8 to 263 has something to catch: a write that
        // sent the sensed bytes back unchanged would fail it.
        c.overrides.SetField("MAINTENANCE_OPERATION", "pbMaintenanceFlags", 0x01, 3);
    });
    ASSERT_TRUE(Run(*drive, "86400").IsSuccess());
    const Blink b = State("c200");
    // The position comes from the structure's own offset word at byte 264, and the flag check
    // below counts from it.
    const std::size_t extended = Common::GetLe16(b.lastSet, 264);
    // One flag byte for each of the 200 drives follows the 512-byte fixed part, 712 in all.
    ASSERT_EQ(512u + 200u, b.lastSet.size());
    EXPECT_EQ(512u, extended);
    EXPECT_TRUE(std::all_of(b.lastSet.begin() + 8, b.lastSet.begin() + 264,
                            [](std::uint8_t v) { return v == 0; }));
    // With the extended array at 512, drive 5 is byte 517.
    EXPECT_EQ(0x01, b.lastSet[extended + 5]);
    // The length field at byte 268 agrees with the 712 bytes that the second sense and the write
    // transfer.
    EXPECT_EQ(712u, Common::GetLe32(b.lastSet, 268));
    // The first sense learns the length, then reads it all; neither comes from the cache, and
    // the next blink reads the whole length at once.
    std::vector<std::pair<int, std::uint32_t>> sent = {{0x17, 512}, {0x17, 712}, {0x16, 712}};
    EXPECT_EQ(sent, Bmic());
    // Run builds a new operation, yet there is no 512-byte sense this time, so the learned length
    // outlives the operation that learned it.
    ASSERT_TRUE(Run(*drive, "0").IsSuccess());
    sent = {{0x17, 712}, {0x16, 712}};
    EXPECT_EQ(sent, Bmic());

    // With the cache on, a plain sense is answered from it; the blink's never is.
    CommandCache::SetEnabled(true);
    CommandCache::SetSecondaryEnabled(true);
    // The device is made known to the cache, under the address its controller object was built
    // with, before the first sense that is meant to fill it.
    CommandCache::AddDevice(AdapterAddress("c200"));
    auto& transport = dynamic_cast<BMICDevice&>(*controller);
    // Two command objects, so the second cannot answer from a buffer the first one filled; only
    // the cache can spare it a transfer.
    SenseControllerCommand<SenseMaintenanceTrait> first, second;
    ASSERT_TRUE(first.Execute(transport));
    // Marked by hand after the first sense, so an empty Bmic() means the second sent nothing.
    mark_ = machine_->Log().Mark();
    ASSERT_TRUE(second.Execute(transport));
    // Kept for the end, so that a failed check is reported after the cache has been switched off
    // again.
    const bool cacheLive = Bmic().empty();
    // The blink must still send its own 0x17 although the cache holds an answer: it edits and
    // writes back what it read, and stale flags would undo a change made in between.
    ASSERT_TRUE(Run(*drive, "60").IsSuccess());
    sent = {{0x17, 712}, {0x16, 712}};
    EXPECT_EQ(sent, Bmic());
    // These switches are static and would stay on for tests run later in the same process.
    CommandCache::SetEnabled(false);
    CommandCache::SetSecondaryEnabled(false);
    EXPECT_TRUE(cacheLive) << "the cache answered the plain sense";
}

TEST_F(DeviceBlink, FlagsOutsideTheSensedBytesOrOverTheHeaderFailWithoutWriting) {
    auto controller = Controller("c200", 200);
    auto drive = Drive(controller, "c200", 5);
    // The 200 flags would cover the 8-byte header at offset 0. At 100 they would run to byte 299,
    // over the offset and length fields at 264 and 268. At 600 they would run to byte 799, past
    // the 712 bytes of the structure.
    for (const std::uint64_t offset : {0u, 100u, 600u}) {
        SCOPED_TRACE(offset);
        OnController("c200", [&](sim::Controller& c) {
            c.overrides.SetField("MAINTENANCE_OPERATION", "wOffsetToExtendedMaintenanceFlags",
                                 offset);
        });
        const Core::OperationReturn r = Run(*drive, "3600");
        EXPECT_EQ(ATTR_VALUE_STATUS_FAILURE, r.GetStatus());
        // Senses may appear in the log, but a write may not: the offset has to be checked before
        // anything is sent back.
        for (const auto& [opcode, length] : Bmic()) EXPECT_NE(0x16, opcode);
    }
}

TEST_F(DeviceBlink, AFailedSenseWritesNothingAndCarriesItsFailure) {
    auto controller = Controller("c64", 64);
    auto drive = Drive(controller, "c64", 5);
    // The sense is the first command of a blink, so rejecting it leaves the operation without a
    // structure to edit.
    machine_->Inject(sim::Fault::Reject().OnBmic(0x17));
    const Core::OperationReturn r = Run(*drive, "3600");
    EXPECT_FALSE(r.IsSuccess());
    // Either status attribute will do; what matters is that the command's failure reaches the
    // caller's result.
    EXPECT_TRUE(r.HasAttribute(ATTR_NAME_SCSI_STATUS) ||
                r.HasAttribute(ATTR_NAME_LOW_LEVEL_STATUS));
    for (const auto& [opcode, length] : Bmic()) EXPECT_NE(0x16, opcode);
}

TEST_F(DeviceBlink, ControllerArrayAndLogicalDriveSelectTheirDrives) {
    auto controller = Controller("c64", 64);
    // The returned pointers are dropped because the controller holds the drives once it has
    // received them.
    Drive(controller, "c64", 3);
    Drive(controller, "c64", 4);
    controller->SetAttributeFromString(ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY,
                                       ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_SAS);
    // A blink of the controller lights the drives attached to it, here 3 and 4. Index 0 comes from
    // the firmware family alone, as no drive object has that index.
    ASSERT_TRUE(Run(*controller, "60").IsSuccess());
    EXPECT_EQ((std::vector<std::size_t>{0, 3, 4}), Lit(State("c64").flags))
        << "the SAS family lights index 0 too";

    // No drive objects exist for 10 to 12, so an array's selection can come only from its bit
    // maps.
    PhysicalDriveMap data(64), spare(64), none(64);
    data.SetBit(10);
    data.SetBit(11);
    spare.SetBit(12);
    Common::shared_ptr<Core::Device> array(
        new Schema::Array(0, LogicalDriveMap(32), data, none, spare, none, none, {}, 0, 0));
    controller->ReceiveDevice(array);
    // The interval is the same 60 as before, yet flags 0, 3 and 4 go out: starting a blink without
    // concatenation replaces the set even when the duration does not change.
    ASSERT_TRUE(Run(*array, "60").IsSuccess());
    EXPECT_EQ((std::vector<std::size_t>{10, 11, 12}), Lit(State("c64").flags));

    // The logical drive is given no maps of its own; it has to be under the array for the array's
    // data and spare drives to be found.
    Common::shared_ptr<Core::Device> logical(new Schema::LogicalDrive(1, "ld1"));
    array->ReceiveDevice(logical);
    // With RAID 0 the spare, drive 12, is left out and just the data drives light.
    logical->SetAttributeFromString(ATTR_NAME_RAID, ATTR_VALUE_RAID_0);
    ASSERT_TRUE(Run(*logical, "60").IsSuccess());
    EXPECT_EQ((std::vector<std::size_t>{10, 11}), Lit(State("c64").flags));
    // The same logical drive with RAID 1 takes the spare in, so the choice follows the attribute
    // at the time of the run.
    logical->SetAttributeFromString(ATTR_NAME_RAID, "ATTR_VALUE_RAID_1");
    ASSERT_TRUE(Run(*logical, "60").IsSuccess());
    EXPECT_EQ((std::vector<std::size_t>{10, 11, 12}), Lit(State("c64").flags));
}

// The filter on a bare tree: attributes only.
class DeviceBlinkFilter : public ::testing::Test {
protected:
    // No simulated machine stands behind these devices, so their addresses can be free names. Each
    // test starts with one drive, no ports and no controller mode.
    void SetUp() override {
        root_ = Schema::ModRoot::Create();
        controller_ =
            Common::shared_ptr<Core::Device>(new Schema::ArrayController("ctl", 32, 64, "ctl"));
        root_->ReceiveDevice(controller_);
        drive_ = Common::shared_ptr<Core::Device>(new Schema::PhysicalDrive("pd", 1, 0, 0));
        controller_->ReceiveDevice(drive_);
        controller_->SetAttributeFromString(ATTR_NAME_ADAPTER_TYPE,
                                            ATTR_VALUE_ADAPTER_TYPE_QUORVEX);
    }
    // Turns the filter's answer into one comparable text, so a test can tell "available" from a
    // particular reason in a single check.
    std::string Reason(const Common::shared_ptr<Core::Device>& device) {
        const Core::FilterReturn r = Operations::WriteDeviceBlinkFilter().Apply(device);
        return r.IsAvailable() ? "available" : r.GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON);
    }
    Common::shared_ptr<Core::Device> Port(const char* mode) {
        // Numbering starts at 1 and goes up with each call, so ports added by one test stay
        // distinct.
        Common::shared_ptr<Core::Device> port(new Schema::Port("ctl", ++ports_));
        port->SetAttributeFromString(ATTR_NAME_PORT_MODE, mode);
        controller_->ReceiveDevice(port);
        return port;
    }
    Common::shared_ptr<Core::Device> root_, controller_, drive_;
    std::uint16_t ports_ = 0;
};

// Attributes are overwritten but not removed, so each step starts from what the earlier ones set;
// moving a step changes the reason expected after it.
TEST_F(DeviceBlinkFilter, ReasonsInOrder) {
    // This drive has no controller above it, which the filter settles before it looks at any mode.
    Common::shared_ptr<Core::Device> orphan(new Schema::PhysicalDrive("x", 1, 0, 0));
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE, Reason(orphan));

    controller_->SetAttributeFromString(ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_HBA);
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_IN_HBA_MODE, Reason(drive_));
    controller_->SetAttributeFromString(ATTR_NAME_HBA_MODE_LED_SUPPORT,
                                        "ATTR_VALUE_HBA_MODE_LED_SUPPORT_TRUE");
    EXPECT_EQ("available", Reason(drive_)) << "LED support skips the mode and port checks";

    // LED support has to go back to false first, or it would go on skipping the port checks that
    // the next steps are about.
    controller_->SetAttributeFromString(ATTR_NAME_HBA_MODE_LED_SUPPORT,
                                        "ATTR_VALUE_HBA_MODE_LED_SUPPORT_FALSE");
    controller_->SetAttributeFromString(ATTR_NAME_CONTROLLER_MODE,
                                        "ATTR_VALUE_CONTROLLER_MODE_RAID");
    controller_->SetAttributeFromString(ATTR_NAME_HBA_MIXED_MODE_SUPPORTED,
                                        "ATTR_VALUE_HBA_MIXED_MODE_SUPPORTED_TRUE");
    // Having no port counts as having all of them in HBA mode, so the controller is unavailable
    // until a port in another mode appears.
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_ALL_PORTS_IN_HBA_MODE, Reason(controller_))
        << "no ports at all";
    // One mixed port is enough for the controller. The drive is judged by its own port, and
    // without a link to one its port mode is unknown.
    Port(ATTR_VALUE_PORT_MODE_MIXED);
    EXPECT_EQ("available", Reason(controller_));
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_UNKNOWN_PORT_MODE, Reason(drive_));
    auto hbaPort = Port(ATTR_VALUE_PORT_MODE_HBA);
    // The link decides for the drive: it is refused for its HBA port although the controller also
    // has a mixed port.
    Core::DeviceAssociationOperation::Link(ASSOCIATION_PORT_DEVICE, drive_, hbaPort);
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_PORT_IN_HBA_MODE, Reason(drive_));
}

}  // namespace
