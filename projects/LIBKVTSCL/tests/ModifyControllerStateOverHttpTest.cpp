// The modify command's controller-state parameters as a user types them at the console page, over
// HTTP to the real server on the default simulated machine: clearing the stored configuration,
// the rebuild mode and a manual rebuild, the advanced switches, driver notification, the drives'
// controller information, a lockup and the out-of-band interface. What is sent reaches the
// simulated controller and shows when the tree is read again; refusals send nothing.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "LIBKVTSCL/tests/support/ConsoleOverHttp.h"
#include "LIBKVTSCL/tests/support/MachineReads.h"
#include "LIBKVTSCL/tests/support/TreeLookups.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "sim/src/CommandLog.h"
#include "sim/src/Faults.h"
#include "sim/src/Machine.h"
#include "sim/src/Model.h"
#include "tests/support/FreshProcess.h"
#include "tests/support/Golden.h"

namespace {

// Slot 3 (the first controller) saying through its feature pages that it supports every setting
// of these parameters: clearing its configuration (2/1 bFlags bit 1) and NVRAM (C/1 bFlags3
// bit 0), the rebuild mode (4/1 bFlags1 bit 3), the advanced parameters (C/1 bFlags2 bit 0) with
// the data and instruction cache error handling and the persistent event log policy (bFlags2
// bits 6, 7, bFlags4 bit 7), spare spin-down (2/1 bFlagsForSpares bit 3), driver notification and
// preboot health reporting (E/5 bFlags1 bits 1, 4) and the out-of-band message interface (E/3
// bSubcommandsSupported bit 4).
void SupportEverySetting(sim::Hardware& hw) {
    hw.controllers.at(0)->clearConfiguration = true;
    sim::ReplyOverrides& overrides = hw.controllers.at(0)->overrides;
    overrides.Page(0x04, 0x01).SetField("bFlags1", 0x09);
    overrides.Page(0x0C, 0x01)
        .SetField("bFlags2", 0xC1)
        .SetField("bFlags3", 0x01)
        .SetField("bFlags4", 0x80);
    overrides.Page(0x02, 0x01).SetField("bFlagsForSpares", 0x08);
    sim::FeaturePageOverride& parameters = overrides.Page(0x0E, 0x05);
    parameters.structure = "SENSE_FEATURE_PAGE_E_COMMAND_SUB_PAGE_5_CONTROLLER_PARAMETERS";
    parameters.SetField("bFlags1", 0x12);
    overrides.Page(0x0E, 0x03).SetField("bSubcommandsSupported", 0x7F);
}

// As SupportEverySetting, with MCTP the active out-of-band interface at slave address 222 (the
// default device type, discovery notify and the SMBus channel on, no static endpoint ids), on a
// controller of another maker (PCI subsystem 2001h/0101h): the maker's own do not switch it.
void MctpActiveAt222(sim::Hardware& hw) {
    SupportEverySetting(hw);
    hw.controllers.at(0)->pci.subvendor = 0x2001;
    hw.controllers.at(0)->pci.subdevice = 0x0101;
    sim::ReplyOverrides& overrides = hw.controllers.at(0)->overrides;
    overrides.SetField("OOB_MESSAGE_INTERFACE", "bActiveInterface", 2);
    overrides.SetField("OOB_MESSAGE_INTERFACE", "bActiveI2CConfig", 0);
    overrides.SetField("OOB_MESSAGE_INTERFACE", "bActiveI2CSlaveAddr", 222);
}

std::string SlotThreeAttribute(const char* attribute) {
    const Core::DevicePtr controller = kvt_test::ControllerInSlot("3");
    return controller ? controller->GetAttributeString(attribute) : std::string();
}

const sim::Controller& SlotThreeState(const sim::Hardware& hw) {
    return *hw.controllers.at(0);
}

std::size_t LogicalDrivesBelowSlotThree() {
    std::size_t n = 0;
    Core::DeviceFinder finder(kvt_test::ControllerInSlot("3"));
    finder.AddAttribute("ATTR_NAME_TYPE", Core::AttributeValue("ATTR_VALUE_TYPE_LOGICAL_DRIVE"));
    Core::DeviceList found;
    finder.FindAll(found, Core::DeviceFinder::DIRECTION_DOWN);
    for (auto it = found.begin(); it != found.end(); ++it) ++n;
    return n;
}

// Types line, expecting code and no command that changes the machine.
void ExpectMachineUnchanged(kvt_test::ConsoleOverHttp& console, const std::string& line, int code) {
    SCOPED_TRACE(line);
    const std::uint64_t mark = console.Machine().Log().Mark();
    EXPECT_EQ(console.Type(line), code);
    EXPECT_EQ(kvt_test::StateChangesText(console.Machine(), mark), "");
}

// clearnvram and killconfig: a wrong option lists the options, a changed parameter comes back as
// loaded with the logs gone and the volumes kept; killconfig asks first (no sends nothing) and,
// forced, deletes every logical drive. clearconfigdata takes one device only.
TEST(ModifyControllerStateOverHttp, ClearingTheStoredConfiguration) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kvt_test::kDefaultMachine, SupportEverySetting);
        sim::Machine& machine = console.Machine();
        const std::uint64_t start = machine.Log().Mark();
        ExpectMachineUnchanged(console, "controller slot=3 modify clearnvram=bogus", 0);
        ExpectMachineUnchanged(console, "controller slot=3 pd 1I:1:1 modify clearnvram=?", 1);
        ExpectMachineUnchanged(console, "controller slot=3 ld 1 modify clearconfigdata", 1);
        ExpectMachineUnchanged(console, "controller slot=3 pd all modify clearconfigdata", 1);

        ASSERT_EQ(console.Type("controller slot=3 modify expandpriority=high"), 0);
        std::size_t volumes = 0;
        bool changed = false;
        machine.Inspect([&](const sim::Hardware& hw) {
            volumes = SlotThreeState(hw).logicalDrives.size();
            changed = SlotThreeState(hw).parameters != SlotThreeState(hw).factoryParameters;
        });
        ASSERT_GT(volumes, 0u);
        ASSERT_TRUE(changed);
        std::uint64_t mark = machine.Log().Mark();
        EXPECT_EQ(console.Type("controller slot=3 modify clearnvram=all"), 0);
        EXPECT_EQ(kvt_test::BmicWritesSince(machine, 0x6E, mark), 1u);
        EXPECT_EQ(kvt_test::StateChangesSince(machine, mark), 1u);
        machine.Inspect([&](const sim::Hardware& hw) {
            const sim::Controller& c = SlotThreeState(hw);
            EXPECT_EQ(c.logicalDrives.size(), volumes);
            EXPECT_EQ(c.parameters, c.factoryParameters);
            EXPECT_TRUE(c.debugLogs.empty());
        });
        EXPECT_EQ(SlotThreeAttribute("ATTR_NAME_EXPAND_PRIORITY"),
                  "ATTR_VALUE_EXPAND_PRIORITY_MEDIUM");

        console.Answer("n");
        ExpectMachineUnchanged(console, "controller slot=3 modify killconfig", 0);
        EXPECT_EQ(LogicalDrivesBelowSlotThree(), volumes);
        mark = machine.Log().Mark();
        EXPECT_EQ(console.Type("controller slot=3 modify killconfig forced"), 0);
        EXPECT_EQ(kvt_test::BmicWritesSince(machine, 0x6E, mark), 1u);
        machine.Inspect(
            [](const sim::Hardware& hw) { EXPECT_TRUE(SlotThreeState(hw).logicalDrives.empty()); });
        EXPECT_EQ(LogicalDrivesBelowSlotThree(), 0u);
        EXPECT_EQ(console.Type("controller slot=3 ld all show"), 1);
        kvt::test::ExpectGolden("console/modify-state-clearing.txt",
                                kvt_test::TranscriptWithWrites(console, start));
    });
}

