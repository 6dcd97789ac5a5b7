// The per-command context's shared routines at the console page, over HTTP on a simulated
// machine: each typed line runs a routine on the executor's thread (the job seam) over the
// controllers of the machine, as the handlers will, and the machine is read back afterwards.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "LIBKVTSCL/src/base/CLIContainers.h"
#include "LIBKVTSCL/src/base/ErrorState.h"
#include "LIBKVTSCL/src/core/CommandExecutor.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "LIBKVTSCL/tests/support/MachineReads.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFactory.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "sim/src/CommandLog.h"
#include "sim/src/Faults.h"
#include "sim/src/Machine.h"
#include "tests/support/FreshProcess.h"
#include "tests/support/Golden.h"

namespace {

constexpr char kRoutinesMachine[] = "projects/LIBKVTSCL/tests/configs/settings.json";
constexpr char kControllerParameters[] = "OPERATION_WRITE_MANAGE_CONTROLLER_PARAMETERS";

// Runs each typed line with run on a context whose targets are the controllers of the slots
// given; the line's code is the code the routine left.
void ServeContext(const std::vector<std::string>& slots, std::function<void(StorageUTILS&)> run) {
    KVTSCL::SetJobRunner([slots, run](KVTSCL::JobKind kind, const std::string& line, int,
                                      Common::OutputStream& stream, int&, std::string&) {
        if (kind != KVTSCL::JobKind::Line) return 1;
        KVTSCL_PRIVATE::g_cliErrorCode = 0;
        StorageUTILS context(CLIPrinter(&stream, true));
        context.commandLine = line;
        for (const std::string& slot : slots)
            context.targets.PushBack(
                KVTSCL_PRIVATE::TargetEntry(kvt_test::ControllerInSlot(slot), false));
        run(context);
        return static_cast<int>(KVTSCL_PRIVATE::g_cliErrorCode);
    });
}

bool CarriesNoArgument(const Core::DevicePtr& device, const char* operationName) {
    const Common::shared_ptr<Core::DeviceOperation> operation = device->GetOperation(operationName);
    return operation && operation->AttributesBegin() == operation->AttributesEnd();
}

// One post-prompt timeout over three controllers, the middle one refusing the value (it is
// neither its current nor its default timeout): with the continue flag the first and third are
// done (they wait 20 s already: nothing is written, and each says so) and the middle one is told
// execution continues; without it the loop stops there.
TEST(ContextRoutinesOverHttp, AValueOneTargetRefuses) {
    kvt::test::InFreshProcess([&] {
        for (const bool continueOnError : {true, false}) {
            SCOPED_TRACE(continueOnError ? "continue" : "stop");
            kvt::test::InForkedProcess([&] {
                ServeContext({"3", "4", "0b"}, [&](StorageUTILS& context) {
                    KVTSCL_PRIVATE::AttributePairs values;
                    values.PushBack(Common::pair<std::string, std::string>(
                        "ATTR_NAME_POST_PROMPT_TIMEOUT", "20"));
                    context.PerformWithAttributes(kControllerParameters, values, continueOnError);
                    for (std::size_t i = 0; i < context.targets.Size(); ++i)
                        EXPECT_TRUE(
                            CarriesNoArgument(context.targets[i].first, kControllerParameters));
                });
                kvt_test::ConsoleOverHttp console(kRoutinesMachine);
                const std::uint64_t mark = console.Machine().Log().Mark();
                EXPECT_EQ(console.Type("three"), continueOnError ? 0 : 1);
                EXPECT_EQ(kvt_test::BmicWritesSince(console.Machine(), 0x63, mark), 0u);
                kvt::test::ExpectGolden(
                    continueOnError ? "console/routines-continue.txt" : "console/routines-stop.txt",
                    console.Transcript());
                KVTSCL::SetJobRunner(nullptr);
            });
        }
    });
}

// A firmware-gated switch on two controllers, only the first reporting support: the first is
// written, the second reported unavailable; a write the controller rejects is reported.
TEST(ContextRoutinesOverHttp, GatedSwitchAndARejectedWrite) {
    kvt::test::InFreshProcess([] {
        ServeContext({"3", "4"}, [](StorageUTILS& context) {
            context.parameters.PushBack(
                KVTSCL_PRIVATE::ParameterEntry("surfaceanalysiseventnotify", "enable"));
            context.SetFirmwareGatedSetting(
                *KVTSCL_PRIVATE::FindFirmwareGatedSetting("surfaceanalysiseventnotify"));
        });
        kvt_test::ConsoleOverHttp console(kRoutinesMachine);
        EXPECT_EQ(kvt_test::ControllerInSlot("3")->GetAttributeString(
                      "ATTR_NAME_SURFACE_ANALYSIS_INCONSISTENCY_EVENT_NOTIFICATION"),
                  "ATTR_VALUE_SURFACE_ANALYSIS_INCONSISTENCY_EVENT_NOTIFICATION_FALSE");
        EXPECT_EQ(console.Type("gated"), 1);
        EXPECT_EQ(kvt_test::ControllerInSlot("3")->GetAttributeString(
                      "ATTR_NAME_SURFACE_ANALYSIS_INCONSISTENCY_EVENT_NOTIFICATION"),
                  "ATTR_VALUE_SURFACE_ANALYSIS_INCONSISTENCY_EVENT_NOTIFICATION_TRUE");

        ServeContext({"3"}, [](StorageUTILS& context) {
            context.SetPostPromptTimeout(context.targets[0].first, "255");
        });
        console.Machine().Inject(sim::Fault::Reject().OnBmic(0x63));
        EXPECT_EQ(console.Type("rejected"), 1);
        EXPECT_EQ(
            kvt_test::ControllerInSlot("3")->GetAttributeString("ATTR_NAME_POST_PROMPT_TIMEOUT"),
            "20");
        kvt::test::ExpectGolden("console/routines-gated.txt", console.Transcript());
        KVTSCL::SetJobRunner(nullptr);
    });
}

// An argument another caller left on the shared operation is not written with a setting, and a
// setting that stops after setting one of its own leaves none behind.
TEST(ContextRoutinesOverHttp, NoArgumentOutlivesASetting) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kRoutinesMachine);
        const std::string rebuild =
            kvt_test::ControllerInSlot("3")->GetAttributeString("ATTR_NAME_REBUILD_PRIORITY");
        ASSERT_NE(rebuild, "ATTR_VALUE_REBUILD_PRIORITY_LOW");
        ServeContext({"3"}, [](StorageUTILS& context) {
            const Core::DevicePtr controller = context.targets[0].first;
            const auto operation = controller->GetOperation(kControllerParameters);
            ASSERT_TRUE(operation);
            operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE,
                                    "ATTR_NAME_REBUILD_PRIORITY",
                                    Core::AttributeValue("ATTR_VALUE_REBUILD_PRIORITY_LOW"));
            // Refused after the mode was set: nothing runs, nothing stays.
            context.SetSurfaceScan(controller, "disable", "5", std::string());
            EXPECT_TRUE(CarriesNoArgument(controller, kControllerParameters));
            operation->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE,
                                    "ATTR_NAME_REBUILD_PRIORITY",
                                    Core::AttributeValue("ATTR_VALUE_REBUILD_PRIORITY_LOW"));
            context.SetSurfaceScan(controller, "high", std::string(), std::string());
            EXPECT_TRUE(CarriesNoArgument(controller, kControllerParameters));
        });
        const std::uint64_t mark = console.Machine().Log().Mark();
        EXPECT_EQ(console.Type("scan"), 1);
        EXPECT_EQ(kvt_test::BmicWritesSince(console.Machine(), 0x60, mark), 1u);
        EXPECT_EQ(kvt_test::ControllerInSlot("3")->GetAttributeString("ATTR_NAME_REBUILD_PRIORITY"),
                  rebuild);
        KVTSCL::SetJobRunner(nullptr);
    });
}

