// The modify command's mode and link settings as a user types them at the console page, over
// HTTP to the real server on a simulated machine: HBA and RAID mode, the port mode, the
// backplane discovery protocol and PHY rate limits, the power mode, the maximum read request
// size and the PCIe rate limit. Each transcript ends with the writes the machine took; what
// waits for a reboot shows in the tree read again, and after Machine::Reboot() in force.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <string>
#include <vector>

#include "LIBKVTSCL/src/base/CLIContainers.h"
#include "LIBKVTSCL/src/base/ErrorState.h"
#include "LIBKVTSCL/src/core/CommandExecutor.h"
#include "LIBKVTSCL/src/core/Prompts.h"
#include "LIBKVTSCL/src/core/StorageCLI.h"
#include "LIBKVTSCL/src/core/StorageUTILS.h"
#include "LIBKVTSCL/src/modify/ModifyFrame.h"
#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "LIBKVTSCL/tests/support/MachineReads.h"
#include "LIBKVTSCL/tests/support/NothingSent.h"
#include "LIBKVTSCL/tests/support/TreeLookups.h"
#include "VELDMOD/core/src/Device.h"
#include "sim/src/CommandLog.h"
#include "sim/src/Faults.h"
#include "sim/src/Machine.h"
#include "sim/src/Model.h"
#include "tests/support/FreshProcess.h"
#include "tests/support/Golden.h"

namespace {

constexpr char kControllerMachine[] = "projects/LIBKVTSCL/tests/configs/modes-controller.json";
constexpr char kPcieMachine[] = "projects/LIBKVTSCL/tests/configs/modes-pcie.json";
constexpr char kPortsMachine[] = "projects/LIBKVTSCL/tests/configs/modes-ports.json";

// bNVRAMFlags of the controller parameters: HBA mode (bit 3, with bit 2 on a controller without
// RAID/HBA switching of its own) waits there for the reboot.
constexpr std::size_t kNvramFlagsAt = 123;

std::string ModesControllerAttribute(const std::string& name) {
    const Core::DevicePtr controller = kvt_test::ControllerInSlot("3");
    return controller ? controller->GetAttributeString(name) : std::string();
}

std::string PortAttribute(const std::string& port, const std::string& name) {
    const Core::DevicePtr found = kvt_test::FindBelow(
        kvt_test::ControllerInSlot("3"),
        {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PORT"}, {"ATTR_NAME_PORT_NAME", port}});
    return found ? found->GetAttributeString(name) : std::string();
}

std::uint8_t NvramFlags(sim::Machine& machine) {
    std::uint8_t flags = 0;
    machine.Inspect([&](const sim::Hardware& hw) {
        flags = hw.controllers.at(0)->parameters.at(kNvramFlagsAt);
    });
    return flags;
}

// Encryption configured (the crypto officer's password set) or not, read again.
void SetCryptoOfficerPassword(kvt_test::ConsoleOverHttp& console, bool set) {
    console.Machine().Modify([set](sim::Hardware& hw) {
        hw.controllers.at(0)->encryption->cryptoOfficerPasswordSet = set;
    });
    EXPECT_EQ(console.Type("rescan"), 0);
}

// HBA mode and the power mode of a RAID controller: refusals, "?" and declined questions send
// nothing; a rejected write is reported and changes nothing; the forced write waits for the
// reboot.
TEST(ModifyModesOverHttp, ControllerModeAndPower) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kControllerMachine);
        sim::Machine& machine = console.Machine();
        const std::uint64_t mark = machine.Log().Mark();
        ASSERT_EQ(ModesControllerAttribute("ATTR_NAME_CONTROLLER_MODE"),
                  "ATTR_VALUE_CONTROLLER_MODE_QUORVEX");

        kvt_test::ExpectNothingSent(console, "ctrl slot=3 modify hbamode=yes", 1);
        kvt_test::ExpectNothingSent(console, "ctrl slot=3 modify hbamode=?", 0);
        kvt_test::ExpectNothingSent(console, "ctrl slot=3 modify hbamode=on", 0, "n");
        kvt_test::ExpectNothingSent(console, "ctrl slot=3 pd 1I:1:1 modify hbamode=on", 1);
        kvt_test::ExpectNothingSent(console, "ctrl slot=3 modify raidmode=on", 1);

        // The power mode configured asks nothing; another one asks (balanced its own question).
        kvt_test::ExpectNothingSent(console, "ctrl slot=3 modify powermode=balanced", 0, "n");
        kvt_test::ExpectNothingSent(console, "ctrl slot=3 modify powermode=?", 0);
        EXPECT_EQ(console.Type("ctrl slot=3 modify powermode=minpower"), 0);
        console.Answer("y");
        EXPECT_EQ(console.Type("ctrl slot=3 modify powermode=maxperformance"), 0);
        EXPECT_EQ(ModesControllerAttribute("ATTR_NAME_POWER_MODE_CONFIGURED"),
                  "ATTR_VALUE_POWER_MODE_PERFORMANT");

        // A rejected parameter write: the outcome, and the mode as it was.
        machine.Inject(sim::Fault::Reject().OnBmic(0x63));
        EXPECT_EQ(console.Type("ctrl slot=3 modify hbamode=on forced password=Secret-41"), 1);
        machine.ClearFaults();
        EXPECT_EQ(ModesControllerAttribute("ATTR_NAME_HBA_MODE_ENABLED"),
                  "ATTR_VALUE_HBA_MODE_ENABLED_FALSE");
        console.ExpectSecretNowhere("Secret-41");

        EXPECT_EQ(console.Type("ctrl slot=3 modify hbamode=on forced"), 0);
        EXPECT_NE(NvramFlags(machine) & 0x08, 0);
        EXPECT_EQ(ModesControllerAttribute("ATTR_NAME_HBA_MODE_ENABLED"),
                  "ATTR_VALUE_HBA_MODE_ENABLED_TRUE");
        EXPECT_EQ(ModesControllerAttribute("ATTR_NAME_CONTROLLER_MODE"),
                  "ATTR_VALUE_CONTROLLER_MODE_QUORVEX");
        machine.Reboot();
        std::string mode;
        machine.Inspect([&](const sim::Hardware& hw) { mode = hw.controllers.at(0)->mode; });
        EXPECT_EQ(mode, "hba");
        kvt::test::ExpectGolden("console/modify-modes-controller.txt",
                                kvt_test::TranscriptWithWrites(console, mark));
    });
}