// rebuildmode=manual reads the parameters (64h) and writes them back (63h) with only the manual
// bit of dwMoreConfigFlags changed; startrebuild then sends 13h, which the controller counts. The
// refusals send nothing, a controller whose block stops at 196 bytes gets no write, a rejected
// write leaves the mode as it was, and a stray password stays masked.
TEST(ModifyControllerStateOverHttp, RebuildModeAndManualRebuild) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kvt_test::kDefaultMachine, SupportEverySetting);
        sim::Machine& machine = console.Machine();
        const std::uint64_t start = machine.Log().Mark();
        ASSERT_EQ(SlotThreeAttribute("ATTR_NAME_CURRENT_REBUILD_MODE"),
                  "ATTR_VALUE_CURRENT_REBUILD_MODE_AUTOMATIC");
        ExpectMachineUnchanged(console, "controller slot=3 modify rebuildmode=fast", 1);
        ExpectMachineUnchanged(console, "controller slot=3 modify rebuildmode=?", 0);
        ExpectMachineUnchanged(console, "controller slot=3 ld 1 modify rebuildmode=fast", 1);
        ExpectMachineUnchanged(console,
                               "controller slot=3 modify rebuildmode=manual expandpriority=low", 1);
        ExpectMachineUnchanged(console, "controller slot=3 modify startrebuild", 1);
        ExpectMachineUnchanged(console, "controller slot=3 modify rebuildmode=automatic", 0);

        // The block says it ends at 196 bytes: read, refused, nothing written.
        machine.Modify([](sim::Hardware& hw) {
            hw.controllers.at(0)->overrides.SetField("CONTROLLER_PARAMETERS",
                                                     "dwTotalStructureLength", 196);
        });
        std::uint64_t mark = machine.Log().Mark();
        ExpectMachineUnchanged(console, "controller slot=3 modify rebuildmode=manual", 1);
        EXPECT_FALSE(machine.Log().BmicSince(0x64, mark).empty());
        machine.Modify([](sim::Hardware& hw) { hw.controllers.at(0)->overrides.fields.clear(); });

        // The controller refuses the write: its error, and still automatic.
        machine.Inject(sim::Fault::Reject().OnBmic(0x63));
        EXPECT_EQ(console.Type("controller slot=3 modify rebuildmode=manual"), 1);
        machine.ClearFaults();
        EXPECT_EQ(SlotThreeAttribute("ATTR_NAME_CURRENT_REBUILD_MODE"),
                  "ATTR_VALUE_CURRENT_REBUILD_MODE_AUTOMATIC");

        std::vector<std::uint8_t> before;
        machine.Inspect(
            [&before](const sim::Hardware& hw) { before = SlotThreeState(hw).parameters; });
        mark = machine.Log().Mark();
        EXPECT_EQ(console.Type("controller slot=3 modify rebuildmode=manual"), 0);
        // The read comes before the one write.
        const std::vector<sim::CommandRecord> sent = machine.Log().Since(mark);
        std::size_t lastRead = sent.size(), write = sent.size();
        for (std::size_t i = 0; i < sent.size(); ++i) {
            if (sent[i].bmicOpcode != std::optional<std::uint8_t>(0x63) &&
                sent[i].bmicOpcode != std::optional<std::uint8_t>(0x64))
                continue;
            if (sent[i].bmicWrite && write == sent.size()) write = i;
            if (!sent[i].bmicWrite && write == sent.size()) lastRead = i;
        }
        ASSERT_LT(write, sent.size());
        EXPECT_LT(lastRead, write);
        EXPECT_EQ(kvt_test::StateChangesSince(machine, mark), 1u);
        std::vector<std::uint8_t> after;
        machine.Inspect(
            [&after](const sim::Hardware& hw) { after = SlotThreeState(hw).parameters; });
        ASSERT_EQ(after.size(), before.size());
        for (std::size_t i = 0; i < after.size(); ++i)
            EXPECT_EQ(after[i], i == 196 ? (before[i] | 0x04) : before[i]) << "byte " << i;
        EXPECT_NE(before[196] & 0x04, 0x04);
        EXPECT_EQ(SlotThreeAttribute("ATTR_NAME_CURRENT_REBUILD_MODE"),
                  "ATTR_VALUE_CURRENT_REBUILD_MODE_MANUAL");

        ExpectMachineUnchanged(console, "controller slot=3 modify rebuildmode=manual", 0);
        ExpectMachineUnchanged(console,
                               "controller slot=3 modify startrebuild password=Reb0ild-Secret", 1);
        mark = machine.Log().Mark();
        EXPECT_EQ(console.Type("controller slot=3 modify startrebuild=now"), 0);
        EXPECT_EQ(kvt_test::BmicWritesSince(machine, 0x13, mark), 1u);
        machine.Inspect(
            [](const sim::Hardware& hw) { EXPECT_EQ(SlotThreeState(hw).rebuildStarts, 1u); });

        EXPECT_EQ(console.Type("controller slot=3 modify rebuildmode=automatic"), 0);
        EXPECT_EQ(SlotThreeAttribute("ATTR_NAME_CURRENT_REBUILD_MODE"),
                  "ATTR_VALUE_CURRENT_REBUILD_MODE_AUTOMATIC");
        ExpectMachineUnchanged(console, "controller slot=3 modify startrebuild", 1);
        // Without the support bit nothing is read.
        machine.Modify([](sim::Hardware& hw) {
            hw.controllers.at(0)->overrides.Page(0x04, 0x01).SetField("bFlags1", 0x01);
        });
        mark = machine.Log().Mark();
        ExpectMachineUnchanged(console, "controller slot=3 modify rebuildmode=manual", 1);
        EXPECT_TRUE(machine.Log().BmicSince(0x63, mark).empty());
        console.ExpectSecretNowhere("Reb0ild-Secret");
        kvt::test::ExpectGolden("console/modify-state-rebuild.txt",
                                kvt_test::TranscriptWithWrites(console, start));
    });
}

