// The create object at the console page, over HTTP on the simulated machine: each typed line is
// handed to the executor's job, which builds the create object from the line's words as the
// create handler will ("slot=4 drives=CN1:1:1,CN1:1:2 raid=1 size=max") and runs it on the
// controller of that slot. The default machine's controller in slot 4 holds arrays A and B on
// CN0; CN1:1:1 and CN1:1:2 (made healthy here) are its unassigned SATA drives.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "LIBKVTSCL/src/core/CLIContainers.h"
#include "LIBKVTSCL/src/core/CommandExecutor.h"
#include "LIBKVTSCL/src/core/ErrorState.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/perform/Capabilities.h"
#include "LIBKVTSCL/src/perform/CreateOp.h"
#include "LIBKVTSCL/src/perform/PerformOp.h"
#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFactory.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/DeviceOperation.h"
#include "sim/src/CommandLog.h"
#include "sim/src/Faults.h"
#include "sim/src/Machine.h"
#include "sim/src/Model.h"
#include "tests/support/FreshProcess.h"
#include "tests/support/Golden.h"

namespace {

using Ptr = Common::shared_ptr<Core::Device>;

constexpr char kDefaultMachine[] = "sim/configs/default.json";

Ptr ReenumeratedRoot() {
    const Ptr root = Core::DeviceFactory().CreateRoot();
    Core::Device::ReenumeratePredicate everything;
    root->Reenumerate(everything);
    return root;
}

Ptr FindBelow(const Ptr& under, const std::vector<std::pair<std::string, std::string>>& criteria) {
    Core::DeviceFinder finder(under);
    for (const auto& [name, value] : criteria)
        finder.AddAttribute(name, Core::AttributeValue(value));
    return finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN);
}

std::size_t CountBelow(const Ptr& under, const char* type) {
    Core::DeviceList found;
    Core::DeviceFinder finder(under);
    finder.AddAttribute("ATTR_NAME_TYPE", Core::AttributeValue(type));
    finder.FindAll(found, Core::DeviceFinder::DIRECTION_DOWN);
    return found.Size();
}

Ptr ControllerInSlot(const std::string& slot) {
    return FindBelow(ReenumeratedRoot(), {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY_CONTROLLER"},
                                          {"ATTR_NAME_SLOT", slot}});
}

// "slot=N word=value ... flag": the create of those parameters on the controller in slot N
// (4 when no slot is given), forced when "forced" is among them.
void RunCreateLine(const std::string& line, const CLIPrinter& printer) {
    KVTSCL_PRIVATE::ParameterList parameters;
    std::string slot = "4";
    std::size_t start = 0;
    while (start < line.size()) {
        std::size_t end = line.find(' ', start);
        if (end == std::string::npos) end = line.size();
        const std::string word = line.substr(start, end - start);
        start = end + 1;
        if (word.empty()) continue;
        const std::size_t equals = word.find('=');
        const std::string name = word.substr(0, equals);
        const std::string value = equals == std::string::npos ? std::string() : word.substr(equals + 1);
        if (name == "slot")
            slot = value;
        else
            parameters.PushBack(KVTSCL_PRIVATE::ParameterEntry(name, value));
    }
    const Ptr controller = ControllerInSlot(slot);
    ASSERT_TRUE(controller) << slot;
    const bool forced = KVTSCL_PRIVATE::TakeFlag(parameters, "forced");
    std::unique_ptr<CCreateOp> create =
        KVTSCL_PRIVATE::BuildCreateOp(parameters, controller, false, printer);
    if (!create) return;
    create->forced = forced;
    create->RunForTarget(KVTSCL_PRIVATE::TargetEntry(controller, false));
}

void ServeCreateLines() {
    KVTSCL::SetJobRunner([](int kind, const std::string& line, int, Common::OutputStream& stream,
                            int&, std::string&) {
        if (kind != 0) return 1;
        KVTSCL_PRIVATE::g_cliErrorCode = 0;
        RunCreateLine(line, CLIPrinter(&stream, true));
        return static_cast<int>(KVTSCL_PRIVATE::g_cliErrorCode);
    });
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
[[maybe_unused]] void AddDrives(sim::Hardware& hw, int count) {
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
        drive->index = static_cast<std::uint16_t>(++index);
        drive->serial = "ZKH1G71000" + std::to_string(10 + i);
        drive->sasAddress[7] = static_cast<std::uint8_t>(0x40 + i);
        controller.drives.push_back(std::move(drive));
    }
}

std::size_t BmicWritesSince(sim::Machine& machine, std::uint8_t opcode, std::uint64_t mark) {
    std::size_t n = 0;
    for (const auto& record : machine.Log().BmicSince(opcode, mark)) n += record.bmicWrite ? 1 : 0;
    return n;
}

