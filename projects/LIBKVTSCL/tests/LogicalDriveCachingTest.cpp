// A logical drive's caching set at the console page over HTTP on the simulated machine: the
// modify command's lines on the controller in slot 3 are typed as a user types them.

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>

#include "LIBKVTSCL/src/core/CommandExecutor.h"
#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "LIBKVTSCL/tests/support/MachineReads.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "sim/src/CommandLog.h"
#include "sim/src/Machine.h"
#include "sim/src/Model.h"
#include "tests/support/FreshProcess.h"

namespace {

Core::DevicePtr CachingSlotThreeController() {
    return kvt_test::ControllerInSlot("3");
}

// The accelerator state of each logical drive of slot 3 as the tree reads it now ("1:on ...").
std::string AcceleratorStates() {
    const Core::DevicePtr controller = CachingSlotThreeController();
    Core::DeviceList drives;
    Core::DeviceFinder finder(controller);
    finder.AddAttribute("ATTR_NAME_TYPE", Core::AttributeValue("ATTR_VALUE_TYPE_LOGICAL_DRIVE"));
    finder.FindAll(drives, Core::DeviceFinder::DIRECTION_DOWN);
    std::string states;
    for (const Core::DevicePtr& drive : drives)
        states += drive->GetAttributeString("ATTR_NAME_DRIVE_NUMBER") +
                  (drive->AttributeEquals("ATTR_NAME_ARRAY_ACCELERATOR",
                                          "ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED")
                       ? ":on "
                       : ":off ");
    return states;
}

// Whether slot 3's caching operation still carries an argument, read on the executor's thread as
// a command reads the tree.
bool ArgumentsLeftOnExecutor(kvt_test::ConsoleOverHttp& console) {
    bool left = false;
    KVTSCL::SetJobRunner([&](KVTSCL::JobKind, const std::string&, int, Common::OutputStream&, int&,
                             std::string&) {
        const auto operation =
            CachingSlotThreeController()->GetOperation("OPERATION_WRITE_MANAGE_ARRAY_ACCELERATOR");
        left = operation && operation->AttributesBegin() != operation->AttributesEnd();
        return 0;
    });
    console.Send("BeginCLICommand", "arguments", "arguments");
    KVTSCL::SetJobRunner(nullptr);
    return left;
}

// The accelerator states, read on the executor's thread as a command reads the tree.
std::string StatesOnExecutor(kvt_test::ConsoleOverHttp& console) {
    std::string states;
    KVTSCL::SetJobRunner(
        [&](KVTSCL::JobKind, const std::string&, int, Common::OutputStream&, int&, std::string&) {
            states = AcceleratorStates();
            return 0;
        });
    console.Send("BeginCLICommand", "states", "states");
    KVTSCL::SetJobRunner(nullptr);
    return states;
}

std::string LastOutput(const kvt_test::ConsoleOverHttp& console, const std::string& line) {
    const std::string& all = console.Transcript();
    const std::string echo = "> " + line + "\n";
    return all.substr(all.rfind(echo) + echo.size());
}

// "?" shows the drive's state among the options; disable and enable switch that drive only (one
// C0h each, read back after a reenumeration); a bad value is refused with nothing sent; the
// controller's operation keeps no argument after any of them.
TEST(LogicalDriveCaching, SwitchesOneDriveAndAnswersItsOptions) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console;
        const std::string before = StatesOnExecutor(console);
        ASSERT_NE(before.find("1:on"), std::string::npos) << before;

        const char* const kOptionsOn =
            "\nAvailable options are:\n   enable (current value) (default value)\n   disable\n\n";
        const char* const kOptionsOff =
            "\nAvailable options are:\n   enable (default value)\n   disable (current value)\n\n";
        struct Step {
            const char* line;
            int code;
            const char* output;  // before the result line
            std::size_t writes;
        };
        const Step steps[] = {
            {"ctrl slot=3 ld 2 modify caching=?", 0, kOptionsOn, 0},
            {"ctrl slot=3 ld 2 modify caching=disable", 0, "", 1},
            {"ctrl slot=3 ld 2 modify caching=?", 0, kOptionsOff, 0},
            {"ctrl slot=3 ld 2 modify caching=fast", 1,
             "\nError: Invalid parameters.\n       \n       Available options are:\n          "
             "enable "
             "(default value)\n          disable (current value)\n       \n\n",
             0},
            {"ctrl slot=3 ld 2 modify caching=default", 0, "", 1},
            {"ctrl slot=3 ld 2 modify caching=?", 0, kOptionsOn, 0},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.line);
            const std::uint64_t mark = console.Machine().Log().Mark();
            EXPECT_EQ(console.Type(step.line), step.code);
            EXPECT_EQ(LastOutput(console, step.line),
                      std::string(step.output) + "[Result " + (step.code ? "3" : "0") +
                          " ReturnCode " + std::to_string(step.code) + " ParamOut ]\n");
            EXPECT_EQ(console.Machine().Log().StateChangesSince(mark).size(), step.writes);
            EXPECT_FALSE(ArgumentsLeftOnExecutor(console));
            if (step.writes == 1 && std::string(step.line).ends_with("disable")) {
                std::set<std::uint16_t> off;
                console.Machine().Inspect([&](const sim::Hardware& hw) {
                    for (const auto& c : hw.controllers)
                        if (c->slot == 3) off = c->cacheDisabledVolumes;
                });
                // Drive 1 off; the other four (0, 2, 3, 4) on.
                for (std::uint16_t n = 0; n < 5; ++n)
                    EXPECT_EQ(off.count(n), n == 1 ? 1u : 0u) << n;
            }
        }
        const std::string after = StatesOnExecutor(console);
        // Back where it started: the other drives never changed.
        EXPECT_EQ(after, before);
    });
}

// A drive an SSD cache volume accelerates (configs/ssd-cached-volume.json: ld 1, cached by ld 2)
// keeps its caching: refused, nothing sent, no argument left.
TEST(LogicalDriveCaching, AnSsdCachedDriveKeepsItsCaching) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(
            "projects/LIBKVTSCL/tests/configs/ssd-cached-volume.json");
        const std::uint64_t mark = console.Machine().Log().Mark();
        const char* const line = "ctrl slot=3 ld 1 modify caching=disable";
        EXPECT_EQ(console.Type(line), 1);
        EXPECT_EQ(LastOutput(console, line),
                  "\nError: Cannot enable/disable caching on a logical drive that is SSD cached\n\n"
                  "[Result 3 ReturnCode 1 ParamOut ]\n");
        EXPECT_TRUE(console.Machine().Log().StateChangesSince(mark).empty());
        EXPECT_FALSE(ArgumentsLeftOnExecutor(console));
    });
}

}  // namespace
