// The controller-setting operations against a simulated controller: perform, read what reached
// the controller (the command log and the firmware state it changed), reenumerate and compare the
// attributes the reads publish; capabilities as golden JSON.

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "CONFIGMOD/operations/src/settings/SettingsKeys.h"
#include "CONFIGMOD/operations/src/settings/SettingsOperations.h"
#include "CONFIGMOD/operations/src/settings/SettingsSupport.h"
#include "ConfigTestSupport.h"
#include "STORAGEMOD/operations/src/maintenance/WriteSetCapabilityMask.h"
#include "STORAGEMOD/schema/src/common/SchemaSearch.h"
#include "STORAGEMOD/schema/src/controller/Tasks.h"
#include "SettingsTestSupport.h"
#include "VELDMOD/core/src/Capability.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/WriteEffect.h"
#include "tests/support/Golden.h"

namespace {

using settingstest::Arguments;
using settingstest::CapabilityJson;
using settingstest::PageField;

// CONTROLLER_PARAMETERS places, as literal offsets so that a catalogue slip cannot hide.
constexpr std::size_t kRebuildPriorityAt = 14;
// The queue depth takes two bytes: the automatic depth is checked as FFh at this offset and again
// at the next.
constexpr std::size_t kQueueDepthAt = 6;
// The HBA mode test plants 40h in this byte and expects it to survive, so the operation must
// change single bits here and not the whole byte.
constexpr std::size_t kNvramFlagsAt = 123;
// Several settings share this byte: bit 0 is checked for the drive write cache and bit 7 (80h) for
// predictive spare rebuild. Tests therefore mask it instead of comparing it whole.
constexpr std::size_t kDriveConfigurationAt = 125;
constexpr std::size_t kPostPromptAt = 120;
// The upper half of this byte carries the requested lock and the lower half has to survive a
// write, as 25h becoming 15h shows below.
constexpr std::size_t kSanitizePolicyAt = 279;
// First of six consecutive bytes, all of which the drive write cache policy test plants and
// compares.
constexpr std::size_t kDriveWriteCachePolicyAt = 280;
constexpr std::size_t kMrrsOverrideAt = 294;

// Sent() lists the command opcodes in hex, in the order they went out. Tests compare it straight
// after StartWith, so the start's own reads are not expected in it; between two operations of one
// test the log is cleared by hand.
class ControllerSettings : public settingstest::SettingsOnMachine {
protected:
    // The controller's surface-scan task node, as discovery places it (the storage module only
    // discovers it where an application set enables that).
    Core::DevicePtr Task() {
        // Looking for an existing node first lets a test call this again after a reenumeration
        // without hanging a second task below the controller.
        Core::DeviceFinder finder(controller_);
        finder.AddAttribute(ATTR_NAME_TYPE, Core::AttributeValue(ATTR_VALUE_TYPE_TASK));
        if (Core::DevicePtr found = finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN))
            return found;
        Core::DevicePtr task(new Schema::Tasks("SurfaceScan"));
        task->SetAttributeFromString(ATTR_NAME_TASK_TYPE, ATTR_VALUE_TASK_TYPE_SURFACE_SCAN);
        // The task has to sit below the controller, because its capability follows the delay
        // published on the controller and not on the task.
        controller_->ReceiveDevice(task);
        return task;
    }
};

// With this sense page in the machine the reads publish VOD as supported. The filter of the
// advanced parameters wants either VOD or the flexible latency scheduler, and this is the cheaper
// of the two to simulate here: one bit, 01h in bFlags2.
const nlohmann::json kVodPage =
    PageField(0x0C, 0x01, "SENSE_FEATURE_PAGE_C_MISC_SUB_PAGE_1", "bFlags2", 0x01);
// This page makes the reads publish freeze support and leaves anti-freeze unsupported, which the
// sanitize lock test needs for both its accepted and its refused request.
const nlohmann::json kFreezePage = PageField(
    0x04, 0x02, "SENSE_FEATURE_PAGE_4_BACKGROUND_SUB_PAGE_2_ERASE", "bSanitizeLockSupport", 0x01);

// The parser returns an optional, so that "0" is a value while an empty text or a lone sign is
// none. Blanks around the number and a leading plus are dropped (" +12 " gives 12). A number too
// long for 64 bits becomes UINT64_MAX instead of wrapping to something small, so a later range
// check still sees it as too large.
TEST(SettingsArguments, NumbersAreReadWideAndRefusedWhenTheyAreNotPlainDecimals) {
    using Operations::Settings::ParseArgumentNumber;
    const struct {
        const char* text;
        std::optional<std::uint64_t> value;
    } rows[] = {
        {"300", 300},
        {" +12 ", 12},
        {"0", 0},
        {"-1", std::nullopt},
        {"12abc", std::nullopt},
        {"", std::nullopt},
        {"+", std::nullopt},
        {"99999999999999999999999", UINT64_MAX},
    };
    for (const auto& row : rows) {
        // The trace puts the row's text into a failure message; without it every row would fail at
        // the same place with no hint which one it was.
        SCOPED_TRACE(row.text);
        EXPECT_EQ(row.value, ParseArgumentNumber(row.text));
    }
}

// One machine goes through all phases, so each phase starts from the state the previous one left.
// The log is cleared between them to let Sent() show a single operation.
TEST_F(ControllerSettings, AdvancedParametersWriteOnlyWhatIsGivenAndCheckEverythingFirst) {
    StartWith({kVodPage});
    // An assertion that ends the test: were the page not read as VOD support, the later failures
    // would point at the writes instead of at the setup.
    ASSERT_EQ("ATTR_VALUE_VOD_SUPPORTED_TRUE", Attribute(ATTR_NAME_VOD_SUPPORTED));
    using Op = Operations::WriteManageAdvancedControllerParameters;

    // Nothing asked: the sense alone.
    EXPECT_TRUE(Perform(New<Op>(), {}).IsSuccess());
    // 64 is the read of the parameter block and 63 its write. With no argument there is no
    // difference to write, so the operation ends after the read and still counts as a success.
    EXPECT_EQ("64", Sent());

    // The delay is limited to a day and goes by its own command; the parameters stay.
    machine_->Log().Clear();
    // The whole block is kept, not one byte, so that a stray change anywhere in it would show
    // after the delay is written.
    const std::vector<std::uint8_t> before = Parameters();
    EXPECT_TRUE(Perform(New<Op>(), {{ATTR_NAME_MNP_DELAY, "2000"}}).IsSuccess());
    // The delay the controller holds is read in the write (72h) before it is set.
    EXPECT_EQ("64 72 62", Sent());
    EXPECT_EQ(before, Parameters());
    std::uint16_t mnp = 0;
    machine_->Inspect([&](const sim::Hardware& hw) { mnp = hw.controllers[0]->mnpDelay; });
    // The delay is counted in minutes: 2000 is above 24 x 60 = 1440, so it is cut down to 1440 and
    // accepted, whereas a negative delay is refused further down.
    EXPECT_EQ(1440, mnp);
    // Reading the machine again makes the attribute below come from the controller, which closes
    // the circle from argument to firmware state to published value.
    Reenumerate();
    EXPECT_EQ("1440", Attribute(ATTR_NAME_MNP_DELAY));

    // An unknown queue depth is the automatic one.
    SetParameterByte(kQueueDepthAt, 8);
    // The depth 8 planted above makes the automatic depth a real change. If the controller held it
    // already, the write (63) would be left out.
    machine_->Log().Clear();
    EXPECT_TRUE(
        Perform(New<Op>(), {{ATTR_NAME_QUEUE_DEPTH, "ATTR_VALUE_QUEUE_DEPTH_3"}}).IsSuccess());
    // No 72 or 62 here: the delay is read and set only when the request names it.
    EXPECT_EQ("64 63", Sent());
    EXPECT_EQ(0xFF, Parameters()[kQueueDepthAt]);
    EXPECT_EQ(0xFF, Parameters()[kQueueDepthAt + 1]);
    Reenumerate();
    EXPECT_EQ(ATTR_VALUE_QUEUE_DEPTH_AUTOMATIC, Attribute(ATTR_NAME_QUEUE_DEPTH));

    // Refusals come before any command: nothing at all is sent or changed.
    const struct {
        // The first row pairs a valid queue depth with a bad spares policy. It would leave a
        // half-done change if arguments were checked one by one while writing. The policy also
        // shows that an unknown value is refused there, while an unknown queue depth falls back to
        // automatic.
        Arguments arguments;
        const char* refused;
    } refusals[] = {
        {{{ATTR_NAME_QUEUE_DEPTH, ATTR_VALUE_QUEUE_DEPTH_16},
          {ATTR_NAME_SPINDOWN_SPARES_POLICY, "ATTR_VALUE_SPINDOWN_SPARES_POLICY_ON"}},
         ATTR_NAME_SPINDOWN_SPARES_POLICY},
        {{{ATTR_NAME_MNP_DELAY, "-5"}}, ATTR_NAME_MNP_DELAY},
        {{{ATTR_NAME_DCACHE_ERROR_HANDLING_VALUE, "300"}}, ATTR_NAME_DCACHE_ERROR_HANDLING_VALUE},
        // Its leading number is read, but a text without one (the command line passes "?" as
        // typed) is no 0.
        {{{ATTR_NAME_DCACHE_ERROR_HANDLING_VALUE, "?"}}, ATTR_NAME_DCACHE_ERROR_HANDLING_VALUE},
        {{{ATTR_NAME_PREBOOT_HEALTH_REPORT_ERRORS, "yes"}}, ATTR_NAME_PREBOOT_HEALTH_REPORT_ERRORS},
    };
    for (const auto& row : refusals) {
        SCOPED_TRACE(row.refused);
        // Cleared for each row, so that the empty Sent() below speaks for this row's request
        // alone.
        machine_->Log().Clear();
        const std::vector<std::uint8_t> now = Parameters();
        // The status is followed by the name of the argument at fault. In the first row that must
        // be the spares policy, not the queue depth given before it.
        EXPECT_EQ(std::string(ATTR_VALUE_STATUS_ARGUMENT_INVALID) + " " + row.refused,
                  Status(Perform(New<Op>(), row.arguments)));
        EXPECT_EQ("", Sent());
        EXPECT_EQ(now, Parameters());
    }
}

