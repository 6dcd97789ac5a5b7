// A logical drive's caching set at the console page over HTTP on the simulated machine: each
// typed line "caching <drive number> <value>" (the controller in slot 3) is handed to the
// executor's job, which calls the setting as the modify and create commands will; "cached ..."
// first marks the drive as SSD cached in the tree.

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <sstream>
#include <string>

#include "LIBKVTSCL/src/base/ErrorState.h"
#include "LIBKVTSCL/src/core/CommandExecutor.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "LIBKVTSCL/tests/support/MachineReads.h"
#include "LIBKVTSCL/tests/support/TreeLookups.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "sim/src/CommandLog.h"
#include "sim/src/Machine.h"
#include "sim/src/Model.h"
#include "tests/support/FreshProcess.h"

namespace {

using Ptr = Common::shared_ptr<Core::Device>;

Ptr CachingSlotThreeController() {
    return kvt_test::ControllerInSlot("3");
}

// The accelerator state of each logical drive of slot 3 as the tree reads it now ("1:on ...").
std::string AcceleratorStates() {
    const Ptr controller = CachingSlotThreeController();
    Core::DeviceList drives;
    Core::DeviceFinder finder(controller);
    finder.AddAttribute("ATTR_NAME_TYPE", Core::AttributeValue("ATTR_VALUE_TYPE_LOGICAL_DRIVE"));
    finder.FindAll(drives, Core::DeviceFinder::DIRECTION_DOWN);
    std::string states;
    for (const Ptr& drive : drives)
        states += drive->GetAttributeString("ATTR_NAME_DRIVE_NUMBER") +
                  (drive->AttributeEquals("ATTR_NAME_ARRAY_ACCELERATOR",
                                          "ATTR_VALUE_ARRAY_ACCELERATOR_ENABLED")
                       ? ":on "
                       : ":off ");
    return states;
}

bool g_argumentsLeft = false;

void ServeCachingLines() {
    KVTSCL::SetJobRunner([](KVTSCL::JobKind kind, const std::string& line, int,
                            Common::OutputStream& stream, int&, std::string&) {
        if (kind != KVTSCL::JobKind::Line) return 1;
        KVTSCL_PRIVATE::g_cliErrorCode = 0;
        std::istringstream words(line);
        std::string verb, number, value;
        words >> verb >> number >> value;
        const Ptr controller = CachingSlotThreeController();
        const Ptr drive =
            kvt_test::FindBelow(controller, {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_LOGICAL_DRIVE"},
                                             {"ATTR_NAME_DRIVE_NUMBER", number}});
        if (!drive) return 9;
        if (verb == "cached")
            drive->SetAttribute("ATTR_NAME_CACHING_ASSOCIATION",
                                Core::AttributeValue("ATTR_VALUE_CACHING_ASSOCIATION_PRIMARY_LUN"));
        StorageUTILS context(CLIPrinter(&stream, true));
        context.SetLogicalDriveCaching(drive, value);
        const auto operation = controller->GetOperation("OPERATION_WRITE_MANAGE_ARRAY_ACCELERATOR");
        g_argumentsLeft = operation && operation->AttributesBegin() != operation->AttributesEnd();
        return static_cast<int>(KVTSCL_PRIVATE::g_cliErrorCode);
    });
}

std::string LastOutput(const kvt_test::ConsoleOverHttp& console, const std::string& line) {
    const std::string& all = console.Transcript();
    const std::string echo = "> " + line + "\n";
    return all.substr(all.rfind(echo) + echo.size());
}

// "?" shows the drive's state among the options; disable and enable switch that drive only (one
// C0h each, read back after a reenumeration); a bad value and an SSD-cached drive are refused
// with nothing sent; the controller's operation keeps no argument after any of them.
TEST(LogicalDriveCaching, SwitchesOneDriveAndAnswersItsOptions) {
    kvt::test::InFreshProcess([] {
        ServeCachingLines();
        kvt_test::ConsoleOverHttp console;
        std::string before;
        KVTSCL::SetJobRunner([&](KVTSCL::JobKind, const std::string&, int, Common::OutputStream&,
                                 int&, std::string&) {
            before = AcceleratorStates();
            return 0;
        });
        console.Send("BeginCLICommand", "states", "states");
        ServeCachingLines();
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
            {"caching 1 ?", 0, kOptionsOn, 0},
            {"caching 1 disable", 0, "", 1},
            {"caching 1 ?", 0, kOptionsOff, 0},
            {"caching 1 fast", 1,
             "\nError: Invalid parameters.\n       \n       Available options are:\n          "
             "enable "
             "(default value)\n          disable (current value)\n       \n\n",
             0},
            {"cached 1 disable", 1,
             "\nError: Cannot enable/disable caching on a logical drive that is SSD cached\n\n", 0},
            {"caching 1 default", 0, "", 1},
            {"caching 1 ?", 0, kOptionsOn, 0},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.line);
            const std::uint64_t mark = console.Machine().Log().Mark();
            EXPECT_EQ(console.Type(step.line), step.code);
            EXPECT_EQ(LastOutput(console, step.line),
                      std::string(step.output) + "[Result 0 ReturnCode " +
                          std::to_string(step.code) + " ParamOut ]\n");
            EXPECT_EQ(console.Machine().Log().StateChangesSince(mark).size(), step.writes);
            EXPECT_FALSE(g_argumentsLeft);
            if (std::string(step.line) == "caching 1 disable") {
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
        std::string after;
        KVTSCL::SetJobRunner([&](KVTSCL::JobKind, const std::string&, int, Common::OutputStream&,
                                 int&, std::string&) {
            after = AcceleratorStates();
            return 0;
        });
        console.Send("BeginCLICommand", "states", "states");
        // Back where it started: the other drives never changed.
        EXPECT_EQ(after, before);
        KVTSCL::SetJobRunner(nullptr);
    });
}

}  // namespace
