// The create object at the console page, over HTTP on the simulated machine: typed as
// "ctrl slot=4 create type=ld ...". The default machine's controller in slot 4 holds arrays A and B
// on CN0; CN1:1:1 and CN1:1:2 (made healthy here) are its unassigned SATA drives.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LIBKVTSCL/src/base/CLIContainers.h"
#include "LIBKVTSCL/src/base/ErrorState.h"
#include "LIBKVTSCL/src/core/CommandExecutor.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/create/CreateOp.h"
#include "LIBKVTSCL/src/perform/Capabilities.h"
#include "LIBKVTSCL/src/perform/PerformOp.h"
#include "LIBKVTSCL/tests/support/BootTargets.h"
#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "LIBKVTSCL/tests/support/MachineReads.h"
#include "LIBKVTSCL/tests/support/TreeLookups.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFactory.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "platform/src/DeviceIo.h"
#include "platform/src/Services.h"
#include "sim/src/CommandLog.h"
#include "sim/src/Faults.h"
#include "sim/src/Machine.h"
#include "sim/src/Model.h"
#include "sim/tests/ForwardingDeviceIo.h"
#include "tests/support/FreshProcess.h"
#include "tests/support/Golden.h"

namespace {

using kvt_test::BmicWritesSince;
using kvt_test::ControllerInSlot;
using kvt_test::FindBelow;

std::size_t CountBelow(const Core::DevicePtr& under, const char* type) {
    Core::DeviceList found;
    Core::DeviceFinder finder(under);
    finder.AddAttribute("ATTR_NAME_TYPE", Core::AttributeValue(type));
    finder.FindAll(found, Core::DeviceFinder::DIRECTION_DOWN);
    return found.Size();
}

// The typed create line of these parameters on slot 4's controller.
std::string CreateLine(const std::string& parameters) {
    return "ctrl slot=4 create type=ld " + parameters;
}

// The result line of a typed command that ended with code.
std::string ResultLine(int code) {
    return std::string("[Result ") + (code ? "3" : "0") + " ReturnCode " + std::to_string(code) +
           " ParamOut ]\n";
}

sim::Controller& SlotFour(sim::Hardware& hw) {
    for (const auto& controller : hw.controllers)
        if (controller->slot == 4) return *controller;
    throw std::runtime_error("no controller in slot 4");
}

// CN1:1:2 healthy.
void HealthySecondDrive(sim::Hardware& hw) {
    for (const auto& drive : SlotFour(hw).drives)
        if (drive->serial == "ZKH1G7000002") drive->failed = false;
}

// count more unassigned SATA drives like CN1:1:1 behind it on CN1 (bays 3 on).
void AddDrives(sim::Hardware& hw, int count) {
    sim::Controller& controller = SlotFour(hw);
    const sim::Drive* model = nullptr;
    std::uint16_t index = 0;
    for (const auto& drive : controller.drives) {
        if (drive->serial == "ZKH1G7000001") model = drive.get();
        index = std::max<std::uint16_t>(index, drive->index);
    }
    ASSERT_NE(model, nullptr);
    for (int i = 0; i < count; ++i) {
        auto drive = std::make_unique<sim::Drive>(*model);
        drive->bay = static_cast<std::uint8_t>(3 + i);
        drive->location = "CN1:1:" + std::to_string(3 + i);
        drive->index = static_cast<std::uint16_t>(index + 16 + i);
        drive->serial = "ZKH1G71000" + std::to_string(10 + i);
        drive->sasAddress[6] = 0xEE;
        drive->sasAddress[7] = static_cast<std::uint8_t>(0x40 + i);
        controller.drives.push_back(std::move(drive));
    }
}

using kvt_test::StateChangesText;

// The simulated controller's logical drives (data drives, KiB) in number order.
std::vector<std::pair<std::size_t, std::uint64_t>> SlotFourVolumes(sim::Machine& machine) {
    std::vector<std::pair<std::size_t, std::uint64_t>> volumes;
    machine.Inspect([&](const sim::Hardware& hw) {
        for (const auto& c : hw.controllers)
            if (c->slot == 4)
                for (const auto& [number, ld] : c->logicalDrives)
                    volumes.emplace_back(ld.geometry.dataDrives.size(),
                                         ld.geometry.blocks * ld.geometry.blockSize / 1024);
    });
    return volumes;
}

// The RAID 1 maximum the create-logical-drive capability offers over CN1:1:1 and CN1:1:2, read
// on an array made in the tree only and taken away again.
std::string RaidOneMaximumKiB() {
    const Core::DevicePtr controller = ControllerInSlot("4");
    const Common::shared_ptr<Core::DeviceOperation> create =
        controller->GetOperation("OPERATION_WRITE_CREATE_ARRAY");
    for (const char* serial : {"ZKH1G7000001", "ZKH1G7000002"}) {
        const Core::DevicePtr drive =
            FindBelow(controller, {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"},
                                   {"ATTR_NAME_SERIAL_NUMBER", serial}});
        EXPECT_TRUE(drive) << serial;
        if (!drive) return std::string();
        create->SetAttribute(
            Core::DeviceOperation::ACTION_ABSOLUTE, "ATTR_NAME_UNIQUE_ID",
            Core::AttributeValue(drive->GetAttributeString("ATTR_NAME_UNIQUE_ID")));
    }
    const Core::OperationReturn made = KVTSCL_PRIVATE::PerformChosenOperation(controller, create);
    const Core::DevicePtr array =
        FindBelow(controller,
                  {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY"},
                   {"ATTR_NAME_ARRAY_NUMBER", made.GetAttributeString("ATTR_NAME_ARRAY_NUMBER")}});
    EXPECT_TRUE(array);
    if (!array) return std::string();
    // Read as the create command reads the array it made.
    array->Refresh();
    const std::string maximum = KVTSCL_PRIVATE::ResolveVolumeSizeKB(
        array->GetOperation("OPERATION_WRITE_CREATE_LOGICAL_DRIVE")->GetCapability(array), "1",
        "default", "default", "default", "max", "OPERATION_WRITE_CREATE_LOGICAL_DRIVE");
    KVTSCL_PRIVATE::PerformChosenOperation(array,
                                           array->GetOperation("OPERATION_WRITE_DELETE_ARRAY"));
    return maximum;
}

// "create type=ld" typed as a user types it: a RAID 1 of the two unassigned drives prints
// nothing, code 0, one 51h naming both drives (the array itself sends nothing), and the status
// show and the page list the new array and drive. The refused lines before it change nothing.
TEST(CreateOpOverHttp, MirrorOfTwoUnassignedDrives) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kvt_test::kDefaultMachine, HealthySecondDrive);
        std::string maximum;
        KVTSCL::SetJobRunner([&](KVTSCL::JobKind, const std::string&, int, Common::OutputStream&,
                                 int&, std::string&) {
            maximum = RaidOneMaximumKiB();
            return 0;
        });
        console.Send("BeginCLICommand", "maximum", "maximum");
        ASSERT_FALSE(maximum.empty());
        KVTSCL::SetJobRunner(nullptr);

        const std::size_t start = console.Transcript().size();
        const std::uint64_t before = console.Machine().Log().Mark();
        for (const char* refused : {
                 // refusals and answers
                 "ctrl slot=4 create type=ld drives=CN1:1:1,CN1:1:2 raid=1 stripesize=64 "
                 "stripsize=128",
                 "ctrl slot=4 create type=ld drives=CN1:1:1,CN1:1:2 raid=1 size=10GB",
                 // refused as typed, not as the whole MiB it is cut to
                 "ctrl slot=4 create type=ld drives=CN1:1:1,CN1:1:2 raid=1 size=1.5",
                 "ctrl slot=9 create type=ld",
                 "ctrl slot=4 create type=ld drives=CN1:1:1,CN1:1:2 "
                 "parityinitializationmethod=rapid",
                 "ctrl slot=4 create type=ld drives=CN1:1:1,CN1:1:2 sedencryption=?",
                 "ctrl slot=4 array A create type=ld drives=CN1:1:1",
             })
            console.Type(refused);
        EXPECT_TRUE(console.Machine().Log().StateChangesSince(before).empty());

        const std::uint64_t mark = console.Machine().Log().Mark();
        EXPECT_EQ(console.Type("ctrl slot=4 create type=ld drives=CN1:1:1,CN1:1:2 raid=1 size=max"),
                  0);
        const std::string commands = StateChangesText(console.Machine(), mark);
        EXPECT_EQ(console.Type("ctrl slot=4 ld all show status"), 0);
        kvt::test::ExpectGolden("console/create.txt",
                                console.Transcript().substr(start) + "== commands\n" + commands);
        EXPECT_EQ(BmicWritesSince(console.Machine(), 0x51, mark), 1u);
        const auto volumes = SlotFourVolumes(console.Machine());
        ASSERT_EQ(volumes.size(), 3u);
        EXPECT_EQ(volumes[2].first, 2u);
        EXPECT_EQ(std::to_string(volumes[2].second), maximum);

        std::string controllerId;
        KVTSCL::SetJobRunner([&](KVTSCL::JobKind, const std::string&, int, Common::OutputStream&,
                                 int&, std::string&) {
            const Core::DevicePtr controller = ControllerInSlot("4");
            controllerId = controller->GetAttributeString("ATTR_NAME_UNIQUE_ID");
            EXPECT_EQ(CountBelow(controller, "ATTR_VALUE_TYPE_ARRAY"), 3u);
            const Core::DevicePtr drive =
                FindBelow(controller, {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_LOGICAL_DRIVE"},
                                       {"ATTR_NAME_DRIVE_NUMBER", "2"}});
            EXPECT_TRUE(drive && drive->AttributeEquals("ATTR_NAME_RAID", "ATTR_VALUE_RAID_1"))
                << (drive ? drive->GetAttributeString("ATTR_NAME_RAID") + " " +
                                drive->GetAttributeString("ATTR_NAME_UNIQUE_ID")
                          : std::string("none"));
            for (const char* serial : {"ZKH1G7000001", "ZKH1G7000002"}) {
                const Core::DevicePtr pd =
                    FindBelow(controller, {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"},
                                           {"ATTR_NAME_SERIAL_NUMBER", serial}});
                EXPECT_TRUE(
                    pd && pd->AttributeEquals("ATTR_NAME_DRIVE_TYPE", "ATTR_VALUE_DRIVE_TYPE_DATA"))
                    << serial;
            }
            return 0;
        });
        console.Send("BeginCLICommand", "look", "look");
        const std::string page =
            console.Request("EnumerateDevices", {"TypeLogicalArray", controllerId});
        EXPECT_NE(page.find(controllerId + ",A:2\""), std::string::npos) << page;
        const std::string drives =
            console.Request("EnumerateDevices", {"TypeLogicalDrive", controllerId});
        EXPECT_NE(drives.find(controllerId + ",LD:2\""), std::string::npos) << drives;
        KVTSCL::SetJobRunner(nullptr);
    });
}