// The maximum read request size of a configured controller, 256 bytes in force: the size in
// force and the size already pending are said and not sent again; a change says it waits.
TEST(ModifyModesOverHttp, MaximumReadRequestSize) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kPcieMachine);
        sim::Machine& machine = console.Machine();
        const std::uint64_t mark = machine.Log().Mark();
        // Size code 2 (256) in force.
        kvt_test::ExpectNothingSent(console, "ctrl slot=3 modify maxreadrequestsize=4096", 1);
        kvt_test::ExpectNothingSent(console, "ctrl slot=3 modify maxreadrequestsize=0128", 1);
        kvt_test::ExpectNothingSent(console, "ctrl slot=3 modify maxreadrequestsize=256", 0);
        kvt_test::ExpectNothingSent(console, "ctrl slot=3 modify maxreadrequestsize=?", 0);
        kvt_test::ExpectNothingSent(console, "ctrl slot=3 modify maxreadrequestsize=? queuedepth=8",
                                    1);
        EXPECT_EQ(console.Type("ctrl slot=3 modify maxreadrequestsize=512"), 0);
        // A stored override of code 3 (512), flagged as waiting for the reboot.
        machine.Modify([](sim::Hardware& hw) {
            sim::ReplyOverrides& o = hw.controllers.at(0)->overrides;
            o.SetField("CONTROLLER_PARAMETERS", "bPCIeMRRSOverride", 3);
            o.SetField("IDENTIFY_CONTROLLER", "dwRebootReasons", 0x80);
            sim::FeaturePageOverride& page = o.Page(0x0E, 0x04);
            page.structure = "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_4_ID_CONTROLLER";
            page.SetField("bFlags1", 0x02);
        });
        kvt_test::ExpectNothingSent(console, "ctrl slot=3 modify maxreadrequestsize=512", 0);
        EXPECT_EQ(console.Type("ctrl slot=3 modify maxreadrequestsize=256"), 0);

        kvt::test::ExpectGolden("console/modify-modes-read-request-size.txt",
                                kvt_test::TranscriptWithWrites(console, mark));
    });
}