// The size is written last, after the other parameters and the delay. A bad size found only at
// that point would leave the first two already changed, so it has to be judged before anything
// goes out.
TEST_F(ControllerSettings, AnInvalidReadRequestSizeIsRefusedBeforeTheParametersAreWritten) {
    StartWith({kVodPage});
    // Support is set on the tree itself and not through a page of the simulated controller, so
    // there is no reenumeration between this and the write.
    controller_->SetAttributeFromString(ATTR_NAME_MPS_MRRS_SUPPORTED,
                                        "ATTR_VALUE_MPS_MRRS_SUPPORTED_TRUE");
    using Op = Operations::WriteManageAdvancedControllerParameters;
    // Elevator sort and delay are both valid here, so an empty log proves that the third argument
    // held them back too.
    EXPECT_EQ(
        std::string(ATTR_VALUE_STATUS_ARGUMENT_INVALID) + " " +
            ATTR_NAME_PCIE_MAX_READ_REQUEST_SIZE,
        Status(Perform(New<Op>(), {{ATTR_NAME_ELEVATOR_SORT, ATTR_VALUE_ELEVATOR_SORT_DISABLED},
                                   {ATTR_NAME_MNP_DELAY, "5"},
                                   {ATTR_NAME_PCIE_MAX_READ_REQUEST_SIZE,
                                    "ATTR_VALUE_PCIE_MAX_READ_REQUEST_SIZE_4096"}})));
    EXPECT_EQ("", Sent());

    // A valid size: the parameters, the delay, then the parameters again with the size.
    controller_->SetAttributeFromString(ATTR_NAME_MPS_MRRS_SUPPORTED,
                                        "ATTR_VALUE_MPS_MRRS_SUPPORTED_TRUE");
    EXPECT_TRUE(Perform(New<Op>(), {{ATTR_NAME_ELEVATOR_SORT, ATTR_VALUE_ELEVATOR_SORT_DISABLED},
                                    {ATTR_NAME_MNP_DELAY, "5"},
                                    {ATTR_NAME_PCIE_MAX_READ_REQUEST_SIZE,
                                     ATTR_VALUE_PCIE_MAX_READ_REQUEST_SIZE_512}})
                    .IsSuccess());
    // Read parameters (64), read delay (72), write parameters with the elevator sort (63), set
    // delay (62), write parameters again with the size (63).
    EXPECT_EQ("64 72 63 62 63", Sent());
    // The size is stored as a code, not in bytes: 512 becomes 3.
    EXPECT_EQ(3, Parameters()[kMrrsOverrideAt]);
}

// The delay can be given in whole seconds or, under the extended name, in tenths. One command (60)
// carries both the delay and the parallel scan count, so changing either means sending the other
// along with it.
TEST_F(ControllerSettings, SurfaceDelayAndParallelScansGoByTheirOwnCommand) {
    StartWith({}, [](nlohmann::json&) {});
    using Op = Operations::WriteManageControllerParameters;
    // Both values are copied out in one look at the hardware, since the interesting question is
    // whether the one not asked for was kept.
    const auto surface = [&] {
        std::pair<std::uint16_t, std::uint8_t> state;
        machine_->Inspect([&](const sim::Hardware& hw) {
            state = {hw.controllers[0]->surfaceDelay, hw.controllers[0]->parallelScans};
        });
        return state;
    };
    // 45 seconds would be 450 tenths and is limited to 300, which is 30 seconds; 7 seconds is
    // below the limit and simply becomes 70.
    const struct {
        const char* seconds;
        std::uint16_t tenths;
    } delays[] = {{"45", 300}, {"7", 70}};
    for (const auto& row : delays) {
        SCOPED_TRACE(row.seconds);
        machine_->Log().Clear();
        EXPECT_TRUE(
            Perform(New<Op>(), {{ATTR_NAME_SURFACE_ANALYSIS_DELAY, row.seconds}}).IsSuccess());
        // 70 reads the current surface analysis status before 60 sets it. The parameter write (63)
        // is absent because nothing in that block was asked for.
        EXPECT_EQ("64 70 60", Sent());
        EXPECT_EQ(row.tenths, surface().first);
        Reenumerate();
        EXPECT_EQ(std::to_string(row.tenths), Attribute(ATTR_NAME_SURFACE_ANALYSIS_DELAY_EXTENDED));
    }

    // The parallel count alone carries the controller's own delay; no parameter set.
    StartWith({}, [](nlohmann::json& c) {
        c["parameters"]["surfaceDelay"] = 40;
        c["parameters"]["maxParallelScans"] = 4;
    });
    // Checked before the count is written: the edited maximum of 4 scans has to reach the tree as
    // support, or the request for 3 would not test what it means to.
    ASSERT_EQ("ATTR_VALUE_PARALLEL_SURFACE_SCAN_SUPPORTED_TRUE",
              Attribute(ATTR_NAME_PARALLEL_SURFACE_SCAN_SUPPORTED));
    machine_->Log().Clear();
    EXPECT_TRUE(
        Perform(New<Op>(), {{ATTR_NAME_CURRENT_PARALLEL_SURFACE_SCAN_COUNT, "3"}}).IsSuccess());
    EXPECT_EQ("64 70 60", Sent());
    // The delay of 40 was not part of the request. It is filled in from what the controller
    // reported, otherwise setting the count would silently change the delay.
    EXPECT_EQ((std::pair<std::uint16_t, std::uint8_t>{40, 3}), surface());
    Reenumerate();
    EXPECT_EQ("3", Attribute(ATTR_NAME_CURRENT_PARALLEL_SURFACE_SCAN_COUNT));
    EXPECT_EQ("40", Attribute(ATTR_NAME_SURFACE_ANALYSIS_DELAY_EXTENDED));

    // Numbers that used to wrap are refused before anything is sent.
    for (const auto& [name, text] : std::vector<std::pair<const char*, const char*>>{
             {ATTR_NAME_POST_PROMPT_TIMEOUT, "300"},
             {ATTR_NAME_SURFACE_ANALYSIS_DELAY_EXTENDED, "-1"}}) {
        SCOPED_TRACE(name);
        machine_->Log().Clear();
        // The valid rebuild priority in the same request must not be written either. The prompt
        // timeout is a single byte, in which 300 would end up as 300 - 256 = 44.
        EXPECT_EQ(std::string(ATTR_VALUE_STATUS_ARGUMENT_INVALID) + " " + name,
                  Status(Perform(New<Op>(),
                                 {{ATTR_NAME_REBUILD_PRIORITY, ATTR_VALUE_REBUILD_PRIORITY_LOW},
                                  {name, text}})));
        EXPECT_EQ("", Sent());
    }
    // Zero is a legitimate timeout and must not be taken for a missing argument.
    EXPECT_TRUE(Perform(New<Op>(), {{ATTR_NAME_POST_PROMPT_TIMEOUT, "0"}}).IsSuccess());
    EXPECT_EQ(0, Parameters()[kPostPromptAt]);
}

