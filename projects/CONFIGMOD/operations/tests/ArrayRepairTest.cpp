// Healing an array, managing its spares, re-enabling, renumbering and taking failed drives out of
// a layout, against the simulated controller of repair.json (jobs run on the fake clock).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "COMMANDMOD/catalogue/src/StructureCatalogue.h"
#include "COMMANDMOD/catalogue/src/StructureProxy.h"
#include "COMMON/src/ByteOrder.h"
#include "CONFIGMOD/operations/src/transform/HealArray.h"
#include "CONFIGMOD/operations/src/transform/TransformKeys.h"
#include "CONFIGMOD/operations/src/transform/TransformOperations.h"
#include "ConfigTestSupport.h"
#include "STORAGEMOD/operations/src/diagnostics/MaintenanceReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/WriteEffect.h"
#include "sim/src/Faults.h"

namespace {

using Arguments = std::vector<std::pair<std::string, std::string>>;

// A replacement must hold the logical drives (the end of the one that starts last) and may not
// be larger than the smallest spare; without spares there is no upper bound.
TEST(HealRules, AReplacementFitsBetweenTheUsedBlocksAndTheSmallestSpare) {
    configtest::Tree tree;
    const Core::DevicePtr array = tree.AddArray(0);
    // The drive that starts last is added first, so the result cannot depend on the order of
    // adding: 600 + 400 ends at block 1000, while the second one ends at 0 + 500 = 500. The
    // required size is the furthest end, not the sum of the lengths, which would be 900.
    tree.AddLogicalDrive(array, 0,
                         {{ATTR_NAME_DATA_OFFSET, "600"}, {ATTR_NAME_BLOCKS_PER_DRIVE, "400"}});
    tree.AddLogicalDrive(array, 1,
                         {{ATTR_NAME_DATA_OFFSET, "0"}, {ATTR_NAME_BLOCKS_PER_DRIVE, "500"}});
    EXPECT_EQ(1000u, Operations::GetRequiredDriveBlocks(array));
    // Without a spare association the upper bound is the largest 64-bit value, so the comparison
    // in FitsArrayDriveSize needs no special case and a drive of 6000 blocks passes.
    EXPECT_EQ(~std::uint64_t{0}, Operations::GetSmallestSpareBlocks(array));
    const Core::DevicePtr big = tree.AddPhysicalDrive(30, {{ATTR_NAME_TOTAL_BLOCKS, "6000"}});
    EXPECT_TRUE(Operations::FitsArrayDriveSize(big, array));

    Common::shared_ptr<Core::DeviceAssociation> spares(
        new Core::DeviceAssociation(ASSOCIATION_SPARE_DRIVE));
    spares->ReceiveDevice(tree.AddPhysicalDrive(20, {{ATTR_NAME_TOTAL_BLOCKS, "7000"}}));
    spares->ReceiveDevice(tree.AddPhysicalDrive(21, {{ATTR_NAME_TOTAL_BLOCKS, "5000"}}));
    // A spare that reports zero blocks is left out of the minimum. If it counted, the upper bound
    // would be 0 and no drive could ever fit.
    spares->ReceiveDevice(tree.AddPhysicalDrive(22, {{ATTR_NAME_TOTAL_BLOCKS, "0"}}));
    array->AddAssociation(spares);
    EXPECT_EQ(5000u, Operations::GetSmallestSpareBlocks(array));
    // The reserved blocks come off the total before both comparisons, against the bounds 1000 and
    // 5000, which are themselves allowed. So 3000 - 100 = 2900 fits and 5100 - 100 = 5000 just
    // fits, while 1050 - 100 = 950 is too small although its total exceeds 1000.
    const struct {
        const char* total;
        const char* reserved;
        bool fits;
    } rows[] = {{"3000", "100", true},
                {"900", "0", false},
                {"6000", "0", false},
                {"5100", "100", true},
                {"1050", "100", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.total) + " less " + row.reserved);
        const Core::DevicePtr drive = tree.AddPhysicalDrive(
            40, {{ATTR_NAME_TOTAL_BLOCKS, row.total}, {ATTR_NAME_RIS_BLOCKS, row.reserved}});
        // The drive is passed as a candidate and is not put into the spare association, so the
        // bounds stay the same from row to row.
        EXPECT_EQ(row.fits, Operations::FitsArrayDriveSize(drive, array));
    }
}