// The transcript with wrapped messages joined again (a continuation line is a line feed and the
// seven blanks behind "Error: ").
std::string Unwrapped(std::string text) {
    for (std::size_t at; (at = text.find("\n       ")) != std::string::npos;)
        text.replace(at, 8, " ");
    for (std::size_t at; (at = text.find("  ")) != std::string::npos;) text.replace(at, 2, " ");
    return text;
}

using kvt_test::Occurrences;

// The arrays and logical drives of slot 4's controller after a reenumeration.
std::pair<std::size_t, std::size_t> SlotFourArraysAndDrives(kvt_test::ConsoleOverHttp& console) {
    std::pair<std::size_t, std::size_t> counts;
    KVTSCL::SetJobRunner(
        [&](KVTSCL::JobKind, const std::string&, int, Common::OutputStream&, int&, std::string&) {
            const Core::DevicePtr controller = ControllerInSlot("4");
            counts = {CountBelow(controller, "ATTR_VALUE_TYPE_ARRAY"),
                      CountBelow(controller, "ATTR_VALUE_TYPE_LOGICAL_DRIVE")};
            return 0;
        });
    console.Send("BeginCLICommand", "count", "count");
    KVTSCL::SetJobRunner(nullptr);
    return counts;
}

// Each refusal prints its reason (once) and leaves no array or logical drive behind; only the
// rejected 51h reaches the controller.
TEST(CreateOpOverHttp, RefusalsLeaveNothingBehind) {
    struct Case {
        const char* name;
        // None: the machine with CN1:1:2 healthy, one console for all such lines.
        std::function<void(sim::Hardware&)> prepare;
        std::function<void(sim::Machine&)> fault;
        const char* line;
        const char* expected;
        int code;
        std::size_t writes;
    };
    const auto sasSecond = [](sim::Hardware& hw) {
        HealthySecondDrive(hw);
        for (const auto& drive : SlotFour(hw).drives)
            if (drive->serial == "ZKH1G7000002") drive->kind = sim::DriveKind::SasHdd;
    };
    const auto seventeen = [&](sim::Hardware& hw) {
        HealthySecondDrive(hw);
        AddDrives(hw, 15);
        SlotFour(hw).overrides.SetField("IDENTIFY_CONTROLLER",
                                        "wMaximumPhysicalDrivesPerLogicalUnit", 16);
    };
    const auto hbaMode = [](sim::Hardware& hw) {
        HealthySecondDrive(hw);
        SlotFour(hw).mode = "hba";
    };
    const auto reject51 = [](sim::Machine& machine) {
        machine.Inject(sim::Fault::Reject().OnBmic(0x51));
    };
    const std::vector<Case> cases = {
        {"duplicate", nullptr, nullptr, "drives=CN1:1:1,CN1:1:1 raid=1",
         "There cannot be duplicate drives specified.", 1, 0},
        {"multi-actuator", nullptr, nullptr, "drives=CN1:1:1:1 raid=1",
         "Individual targeting of a Multi-Actuator LUN is currently unsupported.", 1, 0},
        {"no such drive", nullptr, nullptr, "drives=CN1:1:9 raid=1",
         "The array could not be created/modified because physical drive CN1:1:9 is invalid. "
         "Use \"pd all show\"",
         1, 0},
        {"drive limit", seventeen, nullptr, "drives=CN1:1:1-CN1:1:17 raid=5",
         "\nError: The number of drives specified exceeds the maximum number of drives per array "
         "for this controller which is 16\n\n",
         1, 0},
        {"drive mixing", sasSecond, nullptr, "drives=CN1:1:1,CN1:1:2 raid=1",
         "The array could not be created because drives of differing types were specified", 1, 0},
        {"51h rejected", HealthySecondDrive, reject51, "drives=CN1:1:1,CN1:1:2 raid=1",
         "This command did not complete properly.", 1, 1},
        {"raid query", nullptr, nullptr, "drives=CN1:1:1,CN1:1:2 raid=?",
         "Available options are:", 0, 0},
        {"HBA mode", hbaMode, nullptr, "drives=CN1:1:1,CN1:1:2 raid=1",
         "\nError: This operation is not supported in HBA mode, or while HBA mode is pending. If "
         "HBA mode is pending, cancel the pending HBA mode to perform RAID operations.\n\n",
         1, 0},
        {"volatile keys", nullptr, nullptr, "drives=CN1:1:9 raid=1 volatileencryptionkeys=on",
         "\nError: The encryption feature volatileencryptionkeys is not enabled on this "
         "controller.\n\n",
         1, 0},
    };
    // The refusals on the plain machine share one console: none changes anything another sees.
    const auto run = [](const std::function<void(sim::Hardware&)>& prepare,
                        const std::vector<const Case*>& lines) {
        kvt::test::InFreshProcess([&] {
            kvt_test::ConsoleOverHttp console(kvt_test::kDefaultMachine, prepare);
            for (const Case* c : lines) {
                SCOPED_TRACE(c->name);
                if (c->fault) c->fault(console.Machine());
                const auto before = SlotFourArraysAndDrives(console);
                const std::uint64_t mark = console.Machine().Log().Mark();
                const std::size_t start = console.Transcript().size();
                EXPECT_EQ(console.Type(CreateLine(c->line)), c->code);
                const std::string all = console.Transcript().substr(start);
                const std::string out = Unwrapped(all.substr(all.find("> " + CreateLine(""))));
                EXPECT_EQ(Occurrences(out, c->expected), 1u) << out;
                // The limit, the HBA mode and the missing feature are all that is said.
                if (c->expected[0] == '\n') {
                    EXPECT_EQ(
                        out, "> " + CreateLine(c->line) + "\n" + c->expected + ResultLine(c->code));
                }
                EXPECT_EQ(BmicWritesSince(console.Machine(), 0x51, mark), c->writes);
                EXPECT_EQ(console.Machine().Log().StateChangesSince(mark).size(), c->writes);
                EXPECT_EQ(SlotFourArraysAndDrives(console), before);
            }
        });
    };
    std::vector<const Case*> plain;
    for (const Case& c : cases) {
        if (c.prepare)
            run(c.prepare, {&c});
        else
            plain.push_back(&c);
    }
    run(HealthySecondDrive, plain);
}