// A refused parameter read sends no write and leaves the mode as it was; a refused start of a
// rebuild is reported and counts nothing.
TEST(ModifyControllerStateOverHttp, RefusedRebuildCommandsLeaveTheControllerAsItWas) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kvt_test::kDefaultMachine, SupportEverySetting);
        sim::Machine& machine = console.Machine();
        machine.Inject(sim::Fault::Reject().OnBmic(0x64));
        std::uint64_t mark = machine.Log().Mark();
        EXPECT_EQ(console.Type("controller slot=3 modify rebuildmode=manual"), 1);
        machine.ClearFaults();
        EXPECT_FALSE(machine.Log().BmicSince(0x64, mark).empty());
        EXPECT_TRUE(machine.Log().BmicSince(0x63, mark).empty());
        EXPECT_EQ(SlotThreeAttribute("ATTR_NAME_CURRENT_REBUILD_MODE"),
                  "ATTR_VALUE_CURRENT_REBUILD_MODE_AUTOMATIC");

        ASSERT_EQ(console.Type("controller slot=3 modify rebuildmode=manual"), 0);
        machine.Inject(sim::Fault::Reject().OnBmic(0x13));
        mark = machine.Log().Mark();
        EXPECT_EQ(console.Type("controller slot=3 modify startrebuild"), 1);
        machine.ClearFaults();
        EXPECT_FALSE(machine.Log().BmicSince(0x13, mark).empty());
        machine.Inspect(
            [](const sim::Hardware& hw) { EXPECT_EQ(SlotThreeState(hw).rebuildStarts, 0u); });
        EXPECT_EQ(SlotThreeAttribute("ATTR_NAME_CURRENT_REBUILD_MODE"),
                  "ATTR_VALUE_CURRENT_REBUILD_MODE_MANUAL");
    });
}

