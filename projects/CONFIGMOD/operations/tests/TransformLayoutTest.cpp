// The virtual array, its application and the layout operations (extend, remove gaps, align)
// against the simulated controller of xform.json, whose online changes run on the fake clock.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "COMMANDMOD/core/src/bmic/BmicCommandTemplates.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMANDMOD/core/src/report/ExecuteAndReport.h"
#include "COMMON/src/ByteOrder.h"
#include "CONFIGMOD/operations/src/transform/TransformKeys.h"
#include "CONFIGMOD/operations/src/transform/TransformOperations.h"
#include "CONFIGMOD/operations/src/transform/TransformStandIns.h"
#include "CONFIGMOD/operations/src/transform/VirtualArray.h"
#include "ConfigTestSupport.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/PartlyDone.h"
#include "VELDMOD/core/src/WriteEffect.h"
#include "sim/src/Faults.h"
#include "tests/support/Golden.h"

namespace {

// Decimal 84, which is why the expected entries from Sent read "84/1" for a change sent to logical
// drive 1.
constexpr std::uint8_t kChange = 0x54;

// Fixture whose tests compare three views of one layout: the commands in the machine's log, the
// attributes of the device tree, and the simulated hardware read through Inspect. The tree shows
// the effect of elapsed time after RunClock, so tests look their devices up again after calling
// it.
class TransformLayout : public configtest::ControllerOnMachine {
protected:
    // An interim-recovery logical drive anywhere on the controller holds every transformation
    // back; these tests run with the degraded array's drive recovered.
    void SetUp() override { StartXform(Recovered()); }
    // Edits by position in the configuration: entry 4 loses its status, and without the gap entry
    // 1 loses its fixed start, so it is laid directly behind entry 0. A test that inserts logical
    // drives must make these edits first or use shifted positions.
    static std::string Recovered(bool gap = true) {
        return configtest::EditedConfig("xform.json", [gap](nlohmann::json& c) {
            c["logicalDrives"][4].erase("status");
            if (!gap) c["logicalDrives"][1].erase("start");
        });
    }
    // The log is cleared after the start, so Sent and AnyRescan report what the test itself causes
    // and not the commands of discovery. Tests that need another layout call this again, which
    // also empties the log.
    void StartXform(const std::string& config) {
        Start(config, 32, 128);
        machine_->Log().Clear();
        Operations::TakeStandInCalls();
    }
    // Searches down from the controller for a device that matches both the type and the number.
    // The search runs anew on every call, so a call after RunClock reads the tree as it is after
    // the re-enumeration.
    Core::DevicePtr LogicalDrive(std::uint16_t number) {
        Core::DeviceFinder finder(controller_);
        finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_LOGICAL_DRIVE));
        finder.AddAttribute(ATTR_NAME_DRIVE_NUMBER, Core::AttributeValue(std::to_string(number)));
        return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
    }
    // The number is that of a logical drive, not of the array: ArrayOf(0) and ArrayOf(1) can name
    // the same array.
    Core::DevicePtr ArrayOf(std::uint16_t number) {
        return Schema::FindOwningArray(LogicalDrive(number));
    }
    // The BMIC opcodes (with their units) that reached the controller.
    std::vector<std::string> Sent(std::uint8_t only = 0) {
        // Entries keep the order of the log, which the tests on command order rely on. Records
        // without a BMIC opcode are skipped, and a filter of 0 means no filter, so reads are then
        // listed as well as changes.
        std::vector<std::string> sent;
        for (const auto& r : machine_->Log().Records())
            if (r.bmicOpcode && (only == 0 || *r.bmicOpcode == only))
                sent.push_back(std::to_string(*r.bmicOpcode) + "/" + std::to_string(r.bmicUnit));
        return sent;
    }
    // Covers the whole log since StartXform cleared it, not just the last operation.
    bool AnyRescan() {
        for (const auto& r : machine_->Log().Records())
            if (r.transport == sim::Transport::Rescan) return true;
        return false;
    }
    template <class Operation>
    Core::OperationReturn Run(const Core::DevicePtr& device,
                              const std::string& name = std::string(),
                              const std::string& value = std::string()) {
        // A new operation is built for every call, so no attribute from an earlier run stays set.
        // An empty name sets no attribute at all, which is how the tests reach the
        // missing-argument answer.
        Common::shared_ptr<Operation> operation(new Operation());
        if (!name.empty()) operation->SetAttribute(8, name, Core::AttributeValue(value));
        return device->PerformOperation(operation);
    }
    template <class Operation>
    std::string Offer(const Core::DevicePtr& device) {
        // Applies the filter and performs nothing, so asking for an offer does not change the
        // layout. The text is "available" or the reason the operation is held back.
        Operation operation;
        return configtest::Reason(operation.pFilterImpl()->Apply(device));
    }
    // The clock moves before the tree is read again; the other way round, the attributes would
    // still show the state from before the step.
    void RunClock(std::chrono::milliseconds by) {
        clock_.Advance(by);
        Reenumerate();
    }
    // Returns a reference into the hardware passed in, so use it within the Inspect callback that
    // supplied that hardware.
    const sim::LogicalDrive& SimDrive(const sim::Hardware& hw, std::uint16_t number) {
        return hw.controllers[0]->logicalDrives.at(number);
    }
};