// repair.json: LD 0 RAID 5 on CN0:1:1-4 degraded (CN0:1:2 failed), CN0:1:5-7 free of 700, 650
// and 900 GB; LDs 1 (RAID 1) and 2 (RAID 0) on CN0:1:8-9, CN0:1:10-11 free; LD 3 RAID 0 on
// CN0:1:12-14 failed with CN0:1:14; LDs 4 and 5 RAID 0 on CN0:1:15 and 16. 64 logical drives.
class RepairOnMachine : public configtest::ControllerOnMachine {
protected:
    // A test that needs another configuration calls StartRepair again in its body, which starts
    // the machine anew in place of this one.
    void SetUp() override { StartRepair(configtest::ConfigText("repair.json"), 64); }
    void StartRepair(const std::string& config, std::uint16_t maxLogical) {
        Start(config, maxLogical, 128);
        // Discovery has already sent commands by now. Clearing the log here lets Writes and Sent
        // count from the first command of the test itself.
        machine_->Log().Clear();
    }
    // The search runs down from the controller at each call, so after a re-enumeration a test gets
    // the drive as the tree now has it. A pointer kept from before may show old attributes, which
    // is why the tests call this again instead of keeping one.
    Core::DevicePtr LogicalDrive(std::uint16_t number) {
        Core::DeviceFinder finder(controller_);
        finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_LOGICAL_DRIVE));
        finder.AddAttribute(ATTR_NAME_DRIVE_NUMBER, Core::AttributeValue(std::to_string(number)));
        return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
    }
    // An array is named here by a logical drive it holds, not by its own number. With repair.json,
    // 1 and 2 therefore lead to the same array.
    Core::DevicePtr ArrayOf(std::uint16_t number) {
        return Schema::FindOwningArray(LogicalDrive(number));
    }
    // The physical drive in bay n of CN0 box 1.
    Core::DevicePtr Bay(int n) {
        // Only the type and the bay number are matched and the first hit is taken, so the result
        // is unambiguous as long as no other box of the configuration has a drive in the same bay.
        Core::DeviceFinder finder(controller_);
        finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_PHYSICAL_DRIVE));
        finder.AddAttribute(ATTR_NAME_BAY, Core::AttributeValue(std::to_string(n)));
        return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
    }
    // The ids come back sorted, so callers compare sets of drives and must sort their own expected
    // lists in the same way. An array without the association gives an empty list, just like one
    // whose association is empty.
    std::vector<std::string> Associated(const Core::DevicePtr& array, const char* association) {
        std::vector<std::string> ids;
        if (const auto devices = array->GetAssociation(association))
            for (auto it = devices->DevicesBegin(); it != devices->DevicesEnd(); ++it)
                ids.push_back(Id(*it));
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // A null drive gives an empty id, so a failed lookup shows up as a mismatch in the comparison
    // instead of a crash.
    static std::string Id(const Core::DevicePtr& drive) {
        return drive ? drive->GetAttributeString(ATTR_NAME_UNIQUE_ID) : std::string();
    }
    template <class Operation>
    Core::OperationReturn Run(const Core::DevicePtr& device, const Arguments& arguments) {
        // The operation is constructed directly and not fetched from the device, so it runs
        // whether or not the device offers it. This lets the tests hand it arguments that its
        // capability would not list.
        Common::shared_ptr<Operation> operation(new Operation());
        // The arguments are a list of pairs and not a map because a name may occur more than once:
        // two ATTR_NAME_UNIQUE_ID entries name two drives.
        for (const auto& [name, value] : arguments)
            operation->SetAttribute(8, name, Core::AttributeValue(value));
        return device->PerformOperation(operation);
    }
    // Reads count here as well, which the spare tests use for opcode 50h. Writes, in contrast,
    // lists state changes alone.
    std::size_t Sent(std::uint8_t opcode) { return machine_->Log().BmicSince(opcode).size(); }
    // The BMIC writes since the log was cleared, "op/unit" in order.
    std::string Writes() {
        // State changes that carry no BMIC opcode are skipped. Each entry ends with a space, the
        // last one too, so expected texts must be written like "51/1 51/2 ".
        std::string text;
        for (const auto& r : machine_->Log().StateChangesSince(0))
            if (r.bmicOpcode) {
                // The opcode is one byte and the unit is masked to its low byte, so the longest
                // entry is "FF/255 ", seven characters and the terminator, well within the buffer.
                char line[16];
                std::snprintf(line, sizeof line, "%02X/%u ", *r.bmicOpcode, r.bmicUnit & 0xFFu);
                text += line;
            }
        return text;
    }
    // Moving the fake clock lets the simulated jobs progress, but the tree keeps its old
    // attributes until it is read again, so both steps belong together. Devices fetched before the
    // call should be looked up again after it.
    void Advance(std::chrono::milliseconds by) {
        clock_.Advance(by);
        Reenumerate();
    }
    // The controller's primary boot-volume entry (16 bytes of CONTROLLER_PARAMETERS at 156).
    std::vector<std::uint8_t> BootEntry() {
        // The bytes are copied out inside the callback, from 156 up to but not including 172, so
        // the caller holds a snapshot that later writes to the controller do not change.
        std::vector<std::uint8_t> entry;
        OnController("ctl", [&](sim::Controller& c) {
            entry.assign(c.parameters.begin() + 156, c.parameters.begin() + 172);
        });
        return entry;
    }
    void SetBootEntry(const Core::DevicePtr& drive) {
        const std::string hex = drive->GetAttributeString(ATTR_NAME_DRIVE_UNIQUE_ID_LONG);
        // A failed ASSERT leaves this helper but not the calling test, so the caller has to check
        // for itself that the entry was filled.
        ASSERT_EQ(32u, hex.size());
        OnController("ctl", [&](sim::Controller& c) {
            // Two hex digits make one byte, in the order of the text: digits 0 and 1 go to byte
            // 156, digits 30 and 31 to byte 171.
            for (std::size_t i = 0; i < 16; ++i)
                c.parameters[156 + i] =
                    static_cast<std::uint8_t>(std::stoul(hex.substr(2 * i, 2), nullptr, 16));
        });
    }
    template <class F>
    void OnLogicalDrive(std::uint16_t number, F f) {
        // The change is made on the simulated controller and not in the tree, so a test must call
        // Reenumerate before it expects to see it in attributes. The lookup with at() throws for a
        // number the controller does not hold instead of adding an empty drive.
        OnController("ctl", [&](sim::Controller& c) { f(c.logicalDrives.at(number)); });
    }
};

