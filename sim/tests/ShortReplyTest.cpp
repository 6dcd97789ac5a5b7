// Short transfers through the real command classes: a read that moved fewer bytes than the
// structure its caller reads fails with kShortTransfer however the device completed it, and the
// request's length shows the bytes that moved, on every path a command takes (controller
// pass-through, SIS direct and wrapped, CSMI SSP, the operating system's SCSI and ATA
// pass-through, ATA PASS-THROUGH carried by SCSI).

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "COMMANDMOD/core/src/atacmds/ATACommands.h"
#include "COMMANDMOD/core/src/bmic/BmicNamedCommands.h"
#include "COMMANDMOD/core/src/bmic/BmicTraits.h"
#include "COMMANDMOD/core/src/nvme/NVMEIdentify.h"
#include "COMMANDMOD/core/src/scsi/EnclosureCommands.h"
#include "COMMANDMOD/core/src/scsi/ScsiCommands.h"
#include "SYSMOD/core/src/discovery/PhysicalDeviceDiscovery.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

using namespace simtest;

// Runs real commands against a simulated machine, cuts their transfers with injected faults, and
// compares the result, the low-level status and the request's length with the number of bytes
// kept. The address string given to a concrete device selects the path, so one read function can
// serve several paths. The BMIC test and the SCSI and ATA test walk tables whose entries build a
// new command for each run. Faults live in the shared machine_ until they are cleared, so loops
// call ClearFaults before each Inject and before each run that must move everything.
class SimShortReplies : public SimCommandTest {
protected:
    // The fixture is built anew for each test, so a fault left installed at the end of one test
    // does not reach the next.
    void SetUp() override { Load("status.json"); }
};

// One BMIC read as the reads and discovery send it.
struct BmicRead {
    const char* name;
    // Selects the command the fault hits, so it must be the opcode that the command from make
    // really sends; otherwise the transfer stays whole and the expected failure does not come.
    std::uint8_t opcode;
    // Returns a new command that the caller owns; the test puts it in a unique_ptr at once. A
    // factory is kept instead of a command so that no run sees the length or status left by an
    // earlier one.
    std::function<BmicCommand*()> make;
};

template <class Command, class... Args>
std::function<BmicCommand*()> Make(Args... args) {
    // The arguments are captured by value because the returned function runs long after Make has
    // returned.
    return [=] { return new Command(args...); };
}

// Each structure here must need more than 200 bytes, the largest cut the test makes, or that pass
// would succeed.
const BmicRead kBmicReads[] = {
    {"identify controller", 0x11, Make<SenseControllerCommand<IdentifyControllerTrait>>()},
    {"feature pages", 0x61, Make<GetSenseFeaturePages>()},
    {"cache status", 0xC1, Make<SenseControllerCommand<SenseControllerCacheConfigStatusTrait>>()},
    {"identify physical drive", 0x15,
     Make<SensePhysicalDriveCommand<IdentifyPhysicalDriveTrait, 1>>(std::uint16_t{0},
                                                                    std::uint8_t{0})},
    {"identify logical drive", 0x10,
     Make<SenseLogicalDriveCommand<IdentifyLogicalDriveTrait>>(std::uint16_t{0})},
    {"logical drive status", 0x12,
     Make<SenseLogicalDriveCommand<SenseLogicalDriveStatusTrait>>(std::uint16_t{0})},
};