// The change moves 1,003,680 blocks at a million a second, so it lasts just over one second. The
// test looks at 250 ms and 500 ms, while it runs, and at 1.5 s, when it has ended.
TEST_F(TransformLayout, ExtendSendsOneChangeThatRunsOnTheClockAndKeepsTheData) {
    // An array with a gap is not OK and offers no extension: the second drive follows the first.
    StartXform(Recovered(false));
    // Data on the drive before the change.
    OnController("ctl", [](sim::Controller& c) {
        // The array's size counts the terminating zero: 22 characters and the zero make 23 bytes,
        // the length read back at the end.
        const char text[] = "kept across the change";
        c.logicalDrives.at(1).data.Write(4096, sizeof text,
                                         reinterpret_cast<const std::uint8_t*>(text));
    });
    const Core::DevicePtr drive = LogicalDrive(1);
    ASSERT_TRUE(drive);
    // The cylinder size follows from the sectors per track. At 32 sectors a cylinder is 8,160
    // blocks, so 1,000,000 blocks need 123 cylinders, or 1,003,680 blocks. Another sector count
    // would change the sizes expected below.
    EXPECT_EQ("32", drive->GetAttributeString(ATTR_NAME_SECTORS));
    EXPECT_EQ("available", Offer<Operations::WriteExtendLogicalDrive>(drive));

    const auto result =
        Run<Operations::WriteExtendLogicalDrive>(drive, ATTR_NAME_USEABLE_BLOCKS, "1000000");
    EXPECT_TRUE(result.IsSuccess()) << result.GetAttributeString(ATTR_NAME_STATUS);
    // It says it started, and where it is followed.
    EXPECT_EQ(STR_NOTE_EXTENSION_STARTED, Core::WhatWasDoneLine(result));
    // The logical drive in front stays as it is, so exactly one change goes out, to unit 1.
    EXPECT_EQ(std::vector<std::string>{"84/1"}, Sent(kChange));
    // A plan left in the cache would still describe the layout from before the change, and a later
    // operation on the array could start from it.
    EXPECT_FALSE(Operations::VirtualArray::IsCached(ArrayOf(1)));

    // 1,003,680 blocks (the whole cylinders that cover the size asked) move at a million a
    // second: under way after a quarter second.
    RunClock(std::chrono::milliseconds(250));
    EXPECT_EQ(ATTR_VALUE_STATUS_EXPANDING, LogicalDrive(1)->GetAttributeString(ATTR_NAME_STATUS));
    // std::stod throws on empty text, so a missing percentage ends the test here instead of
    // counting as zero.
    const double first =
        std::stod(LogicalDrive(1)->GetAttributeString(ATTR_NAME_EXPAND_PERCENT_COMPLETE));
    EXPECT_TRUE(ArrayOf(1)->IsAttributeTrue(ATTR_NAME_IS_ARRAY_TRANSFORMING));
    // Asked of logical drive 0, which is not the one growing: a running change holds back the
    // other drives of its array too.
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_IS_TRANSFORMING,
              Offer<Operations::WriteExtendLogicalDrive>(LogicalDrive(0)));
    RunClock(std::chrono::milliseconds(250));
    const double second =
        std::stod(LogicalDrive(1)->GetAttributeString(ATTR_NAME_EXPAND_PERCENT_COMPLETE));
    // Strictly greater, so a percentage that is present but does not move with the clock fails.
    EXPECT_GT(second, first);

    // Brings the total to 1.5 seconds, past the 1.004 seconds the change needs.
    RunClock(std::chrono::seconds(1));
    EXPECT_EQ(ATTR_VALUE_STATUS_OK, LogicalDrive(1)->GetAttributeString(ATTR_NAME_STATUS));
    EXPECT_EQ("1003680", LogicalDrive(1)->GetAttributeString(ATTR_NAME_USEABLE_BLOCKS));
    EXPECT_FALSE(ArrayOf(1)->IsAttributeTrue(ATTR_NAME_IS_ARRAY_TRANSFORMING));
    // Checks the simulated hardware itself, beside the attributes above. The former geometry must
    // be gone once the change has ended, and the bytes written at block 4096 must still be found
    // there.
    machine_->Inspect([&](const sim::Hardware& hw) {
        const sim::LogicalDrive& ld = SimDrive(hw, 1);
        EXPECT_EQ(1003680u, ld.geometry.blocks);
        EXPECT_FALSE(ld.originalGeometry);
        // Zero-filled and as long as the text with its terminator, so the string comparison finds
        // an end even if the read leaves the buffer alone.
        char back[23] = {};
        ld.data.Read(4096, sizeof back, reinterpret_cast<std::uint8_t*>(back));
        EXPECT_STREQ("kept across the change", back);
    });
}

// Outside the current size to the maximum a size is refused; the current size itself, as blocks
// or in KiB anywhere in its mebibyte (as sizes are typed), changes nothing and says so.
TEST_F(TransformLayout, ExtendRefusesSizesOutsideCurrentToMaximumAndKeepsTheCurrentOne) {
    const Core::DevicePtr drive = LogicalDrive(1);
    const std::string current = drive->GetAttributeString(ATTR_NAME_USEABLE_BLOCKS);
    // The same size in the second unit a request may use. It is read from the drive, so the rows
    // below stay right if the configured size changes.
    const std::uint64_t currentKb = drive->GetAttributeAsUInt64(ATTR_NAME_VOLUME_SIZE_KB);
    struct Row {
        const char* name;
        std::string value;
        const char* status;
        const char* reason;  // the failure reason a refusal names, "" for none
        const char* done;    // what a success says it did
    };
    constexpr const char* kNotLarger = ATTR_VALUE_OPERATION_FAILURE_REASON_SIZE_NOT_LARGER;
    constexpr const char* kOk = ATTR_VALUE_STATUS_SUCCESS;
    constexpr const char* kKept = STR_NOTE_NOTHING_CHANGED_EXTEND;
    // Shifting right and left by 10 drops the part below a whole mebibyte. With 5,000 KiB, for
    // example, the mebibyte starts at 4,096, so the last KiB inside it is 5,119 and the one just
    // below it is 4,095.
    const std::string inItsMebibyte = std::to_string((currentKb >> 10 << 10) + 1023);
    // Needs a drive of at least 1,024 KiB; for a smaller one the unsigned subtraction would wrap
    // to a huge number instead of giving a smaller size.
    const std::string belowItsMebibyte = std::to_string((currentKb >> 10 << 10) - 1);
    // Two kinds of refusal are kept apart. Text that is no usable size, or one above the maximum,
    // is an invalid argument without a reason; a proper size below the current one is a failure
    // that names its reason. The row with the empty name makes Run set no attribute.
    const Row rows[] = {
        {ATTR_NAME_USEABLE_BLOCKS, "0", ATTR_VALUE_STATUS_ARGUMENT_INVALID, "", ""},
        {ATTR_NAME_USEABLE_BLOCKS, "-5", ATTR_VALUE_STATUS_ARGUMENT_INVALID, "", ""},
        {ATTR_NAME_USEABLE_BLOCKS, "999999999999", ATTR_VALUE_STATUS_ARGUMENT_INVALID, "", ""},
        {ATTR_NAME_VOLUME_SIZE_KB, "-1", ATTR_VALUE_STATUS_ARGUMENT_INVALID, "", ""},
        {"", "", ATTR_VALUE_STATUS_ARGUMENT_MISSING, "", ""},
        // Smaller than now: a shrink is refused with its reason.
        {ATTR_NAME_USEABLE_BLOCKS, "1000", ATTR_VALUE_STATUS_FAILURE, kNotLarger, ""},
        {ATTR_NAME_VOLUME_SIZE_KB, belowItsMebibyte, ATTR_VALUE_STATUS_FAILURE, kNotLarger, ""},
        // The size it has: nothing to change.
        {ATTR_NAME_USEABLE_BLOCKS, current, kOk, "", kKept},
        {ATTR_NAME_VOLUME_SIZE_KB, std::to_string(currentKb), kOk, "", kKept},
        {ATTR_NAME_VOLUME_SIZE_KB, inItsMebibyte, kOk, "", kKept},
    };
    // The rows share one drive without a restart, which works because none of them may change it.
    // The checks after the loop confirm that for all rows together.
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + "=" + row.value);
        const auto result = Run<Operations::WriteExtendLogicalDrive>(drive, row.name, row.value);
        EXPECT_EQ(row.status, result.GetAttributeString(ATTR_NAME_STATUS));
        EXPECT_EQ(row.reason, result.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON));
        EXPECT_EQ(row.done, Core::WhatWasDoneLine(result));
    }
    EXPECT_TRUE(Sent(kChange).empty());
    // Reads the tree again, so the comparison uses the size the controller reports now and not the
    // attribute the loop started from.
    Reenumerate();
    EXPECT_EQ(current, LogicalDrive(1)->GetAttributeString(ATTR_NAME_USEABLE_BLOCKS));
}