// The questions before the array is made, answered as scripted: more than 14 drives for RAID 5
// asks (declined: nothing made, nothing more said), 14 do not, forced never; a drive in
// predictive failure asks, and declining it is "Array not created."; a boot target the OS sees
// asks, and declining it says nothing more.
TEST(CreateOpOverHttp, QuestionsBeforeTheArray) {
    struct Case {
        const char* name;
        int added;
        bool predictive;
        bool bootTarget;
        const char* line;
        const char* answer;  // nullptr: no question may come
        const char* question;
        const char* after;  // what the declined question leaves printed
        int code;
        std::size_t writes;
    };
    const char* const kMaxDrives = "This logical drive will be created on an array that has more";
    const std::vector<Case> cases = {
        {"15 drives", 13, false, false, "drives=CN1:1:1-CN1:1:15 raid=5", "n", kMaxDrives, "", 0,
         0},
        {"14 drives", 12, false, false, "drives=CN1:1:1-CN1:1:14 raid=5", nullptr, nullptr, nullptr,
         0, 1},
        {"15 forced", 13, false, false, "drives=CN1:1:1-CN1:1:15 raid=5 forced", nullptr, nullptr,
         nullptr, 0, 1},
        {"predictive", 0, true, false, "drives=CN1:1:1,CN1:1:2 raid=1", "n",
         "You have selected at least one physical drive which is in a predictive failure",
         "\nError: Array not created.\n\n", 1, 0},
        {"boot target", 0, false, true, "drives=CN1:1:1,CN1:1:2 raid=1", "n",
         "This drive is visible to the OS and has been set as a boot target.", "", 0, 0},
    };
    kvt::test::InFreshProcess([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            kvt::test::InForkedProcess([&] {
                kvt_test::ConsoleOverHttp console(
                    kvt_test::kDefaultMachine, [&](sim::Hardware& hw) {
                        HealthySecondDrive(hw);
                        AddDrives(hw, c.added);
                        for (const auto& drive : SlotFour(hw).drives)
                            if (drive->serial == "ZKH1G7000002")
                                drive->predictiveFailure = c.predictive;
                        // CN1:1:2 a drive the OS sees and boots from.
                        if (c.bootTarget)
                            kvt_test::MakeBootTarget(SlotFour(hw), "ZKH1G7000002", true);
                    });
                if (c.answer) console.Answer(c.answer);
                const std::uint64_t mark = console.Machine().Log().Mark();
                EXPECT_EQ(console.Type(std::string("ctrl slot=4 create type=ld ") + c.line),
                          c.code);
                const std::string out = console.Transcript();
                if (c.question) {
                    EXPECT_NE(Unwrapped(out).find(c.question), std::string::npos) << out;
                    // After the answer only the refusal, if any.
                    const std::string echo = std::string("> ") + c.answer + "\n";
                    const std::string tail = out.substr(out.rfind(echo) + echo.size());
                    EXPECT_EQ(tail, std::string(c.after) + "[Result " + (c.code ? "3" : "0") +
                                        " ReturnCode " + std::to_string(c.code) + " ParamOut ]\n");
                } else {
                    EXPECT_EQ(out.find("ParamOut W"), std::string::npos) << out;
                }
                EXPECT_EQ(BmicWritesSince(console.Machine(), 0x51, mark), c.writes);
            });
        }
    });
}