TEST_F(RepairOnMachine, FiltersSayWhyAnOperationIsNotOffered) {
    Operations::WriteHealArray heal;
    Operations::WriteManageSpareDrive spares;
    Operations::WriteReenableLogicalDrive reenable;
    Operations::WriteRenumberLogicalDrive renumber;
    Operations::WriteDeleteArrayDrive deleteDrive;
    // The rows keep references to the operations declared above, so one filter can be applied to
    // several devices. The devices are looked up while the table is built, and nothing in the loop
    // changes the tree.
    const struct {
        const char* what;
        Core::DeviceOperation& operation;
        Core::DevicePtr device;
        std::string reason;
    } rows[] = {
        {"heal of a healthy array", heal, ArrayOf(1),
         Operations::MaintenanceReadKeys::ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_STATUS_OK},
        {"heal of the degraded array", heal, ArrayOf(0), "available"},
        {"spares of the mirror's array", spares, ArrayOf(1), "available"},
        // Discovery reports the degraded array as transforming, the first step that refuses.
        {"spares of the degraded array", spares, ArrayOf(0),
         ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_IS_TRANSFORMING},
        {"re-enable of a healthy drive", reenable, LogicalDrive(4),
         ATTR_VALUE_UNAVAILABLE_REASON_LOGICAL_DRIVE_NOT_DISABLED},
        {"delete drive of an array", deleteDrive, ArrayOf(3), "available"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The device is checked before the filter runs, so a lookup that found nothing is reported
        // under the name of its row.
        ASSERT_TRUE(row.device);
        EXPECT_EQ(row.reason, configtest::Reason(row.operation.pFilterImpl()->Apply(row.device)));
    }
    // A missing attribute counts as no support. The filter is tried on the same logical drive
    // without the attribute and then with it set to true, so the difference in the answer comes
    // from the firmware feature alone.
    controller_->RemoveAttribute(ATTR_NAME_FIRMWARE_SUPPORTS_REORDER_COMMAND);
    EXPECT_EQ("ATTR_VALUE_UNAVAILABLE_REASON_REQUIRE_CONTROLLER_FIRMWARE_UPGRADE",
              configtest::Reason(renumber.pFilterImpl()->Apply(LogicalDrive(2))));
    controller_->SetAttributeFromString(ATTR_NAME_FIRMWARE_SUPPORTS_REORDER_COMMAND,
                                        "ATTR_VALUE_FIRMWARE_SUPPORTS_REORDER_COMMAND_TRUE");
    EXPECT_EQ("available", configtest::Reason(renumber.pFilterImpl()->Apply(LogicalDrive(2))));
    // Asking the filters must leave the controller as it was; the whole log since the start of the
    // test is covered here.
    EXPECT_TRUE(machine_->Log().StateChangesSince(0).empty());
}

TEST_F(RepairOnMachine, HealOffersTheSmallestReplacementAndRebuildsOntoIt) {
    // Three candidates: without the two free drives kept for spares.
    StartRepair(configtest::EditedConfig("repair.json",
                                         [](nlohmann::json& c) {
                                             // Erasing returns the iterator to the next element,
                                             // so the loop advances by itself only when it keeps
                                             // one. Advancing after an erase as well would skip a
                                             // drive, here CN0:1:11 if it follows CN0:1:10.
                                             auto& drives = c["drives"];
                                             for (auto it = drives.begin(); it != drives.end();)
                                                 it = (*it)["at"] == "CN0:1:10" ||
                                                              (*it)["at"] == "CN0:1:11"
                                                          ? drives.erase(it)
                                                          : it + 1;
                                         }),
                64);
    const Core::DevicePtr array = ArrayOf(0);
    ASSERT_TRUE(array);
    Operations::WriteHealArray heal;
    const auto root = heal.GetCapability(array);
    const auto drives = root->FindCapability(ATTR_NAME_UNIQUE_ID);
    ASSERT_TRUE(drives) << root->GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON);
    // One data drive has failed, CN0:1:2, so exactly one replacement is asked for and the minimum
    // and maximum are both 1.
    EXPECT_EQ("1", drives->GetAttributeString(ATTR_NAME_CARDINALITY_MULTIPLE_MINIMUM));
    EXPECT_EQ("1", drives->GetAttributeString(ATTR_NAME_CARDINALITY_MULTIPLE_MAXIMUM));
    std::vector<std::string> offered;
    // Each offered drive is rendered as its id, then " d" if it is the default and " c" if it is
    // the current choice, so one comparison covers order, preselection and completeness.
    for (auto it = drives->ChildrenBegin(); it != drives->ChildrenEnd(); ++it)
        offered.push_back((*it)->GetAttributeString(ATTR_NAME_UNIQUE_ID) +
                          ((*it)->IsAttributeTrue(ATTR_NAME_DEFAULT_VALUE) ? " d" : "") +
                          ((*it)->IsAttributeTrue(ATTR_NAME_CURRENT_VALUE) ? " c" : ""));
    // The offer is ordered by size and not by bay: 650 GB in bay 6, 700 GB in bay 5, 900 GB in bay
    // 7. The smallest is preselected, which leaves the larger drives free for other use.
    EXPECT_EQ((std::vector<std::string>{Id(Bay(6)) + " d c", Id(Bay(5)), Id(Bay(7))}), offered);
    EXPECT_EQ("available", configtest::Reason(heal.pFilterImpl()->Apply(array)));
    // Neither the offer nor the filter writes.
    EXPECT_TRUE(machine_->Log().StateChangesSince(0).empty());

    // Both drives would be suitable by themselves; the request fails because two are named for one
    // failed drive. The count has its own failure reason, whereas the unsuitable drive below gives
    // an invalid argument.
    const auto two = Run<Operations::WriteHealArray>(
        array, {{ATTR_NAME_UNIQUE_ID, Id(Bay(6))}, {ATTR_NAME_UNIQUE_ID, Id(Bay(5))}});
    EXPECT_EQ(ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_NUMBER_OF_DISKS,
              two.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON));
    // A data drive named again does not count as a replacement.
    const auto again = Run<Operations::WriteHealArray>(array, {{ATTR_NAME_UNIQUE_ID, Id(Bay(1))}});
    EXPECT_EQ(ATTR_VALUE_STATUS_ARGUMENT_INVALID, again.GetAttributeString(ATTR_NAME_STATUS));
    EXPECT_TRUE(machine_->Log().StateChangesSince(0).empty());

    const std::string replacement = Id(Bay(6));
    const auto result =
        Run<Operations::WriteHealArray>(array, {{ATTR_NAME_UNIQUE_ID, replacement}});
    // The simulated controller's own refusals are reported before the ASSERT below, which would
    // end the test without them.
    OnController("ctl", [](sim::Controller& c) {
        for (const auto& r : c.transformRefusals) ADD_FAILURE() << r;
    });
    ASSERT_TRUE(result.IsSuccess())
        << result.GetAttributeString(ATTR_NAME_STATUS) << " " << simtest::LogText(*machine_);
    // A single command 54h to unit 0 heals the array; no separate configuration write goes before
    // or after it.
    EXPECT_EQ("54/0 ", Writes());

    // One millisecond is enough for the job to be seen under way, with a first percentage to
    // compare against.
    Advance(std::chrono::milliseconds(1));
    Core::DevicePtr ld = LogicalDrive(0);
    EXPECT_EQ(ATTR_VALUE_STATUS_RECOVERING, ld->GetAttributeString(ATTR_NAME_STATUS));
    const double early = std::stod(ld->GetAttributeString(ATTR_NAME_REBUILD_PERCENT_COMPLETE));
    Advance(std::chrono::milliseconds(1000));
    ld = LogicalDrive(0);
    // This has to be an ASSERT: if the rebuild were already over, the percentage could be missing,
    // and std::stod throws on a text without a number.
    ASSERT_EQ(ATTR_VALUE_STATUS_RECOVERING, ld->GetAttributeString(ATTR_NAME_STATUS));
    EXPECT_LT(early, std::stod(ld->GetAttributeString(ATTR_NAME_REBUILD_PERCENT_COMPLETE)));
    // A minute of fake time takes the job to its end, at no cost in real time.
    Advance(std::chrono::seconds(60));
    EXPECT_EQ(ATTR_VALUE_STATUS_OK, LogicalDrive(0)->GetAttributeString(ATTR_NAME_STATUS));
    // The replacement takes the place of the failed drive instead of joining it: the new id is in,
    // that of bay 2 is out, and there are still four data drives.
    const std::vector<std::string> data = Associated(ArrayOf(0), ASSOCIATION_DATA_DRIVE);
    EXPECT_NE(data.end(), std::find(data.begin(), data.end(), replacement));
    EXPECT_EQ(data.end(), std::find(data.begin(), data.end(), Id(Bay(2))));
    EXPECT_EQ(4u, data.size());
}