// Each size the capability offers, its least above all, is one the controller takes: the request
// grows to the whole cylinders that cover it, never down below the drive's size.
TEST_F(TransformLayout, ExtendOffersAndSendsOnlySizesThatGrowTheDrive) {
    // Returns the least size offered under the given attribute name and checks the rest of that
    // class on the way. If the class is absent it returns a text no size can equal, so the
    // comparison below fails readably instead of going through a null pointer.
    const auto leastOf = [&](const char* name) {
        Operations::WriteExtendLogicalDrive operation;
        const auto sizes = operation.GetCapability(LogicalDrive(1))->FindCapability(name);
        if (!sizes) return std::string("no class");
        // The size now is no choice: nothing is marked current, the default is the maximum.
        for (auto it = sizes->ChildrenBegin(); it != sizes->ChildrenEnd(); ++it)
            EXPECT_FALSE((*it)->IsAttributeTrue(ATTR_NAME_CURRENT_VALUE)) << name;
        EXPECT_EQ(sizes->GetDefaultValueText(name),
                  sizes->GetAttributeString(ATTR_NAME_MAXIMUM_VALUE));
        return sizes->GetAttributeString(ATTR_NAME_MINIMUM_VALUE);
    };
    // The value is a function because it depends on the drive at the time of the row: the second
    // row starts from the size the first one left. The lambdas capture nothing, so they convert to
    // plain function pointers.
    struct Row {
        const char* name;
        std::string (*value)(const Core::Device& drive, const std::string& least);
    };
    const Row rows[] = {
        // One block more than now, within the drive's last cylinder.
        {ATTR_NAME_USEABLE_BLOCKS,
         [](const Core::Device& d, const std::string&) {
             return std::to_string(d.GetAttributeAsUInt64(ATTR_NAME_USEABLE_BLOCKS) + 1);
         }},
        // The least the capability offers, in KiB (the console's "min").
        {ATTR_NAME_VOLUME_SIZE_KB,
         [](const Core::Device&, const std::string& least) { return least; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Looked up inside the loop, as the previous row has grown the drive and re-read the tree.
        // The size before and the least offer must be taken again for the same reason.
        const Core::DevicePtr drive = LogicalDrive(1);
        const std::uint64_t before = drive->GetAttributeAsUInt64(ATTR_NAME_USEABLE_BLOCKS);
        const std::string least = leastOf(row.name);
        // One block more than now is the smallest real growth, so the cylinders that cover it give
        // the least size worth offering.
        const std::uint64_t cover = Operations::CoveringUsableBlocks(before + 1, 32);
        // In KiB the least offer is rounded up to a whole mebibyte, since rounding down could name
        // a size that is no growth. For a cover of 1,003,680 blocks, that is 513,884,160 bytes, a
        // little over 490 MiB, the offer is 491 MiB or 502,784 KiB.
        EXPECT_EQ(least, row.name == std::string(ATTR_NAME_USEABLE_BLOCKS)
                             ? std::to_string(cover)
                             : std::to_string((cover * 512 + (1u << 20) - 1) >> 20 << 10));
        const std::string value = row.value(*drive, least);
        const auto result = Run<Operations::WriteExtendLogicalDrive>(drive, row.name, value);
        EXPECT_TRUE(result.IsSuccess()) << result.GetAttributeString(ATTR_NAME_STATUS);
        // Lets the change end before the next row, which would otherwise meet an array that is
        // still transforming and get no offer.
        RunClock(std::chrono::seconds(5));
        const std::uint64_t asked = std::stoull(value);
        // A KiB is two blocks of 512 bytes. The result is covered by cylinders again, so a KiB
        // request can end one cylinder above the least in blocks: 502,784 KiB are 1,005,568
        // blocks, which take 124 cylinders or 1,011,840 blocks.
        const std::uint64_t askedBlocks =
            row.name == std::string(ATTR_NAME_USEABLE_BLOCKS) ? asked : asked * 2;
        EXPECT_EQ(std::to_string(Operations::CoveringUsableBlocks(askedBlocks, 32)),
                  LogicalDrive(1)->GetAttributeString(ATTR_NAME_USEABLE_BLOCKS));
        // The simulated controller keeps the reason of every change it turns down, so an empty
        // list shows that the request was accepted as sent.
        machine_->Inspect([](const sim::Hardware& hw) {
            EXPECT_TRUE(hw.controllers[0]->transformRefusals.empty());
        });
    }
}

// Works on the plan alone and never applies it. 1,000,000 blocks become 123 cylinders, while
// 995,520 is exactly 122 and stays. 600,000,000 would need 73,530 cylinders, more than the 16-bit
// cylinder field of the configuration holds, so that size is planned as asked without rounding.
TEST_F(TransformLayout, ExtendPlansTheCylindersThatCoverTheSizeOnlyBelowTheGeometryLimit) {
    Operations::VirtualArray::Lease plan(ArrayOf(1));
    plan->ExtendLogicalDrive(1, 1000000);
    EXPECT_EQ(1003680u, plan->logicalDrives.Back().usableBlocks);
    // Lower than the size planned just before, so the second call must plan from the size asked
    // and not keep the larger result of the first.
    plan->ExtendLogicalDrive(1, 995520);
    EXPECT_EQ(995520u, plan->logicalDrives.Back().usableBlocks);
    plan->ExtendLogicalDrive(1, 600000000);
    EXPECT_EQ(600000000u, plan->logicalDrives.Back().usableBlocks);
}

// Sent is called without an opcode, so the plan may not cause even a read. A rescan would be
// wasted work here, since the layout is the one already known.
TEST_F(TransformLayout, NoChangeSendsNothingAndAskesNoRescan) {
    Operations::VirtualArray::Lease plan(ArrayOf(1));
    const auto result = plan->ApplyConfiguration(false, false);
    EXPECT_TRUE(result.IsSuccess());
    EXPECT_TRUE(Sent().empty());
    EXPECT_FALSE(AnyRescan());
}

TEST_F(TransformLayout, APlanThatDoesNotFitFailsBeforeAnyCommand) {
    Operations::VirtualArray::Lease plan(ArrayOf(1));
    // Planning accepts a size that does not fit; the refusal comes when the plan is applied.
    // Between the two calls the plan may therefore hold a layout that cannot be built.
    plan->ExtendLogicalDrive(1, plan->UsableBlocksPerDrive() * 4);
    const auto result = plan->ApplyConfiguration(false, false);
    EXPECT_EQ(ATTR_VALUE_STATUS_FAILURE, result.GetAttributeString(ATTR_NAME_STATUS));
    // The check that refused it is named, so no page reads "unknown reason".
    EXPECT_EQ(ATTR_VALUE_OPERATION_FAILURE_REASON_NOT_ENOUGH_SPACE_ON_PHYSICAL_DRIVE,
              result.GetAttributeString(ATTR_NAME_OPERATION_FAILURE_REASON));
    EXPECT_TRUE(Sent().empty());
}

// The order of commands matters because the controller checks each change against the blocks other
// drives hold at that moment. Drive 1 has to leave its old place before drive 0 grows into it.
TEST_F(TransformLayout, TheDriveMovingUpGoesBeforeTheOneGrowingIntoItsBlocks) {
    // Taken before the plan is made, as the start the second drive has on the controller.
    const std::uint64_t secondStart = LogicalDrive(1)->GetAttributeAsUInt64(ATTR_NAME_DATA_OFFSET);
    {
        Operations::VirtualArray::Lease plan(ArrayOf(0));
        // The first grows past the second's start; the second is laid after it.
        plan->ExtendLogicalDrive(0, 4 * secondStart);
        // Guards the premise of the test: if the second drive were not moved beyond its old start,
        // the order checked below would prove nothing.
        ASSERT_GT(plan->logicalDrives.Back().dataOffset, secondStart);
        const auto result = plan->ApplyConfiguration(false, false);
        EXPECT_TRUE(result.IsSuccess()) << result.GetAttributeString(ATTR_NAME_STATUS);
    }
    // With the order reversed, drive 0 would grow onto blocks that drive 1 still holds.
    EXPECT_EQ((std::vector<std::string>{"84/1", "84/0"}), Sent(kChange));
    machine_->Inspect([](const sim::Hardware& hw) {
        // Adds a failure for each refusal with its text, so a broken order shows its cause and not
        // just a wrong count.
        for (const auto& r : hw.controllers[0]->transformRefusals) ADD_FAILURE() << r;
    });
}

// Three changes are planned and the second is rejected. The test follows the attempt to undo the
// first, the wording of the partial result, and the layout that is really left afterwards.
TEST_F(TransformLayout, ARejectedChangeSendsTheEarlierBackAndNamesWhatStayedChanged) {
    // A third logical drive after the second, so that growing the first moves two.
    StartXform(configtest::EditedConfig("xform.json", [](nlohmann::json& c) {
        // Done before the insertion: the new entry at position 2 pushes this one from position 4
        // to 5, and erasing afterwards would hit another drive.
        c["logicalDrives"][4].erase("status");
        nlohmann::json third = c["logicalDrives"][0];
        third["name"] = "third";
        c["logicalDrives"].insert(c["logicalDrives"].begin() + 2, third);
    }));
    // The three values are taken before the plan, so the end of the test can tell a drive that
    // really changed from those that kept their place.
    const std::uint64_t usable0 = LogicalDrive(0)->GetAttributeAsUInt64(ATTR_NAME_USEABLE_BLOCKS);
    const std::uint64_t offset1 = LogicalDrive(1)->GetAttributeAsUInt64(ATTR_NAME_DATA_OFFSET);
    const std::uint64_t offset2 = LogicalDrive(2)->GetAttributeAsUInt64(ATTR_NAME_DATA_OFFSET);
    // Lets the first change through and rejects the one after it, so the failure comes when part
    // of the plan is already running.
    machine_->Inject(sim::Fault::Reject().OnBmic(kChange).After(1));
    // Declared outside the block so that it outlives the lease, which ends before the result and
    // the log are examined.
    Core::OperationReturn result;
    {
        Operations::VirtualArray::Lease plan(ArrayOf(0));
        // Grows the first drive by 8,160 blocks, one whole cylinder, so no further rounding is
        // added to the size asked.
        plan->ExtendLogicalDrive(0, usable0 + 8160);
        result = plan->ApplyConfiguration(false, false);
    }
    EXPECT_FALSE(result.IsSuccess());
    // The first drive's former configuration goes back; the third is never sent.
    EXPECT_EQ((std::vector<std::string>{"84/0", "84/1", "84/0"}), Sent(kChange));
    // The controller is growing the first already and will not take it back: the result says
    // that one changed and the other two keep their layout.
    EXPECT_EQ(
        "STR_ERROR_WRITE_PARTLY_DONE|[STR_PARTLY_DONE_LOGICAL_DRIVES_CHANGED|1]|"
        "[STR_PARTLY_DONE_LOGICAL_DRIVES_NOT_CHANGED|2]",
        result.GetAttributeString(ATTR_NAME_OPERATION_PARTLY_DONE));
    // Gives the accepted growth time to finish. The larger first drive and the two unchanged
    // offsets then match the counts in the result: one changed, two not.
    RunClock(std::chrono::seconds(5));
    EXPECT_LT(usable0, LogicalDrive(0)->GetAttributeAsUInt64(ATTR_NAME_USEABLE_BLOCKS));
    EXPECT_EQ(offset1, LogicalDrive(1)->GetAttributeAsUInt64(ATTR_NAME_DATA_OFFSET));
    EXPECT_EQ(offset2, LogicalDrive(2)->GetAttributeAsUInt64(ATTR_NAME_DATA_OFFSET));
}

// Follows the gap from the status it causes to its removal. The array must be offered the
// operation although its status is not OK, because the gap itself is what makes that status.
TEST_F(TransformLayout, RemoveGapsClosesTheGapAndLeavesNoPlanCached) {
    const Core::DevicePtr array = ArrayOf(1);
    EXPECT_EQ(ATTR_VALUE_STATUS_LOGICAL_DRIVES_NOT_CONTIGUOUS,
              array->GetAttributeString(ATTR_NAME_STATUS));
    EXPECT_EQ("available", Offer<Operations::WriteRemoveArrayGaps>(array));
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_NO_UNALIGNED_LOGICAL_DRIVES,
              Offer<Operations::WriteAlignLogicalDrives>(array));
    const auto result = Run<Operations::WriteRemoveArrayGaps>(array);
    EXPECT_TRUE(result.IsSuccess()) << result.GetAttributeString(ATTR_NAME_STATUS);
    // The first drive already lies in its place, so the one behind the gap is the single drive to
    // move.
    EXPECT_EQ(std::vector<std::string>{"84/1"}, Sent(kChange));
    machine_->Inspect([](const sim::Hardware& hw) {
        for (const auto& r : hw.controllers[0]->transformRefusals) ADD_FAILURE() << r;
    });
    // Asked with the array of the operation itself, before RunClock reads the tree again.
    EXPECT_FALSE(Operations::VirtualArray::IsCached(array));
    RunClock(std::chrono::seconds(2));
    EXPECT_EQ(ATTR_VALUE_STATUS_OK, ArrayOf(1)->GetAttributeString(ATTR_NAME_STATUS));
    EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_HAS_NO_GAPS,
              Offer<Operations::WriteRemoveArrayGaps>(ArrayOf(1)));
}