// Runs a change of the machine once, right after the first state-changing command went through:
// the controller as another agent changed it meanwhile.
class AfterFirstWrite final : public simtest::ForwardingDeviceIo {
public:
    using ForwardingDeviceIo::ForwardingDeviceIo;
    void Arm(sim::Machine& machine, std::function<void(sim::Hardware&)> change) {
        machine_ = &machine;
        mark_ = machine.Log().Mark();
        change_ = std::move(change);
    }
    bool IoControl(Platform::Handle handle, std::uint32_t code, const void* in, std::uint32_t inLen,
                   void* out, std::uint32_t outLen, std::uint32_t& returned,
                   std::uint32_t& error) override {
        const bool answered =
            ForwardingDeviceIo::IoControl(handle, code, in, inLen, out, outLen, returned, error);
        if (change_ && !machine_->Log().StateChangesSince(mark_).empty()) {
            machine_->Modify(change_);
            change_ = nullptr;
        }
        return answered;
    }

private:
    sim::Machine* machine_ = nullptr;
    std::uint64_t mark_ = 0;
    std::function<void(sim::Hardware&)> change_;
};

// A parity logical drive whose full stripe exceeds the controller's safe full stripe is taken
// back again (one create and one delete 51h); a mirror never is, however wide its stripe.
TEST(CreateOpOverHttp, UnsafeFullStripeIsTakenBack) {
    struct Case {
        const char* line;
        const char* expected;
        int code;
        std::size_t writes;
        std::size_t drivesAfter;
    };
    const std::vector<Case> cases = {
        {"drives=CN1:1:1-CN1:1:5 raid=5 stripsize=256",
         "\nError: The logical drive full stripe size exceeds the capabilities of this controller. "
         "The drive will not be created.\n\n",
         1, 2, 2},
        {"drives=CN1:1:1-CN1:1:6 raid=1+0 stripsize=512", "", 0, 1, 3},
    };
    kvt::test::InFreshProcess([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.line);
            kvt::test::InForkedProcess([&] {
                std::unique_ptr<AfterFirstWrite> io;
                kvt_test::ConsoleOverHttp console(
                    kvt_test::kDefaultMachine,
                    [](sim::Hardware& hw) {
                        HealthySecondDrive(hw);
                        AddDrives(hw, 4);
                        SlotFour(hw).safeFullStripeMib = 2;
                    },
                    false,
                    [&](Platform::ServiceSet& set) {
                        io = std::make_unique<AfterFirstWrite>(set.deviceIo);
                        set.deviceIo = io.get();
                    });
                // The strips of 2 MiB offered; the controller holds to 1 MiB once the drive is
                // made.
                io->Arm(console.Machine(),
                        [](sim::Hardware& hw) { SlotFour(hw).safeFullStripeMib = 1; });
                const std::uint64_t mark = console.Machine().Log().Mark();
                EXPECT_EQ(console.Type(CreateLine(c.line)), c.code);
                EXPECT_EQ(Unwrapped(console.Transcript()),
                          "> " + CreateLine(c.line) + "\n" + c.expected + ResultLine(c.code));
                EXPECT_EQ(BmicWritesSince(console.Machine(), 0x51, mark), c.writes);
                EXPECT_EQ(SlotFourVolumes(console.Machine()).size(), c.drivesAfter);
            });
        }
    });
}