TEST_F(RepairOnMachine, SparesAreWrittenIntoEveryFaultTolerantLogicalDriveOfTheArray) {
    const Core::DevicePtr array = ArrayOf(1);
    // The rest of the test depends on the mirror and the RAID 0 drive sharing one array, since it
    // shows that the two are treated differently.
    ASSERT_EQ(array.Get(), ArrayOf(2).Get());
    std::vector<std::string> spares = {Id(Bay(10)), Id(Bay(11))};
    // Associated returns sorted ids, so the expected list is sorted too.
    std::sort(spares.begin(), spares.end());
    const auto assigned = Run<Operations::WriteManageSpareDrive>(
        array, {{ATTR_NAME_UNIQUE_ID, spares[0]}, {ATTR_NAME_UNIQUE_ID, spares[1]}});
    ASSERT_TRUE(assigned.IsSuccess()) << assigned.GetAttributeString(ATTR_NAME_STATUS);
    // The RAID 0 logical drive beside the mirror keeps no spares (read: it holds none).
    EXPECT_EQ("51/1 ", Writes());
    // The configuration is read once for each of the two logical drives, including the RAID 0 one,
    // because what a drive holds decides whether it has to be written.
    EXPECT_EQ(2u, Sent(0x50));
    Reenumerate();
    EXPECT_EQ(spares, Associated(ArrayOf(1), ASSOCIATION_SPARE_DRIVE));
    // The spares are recorded twice in the tree, as an association and as a bit map in the array,
    // and both have to agree after the re-enumeration.
    EXPECT_EQ(2u, static_cast<Schema::Array&>(*ArrayOf(1)).GetSpareDriveMap().CountSetBits());

    // The spares it holds, asked for again: read, not written, and the result says so.
    machine_->Log().Clear();
    // The ids are given in the opposite order on purpose: the spares are compared as a set, so a
    // different order is no change.
    const auto again = Run<Operations::WriteManageSpareDrive>(
        array, {{ATTR_NAME_UNIQUE_ID, spares[1]}, {ATTR_NAME_UNIQUE_ID, spares[0]}});
    EXPECT_TRUE(again.IsSuccess()) << again.GetAttributeString(ATTR_NAME_STATUS);
    EXPECT_EQ("STR_NOTE_NOTHING_CHANGED_SPARES", Core::WhatWasDoneLine(again));
    EXPECT_EQ("", Writes());
    EXPECT_EQ(2u, Sent(0x50));

    // A data drive of any array is no spare; nothing is written for it.
    machine_->Log().Clear();
    // Bay 8 is a data drive of this very array and bay 1 belongs to another one, so both kinds of
    // refusal are covered. The log is cleared once before the loop, so the check after it holds
    // for both.
    for (const int bay : {8, 1}) {
        SCOPED_TRACE(bay);
        const auto refused = Run<Operations::WriteManageSpareDrive>(
            ArrayOf(1), {{ATTR_NAME_UNIQUE_ID, Id(Bay(bay))}});
        EXPECT_EQ(ATTR_VALUE_STATUS_ARGUMENT_INVALID, refused.GetAttributeString(ATTR_NAME_STATUS));
    }
    EXPECT_EQ("", Writes());

    // The request states the complete set of spares wanted, so one that names no drive takes away
    // all that the array has.
    const auto removed = Run<Operations::WriteManageSpareDrive>(ArrayOf(1), {});
    ASSERT_TRUE(removed.IsSuccess()) << removed.GetAttributeString(ATTR_NAME_STATUS);
    Reenumerate();
    EXPECT_TRUE(Associated(ArrayOf(1), ASSOCIATION_SPARE_DRIVE).empty());
    EXPECT_TRUE(static_cast<Schema::Array&>(*ArrayOf(1)).GetSpareDriveMap().IsEmpty());
}