// A job that fails by itself and a job that loses a drive must be told apart by the status the
// controller returns: byte 537 carries the failure of the job, while a lost drive shows in byte 0
// and leaves byte 537 at zero.
TEST_F(TransformLayout, TheSimulatedJobCanFailOrLoseADrive) {
    struct Row {
        const char* what;
        bool driveFails;
        std::uint8_t unitStatus;
        std::uint8_t expandFailure;
    };
    const Row rows[] = {{"job fails half way", false, 1, 0x80},
                        {"a data drive fails half way", true, 3, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Every row needs a fresh machine, because the row before leaves a broken change and its
        // fault setting behind.
        StartXform(Recovered());
        // The fault is set before the extension is sent, so it is in place when the job reaches 50
        // percent. The drive to lose is taken from the geometry of logical drive 1, so it is one
        // the job really uses.
        OnController("ctl", [&](sim::Controller& c) {
            if (row.driveFails)
                c.transformDriveFail =
                    std::make_pair(c.logicalDrives.at(1).geometry.dataDrives[0], std::uint8_t{50});
            else
                c.transformFailPercent = 50;
        });
        ASSERT_TRUE(Run<Operations::WriteExtendLogicalDrive>(LogicalDrive(1),
                                                             ATTR_NAME_USEABLE_BLOCKS, "1000000")
                        .IsSuccess());
        // Long enough for the whole move of about one second, so the halfway point has passed for
        // certain.
        RunClock(std::chrono::seconds(3));
        SenseLogicalDriveCommand<SenseLogicalDriveStatusTrait> status(1);
        // The status must come from the controller as it is now; a copy read earlier would show
        // the drive before the failure.
        status.SetBypassCache(true);
        Core::OperationReturn sense;
        // Stops the test if the read fails, as the bytes compared below would then mean nothing.
        ASSERT_TRUE(ExecuteAndReport(status, &Controller(), sense));
        EXPECT_EQ(row.unitStatus, status.GetBytes()[0]);
        EXPECT_EQ(row.expandFailure, status.GetBytes()[537]);
    }
}

// The configuration bytes one entry writes, by literal offset.
class FillConfigurationBytes : public TransformLayout {
protected:
    // Reads the configuration of the entry's logical drive from the controller, lets
    // FillConfiguration write the planned entry into a copy, and returns the bytes. Fields that
    // FillConfiguration leaves alone therefore keep the values just read. Nothing is sent back, so
    // the calls in one test do not affect one another.
    std::vector<std::uint8_t> Fill(Operations::VirtualLogicalDrive entry) {
        SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> sense(entry.number);
        sense.SetBypassCache(true);
        Core::OperationReturn result;
        EXPECT_TRUE(ExecuteAndReport(sense, &Controller(), result));
        Common::copy_ptr<_LOGICAL_DRIVE_CONFIG> config = sense.GetBuffer();
        // Bit 16 is the first bit of byte 2 in the map, which is why the golden text prints byte
        // 114 + 2 of the configuration.
        PhysicalDriveMap spares(128);
        spares.SetBit(16);
        bool exposed = false;
        Operations::FillConfiguration(entry, controller_, Controller(), config, spares, exposed,
                                      512);
        return std::vector<std::uint8_t>(config.Bytes(), config.Bytes() + config.ByteSize());
    }
    // The same read without any planned entry written over it, as the baseline for fields that
    // must survive unchanged.
    std::vector<std::uint8_t> AsRead(std::uint16_t number) {
        SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait> sense(number);
        sense.SetBypassCache(true);
        Core::OperationReturn result;
        EXPECT_TRUE(ExecuteAndReport(sense, &Controller(), result));
        return std::vector<std::uint8_t>(sense.GetBytes(),
                                         sense.GetBytes() + sense.GetBufferSize());
    }
};

TEST_F(FillConfigurationBytes, GeometryAlignmentAndSpares) {
    Operations::VirtualLogicalDrive base(LogicalDrive(1));
    // The cylinder numbers in the golden text depend on the sectors per track, so a different
    // geometry stops the test here instead of showing up as a confusing text difference.
    ASSERT_EQ(32, base.sectorsPerTrack);
    std::string lines;
    // Formats one filled configuration as a line of text. The multi-byte fields are little-endian
    // and read by literal offset, so a field that moves in the structure changes the text even if
    // the code that fills it still compiles.
    const auto line = [&](const std::string& what, const std::vector<std::uint8_t>& b) {
        lines += what + ": big " + std::to_string(Common::GetLe64(b, 16)) + ", cylinders " +
                 std::to_string(Common::GetLe16(b, 30)) + ", landing " +
                 std::to_string(Common::GetLe16(b, 42)) + ", on volume " +
                 std::to_string(Common::GetLe32(b, 74)) + ", per drive " +
                 std::to_string(Common::GetLe32(b, 78)) + ", exponent " + std::to_string(b[88]) +
                 ", spare byte 2 " + std::to_string(b[114 + 2]) + "\n";
    };
    {
        // The two sizes lie on either side of what a 16-bit cylinder count holds at 8,160 blocks a
        // cylinder: 20,000,000 blocks take 2,451 cylinders, while 1,000,000,000 would take
        // 122,550, above 65,535.
        auto e = base;
        e.usableBlocks = 20000000;
        line("20,000,000 blocks", Fill(e));
        e.usableBlocks = 1000000000;
        line("1,000,000,000 blocks", Fill(e));
    }
    {
        // The same alignment is filled twice with different offsets, so the two lines show what
        // the offset alone changes.
        auto e = base;
        e.alignment = 1048576;
        e.dataOffset = 4096;
        line("1 MiB alignment off offset 0", Fill(e));
        e.dataOffset = 0;
        line("1 MiB alignment at offset 0", Fill(e));
        // An entry planned without any change must write back the exponent byte that was read;
        // otherwise a mere resize would alter the alignment.
        EXPECT_EQ(AsRead(1)[88], Fill(base)[88]);
    }
    {
        auto e = base;
        e.raidLevel = ATTR_VALUE_RAID_0;
        e.predictiveSpareRebuild = false;
        line("RAID 0", Fill(e));
        e.predictiveSpareRebuild = true;
        line("RAID 0, predictive spare rebuild", Fill(e));
        // The rebuild setting goes back to false, so this line differs from the first RAID 0 line
        // by the level alone.
        e.raidLevel = ATTR_VALUE_RAID_1;
        e.predictiveSpareRebuild = false;
        line("RAID 1", Fill(e));
    }
    // The lines are compared as one text, so their order and wording are part of the expectation.
    kvt::test::ExpectGolden("fill-configuration.txt", lines);
}

// A hand-built array: logical drives of 100 and 50 blocks per drive, the second at block 200,
// alignment 4096 bytes on 512-byte blocks.
TEST(VirtualArrayPlan, RemoveGapsPacksOnTheRaisedAlignment) {
    // The alignment of 4,096 bytes is 8 blocks of 512. The first drive ends at block 100, which is
    // no multiple of 8, so the second starts at 104 and not directly at 100.
    configtest::Tree tree;
    const Core::DevicePtr array =
        tree.AddArray(1,
                      {{ATTR_NAME_PHYSICAL_DRIVE_BLOCK_SIZE, "512"},
                       {ATTR_NAME_ALIGNMENT_SIZE, "4096"},
                       {ATTR_NAME_TOTAL_BLOCKS_PER_PHYSICAL_DRIVE, "1000"}},
                      3);
    const auto addDrive = [&](std::uint16_t number, const char* offset, const char* perDrive) {
        tree.AddLogicalDrive(array, number,
                             {{ATTR_NAME_DRIVE_NUMBER, std::to_string(number)},
                              {ATTR_NAME_RAID, ATTR_VALUE_RAID_5},
                              {ATTR_NAME_DATA_OFFSET, offset},
                              {ATTR_NAME_BLOCKS_PER_DRIVE, perDrive},
                              {ATTR_NAME_BLOCK_SIZE, "512"},
                              {ATTR_NAME_STRIPE_SIZE, "16"}});
    };
    // Added in the reverse of their order on the disks. The plan has to sort by offset: packed in
    // the order of adding, the 50-block drive would come first and the starts would be 0 and 56.
    addDrive(1, "200", "50");
    addDrive(0, "0", "100");
    Operations::VirtualArray::Lease plan(array);
    plan->RemoveGaps();
    std::vector<std::uint64_t> starts;
    for (const auto& e : *plan) starts.push_back(e.dataOffset);
    EXPECT_EQ((std::vector<std::uint64_t>{0, 104}), starts);
}

// The align filter's own steps on a hand-built array whose shared checks pass.
TEST(VirtualArrayPlan, AlignFilterNeedsUnalignedDrivesFreeBlocksAndStatusOk) {
    struct Row {
        const char* unaligned;
        const char* freeBlocks;  // null: absent
        const char* status;
        const char* verdict;
    };
    // The first row passes, and each later one spoils a single condition, so its verdict belongs
    // to that condition. Absent free blocks and "0" free blocks are different cases: the first
    // gives an unknown reason, the second a lack of space.
    const Row rows[] = {
        {ATTR_VALUE_ARRAY_HAS_UNALIGNED_LOGICAL_DRIVES_TRUE, "100", ATTR_VALUE_STATUS_OK,
         "available"},
        {ATTR_VALUE_ARRAY_HAS_UNALIGNED_LOGICAL_DRIVES_FALSE, "100", ATTR_VALUE_STATUS_OK,
         "ATTR_VALUE_UNAVAILABLE_REASON_NO_UNALIGNED_LOGICAL_DRIVES |  | "},
        {ATTR_VALUE_ARRAY_HAS_UNALIGNED_LOGICAL_DRIVES_TRUE, nullptr, ATTR_VALUE_STATUS_OK,
         "ATTR_VALUE_UNAVAILABLE_REASON_UNKNOWN |  | "},
        {ATTR_VALUE_ARRAY_HAS_UNALIGNED_LOGICAL_DRIVES_TRUE, "0", ATTR_VALUE_STATUS_OK,
         "ATTR_VALUE_UNAVAILABLE_REASON_NO_ENOUGH_SPACE_FOR_ALIGNMENT |  | "},
        {ATTR_VALUE_ARRAY_HAS_UNALIGNED_LOGICAL_DRIVES_TRUE, "100",
         ATTR_VALUE_STATUS_LOGICAL_DRIVES_NOT_CONTIGUOUS,
         "ATTR_VALUE_UNAVAILABLE_REASON_ARRAY_STATUS_NOT_OK | The array status is not OK - "
         "ATTR_NAME_STATUS != OK | "},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.freeBlocks ? row.freeBlocks : "no free blocks") + " " +
                     row.status);
        configtest::Tree tree;
        // Fills what the checks shared with other transformations look at, so that the verdicts
        // come from the align filter's own steps.
        configtest::Set(tree.controller, {{ATTR_NAME_CACHE_STATUS, ATTR_VALUE_CACHE_STATUS_OK},
                                          {ATTR_NAME_TRANSFORMATION_CACHE_SIZE, "8388608"}});
        const Core::DevicePtr array =
            tree.AddArray(1, {{ATTR_NAME_STATUS, row.status},
                              {ATTR_NAME_ARRAY_TYPE, ATTR_VALUE_ARRAY_TYPE_DATA},
                              {ATTR_NAME_ARRAY_HAS_UNALIGNED_LOGICAL_DRIVES, row.unaligned}});
        // Left unset for a null row; an empty value would be an attribute that exists and would
        // test something else.
        if (row.freeBlocks) configtest::Set(array, {{ATTR_NAME_FREE_BLOCKS, row.freeBlocks}});
        tree.AddLogicalDrive(array, 0, {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK}});
        // The array's own map has to name logical drive 0 as well as the tree. The cast is not
        // checked at run time, so it relies on AddArray having made a Schema::Array.
        static_cast<Schema::Array&>(*array).GetLogicalDriveMap().SetBit(0);
        Operations::WriteAlignLogicalDrives align;
        EXPECT_EQ(row.verdict, configtest::Verdict(align.pFilterImpl()->Apply(array)));
    }
}

}  // namespace