// The values set on the operations of every device at or below root, one text.
std::string OperationValuesBelow(const Core::DevicePtr& root) {
    Core::DeviceList all;
    Core::DeviceFinder(root).FindAll(all, Core::DeviceFinder::DIRECTION_DOWN);
    all.PushBack(root);
    std::string values;
    for (const Core::DevicePtr& device : all)
        for (auto op = device->OperationsBegin(); op != device->OperationsEnd(); ++op)
            if (*op)
                for (auto it = (*op)->AttributesBegin(); it != (*op)->AttributesEnd(); ++it)
                    values += it->second.second.ToString() + "\n";
    return values;
}

// A password given to the create reaches the create operation's own run only: afterwards no
// operation of the command's tree carries it (read on the executor's thread, as a command reads the
// tree), and it is in no output, log or command log.
TEST(CreateOpOverHttp, ThePasswordStaysOnNoOperation) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kvt_test::kDefaultMachine, HealthySecondDrive);
        console.Type(CreateLine("drives=CN1:1:1,CN1:1:2 raid=1 password=Zq7!x"));
        std::string left;
        KVTSCL::SetJobRunner([&](KVTSCL::JobKind, const std::string&, int, Common::OutputStream&,
                                 int&, std::string&) {
            left = OperationValuesBelow(ControllerInSlot("4"));
            return 0;
        });
        console.Send("BeginCLICommand", "values", "values");
        KVTSCL::SetJobRunner(nullptr);
        EXPECT_EQ(left.find("Zq7!x"), std::string::npos) << left;
        console.ExpectSecretNowhere("Zq7!x");
    });
}