// The settings form as it opens (each class's current value, else its default) holds what the
// controller has: only the sense goes out and the result says nothing changed. A value that
// differs is written by its own command alone.
TEST_F(ControllerSettings, TheSettingsTheControllerHasSendNothingAndSaySo) {
    StartWith();
    using Op = Operations::WriteManageControllerParameters;
    Op offered;
    // The capability has one child per setting, and below each child one instance per value on
    // offer, with the value in force marked as current.
    const auto capability = offered.GetCapability(controller_);
    Arguments asOpened;
    for (auto it = capability->ChildrenBegin(); it != capability->ChildrenEnd(); ++it) {
        const std::string name = (*it)->GetAttributeString(ATTR_NAME_ATTRIBUTE_NAME);
        // The default is only the starting point; an instance marked as current replaces it in the
        // loop below. Settings without a marked instance are sent with their default.
        std::string start = (*it)->GetDefaultValueText(name);
        for (auto i = (*it)->ChildrenBegin(); i != (*it)->ChildrenEnd(); ++i)
            if ((*i)->IsAttributeTrue(ATTR_NAME_CURRENT_VALUE))
                start = (*i)->GetAttributeString(name);
        asOpened.push_back({name, start});
    }
    // Guards against an empty or shrunken capability, with which the request would ask for next to
    // nothing and the test would pass without testing.
    ASSERT_GE(asOpened.size(), 3u);
    machine_->Log().Clear();
    const auto kept = Perform(New<Op>(), asOpened);
    EXPECT_TRUE(kept.IsSuccess());
    // Success alone would not tell a skipped write from a done one, so the note in the result is
    // compared as well.
    EXPECT_EQ("STR_NOTE_NOTHING_CHANGED_SETTINGS", Core::WhatWasDoneLine(kept));
    // The parameters and the surface analysis status, read in the write.
    EXPECT_EQ("64 70", Sent());

    // The two reads come first in both rows, then exactly one write: 63 for a value in the
    // parameter block, 60 for the delay. The unchanged settings of the form add no command of
    // their own.
    const struct {
        const char* name;
        const char* value;
        const char* sent;
    } rows[] = {{ATTR_NAME_REBUILD_PRIORITY, ATTR_VALUE_REBUILD_PRIORITY_LOW, "64 70 63"},
                {ATTR_NAME_SURFACE_ANALYSIS_DELAY_EXTENDED, "50", "64 70 60"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The request stays the complete form with one value replaced, the way a user would submit
        // it after editing a single field.
        Arguments changed = asOpened;
        for (auto& [name, value] : changed)
            if (name == row.name) value = row.value;
        machine_->Log().Clear();
        const auto result = Perform(New<Op>(), changed);
        EXPECT_TRUE(result.IsSuccess());
        EXPECT_FALSE(Core::IsNothingChanged(result));
        EXPECT_EQ(row.sent, Sent());
        Reenumerate();
        // The next row starts from what the controller now holds. Without this, the delay row
        // would also ask for the old rebuild priority again and a 63 would appear in its log.
        asOpened = changed;
    }
}

// Another tool changes a setting behind the tree's back (the tree still shows the value asked
// for): the write, judged against the controller read in it, sends the value; the same request
// once the controller holds it again sends nothing and says so. The drive's name likewise.
TEST_F(ControllerSettings, ASettingAnotherToolChangedIsWrittenThoughTheTreeShowsIt) {
    using Op = Operations::WriteManageControllerParameters;
    // Each row has a change made directly in the simulated hardware, the request that matches what
    // the tree still shows, and a check on the hardware that the request got through.
    const struct {
        const char* what;
        std::function<void(sim::Controller&)> elsewhere;
        Arguments asShown;
        std::function<bool(const sim::Controller&)> holdsAsShown;
    } rows[] = {
        {"rebuild priority",
         [](sim::Controller& c) { c.parameters.at(kRebuildPriorityAt) = 118; },
         {{ATTR_NAME_REBUILD_PRIORITY, ATTR_VALUE_REBUILD_PRIORITY_LOW}},
         [](const sim::Controller& c) { return c.parameters.at(kRebuildPriorityAt) == 0; }},
        {"POST prompt timeout",
         [](sim::Controller& c) { c.parameters.at(kPostPromptAt) = 30; },
         {{ATTR_NAME_POST_PROMPT_TIMEOUT, "0"}},
         [](const sim::Controller& c) { return c.parameters.at(kPostPromptAt) == 0; }},
        {"drive write cache",
         [](sim::Controller& c) { c.parameters.at(kDriveConfigurationAt) |= 0x01; },
         {{ATTR_NAME_DRIVE_WRITE_CACHE, ATTR_VALUE_DRIVE_WRITE_CACHE_DISABLED}},
         [](const sim::Controller& c) {
             // Only bit 0 belongs to the drive write cache, so the rest of the shared byte is
             // masked off.
             return (c.parameters.at(kDriveConfigurationAt) & 0x01) == 0;
         }},
        {"surface analysis delay",
         [](sim::Controller& c) { c.surfaceDelay = 50; },
         {{ATTR_NAME_SURFACE_ANALYSIS_DELAY_EXTENDED, "30"}},
         [](const sim::Controller& c) { return c.surfaceDelay == 30; }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // The start values are the ones the requests ask for (priority 0, timeout 0, delay 30), so
        // that the tree agrees with the request before the hardware is changed.
        StartWith({}, [](nlohmann::json& c) {
            c["parameters"]["rebuildPriority"] = 0;
            c["parameters"]["postPromptTimeout"] = 0;
            c["parameters"]["surfaceDelay"] = 30;
        });
        // What the request asks is what the tree shows now.
        for (const auto& [name, value] : row.asShown) {
            // The rebuild priority is not compared as text here; its row is judged by the byte in
            // the parameter block further down.
            if (name != ATTR_NAME_REBUILD_PRIORITY) {
                ASSERT_EQ(value, Attribute(name.c_str()));
            }
        }
        // There is deliberately no reenumeration after this. The tree must stay out of date, since
        // a write judged by the tree would find nothing to do and skip the change.
        OnController("ctl", row.elsewhere);
        // A mark remembers a position in the log without emptying it. StateChangesSince then looks
        // at state-changing commands after that point, so the reads the write makes first do not
        // count.
        std::uint64_t mark = machine_->Log().Mark();
        const auto written = Perform(New<Op>(), row.asShown);
        EXPECT_TRUE(written.IsSuccess()) << Status(written);
        EXPECT_FALSE(Core::IsNothingChanged(written));
        EXPECT_FALSE(machine_->Log().StateChangesSince(mark).empty());
        bool holds = false;
        machine_->Inspect(
            [&](const sim::Hardware& hw) { holds = row.holdsAsShown(*hw.controllers[0]); });
        EXPECT_TRUE(holds);
        mark = machine_->Log().Mark();
        // The same request on the same tree: the controller now holds the value, so the outcome
        // flips to nothing changed although the tree was not read again.
        const auto kept = Perform(New<Op>(), row.asShown);
        EXPECT_EQ("STR_NOTE_NOTHING_CHANGED_SETTINGS", Core::WhatWasDoneLine(kept));
        EXPECT_TRUE(machine_->Log().StateChangesSince(mark).empty());
    }

    // The name: another tool labels the drive with the name asked for, then with another.
    StartWith();
    // Taken after StartWith, because the start builds a new tree and a drive found in an earlier
    // one would no longer belong to it.
    const Core::DevicePtr volume = Schema::FindLogicalDrives(controller_).Front();
    const std::string shown = volume->GetAttributeString(ATTR_NAME_LOGICAL_DRIVE_NAME);
    const auto label = [&](const std::string& name) {
        // Changes the first logical drive of the controller's map. This has to be the same drive
        // that Front() returned above, or the comparisons would look at two different names.
        OnController("ctl",
                     [&](sim::Controller& c) { c.logicalDrives.begin()->second.label = name; });
    };
    // The controller now holds "elsewhere" while the tree still shows the old name. Asking for
    // "elsewhere" is therefore no change, although the tree alone would suggest one.
    label("elsewhere");
    std::uint64_t mark = machine_->Log().Mark();
    const auto kept = Perform(New<Operations::WriteSetLogicalDriveName>(),
                              {{ATTR_NAME_LOGICAL_DRIVE_NAME, "elsewhere"}}, volume);
    EXPECT_EQ("STR_NOTE_NOTHING_CHANGED_NAME", Core::WhatWasDoneLine(kept));
    EXPECT_TRUE(machine_->Log().StateChangesSince(mark).empty());
    mark = machine_->Log().Mark();
    // The reverse case: the requested name equals the one in the tree, but the controller holds
    // another, so the rename has to be sent.
    const auto renamed = Perform(New<Operations::WriteSetLogicalDriveName>(),
                                 {{ATTR_NAME_LOGICAL_DRIVE_NAME, shown}}, volume);
    EXPECT_TRUE(renamed.IsSuccess()) << Status(renamed);
    EXPECT_FALSE(Core::IsNothingChanged(renamed));
    std::string held;
    machine_->Inspect([&](const sim::Hardware& hw) {
        held = hw.controllers[0]->logicalDrives.begin()->second.label;
    });
    EXPECT_EQ(shown, held);
}

// A controller setting asked for again once the controller holds it: only the reads go out and
// the result says nothing changed.
TEST_F(ControllerSettings, ASettingTheControllerHasSendsNothingAndSaysSo) {
    // The devices are given as functions, not pointers. The table is built before any machine is
    // started and each row starts a new one, so the device can only be looked up when its row
    // runs.
    const auto controller = [this] { return controller_; };
    const auto volume = [this] { return Schema::FindLogicalDrives(controller_).Front(); };
    const char* const kept = "STR_NOTE_NOTHING_CHANGED_SETTINGS";
    const struct {
        const char* what;
        // A function that creates the operation, so the helper can perform it more than once with
        // a new object each time.
        Make make;
        Arguments arguments;
        std::function<Core::DevicePtr()> device;
        const char* said;
    } rows[] = {
        {"elevator sort",
         &New<Operations::WriteManageAdvancedControllerParameters>,
         {{ATTR_NAME_ELEVATOR_SORT, ATTR_VALUE_ELEVATOR_SORT_DISABLED}},
         controller,
         kept},
        {"queue depth",
         &New<Operations::WriteManageAdvancedControllerParameters>,
         {{ATTR_NAME_QUEUE_DEPTH, ATTR_VALUE_QUEUE_DEPTH_8}},
         controller,
         kept},
        {"rebuild mode",
         &New<Operations::WriteSetRebuildMode>,
         {{ATTR_NAME_CURRENT_REBUILD_MODE, ATTR_VALUE_CURRENT_REBUILD_MODE_MANUAL}},
         controller,
         kept},
        {"HBA mode",
         &New<Operations::WriteSetHBAMode>,
         {{ATTR_NAME_HBA_MODE, ATTR_VALUE_HBA_MODE_ENABLE}},
         controller,
         kept},
        {"secondary boot volume",
         &New<Operations::WriteSetBootVolume>,
         {{ATTR_NAME_BOOT_VOLUME_PRECEDENCE, ATTR_VALUE_BOOT_VOLUME_PRECEDENCE_SECONDARY}},
         volume,
         "STR_NOTE_NOTHING_CHANGED_BOOT_VOLUME"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        // A new machine per row keeps the settings of one row from being already in force, or in
        // the way, in the next.
        StartWith();
        ExpectAskingAgainChangesNothing(row.make, row.arguments, row.device, row.said);
    }
}

// A command the controller refuses fails the operation, and nothing after it is sent.
TEST_F(ControllerSettings, ARefusedCommandStopsTheSequenceAndIsReported) {
    // The undisturbed order is 64, 70, 63, 60: both reads, then the parameter block, then the
    // surface delay. Each row refuses one of them and expects the log to end with that very
    // command, as a refused command is logged too.
    const struct {
        std::uint8_t refused;
        const char* sent;
    } rows[] = {{0x64, "64"}, {0x70, "64 70"}, {0x63, "64 70 63"}, {0x60, "64 70 63 60"}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.sent);
        StartWith();
        // Injected after the start, so that the start's own reads of the controller do not run
        // into the refusal.
        machine_->Inject(sim::Fault::Reject().OnBmic(row.refused));
        // Two settings that travel by different commands are asked for together; with just one of
        // them, either 63 or 60 would not be sent at all.
        const Core::OperationReturn result =
            Perform(New<Operations::WriteManageControllerParameters>(),
                    {{ATTR_NAME_REBUILD_PRIORITY, ATTR_VALUE_REBUILD_PRIORITY_LOW},
                     {ATTR_NAME_SURFACE_ANALYSIS_DELAY_EXTENDED, "50"}});
        EXPECT_FALSE(result.IsSuccess());
        EXPECT_EQ(row.sent, Sent());
        std::uint16_t delay = 0;
        machine_->Inspect(
            [&](const sim::Hardware& hw) { delay = hw.controllers[0]->surfaceDelay; });
        // The delay goes out last, so whichever of the four commands is refused, it must not have
        // arrived.
        EXPECT_NE(50, delay);
        // The parameter set took effect only where it was not refused itself.
        EXPECT_EQ(row.refused == 0x60 ? 0 : 76, Parameters()[kRebuildPriorityAt]);
    }
}

// The task is a second way to the surface scan delay. Starting sets the delay given, stopping sets
// it to 0, and both act on the controller above the task.
TEST_F(ControllerSettings, SurfaceScanTaskStartsWithALimitedDelayAndStops) {
    StartWith();
    const Core::DevicePtr task = Task();
    ASSERT_TRUE(task);
    using Op = Operations::WriteManageTasks;
    const auto surface = [&] {
        std::pair<std::uint16_t, std::uint8_t> state;
        machine_->Inspect([&](const sim::Hardware& hw) {
            state = {hw.controllers[0]->surfaceDelay, hw.controllers[0]->parallelScans};
        });
        return state;
    };
    EXPECT_TRUE(Perform(New<Op>(),
                        {{ATTR_NAME_MANAGE_TASK_ACTION, ATTR_VALUE_MANAGE_TASK_ACTION_START},
                         {ATTR_NAME_SURFACE_ANALYSIS_DELAY_EXTENDED, "500"}},
                        task)
                    .IsSuccess());
    // Unlike the controller settings, the task sends its command without reading the parameters or
    // the scan status first.
    EXPECT_EQ("60", Sent());
    // 500 tenths are limited to 300, the same ceiling of 30 seconds as for the controller setting.
    EXPECT_EQ((std::pair<std::uint16_t, std::uint8_t>{300, 1}), surface());
    Reenumerate();
    // The plain attribute is in whole seconds, so 300 tenths are published as 30.
    EXPECT_EQ("30", Attribute(ATTR_NAME_SURFACE_ANALYSIS_DELAY));

    // The task is looked up again instead of reusing the earlier pointer, as the controller has
    // been reenumerated since.
    EXPECT_TRUE(Perform(New<Op>(),
                        {{ATTR_NAME_MANAGE_TASK_ACTION, ATTR_VALUE_MANAGE_TASK_ACTION_STOP}},
                        Task())
                    .IsSuccess());
    EXPECT_EQ(0, surface().first);
    Reenumerate();
    EXPECT_EQ("0", Attribute(ATTR_NAME_SURFACE_ANALYSIS_DELAY));

    // Neither start nor stop, or a delay that is no number: refused, nothing sent.
    for (const Arguments& arguments :
         {Arguments{{ATTR_NAME_MANAGE_TASK_ACTION, "ATTR_VALUE_MANAGE_TASK_ACTION_PAUSE"}},
          Arguments{{ATTR_NAME_MANAGE_TASK_ACTION, ATTR_VALUE_MANAGE_TASK_ACTION_START},
                    {ATTR_NAME_SURFACE_ANALYSIS_DELAY_EXTENDED, "-1"}}}) {
        machine_->Log().Clear();
        // The status attribute alone is compared here, without the name of an argument behind it.
        EXPECT_EQ(ATTR_VALUE_STATUS_ARGUMENT_INVALID,
                  Perform(New<Op>(), arguments, Task()).GetAttributeString(ATTR_NAME_STATUS));
        EXPECT_EQ("", Sent());
    }
}

TEST_F(ControllerSettings, SanitizeLockIsPendingUntilTheControllerRestarts) {
    StartWith({kFreezePage});
    // The accepted request below depends on the freeze page having reached the tree, so the test
    // stops here if it has not.
    ASSERT_TRUE(controller_->IsAttributeTrue(ATTR_NAME_SANITIZE_LOCK_FREEZE_SUPPORTED));
    SetParameterByte(kSanitizePolicyAt, 0x25);
    using Op = Operations::WriteSetSanitizeLock;
    EXPECT_TRUE(Perform(New<Op>(), {{ATTR_NAME_SANITIZE_LOCK, ATTR_VALUE_SANITIZE_LOCK_FREEZE}})
                    .IsSuccess());
    EXPECT_EQ("64 63", Sent());
    // From 25h to 15h: the upper half goes from 2 to 1 for freeze, while the 5 in the lower half
    // stays as it was.
    EXPECT_EQ(0x15, Parameters()[kSanitizePolicyAt]);
    Reenumerate();
    // Before the restart the request is published under the pending name; after the reboot below
    // it is looked for under the name of the lock in force.
    EXPECT_EQ(ATTR_VALUE_PENDING_SANITIZE_LOCK_FREEZE, Attribute(ATTR_NAME_PENDING_SANITIZE_LOCK));
    machine_->Reboot();
    Reenumerate();
    EXPECT_EQ(ATTR_VALUE_SANITIZE_LOCK_FREEZE, Attribute(ATTR_NAME_SANITIZE_LOCK));

    // Anti-freeze is offered but this controller cannot: refused before the sense.
    machine_->Log().Clear();
    EXPECT_EQ(std::string(ATTR_VALUE_STATUS_ARGUMENT_INVALID) + " " + ATTR_NAME_SANITIZE_LOCK,
              Status(Perform(New<Op>(),
                             {{ATTR_NAME_SANITIZE_LOCK, ATTR_VALUE_SANITIZE_LOCK_ANTIFREEZE}})));
    EXPECT_EQ("", Sent());
    // Comes after the reboot and the reenumeration on purpose: the golden file records the choices
    // of a controller that has freeze in force, and moving this up would change what is marked as
    // current.
    kvt::test::ExpectGolden("sanitize_lock_capability.json",
                            CapabilityJson(*New<Op>()->GetCapability(controller_)).dump(1) + "\n");
}

TEST_F(ControllerSettings, DriveWriteCachePolicyChangesOnlyTheFieldsGiven) {
    StartWith();
    // Support is set on the tree by hand, and the test does not reenumerate before performing the
    // write.
    controller_->SetAttributeFromString(ATTR_NAME_DRIVE_WRITE_CACHE_POLICY_SUPPORT,
                                        "ATTR_VALUE_DRIVE_WRITE_CACHE_POLICY_SUPPORT_TRUE");
    // The bytes cover different starting points: low bits that differ from the wanted 2, low bits
    // that already are 2 (2Ah), and upper bits that are set (E5h).
    const std::uint8_t old[6] = {0x15, 0xE5, 0x00, 0x2A, 0x3F, 0x01};
    OnController("ctl", [&](sim::Controller& c) {
        std::copy(std::begin(old), std::end(old), c.parameters.begin() + kDriveWriteCachePolicyAt);
    });
    using Op = Operations::WriteManageDriveWriteCachePolicy;
    EXPECT_TRUE(Perform(New<Op>(), {{ATTR_NAME_DRIVE_WRITE_CACHE_POLICY_CONFIGURED,
                                     ATTR_VALUE_ACTION_DISABLE}})
                    .IsSuccess());
    EXPECT_EQ("64 63", Sent());
    const std::vector<std::uint8_t> after = Parameters();
    // Bits 1-0 become 2 in every byte; the others keep theirs (bits 7-6 cleared).
    const std::uint8_t want[6] = {0x16, 0x26, 0x02, 0x2A, 0x3E, 0x02};
    // Traced for two of them: 15h is 0001 0101, and with its low bits set to 10 it becomes 16h.
    // E5h is 1110 0101; clearing bits 7-6 leaves 25h, and the low bits then make it 26h.
    for (std::size_t k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(want[k], after[kDriveWriteCachePolicyAt + k]);
    }
    machine_->Log().Clear();
    // A request that names no field at all is an error here, in contrast to the advanced
    // parameters, where an empty request succeeds.
    EXPECT_EQ(std::string(ATTR_VALUE_STATUS_ARGUMENT_INVALID) + " " +
                  ATTR_NAME_DRIVE_WRITE_CACHE_POLICY_CONFIGURED,
              Status(Perform(New<Op>(), {})));
    EXPECT_EQ("", Sent());
}

TEST_F(ControllerSettings, HbaModeSetsItsBitsAndTakesEffectAfterARestart) {
    // Both kinds of controller go through the same steps; which bits are set depends on the DRAVEL
    // mode support published on the tree.
    for (const bool smart : {true, false}) {
        SCOPED_TRACE(smart ? "smart HBA" : "plain");
        StartWith();
        // 44h has 04h set already, and 40h stands for an unrelated flag that must come through
        // untouched.
        SetParameterByte(kNvramFlagsAt, 0x04 | 0x40);
        controller_->SetAttributeFromString(ATTR_NAME_DRAVEL_MODE_SUPPORTED,
                                            smart ? "ATTR_VALUE_DRAVEL_MODE_SUPPORTED_TRUE"
                                                  : "ATTR_VALUE_DRAVEL_MODE_SUPPORTED_FALSE");
        using Op = Operations::WriteSetHBAMode;
        EXPECT_TRUE(
            Perform(New<Op>(), {{ATTR_NAME_HBA_MODE, ATTR_VALUE_HBA_MODE_ENABLE}}).IsSuccess());
        EXPECT_EQ("64 63", Sent());
        // 08h is added to 44h, giving 4Ch for both kinds. As 04h was there before, this shows that
        // it is not cleared, but not yet who sets it.
        EXPECT_EQ(smart ? 0x4C : 0x4C, Parameters()[kNvramFlagsAt]);
        // Starting again without 04h separates the two kinds in the next write.
        SetParameterByte(kNvramFlagsAt, 0x40);
        machine_->Log().Clear();
        EXPECT_TRUE(
            Perform(New<Op>(), {{ATTR_NAME_HBA_MODE, ATTR_VALUE_HBA_MODE_ENABLE}}).IsSuccess());
        // From 40h, the smart HBA gets 08h alone (48h), while the plain controller gets 08h and
        // 04h (4Ch).
        EXPECT_EQ(smart ? 0x48 : 0x4C, Parameters()[kNvramFlagsAt]);
        machine_->Reboot();
        std::string mode;
        machine_->Inspect([&](const sim::Hardware& hw) { mode = hw.controllers[0]->mode; });
        // The flags written above are turned into the working mode by the reboot, so the mode is
        // read from the hardware after it.
        EXPECT_EQ("hba", mode);

        machine_->Log().Clear();
        EXPECT_EQ(std::string(ATTR_VALUE_STATUS_ARGUMENT_INVALID) + " " + ATTR_NAME_HBA_MODE,
                  Status(Perform(New<Op>(), {{ATTR_NAME_HBA_MODE, "ATTR_VALUE_HBA_MODE_ON"}})));
        EXPECT_EQ("", Sent());
    }
}

// The last test of the HBA filter: only a logical-drive count of exactly "0" lets the switch
// through; an absent one blocks it like volumes do.
TEST(HbaModeFilter, OnlyAKnownCountOfZeroAllowsTheSwitch) {
    // "00" is in the list because the count is compared as text: it is numerically zero and still
    // blocks the switch. The cast gives the null entry the same type as the literals, which the
    // braced list needs to deduce its element type.
    for (const char* count : {"0", "1", "00", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(count ? count : "absent");
        configtest::Tree tree;
        configtest::Set(
            tree.controller,
            {{ATTR_NAME_HBA_MODE_SUPPORTED, "ATTR_VALUE_HBA_MODE_SUPPORTED_TRUE"},
             {ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PERVAN}});
        // For the null entry the attribute is not set at all, which is different from setting it
        // to an empty text.
        if (count) configtest::Set(tree.controller, {{ATTR_NAME_LOGICAL_DRIVE_COUNT, count}});
        Operations::WriteSetHBAMode operation;
        // The filter is applied straight to a hand-built tree; no machine or command is involved.
        const Core::FilterReturn answer = operation.pFilterImpl()->Apply(tree.controller);
        EXPECT_EQ(count && std::string(count) == "0"
                      ? "available"
                      : ATTR_VALUE_UNAVAILABLE_REASON_HAS_LOGICAL_VOLUMES,
                  configtest::Reason(answer));
    }
}

TEST_F(ControllerSettings, SpareModeSetsTheModeAskedForWithTheRaid0Maps) {
    // Volume 1 becomes RAID 0 as well: two RAID 0 volumes, one RAID 5 and a spare in one array.
    StartWith({}, [](nlohmann::json& c) {
        // The edits put one drive, CN0:1:5, into all three volumes, so that they share it as the
        // array's spare.
        c["logicalDrives"][1]["raid"] = "0";
        c["logicalDrives"][2] = {
            {"raid", "5"}, {"drives", {"CN0:1:1", "CN0:1:2", "CN0:1:5"}}, {"gb", 100}};
        c["logicalDrives"][0]["drives"].push_back("CN0:1:5");
        c["logicalDrives"][1]["drives"].push_back("CN0:1:5");
    });
    // The two RAID 0 volumes lose their spare again while the RAID 5 volume keeps it. Any spare
    // they show later must have come from the operation.
    OnController("ctl", [](sim::Controller& c) {
        for (auto& [number, ld] : c.logicalDrives)
            if (number < 2) ld.geometry.spareDrives.clear();
    });
    // The geometry was changed behind the tree, so it is read again; the clear after it drops
    // those reads from the log.
    Reenumerate();
    machine_->Log().Clear();
    using Op = Operations::WriteSetSpareMode;
    // The unit is printed next to the opcode because the map commands go to single volumes, and
    // opcodes alone would not show which volume was written or in what order. Records that carry
    // no such opcode are skipped.
    const auto bmic = [&] {
        std::string text;
        for (const auto& r : machine_->Log().Records())
            if (r.bmicOpcode) {
                char item[16];
                std::snprintf(item, sizeof item, "%02X/%u ", unsigned{*r.bmicOpcode},
                              unsigned{r.bmicUnit});
                text += item;
            }
        return text;
    };
    EXPECT_TRUE(
        Perform(New<Op>(), {{ATTR_NAME_SPARE_MODE, ATTR_VALUE_SPARE_MODE_PREDICTIVE_SPARE_REBUILD}})
            .IsSuccess());
    // Turning the mode on writes the parameters first, then reads (50) and writes (51) the map of
    // volumes 0 and 1. Volume 2 is RAID 5 and is left alone.
    EXPECT_EQ("64/0 63/0 50/0 51/0 50/1 51/1 ", bmic());
    std::vector<std::uint16_t> spares0, spares1, spare;
    machine_->Inspect([&](const sim::Hardware& hw) {
        spares0 = hw.controllers[0]->logicalDrives.at(0).geometry.spareDrives;
        spares1 = hw.controllers[0]->logicalDrives.at(1).geometry.spareDrives;
        spare = hw.controllers[0]->logicalDrives.at(2).geometry.spareDrives;
    });
    // The RAID 5 volume's own spare list is the yardstick, so no drive numbers need to be repeated
    // here.
    EXPECT_EQ(spare, spares0);
    EXPECT_EQ(spare, spares1);
    EXPECT_EQ(0x80, Parameters()[kDriveConfigurationAt] & 0x80);
    Reenumerate();
    // The next step is about leaving the mode, which means nothing unless the controller is really
    // in it.
    ASSERT_EQ(ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED,
              Attribute(ATTR_NAME_PREDICTIVE_SPARE_REBUILD));

    // Leaving it: a refused first map write stops everything; the controller stays predictive.
    machine_->Log().Clear();
    machine_->Inject(sim::Fault::Reject().OnBmic(0x51));
    EXPECT_FALSE(
        Perform(New<Op>(), {{ATTR_NAME_SPARE_MODE, ATTR_VALUE_SPARE_MODE_LEGACY}}).IsSuccess());
    // The log ends at the refused write for volume 0. Volume 1 is not attempted and there is no
    // 63, so the mode bit was not touched.
    EXPECT_EQ("64/0 50/0 51/0 ", bmic());
    Reenumerate();
    EXPECT_EQ(ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED,
              Attribute(ATTR_NAME_PREDICTIVE_SPARE_REBUILD));

    // Back to legacy: both maps emptied before the parameters.
    machine_->ClearFaults();
    machine_->Log().Clear();
    EXPECT_TRUE(
        Perform(New<Op>(), {{ATTR_NAME_SPARE_MODE, ATTR_VALUE_SPARE_MODE_LEGACY}}).IsSuccess());
    // The reverse of turning it on: maps first, parameters last. A failure on the way thus leaves
    // the controller in predictive mode, and the request can be repeated.
    EXPECT_EQ("64/0 50/0 51/0 50/1 51/1 63/0 ", bmic());
    EXPECT_EQ(0, Parameters()[kDriveConfigurationAt] & 0x80);

    // The mode in force, published as it is or stale (the controller is in legacy mode already):
    // the sense finds it so, nothing is written and the result says so.
    for (const char* published : {"ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_DISABLED",
                                  ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED}) {
        SCOPED_TRACE(published);
        // Either text must give the same result, because the decision rests on the parameters just
        // read and not on this attribute.
        controller_->SetAttributeFromString(ATTR_NAME_PREDICTIVE_SPARE_REBUILD, published);
        machine_->Log().Clear();
        const auto kept =
            Perform(New<Op>(), {{ATTR_NAME_SPARE_MODE, ATTR_VALUE_SPARE_MODE_LEGACY}});
        EXPECT_TRUE(kept.IsSuccess());
        EXPECT_EQ("STR_NOTE_NOTHING_CHANGED_SPARE_MODE", Core::WhatWasDoneLine(kept));
        EXPECT_EQ("64/0 ", bmic());
    }
}

// The capabilities on hand-built controllers: each scenario names what it sets, then the tree.
TEST(SettingsCapabilities, TreesMatchTheGoldenFiles) {
    // An operation without a capability is written out as "(none)", so the golden file also
    // records where nothing is offered.
    const auto dump = [](Core::DeviceOperation& operation, const Core::DevicePtr& device) {
        const Common::shared_ptr<Core::Capability> capability = operation.GetCapability(device);
        return capability ? CapabilityJson(*capability).dump(1) : std::string("(none)");
    };
    const auto controller = [](const configtest::Attributes& attributes, bool configured) {
        auto tree = std::make_shared<configtest::Tree>();
        configtest::Set(tree->controller, attributes);
        // Configured means a logical drive count of 1 and one healthy physical drive; no logical
        // drive node is added to the tree.
        if (configured) {
            configtest::Set(tree->controller, {{ATTR_NAME_LOGICAL_DRIVE_COUNT, "1"}});
            tree->AddPhysicalDrive(0, {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK}});
        }
        return tree;
    };
    std::string text;
    // Each scenario gets a tree of its own, but the operation object is shared by its scenarios,
    // so a capability must not depend on what an earlier call left in the operation.
    const auto scenario = [&](const std::string& name, Core::DeviceOperation& operation,
                              const configtest::Attributes& attributes, bool configured = true) {
        const auto tree = controller(attributes, configured);
        text += "== " + name + "\n" + dump(operation, tree->controller) + "\n";
    };

    Operations::WriteManageControllerParameters parameters;
    // The delay is given in both units: 35 tenths are 3.5 seconds, which the plain attribute holds
    // as 3.
    scenario("parameters: rapid rebuild, surface delay at its default, parallel scans", parameters,
             {{ATTR_NAME_RAPID_REBUILD_SUPPORTED, "ATTR_VALUE_RAPID_REBUILD_SUPPORTED_TRUE"},
              {ATTR_NAME_REBUILD_PRIORITY, ATTR_VALUE_REBUILD_PRIORITY_RAPID_MEDIUM},
              {ATTR_NAME_POST_PROMPT_TIMEOUT, "15"},
              {ATTR_NAME_SURFACE_ANALYSIS_DELAY, "3"},
              {ATTR_NAME_SURFACE_ANALYSIS_DELAY_EXTENDED, "35"},
              {ATTR_NAME_PARALLEL_SURFACE_SCAN_SUPPORTED,
               "ATTR_VALUE_PARALLEL_SURFACE_SCAN_SUPPORTED_TRUE"},
              {ATTR_NAME_CURRENT_PARALLEL_SURFACE_SCAN_COUNT, "2"},
              {ATTR_NAME_MAX_PARALLEL_SURFACE_SCAN_COUNT, "4"},
              {ATTR_NAME_DRIVE_WRITE_CACHE, ATTR_VALUE_DRIVE_WRITE_CACHE_ENABLED}});
    scenario("parameters: no logical drives, right PHYs switchable", parameters,
             {{ATTR_NAME_ENABLE_DISABLE_RIGHT_PHYS_SUPPORTED,
               ATTR_VALUE_ENABLE_DISABLE_RIGHT_PHYS_SUPPORTED_TRUE},
              {ATTR_NAME_LOOK_FOR_SPARES_DURING_LOAD_SWITCH_SUPPORTED,
               "ATTR_VALUE_LOOK_FOR_SPARES_DURING_LOAD_SWITCH_SUPPORTED_TRUE"},
              {ATTR_NAME_LOOK_FOR_MISSING_SPARES_AT_BOOT,
               ATTR_VALUE_LOOK_FOR_MISSING_SPARES_AT_BOOT_FALSE}},
             false);

    Operations::WriteManageAdvancedControllerParameters advanced;
    scenario("advanced: nothing optional, elevator sort on", advanced,
             {{ATTR_NAME_ELEVATOR_SORT, ATTR_VALUE_ELEVATOR_SORT_ENABLED}});
    // Against the previous scenario, VOD support and the delay of 45 are added while the elevator
    // sort stays the same, so the two sections of the golden file can be compared side by side.
    scenario("advanced: MNP delay 45 otherwise default, VOD supported", advanced,
             {{ATTR_NAME_ELEVATOR_SORT, ATTR_VALUE_ELEVATOR_SORT_ENABLED},
              {ATTR_NAME_VOD_SUPPORTED, "ATTR_VALUE_VOD_SUPPORTED_TRUE"},
              {ATTR_NAME_MNP_DELAY, "45"}});
    scenario(
        "advanced: the VOD preset, cache values, PCIe size, preboot errors", advanced,
        {{ATTR_NAME_VOD_SUPPORTED, "ATTR_VALUE_VOD_SUPPORTED_TRUE"},
         {ATTR_NAME_ELEVATOR_SORT, ATTR_VALUE_ELEVATOR_SORT_DISABLED},
         {ATTR_NAME_DEGRADED_PERFORMANCE_OPTIMIZATION,
          ATTR_VALUE_DEGRADED_PERFORMANCE_OPTIMIZATION_ENABLED},
         {ATTR_NAME_INCONSISTENCY_REPAIR_POLICY, ATTR_VALUE_INCONSISTENCY_REPAIR_POLICY_ENABLED},
         {ATTR_NAME_QUEUE_DEPTH, ATTR_VALUE_QUEUE_DEPTH_16},
         {ATTR_NAME_MNP_DELAY, "0"},
         {ATTR_NAME_FLEXIBLE_LATENCY_SCHEDULER_SUPPORTED,
          ATTR_VALUE_FLEXIBLE_LATENCY_SCHEDULER_SUPPORTED_TRUE},
         {ATTR_NAME_FLEXIBLE_LATENCY_SCHEDULER_SETTING,
          ATTR_VALUE_FLEXIBLE_LATENCY_SCHEDULER_SETTING_MIDDLE_50},
         {ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_PORTELL},
         {ATTR_NAME_DCACHE_ERROR_HANDLING_SUPPORTED,
          "ATTR_VALUE_DCACHE_ERROR_HANDLING_SUPPORTED_TRUE"},
         {ATTR_NAME_DCACHE_ERROR_HANDLING_VALUE, "7"},
         {ATTR_NAME_MPS_MRRS_SUPPORTED, "ATTR_VALUE_MPS_MRRS_SUPPORTED_TRUE"},
         {ATTR_NAME_PCIE_MAX_READ_REQUEST_SIZE, "2"},
         {ATTR_NAME_PCIE_MRRS_OVERRIDE, "6"},
         {ATTR_NAME_PREBOOT_HEALTH_REPORTING_SUPPORTED,
          "ATTR_VALUE_PREBOOT_HEALTH_REPORTING_SUPPORTED_TRUE"},
         {ATTR_NAME_PREBOOT_HEALTH_REPORT_ERRORS, ATTR_VALUE_PREBOOT_HEALTH_REPORT_ERRORS_TRUE}});

    Operations::WriteSetSanitizeLock sanitize;
    scenario("sanitize lock: pending freeze, vendor Vantor", sanitize,
             {{ATTR_NAME_SANITIZE_LOCK_FREEZE_SUPPORTED,
               "ATTR_VALUE_SANITIZE_LOCK_FREEZE_SUPPORTED_TRUE"},
              {ATTR_NAME_CONTROLLER_VENDOR_ID, "Vantor"},
              {ATTR_NAME_SANITIZE_LOCK, ATTR_VALUE_SANITIZE_LOCK_NONE},
              {ATTR_NAME_PENDING_SANITIZE_LOCK, ATTR_VALUE_PENDING_SANITIZE_LOCK_FREEZE}});
    scenario("sanitize lock: anti-freeze only", sanitize,
             {{ATTR_NAME_SANITIZE_LOCK_ANTIFREEZE_SUPPORTED,
               "ATTR_VALUE_SANITIZE_LOCK_ANTIFREEZE_SUPPORTED_TRUE"}});

    Operations::WriteSetSpareMode spare;
    scenario("spare mode: predictive on", spare,
             {{ATTR_NAME_PREDICTIVE_SPARE_REBUILD, ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED}});

    Operations::WriteManageDriveWriteCachePolicy cachePolicy;
    scenario("drive write cache policy: all three, unchanged supported", cachePolicy,
             {{ATTR_NAME_DWC_POLICY_SUPPORTS_CONFIGURED,
               "ATTR_VALUE_DWC_POLICY_SUPPORTS_CONFIGURED_TRUE"},
              {ATTR_NAME_DWC_POLICY_SUPPORTS_UNCONFIGURED,
               "ATTR_VALUE_DWC_POLICY_SUPPORTS_UNCONFIGURED_TRUE"},
              {ATTR_NAME_DWC_POLICY_SUPPORTS_HBA, "ATTR_VALUE_DWC_POLICY_SUPPORTS_HBA_TRUE"},
              {ATTR_NAME_HBA_MIXED_MODE_SUPPORTED, "ATTR_VALUE_HBA_MIXED_MODE_SUPPORTED_TRUE"},
              {ATTR_NAME_DWC_UNCHANGED_SUPPORTED, "ATTR_VALUE_DWC_UNCHANGED_SUPPORTED_TRUE"},
              {ATTR_NAME_DWC_POLICY_SAS_HDD_CONFIGURED, ATTR_VALUE_DWC_POLICY_DWC_UNCHANGED},
              {ATTR_NAME_DWC_POLICY_SAS_HDD_UNCONFIGURED, ATTR_VALUE_DWC_POLICY_DWC_ENABLE},
              {ATTR_NAME_DWC_POLICY_SAS_HDD_HBA, ATTR_VALUE_DWC_POLICY_DWC_DISABLE}});

    Operations::WriteSetHBAMode hba;
    scenario("HBA mode: supported, in HBA mode", hba,
             {{ATTR_NAME_HBA_MODE_SUPPORTED, "ATTR_VALUE_HBA_MODE_SUPPORTED_TRUE"},
              {ATTR_NAME_CONTROLLER_MODE, ATTR_VALUE_CONTROLLER_MODE_HBA}});
    scenario("HBA mode: not supported", hba, {});

    // All scenarios end up in one text that is compared once, so adding, renaming or reordering a
    // scenario changes the golden file as well.
    kvt::test::ExpectGolden("settings_capabilities.txt", text);
}

// The task's capability follows the controller's delay in whole seconds.
TEST(SettingsCapabilities, TheSurfaceScanTaskIsStoppedAtADelayBelowASecond) {
    // "0" also stands for delays under one second, since the attribute holds whole seconds.
    for (const char* seconds : {"0", "3"}) {
        SCOPED_TRACE(seconds);
        configtest::Tree tree;
        configtest::Set(tree.controller, {{ATTR_NAME_SURFACE_ANALYSIS_DELAY, seconds}});
        Core::DevicePtr task(new Schema::Tasks("SurfaceScan"));
        task->SetAttributeFromString(ATTR_NAME_TASK_TYPE, ATTR_VALUE_TASK_TYPE_SURFACE_SCAN);
        tree.controller->ReceiveDevice(task);
        Operations::WriteManageTasks operation;
        const auto capability = operation.GetCapability(task);
        ASSERT_TRUE(capability);
        const bool stopped = std::string(seconds) == "0";
        const auto stop = capability->FindInstance(ATTR_NAME_MANAGE_TASK_ACTION,
                                                   ATTR_VALUE_MANAGE_TASK_ACTION_STOP);
        const auto start = capability->FindInstance(ATTR_NAME_MANAGE_TASK_ACTION,
                                                    ATTR_VALUE_MANAGE_TASK_ACTION_START);
        ASSERT_TRUE(stop && start);
        // Exactly one of the two actions is marked as current: stop at a delay of 0, start at 3
        // seconds.
        EXPECT_EQ(stopped, stop->HasAttribute(ATTR_NAME_CURRENT_VALUE));
        EXPECT_EQ(!stopped, start->HasAttribute(ATTR_NAME_CURRENT_VALUE));
        // The delay is offered below the start action, in tenths, so "30" is 3 seconds. It must be
        // found in both rounds, also while the scan is stopped.
        EXPECT_EQ("30", start->FindInstance(ATTR_NAME_SURFACE_ANALYSIS_DELAY_EXTENDED, "30")
                            ->GetAttributeString(ATTR_NAME_SURFACE_ANALYSIS_DELAY_EXTENDED));
    }
}

// The settings' own filter tests on hand-built controllers; shared filters are covered with them.
TEST(SettingsFilters, EachOperationSaysWhyItIsNotOffered) {
    // Gives the tree what the configured rows need to get past the check for logical drives.
    const auto configured = [](configtest::Tree& tree) {
        configtest::Set(tree.controller, {{ATTR_NAME_LOGICAL_DRIVE_COUNT, "1"}});
        tree.AddPhysicalDrive(0, {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK}});
    };
    struct Row {
        const char* name;
        std::function<Common::shared_ptr<Core::DeviceOperation>()> operation;
        configtest::Attributes attributes;
        bool configure;
        // The whole verdict, in the form reason | comment | advice. Empty parts keep their
        // separators, which is why several expected texts end in a bar.
        std::string reason;
    };
    // The pointer passed in is null and serves only to name the operation's type; it is not
    // dereferenced. The returned function creates a new operation on each call.
    const auto make = [](auto* operation) {
        return [operation] {
            using Type = std::remove_pointer_t<decltype(operation)>;
            return Common::shared_ptr<Core::DeviceOperation>(new Type());
        };
    };
    // Rows set just the attributes that decide their case. For the Galvish rows, firmware 4.100 is
    // expected to rank below 4.86, as it does when both are read as decimals, unlike a comparison
    // part by part, where 100 would exceed 86.
    const Row rows[] = {
        {"advanced without VOD or the scheduler",
         make(static_cast<Operations::WriteManageAdvancedControllerParameters*>(nullptr)),
         {},
         true,
         std::string(ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED) +
             " | VOD and FLS are both not supported | "},
        {"advanced with the scheduler",
         make(static_cast<Operations::WriteManageAdvancedControllerParameters*>(nullptr)),
         {{ATTR_NAME_FLEXIBLE_LATENCY_SCHEDULER_SUPPORTED,
           ATTR_VALUE_FLEXIBLE_LATENCY_SCHEDULER_SUPPORTED_TRUE}},
         true,
         "available"},
        {"advanced without logical drives",
         make(static_cast<Operations::WriteManageAdvancedControllerParameters*>(nullptr)),
         {{ATTR_NAME_VOD_SUPPORTED, "ATTR_VALUE_VOD_SUPPORTED_TRUE"}},
         false,
         std::string(ATTR_VALUE_UNAVAILABLE_REASON_CONTROLLER_NOT_CONFIGURED) +
             " | There are no logical drives on this controller | "},
        {"parameters without logical drives, right PHYs switchable",
         make(static_cast<Operations::WriteManageControllerParameters*>(nullptr)),
         {{ATTR_NAME_ENABLE_DISABLE_RIGHT_PHYS_SUPPORTED,
           ATTR_VALUE_ENABLE_DISABLE_RIGHT_PHYS_SUPPORTED_TRUE}},
         false,
         "available"},
        {"sanitize lock without freeze or anti-freeze",
         make(static_cast<Operations::WriteSetSanitizeLock*>(nullptr)),
         {},
         false,
         std::string(ATTR_VALUE_UNAVAILABLE_REASON_SANITIZE_LOCK_NOT_SUPPORTED) +
             " | The controller does not support freeze or anti-freeze | "},
        {"sanitize lock with anti-freeze only, no logical drives",
         make(static_cast<Operations::WriteSetSanitizeLock*>(nullptr)),
         {{ATTR_NAME_SANITIZE_LOCK_ANTIFREEZE_SUPPORTED,
           "ATTR_VALUE_SANITIZE_LOCK_ANTIFREEZE_SUPPORTED_TRUE"}},
         false,
         "available"},
        {"drive write cache policy not supported",
         make(static_cast<Operations::WriteManageDriveWriteCachePolicy*>(nullptr)),
         {},
         true,
         std::string(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE) +
             " | This controller does not support the Drive Write Cache Policy feature | "},
        {"spare mode not supported",
         make(static_cast<Operations::WriteSetSpareMode*>(nullptr)),
         {},
         true,
         std::string(ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED) + " |  | "},
        {"HBA mode on a Galvish controller below 4.86",
         make(static_cast<Operations::WriteSetHBAMode*>(nullptr)),
         {{ATTR_NAME_HBA_MODE_SUPPORTED, "ATTR_VALUE_HBA_MODE_SUPPORTED_TRUE"},
          {ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_GALVISH},
          {ATTR_NAME_FIRMWARE_VERSION, "4.100"},
          {ATTR_NAME_LOGICAL_DRIVE_COUNT, "0"}},
         false,
         std::string(ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED) +
             " | This Galvish controller does not support HBA mode | Upgrade the FW to 4.86 or "
             "later"},
        {"HBA mode on a Galvish controller at 4.86",
         make(static_cast<Operations::WriteSetHBAMode*>(nullptr)),
         {{ATTR_NAME_HBA_MODE_SUPPORTED, "ATTR_VALUE_HBA_MODE_SUPPORTED_TRUE"},
          {ATTR_NAME_CONTROLLER_FIRMWARE_FAMILY, ATTR_VALUE_CONTROLLER_FIRMWARE_FAMILY_GALVISH},
          {ATTR_NAME_FIRMWARE_VERSION, "4.86"},
          {ATTR_NAME_LOGICAL_DRIVE_COUNT, "0"}},
         false,
         "available"},
        {"HBA mode on a mixed-mode controller",
         make(static_cast<Operations::WriteSetHBAMode*>(nullptr)),
         {{ATTR_NAME_HBA_MODE_SUPPORTED, "ATTR_VALUE_HBA_MODE_SUPPORTED_TRUE"},
          {ATTR_NAME_HBA_MIXED_MODE_SUPPORTED, "ATTR_VALUE_HBA_MIXED_MODE_SUPPORTED_TRUE"}},
         false,
         std::string(ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED) +
             " | The controller is reporting it supports Mixed mode\n | Use the WriteSetPortMode "
             "operation."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        configtest::Tree tree;
        configtest::Set(tree.controller, row.attributes);
        if (row.configure) configured(tree);
        // The operation is a temporary that lives until the end of this expression, long enough
        // for its filter to be applied and the answer turned into text.
        EXPECT_EQ(row.reason,
                  configtest::Verdict(row.operation()->pFilterImpl()->Apply(tree.controller)));
    }
}

// Switching back to legacy mode is held up by what predictive spare rebuild leaves on RAID 0
// drives; switching to it is not.
TEST(SettingsFilters, SpareModeLooksAtRaid0DrivesOnlyWhileTheModeIsOn) {
    for (const bool predictive : {false, true}) {
        SCOPED_TRACE(predictive ? "predictive" : "legacy");
        configtest::Tree tree;
        // Between the two rounds only the mode in force differs. The array, its roaming spares and
        // the RAID 0 drive are the same, so a different verdict can come from nothing else.
        configtest::Set(tree.controller,
                        {{ATTR_NAME_PREDICTIVE_SPARE_REBUILD_SUPPORTED,
                          ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_SUPPORTED_TRUE},
                         {ATTR_NAME_PREDICTIVE_SPARE_REBUILD,
                          predictive ? ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_ENABLED
                                     : "ATTR_VALUE_PREDICTIVE_SPARE_REBUILD_DISABLED"},
                         {ATTR_NAME_LOGICAL_DRIVE_COUNT, "1"}});
        tree.AddPhysicalDrive(0, {{ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK}});
        // A roaming spare mode on an array with a RAID 0 drive is the combination that blocks the
        // way back to legacy mode.
        const Core::DevicePtr array = tree.AddArray(
            0, {{ATTR_NAME_SPARE_REBUILD_MODE, ATTR_VALUE_SPARE_REBUILD_MODE_ROAMING}});
        tree.AddLogicalDrive(
            array, 0,
            {{ATTR_NAME_RAID, ATTR_VALUE_RAID_0}, {ATTR_NAME_STATUS, ATTR_VALUE_STATUS_OK}});
        Operations::WriteSetSpareMode operation;
        // While the mode is off, the same array is no obstacle and the operation is offered; while
        // it is on, the reason names the array.
        EXPECT_EQ(predictive ? ATTR_VALUE_UNAVAILABLE_REASON_ROAMING_SPARE_ARRAY_HAS_RAID_0_DRIVE
                             : "available",
                  configtest::Reason(operation.pFilterImpl()->Apply(tree.controller)));
    }
}

}  // namespace