TEST_F(SimShortReplies, BmicStructureReadsThatMovedTooLittleFail) {
    for (const BmicRead& read : kBmicReads) {
        // Nothing at all, a few bytes, and a larger part that still falls short of every structure
        // in the table.
        for (const std::uint32_t kept : {0u, 8u, 200u}) {
            SCOPED_TRACE(std::string(read.name) + ", " + std::to_string(kept) + " bytes");
            // The fault of the previous pass is marked Always and would otherwise still be
            // installed beside the new one.
            machine_->ClearFaults();
            machine_->Inject(sim::Fault::Short(kept).OnBmic(read.opcode).Always());
            ConcreteBMICDevice device = Bmic("ctl1");
            std::unique_ptr<BmicCommand> command(read.make());
            EXPECT_FALSE(command->Execute(device));
            // A false result alone would also fit a command that failed for another reason; the
            // status ties the failure to the short transfer.
            EXPECT_EQ(kShortTransfer, command->GetLowLevelStatus());
            EXPECT_EQ(kept, command->GetRequest()->length);
        }
        // The whole structure moved: the read stands, the length is what was asked for.
        machine_->ClearFaults();
        ConcreteBMICDevice device = Bmic("ctl1");
        std::unique_ptr<BmicCommand> command(read.make());
        // The inner loop's trace has gone out of scope here, so the name is added to the message
        // by hand.
        EXPECT_TRUE(command->Execute(device)) << read.name;
        EXPECT_EQ(0u, command->GetLowLevelStatus()) << read.name;
    }
}

// The fault is injected without Always, so it cuts the first Execute and leaves the second one
// whole.
TEST_F(SimShortReplies, ARepeatedExecuteAsksForTheFullLengthAgain) {
    // A command whose length is fixed at construction: the underrun still succeeds (no structure
    // is required), the length shows what moved, and the next Execute asks for all of it again.
    machine_->Inject(sim::Fault::Short(16).OnBmic(0x11));
    ConcreteBMICDevice device = Bmic("ctl1");
    // The request points into the object's own data array, so a RawRead must not be copied: the
    // copy's request would still point at the original's buffer.
    struct RawRead : BmicCommand {
        std::uint8_t data[1024] = {};
        RawRead() {
            request_.opcode = 0x11;
            request_.direction = Interface::SysMod::Command::kDirectionIn;
            request_.buffer = data;
            request_.length = sizeof data;
        }
    } raw;
    // Both executions have to reach the machine; a reply from the command cache would not show
    // what the second request asked for.
    raw.SetBypassCache(true);
    raw.SetDoNotCache(true);
    EXPECT_TRUE(raw.Execute(device));
    EXPECT_EQ(16u, raw.GetRequest()->length);
    EXPECT_TRUE(raw.Execute(device));
    // Had the second Execute reused the length left by the first, it would have asked for 16 bytes
    // and shown 16 here.
    EXPECT_EQ(1024u, raw.GetRequest()->length);
}

TEST_F(SimShortReplies, NvmeIdentifyThatMovedTooLittleFails) {
    // 4095 is the edge case, one byte less than the 4096 bytes of an NVMe Identify structure.
    for (const std::uint32_t kept : {0u, 100u, 4095u}) {
        SCOPED_TRACE(kept);
        machine_->ClearFaults();
        // The fault is bound to the adapter, not to an opcode, and stays active because two
        // commands run in each pass.
        machine_->Inject(sim::Fault::Short(kept).Always().OnAdapter("nvme1"));
        ConcreteNVMEDevice nvme(AdapterAddress("nvme1"));
        NVMEIdentifyController controller;
        EXPECT_FALSE(controller.Execute(nvme));
        EXPECT_EQ(kShortTransfer, controller.GetLowLevelStatus());
        EXPECT_EQ(kept, controller.GetRequest()->length);
        NVMEIdentifyNamespace ns;
        EXPECT_FALSE(ns.Execute(nvme));
        EXPECT_EQ(kShortTransfer, ns.GetLowLevelStatus());
    }
    // The cut to 4095 bytes from the last pass is still active until this call.
    machine_->ClearFaults();
    ConcreteNVMEDevice nvme(AdapterAddress("nvme1"));
    NVMEIdentifyController controller;
    // The serial number below is read from the reply, so the test stops here if the read failed.
    ASSERT_TRUE(controller.Execute(nvme));
    EXPECT_EQ(NVMEIdentify::kSize, controller.GetRequest()->length);
    EXPECT_EQ("ZKNSTATUS001", controller.GetSerialNumber());
}

// What one execution of a SCSI or ATA read left: its result, its low-level status and the
// request's length.
struct ReadOutcome {
    bool ok = false;
    std::uint32_t lowLevel = 0;
    // After an uncut run this is the full size of the transfer, from which the cuts are worked
    // out.
    std::uint32_t moved = 0;
};