// The 1Eh encryption sub-commands written since mark, in order (14h: a password verified).
std::vector<std::uint32_t> EncryptionWritesSince(sim::Machine& machine, std::uint64_t mark) {
    std::vector<std::uint32_t> subCommands;
    for (const auto& r : machine.Log().BmicSince(0x1E, mark))
        if (r.bmicWrite) subCommands.push_back(r.bmicParameter);
    return subCommands;
}

// On slot 4's controller with encryption enabled, the crypto officer's password set and nobody
// logged in, a password given to the create logs in (1Eh 14h) before the drive's volatile keys
// are set (1Eh 22h); a wrong one is refused with the attempts that remain, and the drive options
// are never sent. No password reaches any output, log or command log.
TEST(CreateOpOverHttp, APasswordLogsInFirst) {
    constexpr char kOfficerPassword[] = "Officer#Pass1234";
    struct Case {
        const char* name;
        bool mixedVolumes;
        const char* words;
        const char* password;
        std::vector<std::uint32_t> encryptionWrites;
        const char* expected;  // the output after the typed line
        int code;
    };
    const std::vector<Case> cases = {
        {"volatile keys",
         false,
         "volatileencryptionkeys=on",
         kOfficerPassword,
         {0x14, 0x22},
         "",
         0},
        {"wrong password, plain text",
         true,
         "plaintextvolume=yes user=crypto",
         "Wrong#Guess1234",
         {0x14},
         "\nError: Invalid Password: You entered a wrong password for login or the new password "
         "provided does not meet the complexity requirements as stated in the description for set "
         "password.\n\nYou have 4 login attempt(s) remaining\n",
         1},
    };
    kvt::test::InFreshProcess([&] {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            kvt::test::InForkedProcess([&] {
                kvt_test::ConsoleOverHttp console(
                    kvt_test::kDefaultMachine, [&](sim::Hardware& hw) {
                        HealthySecondDrive(hw);
                        sim::Controller& controller = SlotFour(hw);
                        controller.encryption.emplace();
                        controller.encryption->enabled = true;
                        controller.encryption->mixedVolumes = c.mixedVolumes;
                        controller.encryption->SetPassword(0, kOfficerPassword);
                    });
                const std::uint64_t mark = console.Machine().Log().Mark();
                const std::string line = CreateLine(std::string("drives=CN1:1:1,CN1:1:2 raid=1 ") +
                                                    c.words + " password=" + c.password);
                EXPECT_EQ(console.Type(line), c.code);
                const std::string out = Unwrapped(console.Transcript());
                EXPECT_EQ(out.substr(out.find('\n') + 1), c.expected + ResultLine(c.code));
                EXPECT_EQ(EncryptionWritesSince(console.Machine(), mark), c.encryptionWrites);
                // A refused password is checked before anything is written.
                EXPECT_EQ(BmicWritesSince(console.Machine(), 0x51, mark), c.code == 0 ? 1u : 0u);
                console.ExpectSecretNowhere(kOfficerPassword);
                console.ExpectSecretNowhere("Wrong#Guess1234");
            });
        }
    });
}