// The create commands' drive checks on the unassigned drives of slot 3: sizes, self-encryption
// and the drives a create may use, with the first problem printed.
TEST(ContextRoutinesOverHttp, CreateDriveChecks) {
    struct Row {
        const char* drives;
        bool differ;
        bool allSed;
        bool problem;
    };
    const std::vector<Row> rows = {
        {"1I:1:6", false, false, false},      {"1I:1:6,1I:1:7", true, false, false},
        {"1I:1:4,1I:1:6", true, false, true}, {"1I:1:6,1I:1:8", false, false, true},
        {"1I:1:1", false, false, false},
    };
    kvt::test::InFreshProcess([&] {
        std::string printed;
        const Row* current = nullptr;
        ServeContext({"3"}, [&](StorageUTILS& context) {
            const Core::DevicePtr controller = context.targets[0].first;
            EXPECT_EQ(context.DrivesDifferInSize(controller, current->drives, ""), current->differ);
            EXPECT_EQ(context.AllDrivesAreSED(controller, current->drives, ""), current->allSed);
            EXPECT_EQ(context.ValidateCreateDrives(controller, current->drives, ""),
                      current->problem);
        });
        kvt_test::ConsoleOverHttp console(kRoutinesMachine);
        for (const Row& row : rows) {
            SCOPED_TRACE(row.drives);
            current = &row;
            console.Type(row.drives);
        }
        console.ExpectTranscript("context-create-drive-checks");
        KVTSCL::SetJobRunner(nullptr);
    });
}

