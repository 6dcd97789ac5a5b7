// The single settings of the modify command at the console page, over HTTP on a simulated
// machine (configs/settings.json): the lines are typed as a user types them, and the simulated
// controller and the device tree are read back afterwards.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "LIBKVTSCL/tests/support/MachineReads.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFactory.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "sim/src/CommandLog.h"
#include "sim/src/Faults.h"
#include "sim/src/Machine.h"
#include "sim/src/Model.h"
#include "tests/support/FreshProcess.h"

namespace {

constexpr char kSettingMachine[] = "projects/LIBKVTSCL/tests/configs/settings.json";

const sim::Controller* SimulatedController(const sim::Hardware& hw, int slot) {
    for (const auto& c : hw.controllers)
        if (c->slot == slot) return c.get();
    return nullptr;
}

// The output of the last line typed (what follows its "> line" echo).
std::string LastSettingsOutput(const kvt_test::ConsoleOverHttp& console) {
    const std::string& all = console.Transcript();
    const std::size_t echo = all.rfind("\n> ");
    const std::size_t start = all.find('\n', echo == std::string::npos ? 0 : echo + 1);
    return all.substr(start + 1);
}

int BlinkingDrives(const sim::Controller& c) {
    int n = 0;
    for (const std::uint8_t flag : c.maintenanceFlags) n += (flag & 0x01) != 0 ? 1 : 0;
    return n;
}

// Each line: its whole output, its code, the writes it sent, and what the
// simulated controller in slot 3 or the tree holds afterwards.
TEST(SettingsOverHttp, OneSettingAtATime) {
    struct Row {
        std::string line;
        std::string output;
        int code;
        std::uint8_t opcode;  // the write it sends (none when writes is 0)
        std::size_t writes;
        std::function<void(const sim::Controller&, const Core::DevicePtr&)> check;
    };
    const char* expectingMnp =
        "\nError: Expecting \"mnpdelay=#\" where # is between 0 and 1440 minutes\n\n";
    const std::string label64(64, 'L');
    const std::string label70 = std::string(64, 'M') + "tail!!";
    const std::string truncated =
        "Warning: The logicaldrivelabel specified has been truncated. Use the \"modify "
        "logicaldrivelabel\" command to modify it.\n";
    const auto labelIs = [](const std::string& label) {
        return [label](const sim::Controller& c, const Core::DevicePtr&) {
            EXPECT_EQ(c.logicalDrives.begin()->second.label, label);
        };
    };
    const std::vector<Row> rows = {
        {"ctrl slot=3 modify mnpdelay=0", "", 0, 0x62, 1,
         [](const sim::Controller& c, const Core::DevicePtr&) { EXPECT_EQ(c.mnpDelay, 0); }},
        {"ctrl slot=3 modify mnpdelay=1441", expectingMnp, 1, 0x62, 0,
         [](const sim::Controller& c, const Core::DevicePtr&) { EXPECT_EQ(c.mnpDelay, 0); }},
        {"ctrl slot=3 modify mnpdelay=4294967297", expectingMnp, 1, 0x62, 0, nullptr},
        {"ctrl slot=3 modify mnpdelay=?",
         "\nAvailable options are:\n   0 (current value)\n   60 (default value)\n\n"
         "   Range: 0-1440\n\n",
         0, 0x62, 0, nullptr},
        {"ctrl slot=3 modify postprompttimeout=255", "", 0, 0x63, 1,
         [](const sim::Controller&, const Core::DevicePtr& controller) {
             EXPECT_EQ(controller->GetAttributeString("ATTR_NAME_POST_PROMPT_TIMEOUT"), "255");
         }},
        {"ctrl slot=3 modify postprompttimeout=256",
         "\nError: Expecting \"postprompttimeout=0|1..255|?\"\n\n", 1, 0x63, 0, nullptr},
        {"ctrl slot=3 modify surfacescanmode=high", "", 0, 0x60, 1,
         [](const sim::Controller& c, const Core::DevicePtr& controller) {
             EXPECT_EQ(c.surfaceDelay, 1);
             EXPECT_EQ(controller->GetAttributeString("ATTR_NAME_SURFACE_ANALYSIS_MODE_AGGRESSIVE"),
                       "ATTR_VALUE_SURFACE_ANALYSIS_MODE_AGGRESSIVE_TRUE");
         }},
        {"ctrl slot=3 modify surfacescanmode=idle surfacescandelay=30", "", 0, 0x60, 1,
         [](const sim::Controller& c, const Core::DevicePtr&) { EXPECT_EQ(c.surfaceDelay, 300); }},
        {"ctrl slot=3 modify surfacescandelay=0", "", 0, 0x60, 1,
         [](const sim::Controller& c, const Core::DevicePtr&) { EXPECT_EQ(c.surfaceDelay, 0); }},
        {"ctrl slot=3 modify surfacescanmode=disable surfacescandelay=5",
         "\nError: When setting the surface scan mode to disable or high, a surface scan\n"
         "       delay cannot be specified.\n\n",
         1, 0x60, 0, nullptr},
        {"ctrl slot=3 modify surfacescanmode=idle",
         "\nError: When setting the surface scan mode to idle, a surface scan delay must\n"
         "       also be specified.\n\n",
         1, 0x60, 0, nullptr},
        {"ctrl slot=3 modify surfacescandelay=31",
         "\nError: Expecting \"surfacescandelay=0|1..30|?\"\n\n", 1, 0x60, 0, nullptr},
        // The options end with their blank line.
        {"ctrl slot=3 modify parallelsurfacescancount=?", "\nAvailable options are:\n   [1..4]\n\n",
         0, 0x60, 0, nullptr},
        {"ctrl slot=3 modify parallelsurfacescancount=257",
         "\nError: Expecting \"parallelsurfacescancount=1..4|?\"\n\n", 1, 0x60, 0,
         [](const sim::Controller& c, const Core::DevicePtr&) { EXPECT_EQ(c.parallelScans, 2); }},
        {"ctrl slot=3 modify parallelsurfacescancount=3", "", 0, 0x60, 1,
         [](const sim::Controller& c, const Core::DevicePtr&) { EXPECT_EQ(c.parallelScans, 3); }},
        {"ctrl slot=4 modify parallelsurfacescancount=1",
         "\nError: Parallel surface scan is not supported.\n\n", 1, 0x60, 0, nullptr},
        {"ctrl slot=3 pd 1I:1:5 modify led=on", "", 0, 0x16, 1,
         [](const sim::Controller& c, const Core::DevicePtr&) {
             // In tenths of a second, one more than asked; one drive blinks.
             EXPECT_EQ(c.blinkDuration, 36001u);
             EXPECT_EQ(BlinkingDrives(c), 1);
         }},
        {"ctrl slot=3 pd 1I:1:5 modify led=off duration=20", "", 0, 0x16, 1,
         [](const sim::Controller& c, const Core::DevicePtr&) { EXPECT_EQ(BlinkingDrives(c), 0); }},
        // Over the capability's largest length (64): the warning, then the whole label goes to
        // the write, which keeps what the controller's field holds; at the length, no warning.
        {"ctrl slot=3 ld 1 modify logicaldrivelabel=" + label70, truncated, 0, 0x57, 1,
         labelIs(std::string(64, 'M'))},
        {"ctrl slot=3 ld 1 modify logicaldrivelabel=" + label64, "", 0, 0x57, 1, labelIs(label64)},
        // What the pages refuse is refused here too, with their reason, and nothing goes (the
        // controller would store blanks for the other characters); a quote left open would
        // take the words after it into the label.
        {"ctrl slot=3 ld 1 modify logicaldrivelabel=donn\xC3\xA9"
         "es\xE5\x90\x8D\xF0\x9F\x98\x80",
         "\nError: logicaldrivelabel: only printable ASCII characters are allowed. Nothing \n"
         "       was done.\n\n",
         1, 0x57, 0, labelIs(label64)},
        {"ctrl slot=3 ld 1 modify ldl=\"abc forced",
         "\nError: A quotation mark in the command is not closed. Nothing was done.\n\n", 1, 0x57,
         0, labelIs(label64)},
        {"ctrl slot=3 modify surfaceanalysiseventnotify=on",
         "\nError: Expecting \"surfaceanalysiseventnotify=enable|disable|default|?\"\n\n", 1, 0, 0,
         nullptr},
        // The default is what the controller has: nothing is sent, and the line says so.
        {"ctrl slot=3 modify surfaceanalysiseventnotify=default",
         "\nNothing was changed: the controller has these settings already.\n\n", 0, 0, 0,
         [](const sim::Controller&, const Core::DevicePtr& controller) {
             EXPECT_EQ(controller->GetAttributeString(
                           "ATTR_NAME_SURFACE_ANALYSIS_INCONSISTENCY_EVENT_NOTIFICATION"),
                       "ATTR_VALUE_SURFACE_ANALYSIS_INCONSISTENCY_EVENT_NOTIFICATION_FALSE");
         }},
        // The firmware does not report the switch: unavailable, nothing written.
        {"ctrl slot=3 modify raid1writebuffering=enable",
         "\nError: This operation is not supported with the current configuration. Use the \n"
         "       \"show\" command on devices to show additional details about the\n"
         "       configuration.\n\n",
         1, 0x63, 0, nullptr},
        {"ctrl slot=3 pd 1I:1:5 modify reenable forced",
         "\nError: The specified target must be a logicaldrive.\n\n", 1, 0, 0, nullptr},
    };
    kvt::test::InFreshProcess([&] {
        kvt_test::ConsoleOverHttp console(kSettingMachine);
        for (const Row& row : rows) {
            SCOPED_TRACE(row.line);
            const std::uint64_t mark = console.Machine().Log().Mark();
            EXPECT_EQ(console.Type(row.line), row.code);
            const std::string output = LastSettingsOutput(console);
            EXPECT_EQ(output.substr(0, output.rfind("[Result")), row.output);
            if (row.opcode != 0) {
                EXPECT_EQ(kvt_test::BmicWritesSince(console.Machine(), row.opcode, mark),
                          row.writes);
            }
            if (row.check) {
                const Core::DevicePtr controller = kvt_test::ControllerInSlot("3");
                ASSERT_TRUE(controller);
                console.Machine().Inspect([&](const sim::Hardware& hw) {
                    row.check(*SimulatedController(hw, 3), controller);
                });
            }
        }
    });
}

}  // namespace

namespace {

// What each setting answers to "?": its options with the current and default values marked;
// nothing is written.
TEST(SettingsOverHttp, QueriesAnswerTheirOptions) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kSettingMachine);
        const std::uint64_t mark = console.Machine().Log().Mark();
        for (const char* line : {
                 "ctrl slot=3 modify mnpdelay=?",
                 "ctrl slot=3 modify postprompttimeout=?",
                 "ctrl slot=3 modify surfacescanmode=? surfacescandelay=5 "
                 "parallelsurfacescancount=9",
                 "ctrl slot=3 modify surfacescandelay=?",
                 "ctrl slot=3 modify surfaceanalysiseventnotify=?",
             })
            console.Type(line);
        console.ExpectTranscript("settings-options");
        EXPECT_TRUE(console.Machine().Log().StateChangesSince(mark).empty());
    });
}

}  // namespace