std::string StateChangesText(sim::Machine& machine, std::uint64_t mark) {
    std::string text;
    for (const sim::CommandRecord& record : machine.Log().StateChangesSince(mark)) {
        const std::string line = record.Describe();
        text += line.substr(line.find(' ') + 1) + "\n";
    }
    return text;
}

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
    const Ptr controller = ControllerInSlot("4");
    const Common::shared_ptr<Core::DeviceOperation> create =
        controller->GetOperation("OPERATION_WRITE_CREATE_ARRAY");
    for (const char* serial : {"ZKH1G7000001", "ZKH1G7000002"}) {
        const Ptr drive = FindBelow(controller, {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"},
                                                 {"ATTR_NAME_SERIAL_NUMBER", serial}});
        EXPECT_TRUE(drive) << serial;
        if (!drive) return std::string();
        create->SetAttribute(Core::DeviceOperation::ACTION_ABSOLUTE, "ATTR_NAME_UNIQUE_ID",
                             Core::AttributeValue(drive->GetAttributeString("ATTR_NAME_UNIQUE_ID")));
    }
    const Core::OperationReturn made = KVTSCL_PRIVATE::PerformChosenOperation(controller, create);
    const Ptr array =
        FindBelow(controller, {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_ARRAY"},
                               {"ATTR_NAME_ARRAY_NUMBER", made.GetAttributeString("ATTR_NAME_ARRAY_NUMBER")}});
    EXPECT_TRUE(array);
    if (!array) return std::string();
    const std::string maximum = KVTSCL_PRIVATE::ResolveVolumeSizeKB(
        array->GetOperation("OPERATION_WRITE_CREATE_LOGICAL_DRIVE")->GetCapability(array), "1",
        "default", "default", "default", "max", "OPERATION_WRITE_CREATE_LOGICAL_DRIVE");
    KVTSCL_PRIVATE::PerformChosenOperation(array, array->GetOperation("OPERATION_WRITE_DELETE_ARRAY"));
    return maximum;
}

// A RAID 1 of the two unassigned drives: nothing printed, code 0, one 51h naming both drives
// (the array itself sends nothing), and the page lists the new array and drive.
TEST(CreateOpOverHttp, MirrorOfTwoUnassignedDrives) {
    kvt::test::InFreshProcess([] {
        ServeCreateLines();
        kvt_test::ConsoleOverHttp console(kDefaultMachine, HealthySecondDrive);
        std::string maximum;
        KVTSCL::SetJobRunner([&](int, const std::string&, int, Common::OutputStream&, int&,
                                 std::string&) {
            maximum = RaidOneMaximumKiB();
            return 0;
        });
        console.Send("BeginCLICommand", "maximum", "maximum");
        ASSERT_FALSE(maximum.empty());
        ServeCreateLines();

        const std::uint64_t mark = console.Machine().Log().Mark();
        kvt_test::ConsoleOverHttp::Reply reply;
        EXPECT_EQ(console.Type("slot=4 drives=CN1:1:1,CN1:1:2 raid=1 size=max"), 0);
        const std::string transcript = console.Transcript();
        kvt::test::ExpectGolden(
            "console/create_op.txt",
            transcript.substr(transcript.find("> slot=4")) + "== commands\n" +
                StateChangesText(console.Machine(), mark));
        EXPECT_EQ(BmicWritesSince(console.Machine(), 0x51, mark), 1u);
        const auto volumes = SlotFourVolumes(console.Machine());
        ASSERT_EQ(volumes.size(), 3u);
        EXPECT_EQ(volumes[2].first, 2u);
        EXPECT_EQ(std::to_string(volumes[2].second), maximum);

        std::string controllerId;
        KVTSCL::SetJobRunner([&](int, const std::string&, int, Common::OutputStream&, int&,
                                 std::string&) {
            const Ptr controller = ControllerInSlot("4");
            controllerId = controller->GetAttributeString("ATTR_NAME_UNIQUE_ID");
            EXPECT_EQ(CountBelow(controller, "ATTR_VALUE_TYPE_ARRAY"), 3u);
            const Ptr drive = FindBelow(controller, {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_LOGICAL_DRIVE"},
                                                     {"ATTR_NAME_DRIVE_NUMBER", "2"}});
            EXPECT_TRUE(drive && drive->AttributeEquals("ATTR_NAME_RAID", "ATTR_VALUE_RAID_1"))
                << (drive ? drive->GetAttributeString("ATTR_NAME_RAID") + " " +
                                drive->GetAttributeString("ATTR_NAME_UNIQUE_ID")
                          : std::string("none"));
            for (const char* serial : {"ZKH1G7000001", "ZKH1G7000002"}) {
                const Ptr pd = FindBelow(controller, {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"},
                                                      {"ATTR_NAME_SERIAL_NUMBER", serial}});
                EXPECT_TRUE(pd && pd->AttributeEquals("ATTR_NAME_DRIVE_TYPE",
                                                      "ATTR_VALUE_DRIVE_TYPE_DATA"))
                    << serial;
            }
            return 0;
        });
        console.Send("BeginCLICommand", "look", "look");
        const std::string page = console.Request("EnumerateDevices", {"TypeLogicalArray", controllerId});
        EXPECT_NE(page.find(controllerId + ",A:2\""), std::string::npos) << page;
        const std::string drives =
            console.Request("EnumerateDevices", {"TypeLogicalDrive", controllerId});
        EXPECT_NE(drives.find(controllerId + ",LD:2\""), std::string::npos) << drives;
        KVTSCL::SetJobRunner(nullptr);
    });
}

}  // namespace