// The advanced switches, driver notification and a lockup: each value the handler takes is sent
// and read back, the refusals send nothing; readpdctrlinfo switches the drives' controller
// information on and off for the next reads of every controller.
TEST(ModifyControllerStateOverHttp, SwitchesNotificationAndLockup) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kvt_test::kDefaultMachine, SupportEverySetting);
        sim::Machine& machine = console.Machine();
        const std::uint64_t start = machine.Log().Mark();
        for (const auto& [line, code] : std::vector<std::pair<const char*, int>>{
                 {"controller slot=3 modify drivernotify=on", 1},
                 {"controller slot=3 modify drivernotify=?", 0},
                 {"controller slot=3 modify uefihealthreporting=on", 1},
                 {"controller slot=3 modify uefihealthreporting=?", 0},
                 {"controller slot=3 ld 1 modify uefihealthreporting=all", 1},
                 {"controller slot=3 modify sparespindown=maybe", 1},
                 {"controller slot=3 modify sparespindown=? rebuildmode=manual", 1},
                 {"controller slot=3 modify persistentpolicychange=?", 0},
                 {"controller slot=3 modify readpdctrlinfo=maybe", 1},
                 {"controller slot=3 modify readpdctrlinfo=? latency=high", 1},
                 {"controller slot=3 modify lockup", 1},
                 {"controller slot=3 ld 1 modify lockup", 1},
             })
            ExpectMachineUnchanged(console, line, code);

        struct Write {
            const char* line;
            const char* attribute;
            const char* value;
        };
        for (const Write& w : {
                 Write{"controller slot=3 modify persistentpolicychange=most_recent_occurred "
                       "rebuildmode=manual",
                       "ATTR_NAME_PERSISTENT_LOGGING_POLICY",
                       "ATTR_VALUE_PERSISTENT_LOGGING_POLICY_MORE_RECENT_OCCURRED"},
                 Write{"controller slot=3 modify persistentpolicychange=least_recent_consumed",
                       "ATTR_NAME_PERSISTENT_LOGGING_POLICY",
                       "ATTR_VALUE_PERSISTENT_LOGGING_POLICY_LEAST_RECENT_CONSUMED"},
                 Write{"controller slot=3 modify uefihealthreporting=disabled",
                       "ATTR_NAME_PREBOOT_HEALTH_REPORT_ERRORS",
                       "ATTR_VALUE_PREBOOT_HEALTH_REPORT_ERRORS_FALSE"},
                 Write{"controller slot=3 modify sparespindown=enable",
                       "ATTR_NAME_SPINDOWN_SPARES_POLICY",
                       "ATTR_VALUE_SPINDOWN_SPARES_POLICY_ENABLED"},
                 Write{"controller slot=3 modify drivernotify=enable",
                       "ATTR_NAME_NOTIFY_DRIVER_ON_EVENT",
                       "ATTR_VALUE_NOTIFY_DRIVER_ON_EVENT_TRUE"},
                 Write{"controller slot=3 modify icacheerrorhandling=3",
                       "ATTR_NAME_ICACHE_ERROR_HANDLING_VALUE", "3"},
             }) {
            SCOPED_TRACE(w.line);
            const std::uint64_t mark = machine.Log().Mark();
            EXPECT_EQ(console.Type(w.line), 0);
            EXPECT_EQ(kvt_test::StateChangesSince(machine, mark), 1u);
            EXPECT_EQ(SlotThreeAttribute(w.attribute), w.value);
        }

        // A change the controller refuses is reported as the setting unavailable.
        machine.Inject(sim::Fault::Reject().OnBmic(0x63));
        EXPECT_EQ(console.Type("controller slot=3 modify drivernotify=disable"), 1);
        machine.ClearFaults();
        EXPECT_EQ(SlotThreeAttribute("ATTR_NAME_NOTIFY_DRIVER_ON_EVENT"),
                  "ATTR_VALUE_NOTIFY_DRIVER_ON_EVENT_TRUE");

        // The drives' controller information: read while on, not read once off.
        const auto driveReads = [&machine](std::uint64_t mark) {
            std::size_t n = 0;
            for (const sim::CommandRecord& r : machine.Log().Since(mark))
                if (r.device.rfind("drive", 0) == 0 && !r.cdb.empty() &&
                    (r.cdb[0] == 0x28 || r.cdb[0] == 0x88))
                    ++n;
            return n;
        };
        const auto risPublished = [] {
            return kvt_test::FindBelow(kvt_test::ControllerInSlot("3"),
                                       {{"ATTR_NAME_TYPE", "ATTR_VALUE_TYPE_PHYSICAL_DRIVE"},
                                        {"ATTR_NAME_RIS_VALID", "ATTR_VALUE_RIS_VALID_TRUE"}}) !=
                   nullptr;
        };
        EXPECT_EQ(console.Type("controller slot=3 modify readpdctrlinfo=on"), 0);
        std::uint64_t mark = machine.Log().Mark();
        EXPECT_TRUE(risPublished());
        EXPECT_GT(driveReads(mark), 0u);
        EXPECT_EQ(console.Type("controller slot=3 modify readpdctrlinfo=off"), 0);
        mark = machine.Log().Mark();
        EXPECT_FALSE(risPublished());
        EXPECT_EQ(driveReads(mark), 0u);

        // The one firmware that takes a lockup.
        machine.Modify([](sim::Hardware& hw) {
            hw.controllers.at(0)->firmware = "3.57";
            hw.controllers.at(0)->firmwareBuild = 99;
        });
        mark = machine.Log().Mark();
        EXPECT_EQ(console.Type("controller slot=3 modify lockup=now"), 0);
        EXPECT_EQ(kvt_test::BmicWritesSince(machine, 0xFA, mark), 1u);
        machine.Inspect(
            [](const sim::Hardware& hw) { EXPECT_FALSE(SlotThreeState(hw).injectFault.empty()); });
        machine.Inject(sim::Fault::Reject().OnBmic(0xFA));
        EXPECT_EQ(console.Type("controller slot=3 modify lockup"), 1);
        machine.ClearFaults();
        kvt::test::ExpectGolden("console/modify-state-switches.txt",
                                kvt_test::TranscriptWithWrites(console, start));
    });
}