// A size above what the controller's SSD caching can cache (64 GiB here) asks before the drive
// is made, and the maximum shows in whole TiB, truncated; exactly the maximum asks nothing.
// Declined: nothing is made.
TEST(CreateOpOverHttp, ACacheableSizeLimitAsks) {
    struct Case {
        const char* size;  // MiB
        bool asks;
        std::size_t writes;
    };
    kvt::test::InFreshProcess([&] {
        for (const Case& c : {Case{"65536", false, 1}, Case{"65537", true, 0}}) {
            SCOPED_TRACE(c.size);
            kvt::test::InForkedProcess([&] {
                kvt_test::ConsoleOverHttp console(kvt_test::kDefaultMachine, [](sim::Hardware& hw) {
                    HealthySecondDrive(hw);
                    SlotFour(hw).ssdCaching = sim::SsdCachingSupport{};
                });
                if (c.asks) console.Answer("n");
                const std::uint64_t mark = console.Machine().Log().Mark();
                // (The caching set after the drive is not what this checks: the code is not.)
                console.Type(
                    std::string("ctrl slot=4 create type=ld drives=CN1:1:1,CN1:1:2 raid=1 size=") +
                    c.size);
                const std::string out = Unwrapped(console.Transcript());
                const char* const question =
                    "The requested logical drive size is too large to cache using Tessivo 4.0. The "
                    "maximum data volume size that is cacheable using Tessivo 4.0 is 0 TiBytes. "
                    "Continue? (y/n)";
                EXPECT_EQ(Occurrences(out, question), c.asks ? 1u : 0u) << out;
                EXPECT_EQ(BmicWritesSince(console.Machine(), 0x51, mark), c.writes);
            });
        }
    });
}