// The guards: a value outside its choices is itself the message; a target of another type the
// caller's; a forced command asks nothing; nothing once the flag is set. The keyed options, and a
// single-attribute modify that stops at a left-over parameter.
TEST(ContextRoutinesOverHttp, Guards) {
    kvt::test::InFreshProcess([] {
        ServeContext({"3"}, [](StorageUTILS& context) {
            bool failed = false;
            context.RequireOneOf(failed, "on", "on", "off");
            EXPECT_FALSE(failed);
            context.RequireOneOf(failed, "ON", "on", "off");
            EXPECT_TRUE(failed);
            // Already failed: nothing more is printed or asked.
            context.RequireTargetType(failed, "ATTR_VALUE_TYPE_LOGICAL_DRIVE",
                                      "STR_CLI_TARGET_MUST_BE_LOGICAL_DRIVE");
            context.ConfirmUnlessForced(failed, false, "Not asked.");
            failed = false;
            context.RequireTargetType(failed, "ATTR_VALUE_TYPE_LOGICAL_DRIVE",
                                      "STR_CLI_TARGET_MUST_BE_LOGICAL_DRIVE");
            EXPECT_TRUE(failed);
            failed = false;
            context.ConfirmUnlessForced(failed, true, "Not asked either.");
            EXPECT_FALSE(failed);
            EXPECT_FALSE(context.ReportUnknownParameter());
            // The keyed options of "?" (or of a false flag): the heading and the key's entry.
            KVTSCL_PRIVATE::StringMap options;
            options["drives"] = "   drives=all";
            options["raid"] = "   raid=5";
            EXPECT_TRUE(context.PrintKeyedOptions("?", true, "Options:", "raid", options));
            EXPECT_FALSE(context.PrintKeyedOptions("5", true, "Options:", "raid", options));
            // One parameter taken, the next reported as left over, nothing performed.
            context.parameters.PushBack(KVTSCL_PRIVATE::ParameterEntry("rebuildpriority", "high"));
            context.parameters.PushBack(KVTSCL_PRIVATE::ParameterEntry("expandpriority", "low"));
            context.ModifySingleAttribute("rebuildpriority", "ATTR_NAME_REBUILD_PRIORITY",
                                          kControllerParameters, "ATTR_VALUE_TYPE_ARRAY_CONTROLLER",
                                          "STR_CLI_TARGET_MUST_BE_CONTROLLER", false);
        });
        kvt_test::ConsoleOverHttp console(kRoutinesMachine);
        console.Type("guards");
        EXPECT_EQ(console.Transcript(),
                  "> guards\n"
                  "\nError: ON\n\n"
                  "\nError: The specified target must be a logicaldrive.\n\n"
                  "Options:\n   raid=5\n"
                  "\nCommand Line Entered: \n   guards\n"
                  "\nError: \"expandpriority\"  See help for usage.\n\n"
                  "[Result 0 ReturnCode 1 ParamOut ]\n");
        KVTSCL::SetJobRunner(nullptr);
    });
}

}  // namespace