// A host bus adapter that can also run RAID, running RAID with HBA mode pending: hbamode is not
// its parameter; raidmode=off is what is pending already; raidmode=on turns HBA mode off again
// (nothing to ask: the adapter stays as it runs).
TEST(ModifyModesOverHttp, RaidModeOfAnAdapter) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kControllerMachine, [](sim::Hardware& hw) {
            sim::Controller& c = *hw.controllers.at(0);
            c.pci.device = 0x0800;
            c.pci.subvendor = 0x2001;
            c.parameters.at(kNvramFlagsAt) |= 0x08;
            c.overrides.SetField("IDENTIFY_CONTROLLER", "dwExtraControllerFlags", 0x20);
        });
        const std::uint64_t mark = console.Machine().Log().Mark();
        ASSERT_EQ(ModesControllerAttribute("ATTR_NAME_ADAPTER_TYPE"),
                  "ATTR_VALUE_ADAPTER_TYPE_DRAVEL");
        kvt_test::ExpectNothingSent(console, "ctrl slot=3 modify hbamode=on", 1);
        kvt_test::ExpectNothingSent(console, "ctrl slot=3 modify raidmode=off", 1);
        kvt_test::ExpectNothingSent(console, "ctrl slot=3 modify raidmode=maybe", 1);
        EXPECT_EQ(console.Type("ctrl slot=3 modify raidmode=on"), 0);
        EXPECT_EQ(NvramFlags(console.Machine()) & 0x08, 0);
        EXPECT_EQ(ModesControllerAttribute("ATTR_NAME_HBA_MODE_ENABLED"),
                  "ATTR_VALUE_HBA_MODE_ENABLED_FALSE");
        kvt::test::ExpectGolden("console/modify-modes-dravel.txt",
                                kvt_test::TranscriptWithWrites(console, mark));
    });
}

// The ports of a controller that changes modes only with a reboot, 4I in HBA mode: port modes,
// the discovery protocol with its target count, the rate limits; all ports to HBA mode last.
TEST(ModifyModesOverHttp, PortModesAndLinks) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kPortsMachine);
        sim::Machine& machine = console.Machine();
        const std::uint64_t mark = machine.Log().Mark();

        // Encryption configured: all ports may not go to HBA mode.
        SetCryptoOfficerPassword(console, true);
        kvt_test::ExpectNothingSent(console, "ctrl slot=3 port all modify portmode=hba", 1);
        kvt_test::ExpectNothingSent(console, "ctrl slot=3 modify portmode=hba", 1);
        SetCryptoOfficerPassword(console, false);

        kvt_test::ExpectNothingSent(console, "ctrl slot=3 port 1I modify portmode=everything", 1);
        kvt_test::ExpectNothingSent(console, "ctrl slot=3 port 1I modify portmode=?", 0);
        kvt_test::ExpectNothingSent(console, "ctrl slot=3 port 1I modify portmode=mixed", 0, "n");
        kvt_test::ExpectNothingSent(console, "ctrl slot=3 port 4I modify portmode=hba", 0);

        kvt_test::ExpectNothingSent(console, "ctrl slot=3 port 1I modify discoveryprotocol=dac", 0);
        kvt_test::ExpectNothingSent(
            console, "ctrl slot=3 port 1I modify discoveryprotocol=dac numberoftargets=260", 1);
        kvt_test::ExpectNothingSent(console, "ctrl slot=3 port 1I modify discoveryprotocol=?", 0);
        EXPECT_EQ(
            console.Type("ctrl slot=3 port 1I modify discoveryprotocol=dac numberoftargets=4"), 0);
        EXPECT_EQ(PortAttribute("1I", "ATTR_NAME_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL"),
                  "ATTR_VALUE_BP_NEXT_REBOOT_DISCOVERY_PROTOCOL_DIRECT_ATTACH");
        // The protocol the port has: nothing sent, and the line says so in place of "Setting".
        kvt_test::ExpectNothingSent(console,
                                    "ctrl slot=3 port 2I modify discoveryprotocol=autodetect", 0);
        // The controller stands for every port; naming every port is the controller's form.
        EXPECT_EQ(console.Type("ctrl slot=3 modify discoveryprotocol=autodetect"), 0);
        kvt_test::ExpectNothingSent(console,
                                    "ctrl slot=3 port all modify discoveryprotocol=autodetect", 0);
        machine.Inject(sim::Fault::Reject().OnBmic(0x83));
        kvt_test::ExpectNothingSent(console, "ctrl slot=3 port 3I modify discoveryprotocol=sgpio",
                                    1);
        machine.ClearFaults();

        kvt_test::ExpectNothingSent(console, "ctrl slot=3 port 1I modify portmaxphyratelimit=?", 0);
        EXPECT_EQ(console.Type("ctrl slot=3 port 1I modify portmaxphyratelimit=12.0gbps"), 0);
        EXPECT_EQ(PortAttribute("1I", "ATTR_NAME_PORT_PHY_RATE_MAX_LIMIT"),
                  "ATTR_VALUE_PORT_PHY_RATE_MAX_LIMIT_12GB");
        kvt_test::ExpectNothingSent(console, "ctrl slot=3 port 1I modify pciratelimit=gen9", 1);
        kvt_test::ExpectNothingSent(console, "ctrl slot=3 modify pciratelimit=gen4", 1);
        EXPECT_EQ(console.Type("ctrl slot=3 port 1I modify pciratelimit=gen4"), 0);

        const std::uint64_t allPorts = machine.Log().Mark();
        console.Answer("y");
        EXPECT_EQ(console.Type("ctrl slot=3 modify portmode=hba"), 0);
        EXPECT_EQ(kvt_test::BmicWritesSince(machine, 0x63, allPorts), 1u);
        for (const char* port : {"1I", "2I", "3I", "4I"}) {
            SCOPED_TRACE(port);
            EXPECT_EQ(PortAttribute(port, "ATTR_NAME_PENDING_PORT_MODE"),
                      "ATTR_VALUE_PENDING_PORT_MODE_HBA");
        }
        // After the reboot every port runs in HBA mode.
        machine.Reboot();
        machine.Inspect([](const sim::Hardware& hw) {
            for (const sim::Port& port : hw.controllers.at(0)->ports) {
                SCOPED_TRACE(port.name);
                EXPECT_EQ(port.mode, 1);
            }
        });
        kvt::test::ExpectGolden("console/modify-modes-ports.txt",
                                kvt_test::TranscriptWithWrites(console, mark));
    });
}

