// The delete and status objects at the console page, over HTTP on the simulated machine (the
// controller in slot 3: array A holds "data", then "logs", with a spare): the delete and status
// commands typed as a user types them; the status line of every kind of target, which no one
// command line names together, from the status object on the executor's thread.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "LIBKVTSCL/src/base/CLIContainers.h"
#include "LIBKVTSCL/src/base/ErrorState.h"
#include "LIBKVTSCL/src/core/CommandExecutor.h"
#include "LIBKVTSCL/src/perform/DeleteOp.h"
#include "LIBKVTSCL/src/perform/DeviceHeadings.h"
#include "LIBKVTSCL/src/perform/DeviceLookups.h"
#include "LIBKVTSCL/src/perform/StatusOp.h"
#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "LIBKVTSCL/tests/support/MachineReads.h"
#include "LIBKVTSCL/tests/support/PlainDevice.h"
#include "LIBKVTSCL/tests/support/TreeLookups.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFactory.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "sim/src/CommandLog.h"
#include "sim/src/Faults.h"
#include "sim/src/Machine.h"
#include "tests/support/FreshProcess.h"
#include "tests/support/Golden.h"

namespace {

using kvt_test::FindBelow;

Core::DevicePtr SlotThreeController() {
    return FindBelow(
        kvt_test::ReenumeratedRoot(),
        {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER"}, {"ATTR_NAME_SLOT", "3"}});
}

// The device at or below under whose heading is title, empty when none.
Core::DevicePtr Titled(const Core::DevicePtr& under, const std::string& title) {
    Core::DeviceList all;
    Core::DeviceFinder(under).FindAll(all, Core::DeviceFinder::DIRECTION_DOWN);
    for (const Core::DevicePtr& device : all)
        if (KVTSCL_PRIVATE::GetDeviceTitle(device, 0) == title) return device;
    return Core::DevicePtr();
}

// Runs each typed line with run on the executor's thread; the line's return code is the code the
// objects left.
void ServeLines(std::function<void(const std::string&, const CLIPrinter&)> run) {
    KVTSCL::SetJobRunner([run](KVTSCL::JobKind kind, const std::string& line, int,
                               Common::OutputStream& stream, int&, std::string&) {
        if (kind != KVTSCL::JobKind::Line) return 1;
        KVTSCL_PRIVATE::g_cliErrorCode = 0;
        run(line, CLIPrinter(&stream, true));
        return static_cast<int>(KVTSCL_PRIVATE::g_cliErrorCode);
    });
}

constexpr char kDidNotComplete[] =
    "\nError: This command did not complete properly. Please check your configuration \n"
    "       for possible hardware or configuration problems. Use the \"show\" command \n"
    "       on devices to show additional details about the configuration.\n\n";

// The controller in slot 3 clears its whole configuration with one command (6Eh).
void OfferTheClearCommand(sim::Hardware& hw) {
    for (const auto& controller : hw.controllers)
        if (controller->slot == 3) controller->clearConfiguration = true;
}

using kvt_test::StateChangesText;

using kvt_test::StateChangesSince;

// The last logical drive of an array goes with one 51h, silently, code 0; the page no longer
// lists it.
TEST(PerformOverHttp, StatusThenDeleteOfTheLastLogicalDrive) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console;
        EXPECT_EQ(console.Type("ctrl slot=3 show status"), 0);
        const std::uint64_t mark = console.Machine().Log().Mark();
        EXPECT_EQ(console.Type("ctrl slot=3 ld 2 delete forced"), 0);
        kvt::test::ExpectGolden(
            "console/perform.txt",
            console.Transcript() + "== commands\n" + StateChangesText(console.Machine(), mark));
        EXPECT_EQ(kvt_test::BmicWritesSince(console.Machine(), 0x51, mark), 1u);
        EXPECT_EQ(kvt_test::VolumeLabelsInSlot(console.Machine(), 3),
                  (std::vector<std::string>{"data", "boot", "scratch", "archive"}));
        // The command line's tree and the page's listing no longer hold it.
        std::string controllerId;
        ServeLines([&](const std::string&, const CLIPrinter&) {
            const Core::DevicePtr controller = SlotThreeController();
            controllerId = controller->GetAttributeString("ATTR_NAME_UNIQUE_ID");
            EXPECT_FALSE(Titled(controller, "logicaldrive 2"));
            EXPECT_TRUE(Titled(controller, "logicaldrive 1"));
        });
        console.Type("look");
        const std::string page =
            console.Request("EnumerateDevices", {"TypeLogicalDrive", controllerId});
        EXPECT_EQ(page.find(controllerId + ",LD:1\""), std::string::npos) << page;
        EXPECT_NE(page.find(controllerId + ",LD:0\""), std::string::npos) << page;
        KVTSCL::SetJobRunner(nullptr);
    });
}