// Without predictive rebuild a RAID 0 logical drive takes no new spares; one that holds the
// array's spare from before keeps it while the user keeps it (nothing to write), and loses it when
// the user takes it away or puts another in its place, so the array keeps only the spares chosen.
TEST_F(RepairOnMachine, ARaid0LogicalDriveGivesUpTheSparesItHeldFromBefore) {
    StartRepair(
        configtest::EditedConfig("repair.json",
                                 [](nlohmann::json& c) {
                                     // The spare is assigned to the array through one of its data
                                     // drives, CN0:1:8, and the controller then starts with it in
                                     // both logical drives of that array.
                                     c["spares"] = {{{"drive", "CN0:1:10"}, {"for", {"CN0:1:8"}}}};
                                 }),
        64);
    // The spares are read from the simulated controller's own geometry and not from the tree, so
    // the checks see what was really stored, without a re-enumeration.
    const auto held = [&](std::uint16_t number) {
        std::vector<std::uint16_t> spares;
        OnLogicalDrive(number, [&](sim::LogicalDrive& ld) { spares = ld.geometry.spareDrives; });
        return spares;
    };
    ASSERT_EQ(1u, held(1).size());
    // This is the precondition of the whole test: if logical drive 2 held no spare at the start,
    // the write to unit 2 expected below would have no cause.
    ASSERT_EQ(held(1), held(2)) << "the RAID 0 logical drive holds the array's spare";
    const auto same =
        Run<Operations::WriteManageSpareDrive>(ArrayOf(1), {{ATTR_NAME_UNIQUE_ID, Id(Bay(10))}});
    EXPECT_EQ("STR_NOTE_NOTHING_CHANGED_SPARES", Core::WhatWasDoneLine(same));
    EXPECT_EQ("", Writes());

    const std::string other = Id(Bay(11));
    const auto replaced =
        Run<Operations::WriteManageSpareDrive>(ArrayOf(1), {{ATTR_NAME_UNIQUE_ID, other}});
    ASSERT_TRUE(replaced.IsSuccess()) << replaced.GetAttributeString(ATTR_NAME_STATUS);
    // Unit 1 is written with the new spare and unit 2 with none. Without the second write the old
    // spare would stay in the array through the RAID 0 drive.
    EXPECT_EQ("51/1 51/2 ", Writes());
    EXPECT_TRUE(held(2).empty());
    Reenumerate();
    EXPECT_EQ(std::vector<std::string>{other}, Associated(ArrayOf(1), ASSOCIATION_SPARE_DRIVE));

    machine_->Log().Clear();
    const auto removed = Run<Operations::WriteManageSpareDrive>(ArrayOf(1), {});
    ASSERT_TRUE(removed.IsSuccess()) << removed.GetAttributeString(ATTR_NAME_STATUS);
    // Unit 2 gave up its spare in the step before, so this time unit 1 alone needs a write.
    EXPECT_EQ("51/1 ", Writes());
    Reenumerate();
    EXPECT_TRUE(Associated(ArrayOf(1), ASSOCIATION_SPARE_DRIVE).empty());
}

TEST_F(RepairOnMachine, ASpareLeavesTheBootVolumeEntriesOnlyOnceItIsWritten) {
    // The support is set in the tree by hand, so that the operation deals with the boot-volume
    // entries at all.
    controller_->SetAttributeFromString(ATTR_NAME_BOOT_VOLUME_SUPPORTED,
                                        "ATTR_VALUE_BOOT_VOLUME_SUPPORTED_TRUE");
    const Core::DevicePtr drive = Bay(10);
    SetBootEntry(drive);
    const std::vector<std::uint8_t> entry = BootEntry();
    // The entry must not be zero before the operation runs, since the last check expects zeros and
    // would otherwise pass without anything having been cleared.
    ASSERT_NE(std::vector<std::uint8_t>(16, 0), entry);
    // The configuration write 51h is refused, so the drive does not become a spare.
    machine_->Inject(sim::Fault::Reject().OnBmic(0x51));
    EXPECT_FALSE(
        Run<Operations::WriteManageSpareDrive>(ArrayOf(1), {{ATTR_NAME_UNIQUE_ID, Id(drive)}})
            .IsSuccess());
    // The entry is cleared after the spare has been written, not before. In the other order a
    // refused write would leave the drive no spare and also no longer a boot volume.
    EXPECT_EQ(entry, BootEntry());
    machine_->ClearFaults();
    const auto result =
        Run<Operations::WriteManageSpareDrive>(ArrayOf(1), {{ATTR_NAME_UNIQUE_ID, Id(drive)}});
    EXPECT_TRUE(result.IsSuccess()) << result.GetAttributeString(ATTR_NAME_STATUS);
    EXPECT_EQ(std::vector<std::uint8_t>(16, 0), BootEntry());
}