// A query of a setting that follows the logical drive, on a controller without logical drives:
// the array made for the query goes again, nothing is written, and no note of controller
// defaults follows the options (none were sent).
TEST(CreateOpOverHttp, AQueryOnAnEmptyControllerSaysNoDefaults) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console("projects/LIBKVTSCL/tests/configs/enclosures.json");
        const std::uint64_t mark = console.Machine().Log().Mark();
        for (const char* query : {"caching=?", "ssdiobypass=?", "plaintextvolume=?"})
            EXPECT_EQ(console.Type(std::string("ctrl slot=3 create type=ld drives=1I:1:1,2I:1:2 "
                                               "raid=1 ") +
                                   query),
                      0)
                << query;
        EXPECT_EQ(CountBelow(ControllerInSlot("3"), "ATTR_VALUE_TYPE_ARRAY"), 0u);
        kvt::test::ExpectGolden("console/create-query-empty-controller.txt",
                                kvt_test::TranscriptWithWrites(console, mark));
    });
}

// An empty array the command did not make (one a page made in the tree) stays when the create
// makes no logical drive on it; one the command made goes again.
TEST(CreateOpOverHttp, OnlyAnArrayMadeHereIsTakenBack) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kvt_test::kDefaultMachine, HealthySecondDrive);
        // The page's array of the two unassigned drives, made through the perform frame.
        KVTSCL::SetJobRunner([&](KVTSCL::JobKind, const std::string&, int, Common::OutputStream&,
                                 int&, std::string&) {
            const Core::DevicePtr controller = ControllerInSlot("4");
            const auto create = controller->GetOperation("OPERATION_WRITE_CREATE_ARRAY");
            for (const char* serial : {"ZKH1G7000001", "ZKH1G7000002"})
                create->SetAttribute(
                    Core::DeviceOperation::ACTION_ABSOLUTE, "ATTR_NAME_UNIQUE_ID",
                    Core::AttributeValue(
                        FindBelow(controller, {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"},
                                               {"ATTR_NAME_SERIAL_NUMBER", serial}})
                            ->GetAttributeString("ATTR_NAME_UNIQUE_ID")));
            KVTSCL_PRIVATE::PerformChosenOperation(controller, create);
            return 0;
        });
        console.Send("BeginCLICommand", "page", "page");
        KVTSCL::SetJobRunner(nullptr);
        ASSERT_EQ(SlotFourArraysAndDrives(console).first, 3u);
        // The drives' RAID levels are asked for: no logical drive is made on the page's array.
        EXPECT_EQ(console.Type(CreateLine("drives=CN1:1:1,CN1:1:2 raid=?")), 0);
        EXPECT_EQ(SlotFourArraysAndDrives(console).first, 3u);
        console.ExpectTranscript("create-on-a-page-array");
    });
}

}  // namespace