// A logical drive that is not the last of its array is not offered for deletion: the message,
// the reason, code 1, and nothing written.
TEST(PerformOverHttp, ALogicalDriveBeforeTheLastIsExplained) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console;
        const std::uint64_t mark = console.Machine().Log().Mark();
        EXPECT_EQ(console.Type("ctrl slot=3 ld 1 delete forced"), 1);
        // The message, then the reason in words.
        console.ExpectTranscript("delete-not-last");
        EXPECT_EQ(StateChangesSince(console.Machine(), mark), 0u);
        EXPECT_EQ(kvt_test::VolumeLabelsInSlot(console.Machine(), 3).size(), 5u);
    });
}

// The controller's configuration goes with one 6Eh, forced; a controller left without a
// configuration is refused. A controller that does not clear its configuration in one command
// loses its logical drives one by one.
TEST(PerformOverHttp, TheControllersConfigurationIsCleared) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kvt_test::kDefaultMachine, OfferTheClearCommand);
        const std::uint64_t mark = console.Machine().Log().Mark();
        EXPECT_EQ(console.Type("ctrl slot=3 delete forced"), 0);
        EXPECT_EQ(kvt_test::BmicWritesSince(console.Machine(), 0x6E, mark), 1u);
        EXPECT_TRUE(kvt_test::VolumeLabelsInSlot(console.Machine(), 3).empty());
        // Without a configuration there is nothing to clear.
        EXPECT_EQ(console.Type("ctrl slot=3 delete forced"), 1);
        console.ExpectTranscript("delete-controller");
    });
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console;
        const std::uint64_t mark = console.Machine().Log().Mark();
        EXPECT_EQ(console.Type("ctrl slot=3 delete forced"), 0);
        EXPECT_EQ(kvt_test::BmicWritesSince(console.Machine(), 0x6E, mark), 0u);
        EXPECT_EQ(kvt_test::BmicWritesSince(console.Machine(), 0x51, mark), 5u);
        EXPECT_TRUE(kvt_test::VolumeLabelsInSlot(console.Machine(), 3).empty());
        console.ExpectTranscript("delete-controller-not-offered");
    });
}

// A write the controller refuses is reported, code 1, with what it had done (the clear sets the
// controller's defaults before it clears), and no logical drive goes.
TEST(PerformOverHttp, ARefusedWriteIsReported) {
    struct Case {
        std::uint8_t opcode;
        const char* line;
        const char* done;
    };
    for (const Case& c :
         {Case{0x6E, "ctrl slot=3 delete forced",
               "       The operation stopped halfway. Done: the controller's settings were set \n"
               "       to their defaults. Not done: not every logical drive was deleted (the\n"
               "       \"show\" command shows those left).\n"},
          Case{0x51, "ctrl slot=3 ld 2 delete forced", ""}}) {
        SCOPED_TRACE(c.line);
        kvt::test::InFreshProcess([&] {
            kvt_test::ConsoleOverHttp console(kvt_test::kDefaultMachine, OfferTheClearCommand);
            console.Machine().Inject(sim::Fault::Reject().OnBmic(c.opcode));
            EXPECT_EQ(console.Type(c.line), 1);
            std::string said = kDidNotComplete;
            said.insert(said.size() - 1, c.done);
            EXPECT_EQ(console.Transcript(), std::string("> ") + c.line + "\n" + said +
                                                "[Result 3 ReturnCode 1 ParamOut ]\n");
            EXPECT_EQ(kvt_test::VolumeLabelsInSlot(console.Machine(), 3).size(), 5u);
        });
    }
}

// The status line of each kind of target, in the order given: a drive, the spare twice (printed
// once), the array, the controller, its first SEP (no status: an error, and the next target still
// prints), a logical drive, an enclosure, and a drive addressed by SCSI bus and target.
TEST(PerformOverHttp, StatusLines) {
    kvt::test::InFreshProcess([] {
        ServeLines([](const std::string&, const CLIPrinter& printer) {
            const Core::DevicePtr controller = SlotThreeController();
            ASSERT_TRUE(controller);
            const Core::DevicePtr scsiDrive =
                kvt_test::NewPlainNode({{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"},
                                        {"ATTR_NAME_SCSI_BUS", "0"},
                                        {"ATTR_NAME_SCSI_ID", "3"},
                                        {"ATTR_NAME_TOTAL_BLOCKS", "143374744"},
                                        {"ATTR_NAME_STATUS", "ATTR_VALUE_STATUS_OK"}});
            const std::vector<Core::DevicePtr> devices = {
                Titled(controller, "physicaldrive 1I:1:1"),
                Titled(controller, "physicaldrive 1I:1:4"),
                Titled(controller, "physicaldrive 1I:1:4"),
                Titled(controller, "array A"),
                controller,
                FindBelow(controller, {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_SEP"}}),
                Titled(controller, "logicaldrive 1"),
                FindBelow(controller, {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_STORAGE_ENCLOSURE"}}),
                scsiDrive,
            };
            CStatusOp status(printer);
            for (const Core::DevicePtr& device : devices) {
                ASSERT_TRUE(device);
                status.RunForTarget(KVTSCL_PRIVATE::TargetEntry(device, false));
            }
        });
        kvt_test::ConsoleOverHttp console;
        EXPECT_EQ(console.Type("show status"), 1);
        kvt::test::ExpectGolden("perform/status.txt", console.Transcript());
        KVTSCL::SetJobRunner(nullptr);
    });
}

}  // namespace