template <class Command>
ReadOutcome RunScsiRead(const std::string& address, Command& command) {
    ConcreteSCSIDevice device(address);
    // The same read runs several times at one address, first whole and then cut. Without these two
    // settings a cut run could be answered from the cached whole reply and would not fail.
    command.SetBypassCache(true);
    command.SetDoNotCache(true);
    const bool ok = command.Execute(device);
    return {ok, command.GetLowLevelStatus(), command.GetRequest()->length};
}

// Takes the same steps as RunScsiRead but leaves the command's cache settings as they are.
template <class Command>
ReadOutcome RunAtaRead(const std::string& address, Command& command) {
    ConcreteATADevice device(address);
    const bool ok = command.Execute(device);
    return {ok, command.GetLowLevelStatus(), command.GetRequest()->length};
}

// One read as the reads and discovery send it, on one path. It needs every byte that moves,
// or the first `needs` bytes.
struct DeviceRead {
    std::string name;
    std::string address;
    // Builds its command and buffer inside each call and returns plain values, so runs share no
    // state and nothing refers to the buffer afterwards.
    std::function<ReadOutcome(const std::string&)> run;
    // 0 stands for every byte the uncut run moved. INQUIRY asks for 96 bytes but sets 36 here,
    // since a reply that ends after the product revision is still accepted.
    std::uint32_t needs = 0;
};

// Standard INQUIRY data through the product revision.
constexpr std::uint32_t kInquiryNeeds = 36;

ReadOutcome InquiryRead(const std::string& address) {
    std::uint8_t data[96] = {};
    SCSIIdentify command(data, sizeof data);
    return RunScsiRead(address, command);
}
ReadOutcome AtaIdentifyRead(const std::string& address) {
    ATAIdentify command;
    return RunAtaRead(address, command);
}

// Device indexes of ctl1 in status.json.
constexpr std::uint16_t kShortSasHdd = 0;
// These indexes go through PhysicalAddress into the device's LUN, so they must follow the device
// order in status.json.
constexpr std::uint16_t kShortSasSsd = 2;
constexpr std::uint16_t kShortSataSsd = 3;
constexpr std::uint16_t kShortCageSep = 8;