// Values the command line passes with text behind their number: typed so ("12s", "4x"), or
// written with "%f" after the conversion to the operation's units (a bypass threshold of 1040
// KiB is 65 units of 16 KiB, "65.000000"). The operations read the number they begin with; a value
// with no number in front is still refused and sends nothing.
TEST(ModifyControllerStateOverHttp, NumbersWithTextBehindThemAreTakenByTheOperations) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kvt_test::kDefaultMachine, [](sim::Hardware& hw) {
            SupportEverySetting(hw);
            // A settable threshold, read with the controller parameters of a controller that
            // offers HBA mode (dwYetMoreControllerFlags bit 25, beside its own bits 20 and 22).
            hw.controllers.at(0)->largeWriteBypassSupported = true;
            hw.controllers.at(0)->overrides.SetField("IDENTIFY_CONTROLLER",
                                                     "dwYetMoreControllerFlags", 0x02500000);
        });
        sim::Machine& machine = console.Machine();
        constexpr char kThreshold[] = "ATTR_NAME_LARGE_WRITE_CACHE_BYPASS_THRESHOLD_SIZE";
        struct Row {
            const char* line;
            const char* attribute;
            const char* value;
        };
        for (const Row& row : {
                 Row{"controller slot=3 modify postprompttimeout=12s",
                     "ATTR_NAME_POST_PROMPT_TIMEOUT", "12"},
                 Row{"controller slot=3 modify icacheerrorhandling=4x",
                     "ATTR_NAME_ICACHE_ERROR_HANDLING_VALUE", "4"},
                 Row{"controller slot=3 modify writecachebypassthreshold=1040", kThreshold, "65"},
                 Row{"controller slot=3 modify writecachebypassthreshold=16", kThreshold, "1"},
                 Row{"controller slot=3 modify writecachebypassthreshold=512", kThreshold, "32"},
                 Row{"controller slot=3 modify writecachebypassthreshold=default", kThreshold,
                     "65"},
             }) {
            SCOPED_TRACE(row.line);
            const std::uint64_t mark = machine.Log().Mark();
            EXPECT_EQ(console.Type(row.line), 0);
            EXPECT_GT(kvt_test::StateChangesSince(machine, mark), 0u);
            EXPECT_EQ(SlotThreeAttribute(row.attribute), row.value);
        }
        ExpectMachineUnchanged(console, "controller slot=3 modify icacheerrorhandling=?", 1);
        EXPECT_EQ(SlotThreeAttribute("ATTR_NAME_ICACHE_ERROR_HANDLING_VALUE"), "4");
    });
}