TEST_F(RepairOnMachine, TheRoamingBitFollowsWhetherAnySpareIsLeft) {
    const auto flags = [&] {
        std::uint8_t value = 0;
        // The offset comes from the structure catalogue, so the byte is looked up under the same
        // name as elsewhere. If the field were unknown, value_or gives 0 and the check for 26
        // below reports it instead of byte 0 being read unnoticed.
        const auto at =
            StructureCatalogue::FieldOffset("LOGICAL_DRIVE_CONFIG", "bMoreUnitFlags").value_or(0);
        EXPECT_EQ(26u, at);
        OnLogicalDrive(1, [&](sim::LogicalDrive& ld) { value = ld.config.at(at); });
        return value & 1;
    };
    // The helper answers true when the operation found nothing to change and false when it wrote
    // something; success is checked inside for both cases.
    const auto spares = [&](const char* mode, const std::vector<int>& bays) {
        Arguments request = {{ATTR_NAME_SPARE_REBUILD_MODE, mode}};
        for (const int bay : bays) request.emplace_back(ATTR_NAME_UNIQUE_ID, Id(Bay(bay)));
        const auto result = Run<Operations::WriteManageSpareDrive>(ArrayOf(1), request);
        EXPECT_TRUE(result.IsSuccess()) << result.GetAttributeString(ATTR_NAME_STATUS);
        // The next call compares its request with what the tree says, so the tree must first take
        // over what this one wrote.
        Reenumerate();
        return Core::IsNothingChanged(result);
    };
    const auto roaming = [&](const std::vector<int>& bays) {
        return spares(ATTR_VALUE_SPARE_REBUILD_MODE_ROAMING, bays);
    };
    // The simulated controller keeps roaming spares, as its reads then say; without them it
    // refuses the roaming bit. The mirror's array roams once its RAID 0 volume is gone (an array
    // with one is offered dedicated spares alone).
    OnController("ctl", [](sim::Controller& c) {
        c.roamingSpares = true;
        c.logicalDrives.erase(2);
    });
    // The altered features and the removed logical drive are on the controller alone until this
    // re-enumeration brings them into the tree; the check below confirms that roaming support
    // arrived.
    Reenumerate();
    EXPECT_EQ("ATTR_VALUE_ROAMING_SPARES_SUPPORTED_TRUE",
              controller_->GetAttributeString(ATTR_NAME_ROAMING_SPARES_SUPPORTED));
    EXPECT_FALSE(roaming({10}));
    EXPECT_EQ(1, flags());
    EXPECT_TRUE(roaming({10}));
    // The same spare dedicated: the mode alone changes, and is written.
    EXPECT_FALSE(spares(ATTR_VALUE_SPARE_REBUILD_MODE_DEDICATED, {10}));
    EXPECT_EQ(0, flags());
    EXPECT_FALSE(roaming({10}));
    // The mode asked for is still roaming, but no spare is named. The bit has to go all the same,
    // because it describes spares that are no longer there.
    EXPECT_FALSE(roaming({}));
    EXPECT_EQ(0, flags());
}