// Each read first runs whole to learn its size, then runs again with three cuts below what it
// needs.
TEST_F(SimShortReplies, ScsiAndAtaReadsThatMovedTooLittleFailOnEveryPath) {
    sim::Bytes8 expanderSep{};
    machine_->Inspect(
        [&](const sim::Hardware& hw) { expanderSep = hw.hbas[0]->expanders[0]->sepSasAddress; });
    Interface::SysMod::Discovery::LocalLogicalDeviceMap local;
    Common::list<std::string> external;
    Interface::SysMod::Discovery::DiscoverLogicalDevices(AdapterAddress("ctl1"), external, local);
    // Guards the next line, which dereferences the result of Find without a check.
    ASSERT_TRUE(local.Contains(0));
    const std::string logicalDrive = local.Find(0)->second;

    // The kind is passed because PhysicalAddress otherwise writes PHYSICAL_DRIVE.
    const std::string sep = PhysicalAddress("ctl1", kShortCageSep, "SEP");
    const std::string hdd = PhysicalAddress("ctl1", kShortSasHdd);
    const std::string hbaSep = HbaDeviceAddress("hba1", expanderSep, "SEP");
    const std::vector<DeviceRead> reads = {
        // Enclosure discovery (controller pass-through and CSMI SSP).
        {"INQUIRY of a SEP", sep, InquiryRead, kInquiryNeeds},
        {"INQUIRY of a SEP behind a host bus adapter", hbaSep, InquiryRead, kInquiryNeeds},
        {"serial number page of a SEP behind a host bus adapter", hbaSep,
         [](const std::string& a) {
             std::uint8_t page[255] = {};
             VPDPage80 command(page);
             return RunScsiRead(a, command);
         }},
        {"enclosure configuration page", sep,
         [](const std::string& a) {
             // The command receives only a pointer, so the buffer has to be sized by the command's
             // own constant.
             std::vector<std::uint8_t> page(ReadEnclosureConfigurationDiagnosticPage::kPageSize);
             ReadEnclosureConfigurationDiagnosticPage command(page.data());
             return RunScsiRead(a, command);
         }},
        {"enclosure version buffer", sep,
         [](const std::string& a) {
             std::uint8_t buffer[ReadEnclosureSubcomponentVersions::kBufferSize] = {};
             ReadEnclosureSubcomponentVersions command(buffer);
             return RunScsiRead(a, command);
         }},
        {"element descriptor page", sep,
         [](const std::string& a) {
             std::vector<std::uint8_t> page(ReadEnclosureSubcomponentVersions2::kBufferSize);
             ReadEnclosureSubcomponentVersions2 command(page.data());
             return RunScsiRead(a, command);
         }},
        // The erase engine's reads of a drive.
        {"supported VPD pages", hdd,
         [](const std::string& a) {
             std::uint8_t pages[96] = {};
             SCSIReadVPDPage command(pages, sizeof pages, 0x00);
             return RunScsiRead(a, command);
         }},
        {"supported operation code of SANITIZE", PhysicalAddress("ctl1", kShortSasSsd),
         [](const std::string& a) {
             std::uint8_t reply[64] = {};
             SCSIReportSupportedOpCodes command(reply, sizeof reply, 0x48, 0x03, 2);
             return RunScsiRead(a, command);
         }},
        {"REQUEST SENSE", hdd,
         [](const std::string& a) {
             std::uint8_t sense[32] = {};
             SCSIRequestSense command(sense, sizeof sense);
             return RunScsiRead(a, command);
         }},
        {"READ LOG EXT", PhysicalAddress("ctl1", kShortSataSsd),
         [](const std::string& a) {
             std::uint8_t directory[512] = {};
             ATAReadLogExt command(0x00, 0, 1, directory, sizeof directory);
             return RunAtaRead(a, command);
         }},
        {"IDENTIFY DEVICE in ATA PASS-THROUGH", PhysicalAddress("ctl1", kShortSataSsd),
         AtaIdentifyRead},
        // The first-block reader.
        {"READ(10)", hdd,
         [](const std::string& a) {
             // Two blocks of 512 bytes: the cut to half leaves exactly one complete block, which
             // must still count as too short.
             std::uint8_t block[1024] = {};
             SCSIRead10 command(0, block, sizeof block, 512);
             return RunScsiRead(a, command);
         }},
        {"READ(16)", hdd,
         [](const std::string& a) {
             std::uint8_t block[512] = {};
             SCSIRead16 command(0, block, sizeof block, 512);
             return RunScsiRead(a, command);
         }},
        // The logical drive read (as the volume identification reads it).
        {"device identification page", logicalDrive,
         [](const std::string& a) {
             VPDPage83 command;
             return RunScsiRead(a, command);
         }},
        // The other paths.
        {"INQUIRY of the SIS controller", AdapterAddress("ctl3"), InquiryRead, kInquiryNeeds},
        {"INQUIRY wrapped for a drive of the SIS controller", PhysicalAddress("ctl3", 0),
         InquiryRead, kInquiryNeeds},
        {"IDENTIFY DEVICE wrapped for the SIS controller", PhysicalAddress("ctl3", 0),
         AtaIdentifyRead},
        {"INQUIRY in the SCSI pass-through of a disk", DiskAddress("hba1", "exp1-phy3", "SAS"),
         InquiryRead, kInquiryNeeds},
        {"READ(10) in the SCSI pass-through of a disk", DiskAddress("hba1", "exp1-phy3", "SAS"),
         [](const std::string& a) {
             std::uint8_t block[512] = {};
             SCSIRead10 command(0, block, sizeof block, 512);
             return RunScsiRead(a, command);
         }},
        {"IDENTIFY DEVICE in the ATA pass-through of a disk", DiskAddress("hba1", "phy0", "ATA"),
         AtaIdentifyRead},
        {"READ LOG EXT in the ATA pass-through of a disk", DiskAddress("hba1", "phy0", "ATA"),
         [](const std::string& a) {
             std::uint8_t directory[512] = {};
             ATAReadLogExt command(0x00, 0, 1, directory, sizeof directory);
             return RunAtaRead(a, command);
         }},
        {"IDENTIFY DEVICE in the SCSI pass-through of a disk", DiskAddress("hba1", "phy0", "SCSI"),
         AtaIdentifyRead},
    };
    for (const DeviceRead& read : reads) {
        SCOPED_TRACE(read.name);
        machine_->ClearFaults();
        // The uncut run proves that the address and the command work, so a later failure can be
        // put down to the cut.
        const ReadOutcome whole = read.run(read.address);
        ASSERT_TRUE(whole.ok) << LogText(*machine_);
        const std::uint32_t needs = read.needs != 0 ? read.needs : whole.moved;
        ASSERT_GE(whole.moved, needs);
        // needs is unsigned: at 0, needs - 1 would wrap to 4294967295 and cut nothing.
        ASSERT_GT(needs, 0u);
        // For INQUIRY, which needs 36 bytes, the cuts are 0, 18 and 35; a read that needs all of
        // its 512 bytes gets 0, 256 and 511.
        for (const std::uint32_t kept : {0u, needs / 2, needs - 1}) {
            SCOPED_TRACE(std::to_string(kept) + " of " + std::to_string(whole.moved) + " bytes");
            machine_->ClearFaults();
            // No opcode or adapter filter is set, so one line serves every path, whatever command
            // carries the read.
            machine_->Inject(sim::Fault::Short(kept).Always());
            const ReadOutcome cut = read.run(read.address);
            EXPECT_FALSE(cut.ok);
            EXPECT_EQ(kShortTransfer, cut.lowLevel);
            EXPECT_EQ(kept, cut.moved);
        }
    }
}