// Lists of ports the target syntax cannot name, through the executor's job seam: a line
// "<port>,<port>... portmode=<value> [forced]" on slot 3's ports, in the order given.
void ServePortModeLines() {
    KVTSCL::SetJobRunner([](KVTSCL::JobKind kind, const std::string& line, int,
                            Common::OutputStream& stream, int&, std::string&) {
        if (kind != KVTSCL::JobKind::Line) return 1;
        KVTSCL_PRIVATE::g_cliErrorCode = 0;
        const CLIPrinter printer(&stream, true);
        StorageUTILS context(printer);
        StorageCLI parser(printer, &context);
        context.commandLine = line;
        const std::size_t blank = line.find(' ');
        // The console hands the line over in lower case; port names are upper case.
        std::string ports = line.substr(0, blank);
        for (char& c : ports) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        const Core::DevicePtr controller = kvt_test::ControllerInSlot("3");
        for (std::size_t at = 0; at <= ports.size();) {
            const std::size_t comma = std::min(ports.find(',', at), ports.size());
            context.targets.PushBack(KVTSCL_PRIVATE::TargetEntry(
                kvt_test::FindBelow(controller,
                                    {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PORT"},
                                     {"ATTR_NAME_PORT_NAME", ports.substr(at, comma - at)}}),
                false));
            at = comma + 1;
        }
        for (std::size_t at = blank + 1; at < line.size();) {
            const std::size_t end = std::min(line.find(' ', at), line.size());
            const std::string word = line.substr(at, end - at);
            const std::size_t equals = word.find('=');
            context.parameters.PushBack({word.substr(0, equals), equals == std::string::npos
                                                                     ? std::string()
                                                                     : word.substr(equals + 1)});
            at = end + 1;
        }
        const bool forced = KVTSCL_PRIVATE::TakeFlag(context.parameters, "forced");
        KVTSCL_PRIVATE::ModifyRun run{parser, context, "portmode", forced};
        KVTSCL_PRIVATE::ModifyPortMode(run);
        return static_cast<int>(KVTSCL_PRIVATE::g_cliErrorCode);
    });
}

// Port lists (forced: the seam answers no question): a port already in HBA mode says so and only
// the other port is written; a port named twice is no naming of every port, so each entry goes on
// its own (the second time the port has the mode, and nothing is written); every port named once
// is one write for the controller.
TEST(ModifyModesOverHttp, NamedPortLists) {
    kvt::test::InFreshProcess([] {
        ServePortModeLines();
        kvt_test::ConsoleOverHttp console(kPortsMachine);
        sim::Machine& machine = console.Machine();
        const std::uint64_t mark = machine.Log().Mark();
        EXPECT_EQ(console.Type("4I,1I portmode=hba forced"), 0);
        EXPECT_EQ(kvt_test::BmicWritesSince(machine, 0x63, mark), 1u);
        std::uint64_t from = machine.Log().Mark();
        EXPECT_EQ(console.Type("1I,1I,2I,3I portmode=mixed forced"), 0);
        EXPECT_EQ(kvt_test::BmicWritesSince(machine, 0x63, from), 3u);
        from = machine.Log().Mark();
        EXPECT_EQ(console.Type("1I,2I,3I,4I portmode=raid forced"), 0);
        EXPECT_EQ(kvt_test::BmicWritesSince(machine, 0x63, from), 1u);
        kvt::test::ExpectGolden("console/modify-modes-port-lists.txt",
                                kvt_test::TranscriptWithWrites(console, mark));
        KVTSCL::SetJobRunner(nullptr);
    });
}

}  // namespace