TEST_F(RepairOnMachine, RenumberingSwapsTwoNumbersInTheLongForm) {
    const Core::DevicePtr stripe = LogicalDrive(2);
    ASSERT_EQ("stripe", stripe->GetAttributeString(ATTR_NAME_LOGICAL_DRIVE_NAME));
    Operations::WriteRenumberLogicalDrive renumber;
    const auto numbers = renumber.GetCapability(stripe)->FindCapability(ATTR_NAME_DRIVE_NUMBER);
    ASSERT_TRUE(numbers);
    // All 64 numbers the controller can hold are offered, those in use as well, because taking a
    // used number is a swap. The drive's present number, 2, is the default.
    EXPECT_EQ(64u, numbers->ChildCount());
    EXPECT_TRUE(numbers->FindInstanceByValue("2")->IsAttributeTrue(ATTR_NAME_DEFAULT_VALUE));

    const auto result =
        Run<Operations::WriteRenumberLogicalDrive>(stripe, {{ATTR_NAME_DRIVE_NUMBER, "5"}});
    ASSERT_TRUE(result.IsSuccess()) << result.GetAttributeString(ATTR_NAME_STATUS);
    // The command goes to unit 0 and not to unit 2, since the map it carries covers the numbers of
    // the whole controller.
    EXPECT_EQ("56/0 ", Writes());
    std::vector<std::uint8_t> sent;
    OnController("ctl", [&](sim::Controller& c) { sent = c.lastReorder; });
    ASSERT_EQ(512u, sent.size());
    // The first 32 bytes are where the short form keeps its map of one byte per drive, and they
    // stay zero in the long form.
    EXPECT_EQ(std::vector<std::uint8_t>(32, 0),
              std::vector<std::uint8_t>(sent.begin(), sent.begin() + 32));
    // The map starts at byte 44 and has 64 entries of two bytes, so it ends at 44 + 2 * 64 = 172.
    // These are the values found in the header fields, each in little-endian order.
    EXPECT_EQ(44u, Common::GetLe16(sent, 32));
    EXPECT_EQ(64u, Common::GetLe16(sent, 34));
    EXPECT_EQ(172u, Common::GetLe32(sent, 36));
    EXPECT_EQ(44u, Common::GetLe32(sent, 40));
    std::vector<std::uint16_t> words;
    for (std::size_t i = 0; i < 64; ++i) words.push_back(Common::GetLe16(sent, 44 + 2 * i));
    std::vector<std::uint16_t> expected;
    // The map is the identity except for the pair that is swapped: entry 2 holds 5 and entry 5
    // holds 2. Changing one entry alone would give two drives the same number.
    for (std::uint16_t i = 0; i < 64; ++i) expected.push_back(i == 2 ? 5 : i == 5 ? 2 : i);
    EXPECT_EQ(expected, words);
    // The remaining 512 - 172 = 340 bytes after the map must be zero.
    EXPECT_EQ(std::vector<std::uint8_t>(512 - 172, 0),
              std::vector<std::uint8_t>(sent.begin() + 172, sent.end()));

    Reenumerate();
    // The names travel with the drives: the former number 2 is found under 5, and the drive that
    // had 5 is now under 2, so neither was lost.
    EXPECT_EQ("stripe", LogicalDrive(5)->GetAttributeString(ATTR_NAME_LOGICAL_DRIVE_NAME));
    EXPECT_EQ("exchanged", LogicalDrive(2)->GetAttributeString(ATTR_NAME_LOGICAL_DRIVE_NAME));
}

TEST_F(RepairOnMachine, RenumberingUpToThirtyTwoSendsTheShortForm) {
    StartRepair(configtest::EditedConfig("repair.json",
                                         [](nlohmann::json& c) { c["maxLogicalDrives"] = 32; }),
                32);
    const auto result = Run<Operations::WriteRenumberLogicalDrive>(LogicalDrive(2),
                                                                   {{ATTR_NAME_DRIVE_NUMBER, "5"}});
    ASSERT_TRUE(result.IsSuccess()) << result.GetAttributeString(ATTR_NAME_STATUS);
    std::vector<std::uint8_t> sent;
    OnController("ctl", [&](sim::Controller& c) { sent = c.lastReorder; });
    ASSERT_EQ(512u, sent.size());
    std::vector<std::uint8_t> expected(512, 0);
    // In the short form byte i holds the new number of drive i. The comparison covers the whole
    // buffer, so bytes 32 to 511 must be zero as well.
    for (std::uint8_t i = 0; i < 32; ++i) expected[i] = i == 2 ? 5 : i == 5 ? 2 : i;
    EXPECT_EQ(expected, sent);
    Reenumerate();
    EXPECT_EQ("stripe", LogicalDrive(5)->GetAttributeString(ATTR_NAME_LOGICAL_DRIVE_NAME));
}

TEST_F(RepairOnMachine, RenumberingRefusesNumbersTheMapCannotHold) {
    // With 64 logical drives the numbers run from 0 to 63, so "64" is the first one too large. A
    // missing number has a status of its own, apart from one that is present but unusable.
    const struct {
        const char* what;
        Arguments arguments;
        const char* status;
    } rows[] = {
        {"no number", {}, ATTR_VALUE_STATUS_ARGUMENT_MISSING},
        {"the maximum", {{ATTR_NAME_DRIVE_NUMBER, "64"}}, ATTR_VALUE_STATUS_ARGUMENT_INVALID},
        {"negative", {{ATTR_NAME_DRIVE_NUMBER, "-1"}}, ATTR_VALUE_STATUS_ARGUMENT_INVALID},
        {"not a number", {{ATTR_NAME_DRIVE_NUMBER, "two"}}, ATTR_VALUE_STATUS_ARGUMENT_INVALID},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto result =
            Run<Operations::WriteRenumberLogicalDrive>(LogicalDrive(2), row.arguments);
        EXPECT_EQ(row.status, result.GetAttributeString(ATTR_NAME_STATUS));
        // In all four cases the result also names the argument at fault, so a caller can point the
        // user to it.
        EXPECT_EQ(ATTR_NAME_DRIVE_NUMBER, result.GetAttributeString(ATTR_NAME_ARGUMENT_NAME));
    }
    EXPECT_EQ("", Writes());
}