namespace {

// A hand-built RAID 5 array of three drives (10,000 blocks each) with logical drive 0 at block 0,
// on a controller with the given full-stripe limit (512-byte sectors) and transformation memory.
struct PlanTree {
    // One block size serves as both the physical block size and the alignment, so any whole block
    // is an aligned start. The tests vary the block size and the stripe limit, and change the rest
    // on the plan.
    explicit PlanTree(const char* blockSize = "512", const char* fullStripeLimit = "65536") {
        configtest::Set(tree.controller, {{ATTR_NAME_MAX_SAFE_FULL_STRIPE_SIZE, fullStripeLimit},
                                          {ATTR_NAME_TRANSFORMATION_CACHE_SIZE, "8388608"}});
        array = tree.AddArray(1,
                              {{ATTR_NAME_PHYSICAL_DRIVE_BLOCK_SIZE, blockSize},
                               {ATTR_NAME_ALIGNMENT_SIZE, blockSize},
                               {ATTR_NAME_TOTAL_BLOCKS_PER_PHYSICAL_DRIVE, "10000"},
                               {ATTR_NAME_FREE_BLOCKS, "20000"}},
                              3);
        // The numbers agree with one another: RAID 5 on three drives has two that hold data, so
        // 1,000 blocks per drive give 2,000 usable and 3,000 in total.
        AddDrive(0, "0", "1000", "2000", blockSize);
    }
    // The total is fixed at 3,000 blocks, which fits 1,000 per drive. The block size defaults to
    // 512 and does not follow the tree, so pass it when the tree was built with another one.
    Core::DevicePtr AddDrive(std::uint16_t number, const char* offset, const char* perDrive,
                             const char* usable, const char* blockSize = "512") {
        return tree.AddLogicalDrive(array, number,
                                    {{ATTR_NAME_DRIVE_NUMBER, std::to_string(number)},
                                     {ATTR_NAME_RAID, ATTR_VALUE_RAID_5},
                                     {ATTR_NAME_DATA_OFFSET, offset},
                                     {ATTR_NAME_BLOCKS_PER_DRIVE, perDrive},
                                     {ATTR_NAME_USEABLE_BLOCKS, usable},
                                     {ATTR_NAME_TOTAL_BLOCKS, "3000"},
                                     {ATTR_NAME_BLOCK_SIZE, blockSize},
                                     {ATTR_NAME_SECTORS, "32"},
                                     {ATTR_NAME_STRIPE_SIZE, "16"}});
    }
    configtest::Tree tree;
    Core::DevicePtr array;
};

// Each row starts from the same valid plan and makes one kind of mistake, so the reason returned
// can be tied to it. The two rows that expect no reason guard against checks that refuse too much.
TEST(VirtualArrayPlan, ValidateRefusesWhatNoControllerCouldTake) {
    struct Row {
        const char* what;
        const char* blockSize;
        const char* limit;
        void (*change)(Operations::VirtualArray&);
        const char* reason;  // the failure reason of the refusal; null: valid
    };
    // The numbers sit just past a limit where they can: 2,001 usable blocks against 2 times 1,000,
    // and an extent from 9,500 that would end at 10,500 on drives of 10,000 blocks.
    const Row rows[] = {
        {"as read", "512", "65536", [](Operations::VirtualArray&) {}, nullptr},
        {"RAID 5 on two drives", "512", "65536",
         [](Operations::VirtualArray& p) { p.logicalDrives.Front().driveMap.ClearBit(8); },
         ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_NUMBER_OF_DISKS},
        {"more usable blocks than blocks per drive hold", "512", "65536",
         [](Operations::VirtualArray& p) { p.logicalDrives.Front().usableBlocks = 2001; },
         ATTR_VALUE_OPERATION_FAILURE_REASON_NOT_ENOUGH_SPACE_ON_PHYSICAL_DRIVE},
        {"stripe 0", "512", "65536",
         [](Operations::VirtualArray& p) { p.logicalDrives.Front().stripeSize = 0; },
         ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_STRIPE_SIZE},
        {"RAID 50 without groups", "512", "65536",
         [](Operations::VirtualArray& p) {
             p.logicalDrives.Front().raidLevel = ATTR_VALUE_RAID_50;
         },
         ATTR_VALUE_OPERATION_FAILURE_REASON_INVALID_NUMBER_OF_DISKS},
        {"full stripe within a limit above 16 bits", "512", "70000",
         [](Operations::VirtualArray& p) {
             // The limit of 70,000 would shrink to 4,464 if cut to 16 bits, and this stripe would
             // then be refused. The drive grows to 20,000 blocks on each disk, beyond the 10,000
             // of the tree, so the disks are enlarged too or the plan would fail for lack of
             // space.
             auto& e = p.logicalDrives.Front();
             e.stripeSize = 20000;
             e.currentStripeSize = 20000;
             e.blocksPerDrive = 20000;
             e.usableBlocks = 40000;
             p.totalBlocksPerDrive = 100000;
         },
         nullptr},
        {"full stripe of 4 KiB blocks over the limit in sectors", "4096", "40000",
         [](Operations::VirtualArray& p) {
             // The limit counts 512-byte sectors while the stripe counts 4 KiB blocks. Over the
             // three drives, 3 times 2,000 is 6,000 blocks or 48,000 sectors, above 40,000;
             // compared without the factor of 8 it would pass.
             auto& e = p.logicalDrives.Front();
             e.stripeSize = 2000;
             e.currentStripeSize = 2000;
             e.blocksPerDrive = 2000;
             e.usableBlocks = 4000;
         },
         ATTR_VALUE_OPERATION_FAILURE_REASON_MAX_STRIP_SIZE_EXCEEDED},
        {"drives past the end", "512", "65536",
         [](Operations::VirtualArray& p) { p.logicalDrives.Front().dataOffset = 9500; },
         ATTR_VALUE_OPERATION_FAILURE_REASON_NOT_ENOUGH_SPACE_ON_PHYSICAL_DRIVE},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        PlanTree t(row.blockSize, row.limit);
        Operations::VirtualArray::Lease plan(t.array);
        row.change(*plan);
        // Starts as null because a valid plan must leave it so. EXPECT_STREQ takes two null
        // pointers as equal and a null against a text as different, so both outcomes need one
        // check.
        const char* reason = nullptr;
        EXPECT_EQ(row.reason == nullptr, plan->Validate(false, &reason));
        EXPECT_STREQ(row.reason, reason);
    }
}

TEST(VirtualArrayPlan, ValidateRefusesOverlappingExtents) {
    PlanTree t;
    // Starts exactly where drive 0 ends: that one covers blocks 0 to 999, so touching extents are
    // valid. Moving the start to 999 below makes them share one block.
    t.AddDrive(1, "1000", "1000", "2000");
    Operations::VirtualArray::Lease plan(t.array);
    EXPECT_TRUE(plan->Validate(false));
    plan->logicalDrives.Back().dataOffset = 999;
    const char* reason = nullptr;
    EXPECT_FALSE(plan->Validate(false, &reason));
    EXPECT_STREQ(ATTR_VALUE_OPERATION_FAILURE_REASON_LOGICAL_DRIVES_OVERLAP, reason);
}

// Two drives that trade places can never be sent one after the other: the order fails at once
// instead of scanning for ever, and nothing is sent.
TEST(VirtualArrayPlan, NoSafeOrderFailsBeforeAnyCommand) {
    PlanTree t;
    t.AddDrive(1, "1000", "1000", "2000");
    Operations::VirtualArray::Lease plan(t.array);
    // Drive 0 wants blocks 1000 to 1999 and drive 1 wants 0 to 999. Whichever is sent first lands
    // on blocks the other still holds.
    plan->logicalDrives.Front().dataOffset = 1000;
    plan->logicalDrives.Back().dataOffset = 0;
    // Set to true so that the false checked below must come from the call. An empty list alone is
    // not enough, since a plan without changes has nothing to send either.
    bool ok = true;
    EXPECT_TRUE(plan->GetChangedInApplyOrder(ok).Empty());
    EXPECT_FALSE(ok);
}

TEST(VirtualArrayPlan, OneLeaseOwnsTheCachedPlanAndForgetsItAtItsEnd) {
    PlanTree t;
    {
        Operations::VirtualArray::Lease first(t.array);
        EXPECT_TRUE(Operations::VirtualArray::IsCached(t.array));
        EXPECT_EQ(first.Get().Get(), Operations::VirtualArray::GetOrCreate(t.array).Get());
        // A second lease on the same array gets a plan of its own, so its edits cannot mix with
        // those of the first. It is destroyed before the first, as the later declaration.
        Operations::VirtualArray::Lease second(t.array);
        EXPECT_NE(first.Get().Get(), second.Get().Get());
    }
    EXPECT_FALSE(Operations::VirtualArray::IsCached(t.array));
}

// A block size of zero cannot be used to turn blocks into sizes, so nothing may be offered. An
// alignment of 256 bytes on 512-byte blocks comes to 0 whole blocks in integer division, and this
// case must still give an offer.
TEST(VirtualArrayPlan, ExtendOffersNothingWithoutABlockSize) {
    struct Row {
        const char* what;
        const char* arrayBlockSize;
        const char* alignment;
        bool offered;
    };
    const Row rows[] = {
        {"512-byte blocks", "512", "512", true},
        {"no physical block size", "0", "512", false},
        {"alignment below one block", "512", "256", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        PlanTree t;
        // Overwrites the values the constructor has set, while logical drive 0 keeps its own block
        // size of 512.
        configtest::Set(t.array, {{ATTR_NAME_PHYSICAL_DRIVE_BLOCK_SIZE, row.arrayBlockSize},
                                  {ATTR_NAME_ALIGNMENT_SIZE, row.alignment}});
        Operations::WriteExtendLogicalDrive extend;
        const Core::DevicePtr drive = *t.array->ChildrenBegin();
        const auto capability = extend.GetCapability(drive);
        // Two children are the two ways to give a size, in blocks and in KiB.
        EXPECT_EQ(row.offered, capability->ChildCount() == 2);
    }
}

}  // namespace

namespace {

// The simulated controller's checks of a 54h, each on the configuration of logical drive 1 as
// read with one change; a refusal leaves its reason and changes nothing.
TEST_F(TransformLayout, TheControllerRefusesChangesItCannotRun) {
    using Sense = SenseLogicalDriveCommand<SenseLogicalDriveConfigurationTrait>;
    using Change = SetLogicalDriveCommand<ChangeLogicalDriveConfigurationTrait>;
    // Reads the configuration of a logical drive, applies the edit to a copy and sends the copy
    // back as a change. Going through the real read keeps every field valid except those the edit
    // touches.
    const auto send = [&](std::uint16_t number, void (*edit)(std::span<std::uint8_t>)) {
        Sense sense(number);
        // After an accepted growth the next call has to start from the new size, so the read must
        // not come from the cache.
        sense.SetBypassCache(true);
        Core::OperationReturn result;
        EXPECT_TRUE(ExecuteAndReport(sense, &Controller(), result));
        Change::Buffer config = sense.GetBuffer();
        edit({config.Bytes(), static_cast<std::size_t>(config.ByteSize())});
        Change change(config, number);
        // Starts a fresh result, so the value returned tells of the change alone and not of the
        // read before it.
        result = Core::OperationReturn(ATTR_VALUE_STATUS_SUCCESS);
        ExecuteAndReport(change, &Controller(), result);
        return result.IsSuccess();
    };
    // Blocks per drive (offset 78) grown by one stripe and the size (74) by two: a valid growth.
    const auto grow = [](std::span<std::uint8_t> b) {
        // The size grows by twice what each drive gains, so both fields still describe the same
        // layout on two data drives.
        Common::PutLe32(b, 78, Common::GetLe32(b, 78) + 512);
        Common::PutLe32(b, 74, Common::GetLe32(b, 74) + 1024);
    };
    struct Row {
        const char* what;
        void (*edit)(std::span<std::uint8_t>);
        const char* reason;
    };
    // The reason is a fragment searched for in the text of the refusal. A start of 0 lands on the
    // first drive, and one close to the top of 32 bits lies past the end of the disks.
    const Row rows[] = {
        {"assigned drives differ from the map", [](std::span<std::uint8_t> b) { b[10] = 2; },
         "wAssignedDrives"},
        {"stripe 0",
         [](std::span<std::uint8_t> b) {
             Common::PutLe32(b, 74, Common::GetLe32(b, 74) + 1);
             Common::PutLe16(b, 50, 0);
         },
         "stripe"},
        {"smaller than now", [](std::span<std::uint8_t> b) { Common::PutLe32(b, 74, 1024); },
         "below the current"},
        {"onto the first drive's blocks",
         [](std::span<std::uint8_t> b) { Common::PutLe32(b, 66, 0); }, "overlaps logical drive 0"},
        {"beyond the drives",
         [](std::span<std::uint8_t> b) { Common::PutLe32(b, 66, 0xFFFFFF00u); }, "beyond drive"},
    };
    // The rows can share one machine because a refused change leaves the configuration as it was,
    // so the next read starts from the same bytes.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_FALSE(send(1, row.edit));
        std::string refusal;
        OnController("ctl", [&](sim::Controller& c) {
            if (!c.transformRefusals.empty()) refusal = c.transformRefusals.back();
            // Emptied after every row; otherwise a row refused without a text would pass on the
            // reason of an earlier one.
            c.transformRefusals.clear();
        });
        EXPECT_NE(std::string::npos, refusal.find(row.reason)) << refusal;
    }
    // A running change holds its drive: a second one for it waits for the first to end.
    EXPECT_TRUE(send(1, grow));
    EXPECT_FALSE(send(1, grow));
    // Lets the first growth end. The send after it reads the grown configuration, so the same edit
    // is again a valid growth and not a repeat of the first.
    RunClock(std::chrono::seconds(2));
    EXPECT_TRUE(send(1, grow));
}

}  // namespace