// The out-of-band interface while MCTP is active at 222: a switch needs every setting, a reset
// carries the interface alone, keeping MCTP fills in what is active; the plain I2C address is
// sent only when it changes, and a malformed address is refused before anything is looked at.
TEST(ModifyControllerStateOverHttp, OutOfBandInterface) {
    kvt::test::InFreshProcess([] {
        kvt_test::ConsoleOverHttp console(kvt_test::kDefaultMachine, MctpActiveAt222);
        sim::Machine& machine = console.Machine();
        const std::uint64_t start = machine.Log().Mark();
        ASSERT_EQ(SlotThreeAttribute("ATTR_NAME_OOB_ACTIVE_MESSAGING_INTERFACE"),
                  "ATTR_VALUE_OOB_ACTIVE_MESSAGING_INTERFACE_MCTP");
        for (const auto& [line, code] : std::vector<std::pair<const char*, int>>{
                 {"controller slot=3 modify outofband=pbsi clockspeed=400khz", 1},
                 {"controller slot=3 modify i2caddress=DE", 1},
                 {"controller slot=3 modify i2caddress=0xDEF", 1},
                 {"controller slot=3 modify i2caddress=0xg1", 1},
                 {"controller slot=3 ld 1 modify i2caddress=12", 1},
                 {"controller slot=3 modify outofband=?", 0},
                 {"controller slot=3 modify outofband=fast", 1},
                 {"controller slot=3 modify outofband=mctp smbustype=? clockspeed=?", 0},
                 {"controller slot=3 modify outofband=mctp smbustype=fast", 1},
                 {"controller slot=3 modify smbustype=arp", 1},
                 {"controller slot=3 modify i2caddress=?", 0},
                 {"controller slot=3 modify i2caddress=0XDE", 0},
             })
            ExpectMachineUnchanged(console, line, code);

        // The plain address: 0xdf is 223, taken at the next start.
        std::uint64_t mark = machine.Log().Mark();
        EXPECT_EQ(console.Type("controller slot=3 modify i2caddress=0xdf"), 0);
        EXPECT_EQ(kvt_test::BmicWritesSince(machine, 0x80, mark), 1u);
        machine.Inspect(
            [](const sim::Hardware& hw) { EXPECT_EQ(SlotThreeState(hw).i2cAddress, 223); });

        // Keeping MCTP with what is active: sent, no reboot notice. A setting that differs is
        // one.
        mark = machine.Log().Mark();
        EXPECT_EQ(console.Type("controller slot=3 modify outofband=mctp"), 0);
        EXPECT_EQ(kvt_test::BmicWritesSince(machine, 0x80, mark), 1u);
        EXPECT_EQ(SlotThreeAttribute("ATTR_NAME_OOB_PENDING_MESSAGING_INTERFACE"),
                  "ATTR_VALUE_OOB_PENDING_MESSAGING_INTERFACE_MCTP");
        EXPECT_EQ(SlotThreeAttribute("ATTR_NAME_OOB_I2C_PENDING_SLAVE_ADDRESS"), "222");
        EXPECT_EQ(console.Type("controller slot=3 modify outofband=mctp initeids=enable"), 0);
        EXPECT_EQ(SlotThreeAttribute("ATTR_NAME_OOB_I2C_PENDING_MCTP_USE_STATIC_EIDS"),
                  "ATTR_VALUE_OOB_I2C_PENDING_MCTP_USE_STATIC_EIDS_TRUE");
        // Switching to PBSI with every setting.
        EXPECT_EQ(console.Type("controller slot=3 modify outofband=pbsi clockspeed=100khz "
                               "clockstretching=disable i2caddress=0xd0"),
                  0);
        EXPECT_EQ(SlotThreeAttribute("ATTR_NAME_OOB_PENDING_MESSAGING_INTERFACE"),
                  "ATTR_VALUE_OOB_PENDING_MESSAGING_INTERFACE_PBSI");
        EXPECT_EQ(SlotThreeAttribute("ATTR_NAME_OOB_I2C_PENDING_SLAVE_ADDRESS"), "208");

        // A reset: the interface alone, whatever else is on the line.
        mark = machine.Log().Mark();
        EXPECT_EQ(console.Type("controller slot=3 modify outofband=reset smbustype=?"), 0);
        EXPECT_EQ(kvt_test::BmicWritesSince(machine, 0x80, mark), 1u);
        machine.Inspect([](const sim::Hardware& hw) {
            const sim::Controller& c = SlotThreeState(hw);
            EXPECT_EQ(std::vector<std::uint8_t>(c.outOfBand.begin() + 4, c.outOfBand.end()),
                      std::vector<std::uint8_t>(4, 0));
        });
        kvt::test::ExpectGolden("console/modify-state-out-of-band.txt",
                                kvt_test::TranscriptWithWrites(console, start));
    });
}

}  // namespace