TEST_F(RepairOnMachine, ReenablingSendsTheCommandTheFlagsAskFor) {
    // The expected command follows from the two flags. When both are set the failed expansion
    // wins, and E0h is not sent as well.
    const struct {
        const char* what;
        std::uint8_t expandFailure, mediaExchanged;
        const char* writes;
    } rows[] = {
        {"failed expansion", 0x80, 0, "52/4 "},
        {"exchanged media", 0, 1, "E0/4 "},
        {"both", 0x80, 1, "52/4 "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        OnLogicalDrive(4, [&](sim::LogicalDrive& ld) {
            ld.unitStatus = 1;
            ld.expandFailure = row.expandFailure;
            ld.mediaExchanged = row.mediaExchanged;
        });
        // The flags were set on the controller, so the tree has to be read again before the
        // operation can act on them. The log is cleared afterwards, which keeps that traffic out
        // of the count.
        Reenumerate();
        machine_->Log().Clear();
        const Core::DevicePtr ld = LogicalDrive(4);
        // Both attributes are checked before the operation runs, so a flag that did not reach the
        // tree is not mistaken for a wrong choice of command.
        EXPECT_EQ(row.expandFailure != 0, ld->IsAttributeTrue(ATTR_NAME_EXPAND_FAILURE));
        EXPECT_EQ(row.mediaExchanged != 0, ld->IsAttributeTrue(ATTR_NAME_MEDIA_EXCHANGE_READY));
        const auto result = Run<Operations::WriteReenableLogicalDrive>(ld, {});
        EXPECT_TRUE(result.IsSuccess()) << result.GetAttributeString(ATTR_NAME_STATUS);
        EXPECT_EQ(row.writes, Writes());
        // The drive needs time after the command; a minute of fake time brings it back to OK.
        Advance(std::chrono::seconds(60));
        EXPECT_EQ(ATTR_VALUE_STATUS_OK, LogicalDrive(4)->GetAttributeString(ATTR_NAME_STATUS));
        // In the last row only 52h is sent, so the exchanged-media flag is reset by hand. Left
        // set, it would give the case after the loop something to re-enable.
        OnLogicalDrive(4, [](sim::LogicalDrive& drive) { drive.mediaExchanged = 0; });
    }
    // Neither flag: nothing to re-enable, and no success claimed.
    Reenumerate();
    machine_->Log().Clear();
    const auto result = Run<Operations::WriteReenableLogicalDrive>(LogicalDrive(4), {});
    EXPECT_EQ(ATTR_VALUE_STATUS_FAILURE, result.GetAttributeString(ATTR_NAME_STATUS));
    EXPECT_EQ("", Writes());
}

TEST_F(RepairOnMachine, DeletingAFailedDriveConfiguresTheFailedLogicalDriveAnewWithItsLabel) {
    // The failed RAID 0 holds half of what its extents could, so it fits on two drives.
    OnLogicalDrive(3, [](sim::LogicalDrive& ld) {
        // Say the volume used b blocks on each of three drives, 3b in all. On two drives it needs
        // 1.5b each, and the doubled extent allows 2b. Without this step the remaining two drives
        // could not hold it.
        ld.geometry.blocksPerDrive *= 2;
        // The simulated controller keeps the decoded geometry and the raw structure side by side,
        // so both are changed, and in the structure both the 32-bit and the extended field.
        StructureWriter w("LOGICAL_DRIVE_CONFIG", ld.config.data(), ld.config.size());
        w.SetFieldNumber("dwBlocksPerDrive", ld.geometry.blocksPerDrive);
        w.SetFieldNumber("qwExtendedBlocksPerDrive", ld.geometry.blocksPerDrive);
    });
    Reenumerate();
    const Core::DevicePtr array = ArrayOf(3);
    ASSERT_TRUE(array);
    const Core::DevicePtr ld = LogicalDrive(3);
    // The operation lays a failed logical drive out anew, so the test makes sure that it starts
    // from one.
    ASSERT_EQ(ATTR_VALUE_STATUS_FAILED, ld->GetAttributeString(ATTR_NAME_STATUS));

    // Healthy drives stay: the logical drive would be laid over too few.
    const auto healthy =
        Run<Operations::WriteDeleteArrayDrive>(array, {{ATTR_NAME_UNIQUE_ID, Id(Bay(12))}});
    EXPECT_EQ(ATTR_VALUE_STATUS_ARGUMENT_INVALID, healthy.GetAttributeString(ATTR_NAME_STATUS));
    EXPECT_EQ("", Writes());

    // The name is longer than a label can be: of its 70 characters 64 are expected on the
    // controller, and the operation must succeed despite the cut.
    const std::string name(70, 'n');
    // The log is not cleared here, so the mark limits the count of 10h below to what is sent from
    // this point on.
    const std::uint64_t mark = machine_->Log().Mark();
    ld->SetAttributeFromString(ATTR_NAME_LOGICAL_DRIVE_NAME, name);
    const auto result =
        Run<Operations::WriteDeleteArrayDrive>(array, {{ATTR_NAME_UNIQUE_ID, Id(Bay(14))}});
    ASSERT_TRUE(result.IsSuccess()) << result.GetAttributeString(ATTR_NAME_STATUS);
    // The configuration is written first and the label after it, both to unit 3.
    EXPECT_EQ("51/3 57/3 ", Writes());
    EXPECT_EQ(1u, machine_->Log().BmicSince(0x10, mark).size());
    OnController("ctl", [&](sim::Controller& c) {
        const sim::LogicalDrive& after = c.logicalDrives.at(3);
        EXPECT_EQ(name.substr(0, 64), after.label);
        const std::vector<std::uint8_t> identify = sim::EncodeIdentifyLogicalDrive(c, after);
        // The label must carry the identifier that the newly configured drive itself reports, the
        // 32-bit value at byte 26 of its identify data; one from before the new configuration
        // would not have to match.
        EXPECT_EQ(Common::GetLe32(identify, 26), after.labelIdentifier);
        // Of the three drives the two healthy ones are left, so the failed one is out of the
        // layout.
        EXPECT_EQ(2u, after.geometry.dataDrives.size());
    });
    Reenumerate();
    EXPECT_EQ(ATTR_VALUE_STATUS_OK, LogicalDrive(3)->GetAttributeString(ATTR_NAME_STATUS));
}

}  // namespace