namespace {

TEST(VirtualArrayPlan, BlocksPerDriveRoundToWholeStripesPerDrive) {
    struct Row {
        std::uint64_t usable, stripe, dataDrives, perDrive;
    };
    // With a strip of 128 on two drives a full stripe holds 256 blocks. 1,000 blocks fill three
    // and leave 232, which still needs a whole strip: 3 times 128 plus 128 is 512. 1,030 fill four
    // and leave 6: 512 plus 6 is 518. A strip or drive count of zero gives 0 instead of a division
    // by zero.
    const Row rows[] = {
        {1000, 128, 2, 512}, {1030, 128, 2, 518}, {1000, 0, 2, 0}, {1000, 128, 0, 0}};
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.usable) + "/" + std::to_string(row.stripe) + "/" +
                     std::to_string(row.dataDrives));
        EXPECT_EQ(row.perDrive,
                  Operations::BlocksPerDriveFor(row.usable, row.stripe, row.dataDrives));
    }
}

// A RAID 10 logical drive on four drives changes level when an odd drive count would break its
// mirrors, and becomes RAID 1 when shrunk to two.
TEST(VirtualArrayPlan, MirrorsChangeLevelWhereTheDriveCountAsksIt) {
    struct Row {
        const char* what;
        int added;  // negative: removed
        bool raid6;
        const char* level;
    };
    // Five drives cannot be paired into mirrors, so the level moves to RAID 6, or to RAID 5 where
    // RAID 6 is not offered. Six can still be paired and stay RAID 10, while two form a single
    // mirror, which is RAID 1.
    const Row rows[] = {
        {"one more, RAID 6 offered", 1, true, ATTR_VALUE_RAID_6},
        {"one more, RAID 5 only", 1, false, ATTR_VALUE_RAID_5},
        {"two more", 2, true, ATTR_VALUE_RAID_10},
        {"two fewer", -2, true, ATTR_VALUE_RAID_1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        configtest::Tree tree;
        const Core::DevicePtr array =
            tree.AddArray(1,
                          {{ATTR_NAME_PHYSICAL_DRIVE_BLOCK_SIZE, "512"},
                           {ATTR_NAME_ALIGNMENT_SIZE, "512"},
                           {ATTR_NAME_TOTAL_BLOCKS_PER_PHYSICAL_DRIVE, "100000"}},
                          4);
        tree.AddLogicalDrive(array, 0,
                             {{ATTR_NAME_DRIVE_NUMBER, "0"},
                              {ATTR_NAME_RAID, ATTR_VALUE_RAID_10},
                              {ATTR_NAME_BLOCKS_PER_DRIVE, "1024"},
                              {ATTR_NAME_USEABLE_BLOCKS, "2048"},
                              {ATTR_NAME_DRIVES_FOR_FAULT_TOLERANCE, "2"},
                              {ATTR_NAME_STRIPE_SIZE, "128"}});
        Operations::VirtualArray::Lease plan(array);
        // RAID 5 is offered in every row, so the row that ends as RAID 6 shows which of the two is
        // preferred.
        plan->raid6Offered = row.raid6;
        plan->raid6DefaultStripe = 256;
        plan->raid5Offered = true;
        plan->raid5DefaultStripe = 512;
        PhysicalDriveMap drives(128);
        bool groups = false;
        if (row.added > 0) {
            // The added drives take bits from 20 up, clear of the four the array already has, so
            // each one raises the count.
            for (int d = 0; d < row.added; ++d) drives.SetBit(20 + d);
            plan->AddDataDrives(drives, groups, 512);
        } else {
            // Bits 8 and 9 belong to drives of the array, and taking them out leaves two.
            drives.SetBit(8);
            drives.SetBit(9);
            plan->RemoveDataDrives(drives, groups, 512);
        }
        const auto& entry = plan->logicalDrives.Front();
        EXPECT_EQ(row.level, entry.raidLevel);
        // The drives that carry no data: RAID 1 of two consumes one.
        if (row.added < 0) {
            EXPECT_EQ(1, entry.faultToleranceDrives);
        }
        // The signed number is converted to unsigned before the addition. For two drives removed,
        // the sum wraps round to 2, the count expected.
        EXPECT_EQ(4u + row.added, entry.driveMap.CountSetBits());
    }
}

}  // namespace