TEST_F(SimShortReplies, DeviceReportsKeepOnlyTheEntriesThatMoved) {
    namespace Discovery = Interface::SysMod::Discovery;
    const std::string controller = AdapterAddress("ctl1");
    Discovery::PhysicalDeviceResult all;
    const unsigned listed = Discovery::DiscoverCISSPhysicalDevices(controller, all);
    // With two devices or fewer, a report cut to two entries would look the same as a whole one.
    ASSERT_GT(listed, 2u);
    // The second report moves its header and two entries of 24 bytes, whatever its header says.
    machine_->Inject(sim::Fault::Short(8 + 2 * 24).OnScsi(0xC3).After(1).Always());
    Discovery::PhysicalDeviceResult cut;
    // 56 bytes moved, less the 8-byte header, leave 48, which is two entries of 24. After(1) lets
    // the first report through uncut.
    EXPECT_EQ(2u, Discovery::DiscoverCISSPhysicalDevices(controller, cut));
    // A report without its header lists nothing.
    machine_->ClearFaults();
    // 7 bytes is one short of the 8-byte header.
    machine_->Inject(sim::Fault::Short(7).OnScsi(0xC3).Always());
    Discovery::PhysicalDeviceResult none;
    EXPECT_EQ(0u, Discovery::DiscoverCISSPhysicalDevices(controller, none));

    // The walk behind a host bus adapter reads each end device's type and product id: one whose
    // INQUIRY moved less is not taken for a device.
    machine_->ClearFaults();
    const std::string hba = AdapterAddress("hba1");
    Discovery::PhysicalDeviceResult found;
    Discovery::DiscoverCSMIPhysicalDevices(hba, found);
    // The walk has to find a drive while nothing is cut; otherwise the last expectation would also
    // hold for a walk that finds none.
    ASSERT_TRUE(found.Contains(DeviceAddress::kKindPhysicalDrive));
    // The product id fills bytes 16 to 31 of standard INQUIRY data, so a reply of 31 bytes lacks
    // its last character.
    machine_->Inject(sim::Fault::Short(31).OnScsi(0x12).Always());
    Discovery::PhysicalDeviceResult shortInquiry;
    // A new result object is used, since found already holds the drives of the uncut walk.
    Discovery::DiscoverCSMIPhysicalDevices(hba, shortInquiry);
    EXPECT_FALSE(shortInquiry.Contains(DeviceAddress::kKindPhysicalDrive));
}

}  // namespace