namespace {

// The physical drives below the controller in slot 3, in tree order.
KVTSCL_PRIVATE::TargetList DrivesOfSlotThreeController() {
    Core::DeviceFinder finder(kvt_test::ControllerInSlot("3"));
    finder.AddAttribute("ATTR_NAME_TYPE", Core::AttributeValue("ATTR_VALUE_TYPE_PHYSICAL_DRIVE"));
    Core::DeviceList drives;
    finder.FindAll(drives, Core::DeviceFinder::DIRECTION_DOWN);
    KVTSCL_PRIVATE::TargetList targets;
    for (const Core::DevicePtr& drive : drives)
        targets.PushBack(KVTSCL_PRIVATE::TargetEntry(drive, true));
    return targets;
}

std::string BaysOf(const KVTSCL_PRIVATE::TargetList& targets) {
    std::string titles;
    for (const KVTSCL_PRIVATE::TargetEntry& entry : targets) {
        titles += entry.first->GetAttributeString("ATTR_NAME_BAY");
        titles += entry.second ? "+ " : " ";
    }
    return titles;
}

// The silent filters keep the unassigned drives that pass, in order, with the refreshed flag
// cleared; the data drives, the spare and a drive that does not offer the erase are dropped.
TEST(ContextRoutinesOverHttp, SilentFilters) {
    kvt::test::InFreshProcess([] {
        ServeContext({}, [](StorageUTILS& context) {
            context.targets = DrivesOfSlotThreeController();
            context.FilterTargetsByOperationValue("ATTR_NAME_ERASE_PATTERN",
                                                  "OPERATION_WRITE_ERASE_DRIVE", "zero");
            EXPECT_EQ(BaysOf(context.targets), "4 6 7 ");
            context.targets = DrivesOfSlotThreeController();
            context.FilterTargetsByOperationValue("ATTR_NAME_ERASE_PATTERN",
                                                  "OPERATION_WRITE_ERASE_DRIVE", "block");
            EXPECT_EQ(BaysOf(context.targets), "");
            context.targets = DrivesOfSlotThreeController();
            context.FilterTargetsByAttribute("ATTR_NAME_INTERFACE", "ATTR_VALUE_INTERFACE_SAS");
            EXPECT_EQ(BaysOf(context.targets), "6 7 8 ");
        });
        kvt_test::ConsoleOverHttp console(kRoutinesMachine);
        EXPECT_EQ(console.Type("filters"), 0);
        EXPECT_EQ(console.Transcript(), "> filters\n[Result 0 ReturnCode 0 ParamOut ]\n");
        KVTSCL::SetJobRunner(nullptr);
    });
}

// The drive-type filter stops at a target that is no physical drive, wherever it stands, and
// leaves the list as it was.
TEST(ContextRoutinesOverHttp, DriveTypeFilterNeedsDrives) {
    kvt::test::InFreshProcess([&] {
        for (const bool enclosureFirst : {true, false}) {
            SCOPED_TRACE(enclosureFirst ? "enclosure first" : "enclosure last");
            kvt::test::InForkedProcess([&] {
                ServeContext({}, [&](StorageUTILS& context) {
                    const KVTSCL_PRIVATE::TargetList drives = DrivesOfSlotThreeController();
                    Core::DeviceFinder finder(kvt_test::ControllerInSlot("3"));
                    finder.AddAttribute("ATTR_NAME_TYPE",
                                        Core::AttributeValue("ATTR_VALUE_TYPE_STORAGE_ENCLOSURE"));
                    const KVTSCL_PRIVATE::TargetEntry enclosure(
                        finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN), false);
                    ASSERT_TRUE(enclosure.first);
                    if (enclosureFirst) context.targets.PushBack(enclosure);
                    for (const KVTSCL_PRIVATE::TargetEntry& entry : drives)
                        context.targets.PushBack(entry);
                    if (!enclosureFirst) context.targets.PushBack(enclosure);
                    std::string type = "sas_hdd";
                    EXPECT_FALSE(context.FilterTargetsByDriveType(type));
                    EXPECT_EQ(context.targets.Size(), drives.Size() + 1);
                });
                kvt_test::ConsoleOverHttp console(kRoutinesMachine);
                EXPECT_EQ(console.Type("drivetype"), 1);
                EXPECT_EQ(console.Transcript(),
                          "> drivetype\n\nError: The specified target must be a physical drive.\n\n"
                          "[Result 0 ReturnCode 1 ParamOut ]\n");
                KVTSCL::SetJobRunner(nullptr);
            });
        }
    });
}

}  // namespace
