// Discovery against the simulated machine with all of its platform services installed: the
// storage adapters (the default configuration's four lists against golden files, small
// configurations for the special cases), the devices behind controllers and host bus adapters,
// the operating system's disks with their partitions and mount points, rescans, and the IPL
// table read from the simulated ROM.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "COMMANDMOD/core/src/address/DeviceAddressTables.h"
#include "COMMANDMOD/core/src/scsi/ScsiCommands.h"
#include "COMMANDMOD/core/src/transport/ConcreteTransports.h"
#include "COMMON/inc/CopyPtr.h"
#include "COMMON/src/ByteOrder.h"
#include "SYSMOD/core/src/address/DeviceAddress.h"
#include "SYSMOD/core/src/discovery/AdapterDiscovery.h"
#include "SYSMOD/core/src/discovery/OsDisks.h"
#include "SYSMOD/core/src/discovery/PhysicalDeviceDiscovery.h"
#include "SYSMOD/core/src/rom/SystemRomBootTable.h"
#include "SYSMOD/core/src/routing/CommandRouting.h"
#include "SYSMOD/core/src/transfer/NvmeTransfer.h"
#include "SYSMOD/core/tests/SysmodTestSupport.h"
#include "platform/src/DiskIoLayouts.h"
#include "platform/src/FakeClock.h"
#include "platform/src/IoControlCodes.h"
#include "platform/src/Volumes.h"
#include "sim/tests/SimTestSupport.h"

namespace {

using namespace simtest;
namespace Disc = Interface::SysMod::Discovery;
using DeviceAddress::Fields;
using AddressList = Common::list<std::string>;

// Splits into a local and returns it by value, so a test can pick one field in a single
// expression, such as FieldsOf(a)[DeviceAddress::kSlot], and compare it as text.
Fields FieldsOf(const std::string& address) {
    Fields f;
    DeviceAddress::Split(address, f);
    return f;
}

// Keeps the list's order and its duplicates, so tests may compare by position: channels[1] in
// SpecialAdapters or found[i] in the disk test is the second or i-th address that discovery
// listed.
std::vector<Fields> All(const AddressList& list) {
    std::vector<Fields> out;
    for (const std::string& a : list) out.push_back(FieldsOf(a));
    return out;
}

// An address as numbered lines of its non-empty fields, for golden files and failure messages.
std::string Render(const std::string& title, const AddressList& list) {
    // The heading carries the list's own Size(), the entries a counter from the loop. Field lines
    // show the position in Fields, not a name: an address with only fields 0 and 3 set prints
    // "#0", then "0: ..." and "3: ...". Renumbering the field constants therefore changes the
    // golden file, even when no value changed.
    std::string out = "[" + title + "] " + std::to_string(list.Size()) + "\n";
    int n = 0;
    for (const std::string& address : list) {
        const Fields f = FieldsOf(address);
        out += "  #" + std::to_string(n++) + "\n";
        for (std::size_t i = 0; i < f.size(); ++i) {
            if (!f[i].empty()) out += "    " + std::to_string(i) + ": " + f[i] + "\n";
        }
    }
    return out;
}

// Owns one simulated machine and the installation of its services, and holds the result of the
// last adapter discovery. A test loads a machine first, then calls Adapters(), and only then looks
// an adapter up with AdapterByPath(). Whatever a test opens on the machine must be closed again
// before TearDown, which counts the open handles.
class SimDiscovery : public ::testing::Test {
protected:
    // Usable several times in one test, as the rescan tests do. The old services are uninstalled
    // before machine_ is replaced, because the installed set was obtained from the machine that
    // the assignment destroys. The function returns void because gtest's ASSERT macros need that.
    void Load(const std::string& json) {
        scope_.reset();
        machine_ = LoadJson(json);
        ASSERT_TRUE(machine_);
        Install();
    }
    // Same sequence as Load(), but from the configuration on disk under KVT_ROOT_DIR, with the
    // loader's error text streamed into the failure message. Keep the release of scope_ ahead of
    // the move into machine_.
    void LoadDefault() {
        scope_.reset();
        auto loaded =
            sim::Machine::FromFile(std::string(KVT_ROOT_DIR) + "/sim/configs/default.json");
        ASSERT_TRUE(loaded.ok()) << loaded.error;
        machine_ = std::move(loaded.machine);
        Install();
    }
    // Precondition: scope_ is empty. make_unique builds the new scope before the assignment would
    // release an old one, so with an old scope still in place the two lifetimes would overlap and
    // end in the wrong order. Both loaders reset scope_ first for that reason.
    void Install() {
        Platform::ServiceSet set = machine_->Services();
        // The machine's own clock is replaced by the fixture's fake one, so that a test can ask
        // which sleeps went through the platform clock. The CSMI walk test relies on this when it
        // expects clock_.Sleeps() to be empty.
        set.clock = &clock_;
        scope_ = std::make_unique<Platform::ScopedServices>(set);
    }
    void TearDown() override {
        // A failed load can leave machine_ null, and TearDown still runs then. The handle count is
        // the check that every test in the fixture gets without asking for it: a discovery path
        // that returns early without closing its node fails here.
        if (machine_) {
            EXPECT_EQ(0u, machine_->OpenHandleCount()) << "discovery closes every node";
        }
        scope_.reset();
        // The volume cache belongs to discovery and not to the fixture, so destroying the fixture
        // does not empty it. Clearing it here keeps the volumes of one test's machine out of the
        // next test.
        Disc::ClearVolumeCache();
    }
    // Empties the four lists first, so a second call in the same test does not add to the first
    // result. Without an argument the driver-table predicate sorts the adapters; a test passes its
    // own predicate to see a different sorting. The total over all four lists goes to count_.
    void Adapters(Disc::StorageAdapterDiscoveryPredicate* predicate = nullptr) {
        raid_.Clear();
        csmi_.Clear();
        nvme_.Clear();
        other_.Clear();
        Disc::DriverTablePredicate table;
        count_ = Disc::DiscoverStorageAdapters(raid_, csmi_, nvme_, other_,
                                               predicate ? predicate : &table);
    }
    // Translates a configuration id such as "raid" to the node path the machine gave that adapter,
    // then returns the first discovered address with this path, whichever list it ended up in. An
    // empty string means that discovery listed no such adapter. Needs Adapters() to have run on
    // the current machine.
    std::string AdapterByPath(const std::string& id) {
        const std::string path = machine_->AdapterPath(id);
        for (const AddressList* list : {&raid_, &csmi_, &nvme_, &other_}) {
            for (const std::string& a : *list) {
                if (FieldsOf(a)[DeviceAddress::kNodePath] == path) return a;
            }
        }
        return std::string();
    }
    std::string AllText() {
        return Render("raid", raid_) + Render("csmi", csmi_) + Render("nvme", nvme_) +
               Render("other", other_);
    }
    // Counts from the loading of the machine onwards, since a new machine brings a new log.
    // Without smpFunction each record of the transport counts; with it only records of that
    // function do, so Count(CsmiSmp, 0x10) gives the number of phys asked and leaves the other SMP
    // requests out.
    std::size_t Count(sim::Transport transport,
                      std::optional<std::uint8_t> smpFunction = std::nullopt) {
        std::size_t n = 0;
        for (const auto& r : machine_->Log().Records()) {
            if (r.transport == transport && (!smpFunction || r.smpFunction == smpFunction)) ++n;
        }
        return n;
    }

    // Declaration order matters. Members are destroyed in reverse, so scope_ goes before machine_
    // and clock_, to which the installed service set points. Moving scope_ above either of them
    // would leave services installed that refer to destroyed objects.
    Platform::FakeClock clock_;
    std::unique_ptr<sim::Machine> machine_;
    std::unique_ptr<Platform::ScopedServices> scope_;
    AddressList raid_, csmi_, nvme_, other_;
    // The return value of the last discovery, to be compared with the list sizes: in
    // SpecialAdapters 3 RAID adapters and 5 others make 8, which also shows that the CSMI and NVMe
    // lists stayed empty.
    unsigned count_ = 0;
};

// ---- storage adapters
// --------------------------------------------------------------------------------

TEST_F(SimDiscovery, DefaultConfigurationAdapterLists) {
    LoadDefault();
    Adapters();
    // The four adapters are spread over the lists here. The next test finds the same four in
    // other_ alone, so the predicate decides the list and not whether an adapter is reported.
    EXPECT_EQ(4u, count_);
    kvt::test::ExpectGolden("adapters_default.txt", AllText());
    // A discovery pass reads; it changes nothing.
    EXPECT_TRUE(machine_->Log().StateChangesSince(0).empty());
}

TEST_F(SimDiscovery, BasePredicateCallsEveryAdapterOther) {
    LoadDefault();
    // The base class is used directly, in place of the table-driven predicate derived from it that
    // Adapters() takes by default. It recognises no driver, which makes it the baseline for what
    // the table adds.
    Disc::StorageAdapterDiscoveryPredicate base;
    Adapters(&base);
    EXPECT_EQ(0u, raid_.Size());
    EXPECT_EQ(4u, other_.Size());
    for (const Fields& f : All(other_)) {
        EXPECT_EQ("DUMB_HBA", f[DeviceAddress::kNodeKind]);
        // Without a table entry no driver file name is known, and the service name stands in both
        // fields. The "plain" adapter in SpecialAdapters shows the same fallback under the table
        // predicate.
        EXPECT_EQ(f[DeviceAddress::kDriverService], f[DeviceAddress::kDriverFile]);
    }
}

// Each entry differs in one respect that discovery treats specially: driver service, controller
// state, missing PCI identity, IDE channels. Ids are what AdapterByPath() looks up. The literal is
// raw, so a doubled backslash reaches the JSON parser as an escape and ROOT\\ATAPI_PORT is parsed
// with a single backslash. The fault applies to "sis" only, so the other adapters answer normally.
constexpr char kSpecialAdapters[] = R"({
  "controllers": [
    {"id": "raid", "slot": 3, "model": "ZK RA-420", "serial": "ZKTA0000001",
     "pci": {"vendor": "0xC1A0", "device": "0x0301", "subvendor": "0xC1A0", "subdevice": "0x0A41", "address": "0000:03:00.0"},
     "driver": {"service": "zktsas3", "name": "zktsas3.sys", "version": "10.4.2.0", "fileVersion": "10.4.2.0 Pass 3"},
     "drives": [{"at": "1I:1:1", "gb": 300}]},
    {"id": "storport", "slot": 7, "model": "ZK RA-420", "serial": "ZKTA0000004",
     "pci": {"vendor": "0xC1A0", "device": "0x0302"}, "driver": {"service": "ZKTCISS3"}},
    {"id": "failed", "protocol": "pqi", "slot": 4, "model": "ZK RA-1680", "serial": "ZKTA0000002",
     "pci": {"vendor": "0xC1A0", "device": "0x0401"}, "state": {"status": "failed", "failureCode": "0x1234"}},
    {"id": "sis", "protocol": "sis", "slot": 6, "model": "ZK RS-3100", "serial": "ZKTA0000003",
     "pci": {"vendor": "0xC1A0", "device": "0x0285"}}
  ],
  "others": [
    {"id": "atapi", "hardwareIds": ["ROOT\\ATAPI_PORT"], "driver": {"service": "ATAPI"}, "description": "ATAPI port"},
    {"id": "iscsi", "hardwareIds": ["ROOT\\ISCSIPRT"], "driver": {"service": "iScsiPrt"}},
    {"id": "plain", "pci": {"vendor": "0xC4D0", "device": "0x1234", "subvendor": "0xC4D1", "subdevice": "0x0001",
     "address": "0000:0a:00.0"}, "driver": {"service": "zkstor", "name": "zkstor.sys", "version": "2.1.0.0"},
     "uiNumber": 9, "description": "ZK plain storage"},
    {"id": "ide", "pci": {"vendor": "0xC4D0", "device": "0x7111", "address": "0000:00:1f.1"},
     "driver": {"service": "pciide"}, "ideChannels": 2,
     "disks": [{"channel": 0, "gb": 80}, {"channel": 1, "gb": 160}, {"channel": 1, "gb": 40}]}
  ],
  "faults": [{"action": "error", "adapter": "sis", "ioctl": "0x4D008", "times": 0}]
})";

TEST_F(SimDiscovery, SpecialAdapters) {
    Load(kSpecialAdapters);
    // Must exist before Adapters() runs, because the message about the SIS controller is written
    // during discovery and is searched for further down.
    sysmodtest::LogCapture log(8);
    Adapters();
    SCOPED_TRACE(AllText());
    // The three are "raid", "storport" and "failed": a controller in a failed state is still
    // listed as a RAID adapter. The five others are "sis", "atapi", "plain" and one entry for each
    // of the two IDE channels; the IDE controller does not appear as an entry of its own. Both
    // sizes are asserted because the later lookups make no sense without them.
    ASSERT_EQ(3u, raid_.Size());
    ASSERT_EQ(5u, other_.Size());  // the iSCSI port has no PCI identity and is not "ATAPI": dropped
    EXPECT_EQ(8u, count_);

    // Third-generation SAS RAID driver: slot from the short configuration, Pass from the file
    // version.
    Fields raid = FieldsOf(AdapterByPath("raid"));
    EXPECT_EQ("ARRAY_CONTROLLER", raid[DeviceAddress::kNodeKind]);
    // Protocols are compared as decimal text. In this document's expectations 0 goes with the
    // plain RAID controller, 2 with "sis", 3 with the CSMI adapter, 4 with "pqi" and 5 with disks
    // found through the operating system.
    EXPECT_EQ("0", raid[DeviceAddress::kProtocol]);
    EXPECT_EQ("CISS:0000000000000000", raid[DeviceAddress::kTarget]);
    EXPECT_EQ("OK", raid[DeviceAddress::kNodeState]);
    EXPECT_EQ("S:3", raid[DeviceAddress::kSlot]);
    EXPECT_EQ("ZKTA0000001", raid[DeviceAddress::kSerialNumber]);
    // Ten hex digits: four for the PCI segment, then two each for bus, device and function. The
    // configured 0000:03:00.0 becomes 0000 03 00 00.
    EXPECT_EQ("0000030000", raid[DeviceAddress::kPciLocation]);
    EXPECT_EQ("zktsas3.sys", raid[DeviceAddress::kDriverFile]);
    EXPECT_EQ("10.4.2.0 Pass 3", raid[DeviceAddress::kDriverVersion]);
    EXPECT_EQ("NO", raid[DeviceAddress::kDriverSupport]);
    // Same controller model as "raid" but a different driver service, ZKTCISS3 in place of
    // zktsas3. The support field follows the driver, hence NO above and YES:ENABLED here.
    EXPECT_EQ("YES:ENABLED", FieldsOf(AdapterByPath("storport"))[DeviceAddress::kDriverSupport]);

    // A failed queue-interface controller: its state and code, nothing of its configuration.
    Fields failed = FieldsOf(AdapterByPath("failed"));
    EXPECT_EQ("4", failed[DeviceAddress::kProtocol]);
    // The failure code is appended to the state in hex without a prefix: 0x1234 in the
    // configuration reads FAILED:1234.
    EXPECT_EQ("FAILED:1234", failed[DeviceAddress::kNodeState]);
    // The configuration does give this controller a serial number, ZKTA0000002. The empty field
    // shows that discovery did not obtain it from a failed controller, and an empty text, not a
    // placeholder such as UNKNOWN, is what callers see.
    EXPECT_EQ("", failed[DeviceAddress::kSerialNumber]);
    EXPECT_EQ("", failed[DeviceAddress::kPciLocation]);

    // The SIS controller whose miniport address cannot be resolved.
    Fields sis = FieldsOf(AdapterByPath("sis"));
    // Although "sis" is configured as a controller, the injected error demotes it to a plain
    // adapter in other_. Its protocol stays 2, so only the node kind and the log message tell what
    // happened.
    EXPECT_EQ("DUMB_HBA", sis[DeviceAddress::kNodeKind]);
    EXPECT_EQ("2", sis[DeviceAddress::kProtocol]);
    EXPECT_EQ("dravhba.sys", sis[DeviceAddress::kDriverFile]);
    EXPECT_NE(std::string::npos, log.Text().find("Virtual SEP node was not found"));

    // ATAPI without PCI identifiers.
    Fields atapi = FieldsOf(AdapterByPath("atapi"));
    // Absent identifiers are written as eight zeros and not as an empty field, so the field keeps
    // its width of four digits for vendor and four for device.
    EXPECT_EQ("00000000", atapi[DeviceAddress::kPciIds]);
    EXPECT_EQ("00000000", atapi[DeviceAddress::kPciSubsystemIds]);
    EXPECT_EQ("DUMB_HBA", atapi[DeviceAddress::kNodeKind]);
    EXPECT_EQ("ATAPI port", atapi[DeviceAddress::kDescription]);

    // An unlisted driver.
    Fields plain = FieldsOf(AdapterByPath("plain"));
    // Vendor and device are joined without a separator, so 0xC4D0 and 0x1234 give C4D01234. The
    // subsystem field below is built in the same way from 0xC4D1 and 0x0001.
    EXPECT_EQ("C4D01234", plain[DeviceAddress::kPciIds]);
    EXPECT_EQ("C4D10001", plain[DeviceAddress::kPciSubsystemIds]);
    // The service is reported in upper case, though configured as "zkstor". The driver file
    // repeats it even though the configuration names zkstor.sys, because the driver table has no
    // entry to take a file name from.
    EXPECT_EQ("ZKSTOR", plain[DeviceAddress::kDriverService]);
    EXPECT_EQ("ZKSTOR", plain[DeviceAddress::kDriverFile]);
    EXPECT_EQ("2.1.0.0", plain[DeviceAddress::kDriverVersion]);
    // There is no controller configuration to read a slot from, so the number is the device node's
    // UI number, 9. The IDE controller has none configured, and its channels show UNKNOWN.
    EXPECT_EQ("S:9", plain[DeviceAddress::kSlot]);
    // Compare the "raid" controller's 0000030000. Here the first four digits are FFFF although the
    // configured address starts with segment 0000; bus 0A, device 00 and function 00 follow as
    // usual.
    EXPECT_EQ("FFFF0A0000", plain[DeviceAddress::kPciLocation]);
    EXPECT_EQ("ZK plain storage", plain[DeviceAddress::kDescription]);

    // The IDE channels carry their controller's identity, description and location.
    std::vector<Fields> channels;
    // The channel field is filled only for IDE channels, which makes it the way to pick them out
    // of other_. They keep their order in that list, so channels[0] must be Channel 0.
    for (const Fields& f : All(other_)) {
        if (!f[DeviceAddress::kIdeChannel].empty()) channels.push_back(f);
    }
    ASSERT_EQ(2u, channels.size());
    for (std::size_t c = 0; c < 2; ++c) {
        SCOPED_TRACE(c);
        EXPECT_EQ("Channel " + std::to_string(c), channels[c][DeviceAddress::kIdeChannel]);
        EXPECT_EQ("C4D07111", channels[c][DeviceAddress::kPciIds]);
        // Configured as 0000:00:1f.1, so after FFFF come bus 00, device 1F and function 01. Both
        // channels report the location of the one controller they belong to.
        EXPECT_EQ("FFFF001F01", channels[c][DeviceAddress::kPciLocation]);
        EXPECT_EQ("Standard Dual Channel PCI IDE Controller",
                  channels[c][DeviceAddress::kDescription]);
        // find() returning 0 is a prefix test. The rest of the instance path is left open, and the
        // comparison after the loop only requires it to be the same for both channels.
        EXPECT_EQ(0u, channels[c][DeviceAddress::kControllerPath].find("PCI\\VEN_C4D0&DEV_7111"));
        EXPECT_EQ("UNKNOWN", channels[c][DeviceAddress::kSlot]);
    }
    EXPECT_EQ(channels[0][DeviceAddress::kControllerPath],
              channels[1][DeviceAddress::kControllerPath]);

    // The IDE channel adapter yields the disks of its own channel only.
    AddressList disks;
    // The configuration puts its three disks on channels 0, 1 and 1, so the expected results are 1
    // and 2. If the channel number were ignored, both calls would return 3. Join() turns the
    // edited or split fields back into the address text that discovery takes.
    EXPECT_EQ(1u, Disc::DiscoverAdapterChildren(DeviceAddress::Join(channels[0]), disks));
    EXPECT_EQ(2u, Disc::DiscoverAdapterChildren(DeviceAddress::Join(channels[1]), disks));
    for (const Fields& d : All(disks)) {
        EXPECT_EQ("ATA", d[DeviceAddress::kBusType]);
        // No identifier property on these disks: the identification page gives the NAA.
        EXPECT_EQ(16u, d[DeviceAddress::kUniqueId].size());
    }
}

TEST_F(SimDiscovery, SlotNumbersOnACellPlatform) {
    Load(R"({"cellPlatform": true, "controllers": [
    {"id": "c37", "slot": 37, "model": "ZK RA-420", "serial": "ZKTC1", "pci": {"vendor": "0xC1A0", "device": "0x0301"}},
    {"id": "cbig", "slot": 1, "uiNumber": 123456, "model": "ZK RA-420", "serial": "ZKTC2",
     "pci": {"vendor": "0xC1A0", "device": "0x0301"}},
    {"id": "cnone", "slot": 0, "model": "ZK RA-420", "serial": "ZKTC3", "pci": {"vendor": "0xC1A0", "device": "0x0301"}}]})");
    Adapters();
    // On a cell platform the slot has the prefix C and six parts, and the small number 37 lands in
    // the last of them with zeros before it. Other platforms give the short S: form seen in
    // SpecialAdapters.
    EXPECT_EQ("C:0:0:0:0:0:37", FieldsOf(AdapterByPath("c37"))[DeviceAddress::kSlot]);
    // The UI number 123456 yields no usable location. The form with its six parts is kept and each
    // part reads UNKNOWN, whereas slot 0 below means that no slot is known at all and gives a bare
    // UNKNOWN without the prefix.
    EXPECT_EQ("C:UNKNOWN:UNKNOWN:UNKNOWN:UNKNOWN:UNKNOWN:UNKNOWN",
              FieldsOf(AdapterByPath("cbig"))[DeviceAddress::kSlot]);
    EXPECT_EQ("UNKNOWN", FieldsOf(AdapterByPath("cnone"))[DeviceAddress::kSlot]);
}

// ---- devices behind a controller
// -------------------------------------------------------------------------

constexpr char kPhysical[] = R"({
  "controllers": [{"id": "ctl", "slot": 1, "model": "ZK RA-420", "serial": "ZKTP1",
    "pci": {"vendor": "0xC1A0", "device": "0x0301", "subvendor": "0xC1A0", "subdevice": "0x0E2E"},
    "enclosures": [{"port": "1I", "box": 1, "bays": 4}],
    "drives": [{"at": "1I:1:1", "gb": 300}, {"at": "1I:1:2", "gb": 300}],
    "devices": [{"kind": "tape", "index": 300}, {"kind": "expander"}, {"kind": "controller", "number": 2, "masked": true},
                {"kind": "other", "type": 4}, {"kind": "tape", "masked": true}],
    "logicalDrives": [{"raid": "1", "drives": ["1I:1:1", "1I:1:2"], "gb": 50},
                      {"raid": "1", "drives": ["1I:1:1", "1I:1:2"], "gb": 50, "external": true},
                      {"raid": "1", "drives": ["1I:1:1", "1I:1:2"], "gb": 50, "number": 7}]}],
  "hbas": [{"id": "hba", "slot": 2, "model": "ZK HB-9208", "serial": "ZKH1", "pci": {"vendor": "0xC2B0", "device": "0x0087"},
    "sasAddress": "500C1A0040000000", "phys": 8,
    "drives": [{"phy": 0, "gb": 100, "sasAddress": "500C1A0040000010"},
               {"phy": 1, "kind": "sata-ssd", "gb": 100, "sasAddress": "500C1A0040000011"}],
    "expanders": [
      {"id": "e1", "phys": [4, 5], "phyCount": 12, "sasAddress": "500C1A0040000100",
       "drives": [{"phy": 3, "gb": 100, "sasAddress": "500C1A0040000012"}]},
      {"id": "e2", "parent": "e1", "parentPhy": 6, "phyCount": 8, "sep": true, "fanout": true,
       "sasAddress": "500C1A0040000200", "links": [{"phy": 5, "expander": "e1"}],
       "drives": [{"phy": 2, "gb": 100, "sasAddress": "500C1A0040000013"}]}]}]
})";

// Assembles a controller's address from what the simulator knows, so the tests of device discovery
// do not depend on adapter discovery working. Only the fields set here are filled. The subsystem
// id is fixed to the one "ctl" has in kPhysical and is used for every adapter. An unknown id gives
// an empty string.
std::string ControllerAddress(sim::Machine& m, const std::string& id) {
    for (const auto& a : m.Adapters()) {
        if (a.id != id) continue;
        Fields f;
        f[DeviceAddress::kControllerPath] = "SIM\\" + id;
        f[DeviceAddress::kNodePath] = a.path;
        f[DeviceAddress::kPciSubsystemIds] = "C1A00E2E";
        f[DeviceAddress::kProtocol] = a.protocol;
        f[DeviceAddress::kTarget] = a.target;
        f[DeviceAddress::kNodeKind] = a.nodeKind;
        return DeviceAddress::Join(f);
    }
    return std::string();
}

TEST_F(SimDiscovery, ControllerReportGivesEveryKindWithItsNumber) {
    Load(kPhysical);
    Disc::PhysicalDeviceResult result;
    const std::string ctl = ControllerAddress(*machine_, "ctl");
    // Two drives, the enclosure's SEP, the unmasked tape, the expander, the external controller
    // and the unknown device make seven. The external controller counts although it is configured
    // as masked; the masked tape does not.
    EXPECT_EQ(7u, Disc::DiscoverUnmaskedPhysicalDevices(ctl, result));
    // One expected entry of the result map: the numeric kind that is its key, the node kind text
    // in its addresses, and the device numbers in the order of the list.
    struct Row {
        std::uint16_t kind;
        const char* node;
        std::vector<std::string> numbers;
    };
    // The numbers show where each comes from. Drives take 0 and 1 and the SEP the next, 2. The
    // tape's index is configured as 300, and the expander and the unknown device continue with 301
    // and 302. The external controller uses its own configured number 2 and takes none out of that
    // sequence, so a number is unique only within its kind.
    const Row rows[] = {{0, "PHYSICAL_DRIVE", {"0", "1"}},
                        {6, "SEP", {"2"}},
                        {1, "TAPE_DRIVE", {"300"}},
                        {5, "EXPANDER", {"301"}},
                        {7, "EXTERNAL_ARRAY_CONTROLLER", {"2"}},
                        {4, "UNKNOWN", {"302"}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.node);
        const auto it = result.Find(row.kind);
        // Fatal on purpose, because the loop below dereferences the iterator.
        ASSERT_NE(result.end(), it);
        std::vector<std::string> numbers;
        for (const Fields& f : All(it->second)) {
            numbers.push_back(f[DeviceAddress::kDeviceNumber]);
            EXPECT_EQ(row.node, f[DeviceAddress::kNodeKind]);
            EXPECT_EQ("0", f[DeviceAddress::kProtocol]);
            EXPECT_EQ("CISS:0000000000000000", f[DeviceAddress::kParentTarget]);
            EXPECT_EQ(machine_->AdapterPath("ctl"), f[DeviceAddress::kNodePath]);
            // Five characters for "CISS:" and sixteen hex digits for the eight-byte address.
            EXPECT_EQ(21u, f[DeviceAddress::kTarget].size());
        }
        EXPECT_EQ(row.numbers, numbers);
    }
    EXPECT_EQ(6u, result.Size());  // six kinds; the masked tape is left out
    // Two report commands.
    EXPECT_EQ(2u, Count(sim::Transport::Ciss));
    // A drive found this way is reached by its address.
    const Fields drive = FieldsOf(*result.Find(0)->second.begin());
    EXPECT_EQ("CISS:0000000000000001", drive[DeviceAddress::kTarget]);
}

TEST_F(SimDiscovery, LogicalDevicesLocalAndExternal) {
    Load(kPhysical);
    AddressList external;
    Disc::LocalLogicalDeviceMap local;
    // The count covers both outputs: one external drive in the list and two local ones in the map.
    // The map is keyed by logical drive number, so the drive configured with number 7 is found
    // under 7 and not under its position.
    EXPECT_EQ(3u,
              Disc::DiscoverLogicalDevices(ControllerAddress(*machine_, "ctl"), external, local));
    ASSERT_EQ(1u, external.Size());
    ASSERT_EQ(2u, local.Size());
    const Fields ext = FieldsOf(*external.begin());
    EXPECT_EQ("EXTERNAL_LOGICAL_DEVICE", ext[DeviceAddress::kNodeKind]);
    EXPECT_EQ("1", ext[DeviceAddress::kDeviceNumber]);
    // This controller model's external volume identifiers come with reversed 4-byte groups.
    EXPECT_EQ(
        "001A0C60"
        "0101005E"
        "00000000"
        "01000000",
        ext[DeviceAddress::kUniqueId]);
    const Fields seven = FieldsOf(local.Find(7)->second);
    EXPECT_EQ("LOCAL_LOGICAL_DEVICE", seven[DeviceAddress::kNodeKind]);
    EXPECT_EQ(
        "600C1A005E000101"
        "0000000000000007",
        seven[DeviceAddress::kUniqueId]);
    // The drive number is in the first byte, 07, and the fourth byte is 40. Compare the external
    // drive in AnExternalLogicalDriveNamesItsBoxInLunByteTwo, whose address has two further bytes
    // set.
    EXPECT_EQ("CISS:0700004000000000", seven[DeviceAddress::kTarget]);

    // A logical drive the report did not list gets a "BMIC:" address once.
    EXPECT_TRUE(Disc::LogicalDeviceAddressForNumber(ControllerAddress(*machine_, "ctl"), 9, local));
    EXPECT_FALSE(
        Disc::LogicalDeviceAddressForNumber(ControllerAddress(*machine_, "ctl"), 9, local));
    EXPECT_EQ("BMIC:9", FieldsOf(local.Find(9)->second)[DeviceAddress::kTarget]);
    // The kind text ends in DRIVE here but in DEVICE for a drive that came from the report. Code
    // that compares node kinds has to know both spellings.
    EXPECT_EQ("LOCAL_LOGICAL_DRIVE", FieldsOf(local.Find(9)->second)[DeviceAddress::kNodeKind]);
}

TEST_F(SimDiscovery, ShrinkingReportReadsNoStaleEntries) {
    Load(R"({"controllers": [{"id": "ctl", "slot": 1, "model": "ZK RA-420", "serial": "ZKTS1",
    "pci": {"vendor": "0xC1A0", "device": "0x0301"},
    "drives": [{"at": "1I:1:1", "gb": 300}, {"at": "1I:1:2", "gb": 300}, {"at": "1I:1:3", "gb": 300}],
    "logicalDrives": [{"raid": "0", "drives": ["1I:1:1"], "gb": 10}, {"raid": "0", "drives": ["1I:1:2"], "gb": 10},
                      {"raid": "0", "drives": ["1I:1:3"], "gb": 10}]}]})");
    // The hardware has three drives of each sort, but a report cut to 24 bytes holds an eight-byte
    // header and only two eight-byte entries: 24 - 8 = 16 = 2 * 8. One fault is set for each of
    // the two report commands, and both are in place before the first discovery.
    machine_->Inject(sim::Fault::Shrinking(24).OnScsi(0xC3));
    machine_->Inject(sim::Fault::Shrinking(24).OnScsi(0xC2));
    const std::string ctl = ControllerAddress(*machine_, "ctl");
    Disc::PhysicalDeviceResult result;
    // Two, not three: the number of entries has to follow the report that was actually received.
    // Trusting an earlier, larger size would read a third entry from bytes this answer did not
    // fill.
    EXPECT_EQ(2u, Disc::DiscoverUnmaskedPhysicalDevices(ctl, result));
    ASSERT_EQ(1u, result.Size());
    std::vector<std::string> numbers;
    for (const Fields& f : All(result.Find(0)->second))
        numbers.push_back(f[DeviceAddress::kDeviceNumber]);
    EXPECT_EQ((std::vector<std::string>{"0", "1"}), numbers);

    AddressList external;
    Disc::LocalLogicalDeviceMap local;
    EXPECT_EQ(2u, Disc::DiscoverLogicalDevices(ctl, external, local));
    EXPECT_TRUE(local.Contains(0));
    EXPECT_TRUE(local.Contains(1));
    // Drive 2 exists in the hardware but was not in the shortened report, so it must be absent and
    // not appear as an entry made from leftover bytes.
    EXPECT_FALSE(local.Contains(2));
}

// Formats a CSMI target the way discovery writes it, from the adapter's phy and the SAS address,
// so that the expected lines below show their two variable parts only.
std::string Sas(const std::string& phy, const std::string& sas) {
    return "CSMI:" + phy + ":" + sas;
}

TEST_F(SimDiscovery, CsmiWalkThroughWidePortAndCascadedExpanders) {
    Load(kPhysical);
    Disc::PhysicalDeviceResult result;
    // Two drives directly on the adapter, one behind each expander, the two expanders and the SES
    // device: seven.
    EXPECT_EQ(7u,
              Disc::DiscoverUnmaskedPhysicalDevices(ControllerAddress(*machine_, "hba"), result));
    std::vector<std::string> seen;
    // The map is walked in order of kind, so the lines come as drives (0), expanders (5) and then
    // the SEP (6), and within a kind in the order of the walk. The expected list depends on this
    // order.
    for (const auto& [kind, list] : result) {
        for (const Fields& f : All(list)) {
            EXPECT_EQ("3", f[DeviceAddress::kProtocol]);
            seen.push_back(std::to_string(kind) + " " + f[DeviceAddress::kNodeKind] + " " +
                           f[DeviceAddress::kTarget] + " <- " + f[DeviceAddress::kParentTarget]);
        }
    }
    // The parent of a device attached directly to the adapter is written as phy 0 with an address
    // of zeros, not as an empty field.
    const std::string none = Sas("0", "0000000000000000");
    // The first expander is attached through phys 4 and 5, and the port is named by phy 4 alone.
    // Everything below it keeps that phy, however deep: a device is identified by the adapter phy
    // through which it is reached plus its own SAS address. The parent is the expander directly
    // above, not the first one of the chain.
    const std::vector<std::string> expected = {
        "0 PHYSICAL_DRIVE " + Sas("0", "500C1A0040000010") + " <- " + none,
        "0 PHYSICAL_DRIVE " + Sas("1", "500C1A0040000011") + " <- " + none,
        "0 PHYSICAL_DRIVE " + Sas("4", "500C1A0040000012") + " <- " + Sas("4", "500C1A0040000100"),
        "0 PHYSICAL_DRIVE " + Sas("4", "500C1A0040000013") + " <- " + Sas("4", "500C1A0040000200"),
        "5 EXPANDER " + Sas("4", "500C1A0040000100") + " <- " + none,
        "5 EXPANDER " + Sas("4", "500C1A0040000200") + " <- " + Sas("4", "500C1A0040000100"),
    };
    std::vector<std::string> withoutSep;
    std::string sep;
    for (const std::string& s : seen) {
        // rfind() with position 0 tests for a prefix. The SEP's line is taken out because the
        // configuration gives that device no SAS address of its own, so only its parent can be
        // predicted.
        if (s.rfind("6 SEP ", 0) == 0) {
            sep = s;
        } else {
            withoutSep.push_back(s);
        }
    }
    EXPECT_EQ(expected, withoutSep);
    // The SES device on the cascaded expander's virtual phy.
    EXPECT_NE(std::string::npos, sep.find(" <- " + Sas("4", "500C1A0040000200"))) << sep;
    // Each expander once: one REPORT GENERAL and one DISCOVER per phy, whatever the wide port and
    // the loop back from e2 to e1 offer.
    EXPECT_EQ(2u, Count(sim::Transport::CsmiSmp, 0x00));
    // Expander e1 has 12 phys and e2 has 8, which makes 20 requests. Following both phys of the
    // wide port, or the link from e2 back to e1, as if they led to new expanders would repeat some
    // of them and raise the count.
    EXPECT_EQ(12u + 8u, Count(sim::Transport::CsmiSmp, 0x10));
    // A pause before each phy, counted by the simulator, not slept on the platform clock.
    EXPECT_EQ(20u * 50u, machine_->PacedMilliseconds());
    EXPECT_TRUE(clock_.Sleeps().empty());
}

TEST_F(SimDiscovery, CsmiWalkStopsAtABoundedCascade) {
    // Builds a chain of 18 expanders, x0 to x17, each attached to phy 2 of the one before it. The
    // chain has to be longer than the limit: if kMaxExpanderDepth is ever raised above 17, the
    // loop needs more steps for the expected counts to hold.
    std::string expanders = R"({"id": "x0", "phy": 0, "phyCount": 4})";
    for (int i = 1; i < 18; ++i) {
        expanders += R"(, {"id": "x)" + std::to_string(i) + R"(", "parent": "x)" +
                     std::to_string(i - 1) + R"(", "parentPhy": 2, "phyCount": 4})";
    }
    Load(R"({"hbas": [{"id": "hba", "slot": 2, "model": "ZK HB-9208", "serial": "ZKH1",
    "pci": {"vendor": "0xC2B0", "device": "0x0087"}, "phys": 2, "expanders": [)" +
         expanders + "]}]}");
    Disc::PhysicalDeviceResult result;
    // One more device than the depth limit. The last expander is still seen as an attached device
    // when its parent's phys are read and is listed, but it is not entered. Therefore only
    // kMaxExpanderDepth expanders receive a REPORT GENERAL below.
    EXPECT_EQ(static_cast<unsigned>(Disc::kMaxExpanderDepth + 1),
              Disc::DiscoverUnmaskedPhysicalDevices(ControllerAddress(*machine_, "hba"), result));
    EXPECT_EQ(static_cast<std::size_t>(Disc::kMaxExpanderDepth),
              Count(sim::Transport::CsmiSmp, 0x00));
}

TEST_F(SimDiscovery, CsmiAdapterThatCannotBeOpened) {
    Load(kPhysical);
    // The fault is limited to the adapter's open and must be injected before discovery. The
    // failure is reported as zero devices plus a log line with the platform's error code, 5 for
    // access denied, written as eight hex digits.
    machine_->Inject(sim::Fault::FailOpen(Platform::kErrorAccessDenied).OnAdapter("hba"));
    sysmodtest::LogCapture log(8);
    Disc::PhysicalDeviceResult result;
    EXPECT_EQ(0u,
              Disc::DiscoverUnmaskedPhysicalDevices(ControllerAddress(*machine_, "hba"), result));
    EXPECT_NE(std::string::npos,
              log.Text().find("Node open failed in DiscoverCSMIPhysicalDevices. Code: 0x00000005"));
}

// ---- operating-system disks and volumes
// ----------------------------------------------------------------

constexpr char kDisks[] = R"({
  "controllers": [{"id": "ctl", "slot": 1, "model": "ZK RA-420", "serial": "ZKTD1",
    "pci": {"vendor": "0xC1A0", "device": "0x0301"},
    "drives": [{"at": "1I:1:1", "gb": 300}, {"at": "1I:1:2", "gb": 300}],
    "logicalDrives": [
      {"raid": "1", "drives": ["1I:1:1", "1I:1:2"], "gb": 20, "name": "sys",
       "partitions": {"style": "mbr", "entries": [{"mib": 100, "type": "basic", "mount": ["C:\\", "D:\\mnt\\"]},
                                                  {"mib": 500, "type": "ldm"}]}},
      {"raid": "1", "drives": ["1I:1:1", "1I:1:2"], "gb": 10, "name": "data",
       "partitions": {"style": "gpt", "entries": [{"mib": 16, "type": "msr", "name": "Microsoft reserved"},
                                                  {"mib": 1, "type": "basic", "name": "empty"},
                                                  {"mib": 200, "type": "basic", "name": "Data", "mount": ["E:\\"]}]}},
      {"raid": "1", "drives": ["1I:1:1", "1I:1:2"], "gb": 5, "name": "raw"}]}],
  "nvme": [{"id": "nv", "slot": 5, "model": "ZK NV-3200", "serial": "ZKN1000001",
    "pci": {"vendor": "0xC3C0", "device": "0x2263"}, "gb": 100, "block": 4096}],
  "volumes": [{"mount": ["F:\\"], "extents": [{"disk": "ctl&ld0", "startMib": 120, "mib": 50}]},
              {"mount": ["G:\\"], "extents": [{"disk": "ctl&ld0", "startMib": 300, "mib": 50}]}]
})";

// The OS view of a machine's device tree: each node (instance id, hardware ids, service,
// description, parent's instance id) in order, then each disk interface with its instance id.
std::vector<std::string> TreeView(Platform::ConfigManager& nodes) {
    // The tests compare these lines as whole vectors, so a node in the wrong position fails as
    // surely as a wrong name. A disk contributes two lines, one for its node and one for its
    // interface.
    std::vector<std::string> lines;
    for (const Platform::DevNode node : nodes.AllNodes()) {
        std::string line;
        for (const auto property :
             {Platform::NodeProperty::InstanceId, Platform::NodeProperty::HardwareIds,
              Platform::NodeProperty::Service, Platform::NodeProperty::Description}) {
            // Fresh for each property, so nothing of the previous property is repeated. A property
            // may hold several strings; each is followed by a bar, which lets a test search for a
            // complete value including its end.
            std::vector<std::string> values;
            nodes.NodeStrings(node, property, values);
            for (const std::string& v : values) line += v + "|";
        }
        Platform::DevNode parent = Platform::kNoDevNode;
        std::vector<std::string> above;
        // A node without a parent leaves "above" empty, and its line ends in "<" with nothing
        // behind it.
        if (nodes.Parent(node, parent))
            nodes.NodeStrings(parent, Platform::NodeProperty::InstanceId, above);
        lines.push_back(line + "<" + (above.empty() ? std::string() : above.front()));
    }
    for (const std::string& path : nodes.PresentInterfaces(Platform::InterfaceClass::Disk)) {
        std::string id;
        nodes.InterfaceInstanceId(path, id);
        lines.push_back(path + "=" + id);
    }
    return lines;
}

TEST_F(SimDiscovery, DisksCapacitiesPartitionsAndMountPoints) {
    Load(kDisks);
    // Another tool left the second GPT entry of "data" empty: its end just before its start.
    machine_->Modify([](sim::Hardware& hw) {
        sim::BlockStore& media = hw.controllers[0]->logicalDrives.at(1).data;
        // In a GPT the entries begin at block 2 and are 128 bytes long, so the second entry starts
        // at byte 2 * 512 + 128 = 1152. Within an entry the first block is at offset 32 and the
        // last block at offset 40, both little-endian 64-bit values.
        constexpr std::uint64_t kEntry = 2 * 512 + 128;
        std::uint8_t first[8];
        media.Read(kEntry + 32, 8, first);
        // The last block of an entry is inclusive, so the length is last - first + 1. With last
        // set to first - 1 that is exactly zero.
        const std::uint64_t end = Common::GetLe64(std::span<const std::uint8_t>(first, 8), 0) - 1;
        std::uint8_t last[8];
        Common::PutLe64(std::span<std::uint8_t>(last, 8), 0, end);
        media.Write(kEntry + 40, 8, last);
    });
    Adapters();
    AddressList disks;
    // Fatal, since the loop below uses each found disk's index to look into the machine's own
    // list, and later code steps to the second and third disk. The machine lists these three
    // before the namespace's disk.
    ASSERT_EQ(3u, Disc::DiscoverAdapterChildren(AdapterByPath("ctl"), disks));
    const auto shown = machine_->Disks();
    std::vector<Fields> found = All(disks);
    for (std::size_t i = 0; i < found.size(); ++i) {
        SCOPED_TRACE(i);
        const Fields& f = found[i];
        EXPECT_EQ(shown[i].path, f[DeviceAddress::kNodePath]);
        EXPECT_EQ(std::to_string(shown[i].number), f[DeviceAddress::kDeviceNumber]);
        EXPECT_EQ(shown[i].deviceName, f[DeviceAddress::kOsDeviceName]);
        EXPECT_EQ("5", f[DeviceAddress::kProtocol]);
        EXPECT_EQ("UNKNOWN", f[DeviceAddress::kInUse]);
        EXPECT_EQ("RAID", f[DeviceAddress::kBusType]);
        // The vendor is padded to the eight characters it has in a SCSI inquiry, hence the five
        // spaces after ZKT.
        EXPECT_EQ("ZKT     LOGICAL VOLUME", f[DeviceAddress::kProductId]);
        EXPECT_EQ(32u, f[DeviceAddress::kUniqueId].size());
        EXPECT_EQ(16u, f[DeviceAddress::kSerialNumber].size());
        Disc::DiskProperties p;
        EXPECT_TRUE(Disc::QueryDiskProperties(DeviceAddress::Join(f), p));
        EXPECT_EQ(0x1FF, p.flags);
        EXPECT_EQ(shown[i].blocks, p.blockCount);
        EXPECT_EQ(512u, p.blockSize);
        EXPECT_EQ(512u, p.nativeBlockSize);
        EXPECT_EQ(i, p.target);  // the logical drive's number
    }

    Common::list<Disc::VolumeExtentRecord> records;
    // The return value and the number of records agree here. The partition table is read from the
    // simulated medium of the first logical drive, and the mount points are joined to it from the
    // volumes.
    EXPECT_EQ(2u, Disc::ReadDriveLayout(*disks.begin(), records));
    ASSERT_EQ(2u, records.Size());
    const auto basic = *records.begin();
    const auto dynamic = *std::next(records.begin());
    EXPECT_EQ("MBR", basic.style);
    // The first partition starts at 1 MiB and is 100 MiB long, so it ends at 101 MiB. That end
    // matters for the volumes of the dynamic partition below.
    EXPECT_EQ(1u << 20, basic.offset);
    EXPECT_EQ(100 << 20, basic.length);
    EXPECT_EQ(1u, basic.number);
    EXPECT_FALSE(basic.dynamic);
    // Several mount points of one volume are joined with a comma and no space, in the configured
    // order.
    EXPECT_EQ("C:\\,D:\\mnt\\", basic.volumes);
    EXPECT_TRUE(dynamic.dynamic);
    // The dynamic partition has no mount point of its own. The two configured volumes occupy 120
    // to 170 MiB and 300 to 350 MiB of this disk, both beyond the basic partition's end at 101
    // MiB, so their mount points belong here and not to the first record.
    EXPECT_EQ("F:\\,G:\\", dynamic.volumes);

    records.Clear();
    EXPECT_EQ(2u, Disc::ReadDriveLayout(*std::next(disks.begin()), records));
    ASSERT_EQ(2u, records.Size());  // the zero-length partition gives no record
    const auto msr = *records.begin();
    const auto data = *std::next(records.begin());
    EXPECT_EQ("GPT", msr.style);
    EXPECT_EQ("Microsoft reserved", msr.name);
    // The type is given in the byte order of the disk. The first three groups of a GUID are stored
    // little-endian, so a group E3C9E316 appears as 16E3C9E3, while the last two groups read as
    // usual.
    EXPECT_EQ("16E3C9E35C0BB84D817DF92DF00215AE", msr.partitionType);
    EXPECT_EQ(32u, msr.partitionId.size());
    EXPECT_EQ("", msr.volumes);
    EXPECT_EQ("Data", data.name);
    // The number is that of the table entry. The empty second entry gives no record but still
    // takes its number, so this second record has number 3. Numbering by position in the list
    // would give 2.
    EXPECT_EQ(3u, data.number);
    EXPECT_EQ("E:\\", data.volumes);
    EXPECT_FALSE(data.dynamic);

    records.Clear();
    EXPECT_EQ(0u, Disc::ReadDriveLayout(*std::next(disks.begin(), 2), records));  // raw

    // The command layer's partition list reaches the same records through its default transport.
    EXPECT_EQ(2u, DiskPartitionList(*disks.begin()).Count());
    EXPECT_EQ(0u, DiskPartitionList(*std::next(disks.begin(), 2)).Count());

    // The namespace: its EUI-64 and its 4096-byte blocks.
    AddressList nv;
    // Starts at a value the call must not leave behind: reading 0 afterwards proves that discovery
    // sets the counter even when no disk was unreadable.
    unsigned unreadable = 9;
    ASSERT_EQ(1u, Disc::DiscoverAdapterChildren(AdapterByPath("nv"), nv, &unreadable));
    EXPECT_EQ(0u, unreadable);
    // A disk whose number cannot be asked is missing from the list and counted, so a discovery
    // can tell it from an adapter without disks.
    {
        machine_->Inject(sim::Fault::IoError(Platform::kErrorIoDevice).Always());
        AddressList none;
        EXPECT_EQ(0u, Disc::DiscoverAdapterChildren(AdapterByPath("nv"), none, &unreadable));
        EXPECT_TRUE(none.Empty());
        EXPECT_EQ(1u, unreadable);
        // The fault was injected as permanent. Without this call the property query on the
        // namespace below would fail as well.
        machine_->ClearFaults();
    }
    const Fields ns = FieldsOf(*nv.begin());
    EXPECT_EQ("NVME", ns[DeviceAddress::kBusType]);
    EXPECT_EQ(16u, ns[DeviceAddress::kUniqueId].size());
    EXPECT_EQ("ZKN1000001", ns[DeviceAddress::kSerialNumber]);
    Disc::DiskProperties p;
    Disc::QueryDiskProperties(*nv.begin(), p);
    EXPECT_EQ(4096u, p.blockSize);
    // Capacity is in decimal gigabytes and rounded down to whole blocks: 100,000,000,000 / 4096 is
    // 24,414,062.5, so 24,414,062 blocks are expected.
    EXPECT_EQ(100000000000ull / 4096, p.blockCount);
}

TEST_F(SimDiscovery, NamespaceIdentifyThroughTheStorageProtocolQuery) {
    Load(kDisks);
    Adapters();
    AddressList nv, ld;
    ASSERT_EQ(1u, Disc::DiscoverAdapterChildren(AdapterByPath("nv"), nv));
    ASSERT_EQ(3u, Disc::DiscoverAdapterChildren(AdapterByPath("ctl"), ld));
    const std::string node = FieldsOf(*nv.begin())[DeviceAddress::kNodePath];
    Common::copy_ptr<std::uint8_t> data(std::uint64_t{Interface::SysMod::Nvme::kIdentifySize});
    // A view of the one buffer that both queries fill, so each expectation reads the data of the
    // latest successful query. It holds only as long as the queries write into data's existing
    // buffer.
    const std::span<const std::uint8_t> bytes(data.Get(), Interface::SysMod::Nvme::kIdentifySize);
    ASSERT_TRUE(Interface::SysMod::Nvme::QueryIdentifyController(data, node));
    // Offsets in the NVMe Identify Controller data: the PCI vendor id at 0, the serial number from
    // 4, the number of namespaces at 516. The serial field is longer than the ten characters
    // compared here.
    EXPECT_EQ(0xC3C0, Common::GetLe16(bytes, 0));
    EXPECT_EQ("ZKN1000001", std::string(reinterpret_cast<const char*>(data.Get()) + 4, 10));
    EXPECT_EQ(1u, Common::GetLe32(bytes, 516));
    ASSERT_TRUE(Interface::SysMod::Nvme::QueryIdentifyNamespace(data, node));
    EXPECT_EQ(100000000000ull / 4096, Common::GetLe64(bytes, 0));
    EXPECT_EQ(12, bytes[130]);  // LBADS of the 4096-byte format
    // A logical drive's disk has no NVMe data to give.
    EXPECT_FALSE(Interface::SysMod::Nvme::QueryIdentifyController(
        data, FieldsOf(*ld.begin())[DeviceAddress::kNodePath]));
}

// Each namespace's disk says which namespace it is (its logical unit, one less), and the query
// for that namespace gives that namespace's own size and block size.
TEST_F(SimDiscovery, EachNamespaceDiskNamesItsNamespace) {
    Load(R"({"nvme": [{"id": "nv", "serial": "ZKN1000002", "model": "ZK NV-3200",
      "pci": {"vendor": "0xC3C0", "device": "0x2263"},
      "namespaces": [{"gb": 960}, {"gb": 100, "block": 4096}]}]})");
    Adapters();
    AddressList nv;
    ASSERT_EQ(2u, Disc::DiscoverAdapterChildren(AdapterByPath("nv"), nv));
    struct Expected {
        std::uint32_t id;
        std::uint64_t blocks;
        std::uint8_t lbads;
    };
    // The two namespaces differ in both size and format, so mixing them up cannot pass. 960 GB in
    // blocks of 512 bytes is 1,875,000,000 blocks; the exponents are powers of two, 2^9 = 512 and
    // 2^12 = 4096.
    const Expected expected[] = {{1, 960000000000ull / 512, 9}, {2, 100000000000ull / 4096, 12}};
    Common::copy_ptr<std::uint8_t> data(std::uint64_t{Interface::SysMod::Nvme::kIdentifySize});
    const std::span<const std::uint8_t> bytes(data.Get(), Interface::SysMod::Nvme::kIdentifySize);
    std::size_t i = 0;
    for (const std::string& disk : nv) {
        SCOPED_TRACE(i);
        const std::string node = FieldsOf(disk)[DeviceAddress::kNodePath];
        // The id comes from the disk's node alone. The same id is then passed on explicitly, so a
        // wrong answer here and a wrong namespace in the query show up as separate failures.
        EXPECT_EQ(expected[i].id, Interface::SysMod::Nvme::QueryNamespaceId(node));
        ASSERT_TRUE(Interface::SysMod::Nvme::QueryIdentifyNamespace(data, node, expected[i].id));
        EXPECT_EQ(expected[i].blocks, Common::GetLe64(bytes, 0));
        EXPECT_EQ(expected[i].lbads, bytes[130]);
        ++i;
    }
    const std::string node = FieldsOf(*nv.begin())[DeviceAddress::kNodePath];
    // The adapter has two namespaces, so number 3 must be refused even though the request goes
    // through a valid disk. Zero, expected below for the adapter's own node, means that no
    // namespace could be determined.
    EXPECT_FALSE(Interface::SysMod::Nvme::QueryIdentifyNamespace(data, node, 3));
    // The adapter is no disk: it has no SCSI address.
    EXPECT_EQ(0u, Interface::SysMod::Nvme::QueryNamespaceId(machine_->AdapterPath("nv")));
}

TEST_F(SimDiscovery, DesignatorsOfTheDeviceIdentificationPage) {
    Load(R"({"others": [{"id": "plain", "pci": {"vendor": "0xC4D0", "device": "0x0011"},
      "driver": {"service": "ZKPLAIN"}, "disks": [
        {"gb": 100, "sasAddress": "5000C50000000010"},
        {"gb": 100, "sasAddress": "5000C50000000020", "designators": "naa+port"},
        {"gb": 100, "sasAddress": "5000C50000000030", "designators": "scsi-name"},
        {"gb": 100, "sasAddress": "5000C50000000040", "designators": "eui64"},
        {"gb": 100, "sasAddress": "5000C50000000050", "designators": "none"}]}]})");
    Adapters();
    AddressList disks;
    ASSERT_EQ(5u, Disc::DiscoverAdapterChildren(AdapterByPath("plain"), disks));
    // code set, association, type, bytes (hex) of each designator
    const std::vector<std::vector<std::string>> expected = {
        {"1/0/3 5000C50000000010"},
        {"1/0/3 5000C50000000020", "1/1/3 5000C50000000021"},
        {"3/0/8 6E61612E3530303043353030303030303030333000000000"},
        {"1/0/2 5000C50000000040"},
        {}};
    std::size_t i = 0;
    for (const std::string& address : disks) {
        SCOPED_TRACE(i);
        ConcreteSCSIDevice disk(address);
        std::uint8_t list[96] = {};
        // VPD page 0x00 lists the pages a device supports: a four-byte header whose last byte is
        // the length, then one byte per page code. The search therefore covers exactly list[3]
        // bytes from list + 4.
        SCSIReadVPDPage pages(list, sizeof list, 0x00);
        ASSERT_TRUE(pages.Execute(disk));
        const bool listed = std::find(list + 4, list + 4 + list[3], 0x83) != list + 4 + list[3];
        EXPECT_EQ(!expected[i].empty(), listed);
        VPDPage83 page;
        // Page 0x83 must be readable exactly when the device lists it. For the disk configured
        // without designators both are false, and the page object then has to hand out an empty
        // list.
        EXPECT_EQ(listed, page.Execute(disk));
        std::vector<std::string> found;
        // Builds the notation of the expected table. In it, association 0 is the logical unit and
        // 1 the target port; the port's identifier in the "naa+port" case is one higher than the
        // unit's, ending in 21 after 20.
        for (const auto& d : page.Designators())
            found.push_back(std::to_string(d.codeSet) + "/" + std::to_string(d.association) + "/" +
                            std::to_string(d.designatorType) + " " + d.designatorHex);
        EXPECT_EQ(expected[i], found);
        ++i;
    }
}

TEST_F(SimDiscovery, AnExternalLogicalDriveNamesItsBoxInLunByteTwo) {
    // Stops in the middle of the last logical drive's object, so the two endings used below differ
    // only in whether the drive is external.
    const std::string controller =
        R"({"controllers": [{"id": "ctl", "model": "ZK RA-420", "serial": "ZKT1",
      "pci": {"vendor": "0xC1A0", "device": "0x0301"},
      "drives": [{"at": "1I:1:1", "gb": 300}, {"at": "1I:1:2", "gb": 300}],
      "logicalDrives": [{"raid": "1", "drives": ["1I:1:1", "1I:1:2"], "gb": 20},
                        {"raid": "1", "drives": ["1I:1:1", "1I:1:2"], "gb": 20, )";
    Load(controller + R"("external": true, "boxIndex": 7}]}]})");
    Adapters();
    AddressList external;
    Disc::LocalLogicalDeviceMap local;
    Disc::DiscoverLogicalDevices(AdapterByPath("ctl"), external, local);
    ASSERT_EQ(1u, external.Size());
    // Read as bytes this is 01 00 07 40 01 00 00 00: the drive's number first, then the box index
    // 7 in byte two.
    EXPECT_EQ("CISS:0100074001000000", FieldsOf(*external.begin())[DeviceAddress::kTarget]);
    // For an external drive the number taken from the address is the box in byte two, 7, and not
    // the 1 in byte zero.
    EXPECT_EQ(7, DeviceAddress::GetLogicalDeviceNumber(*external.begin()));
    // Only an external logical drive has such a box.
    const auto refused = sim::Machine::FromJson(controller + R"("boxIndex": 7}]}]})");
    // The loader rejects the configuration instead of dropping the key, and the error names the
    // key, so a mistaken configuration cannot load as a different machine.
    EXPECT_FALSE(refused.ok());
    EXPECT_NE(std::string::npos, refused.error.find("boxIndex")) << refused.error;
}

TEST_F(SimDiscovery, OpenNamesAShownDiskByEitherNameInAnyCase) {
    Load(kDisks);
    auto upper = [](std::string text) {
        // The cast to unsigned char is needed because toupper is undefined for negative values,
        // which a plain char may have.
        for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return text;
    };
    // Tells only whether the open succeeded. The handle is given back at once, since the fixture
    // expects none to be open at the end of the test.
    auto opens = [&](const std::string& path) {
        const Platform::OpenResult opened = machine_->Open(path, Platform::Access::Read);
        machine_->Close(opened.handle);
        return opened.IsOpen();
    };
    const auto shown = machine_->Disks();
    ASSERT_EQ(4u, shown.size());  // three logical drives and the namespace
    ASSERT_EQ("ld1", shown[1].unit);
    for (const sim::DiskInfo& disk : shown) {
        SCOPED_TRACE(disk.path);
        EXPECT_TRUE(opens(disk.path));
        EXPECT_TRUE(opens(upper(disk.path)));
        EXPECT_TRUE(opens(disk.deviceName));
        EXPECT_TRUE(opens(upper(disk.deviceName)));
    }
    const std::string number = std::to_string(shown[1].number);
    // Cuts the decimal number off the end of the device name, so other spellings of the number can
    // be put behind the same prefix.
    const std::string drivePrefix =
        shown[1].deviceName.substr(0, shown[1].deviceName.size() - number.size());
    // Near misses that a lenient lookup would accept: a leading zero, a plus sign, no number at
    // all, 2^32, which becomes 0 when cut to 32 bits and would then open disk 0, a number no disk
    // has, and the path with one character too many or too few.
    for (const std::string& path :
         {drivePrefix + "0" + number, drivePrefix + "+" + number, drivePrefix,
          drivePrefix + "4294967296", drivePrefix + "99", shown[1].path + "x",
          shown[1].path.substr(0, shown[1].path.size() - 1)})
        EXPECT_FALSE(opens(path)) << path;
    // A disk that left the hardware is still shown until a rescan but no longer opens.
    machine_->Modify([](sim::Hardware& hw) { hw.controllers[0]->logicalDrives.erase(1); });
    EXPECT_FALSE(opens(shown[1].path));
    EXPECT_FALSE(opens(shown[1].deviceName));
    EXPECT_TRUE(opens(shown[2].deviceName));
}

TEST_F(SimDiscovery, RescanRemovesTheDiskOfADeletedLogicalDrive) {
    Load(kDisks);
    Adapters();
    const std::string ctl = AdapterByPath("ctl");
    AddressList disks;
    ASSERT_EQ(3u, Disc::DiscoverAdapterChildren(ctl, disks));
    // The second disk is the one of logical drive 1. Its number is noted before the drive is
    // erased, because afterwards the disk no longer answers.
    const std::string gone = FieldsOf(*std::next(disks.begin()))[DeviceAddress::kDeviceNumber];
    machine_->Modify([](sim::Hardware& hw) { hw.controllers[0]->logicalDrives.erase(1); });
    // Until the operating system rescans, the disk is still listed but no longer answers.
    EXPECT_EQ(2u, Disc::DiscoverAdapterChildren(ctl, disks));
    // A rescan through the adapter's node.
    ASSERT_TRUE(Interface::SysMod::Command::SendRescanBus(ctl));
    ASSERT_EQ(2u, Disc::DiscoverAdapterChildren(ctl, disks));
    for (const Fields& f : All(disks)) EXPECT_NE(gone, f[DeviceAddress::kDeviceNumber]);
    // The volume of the deleted drive's partition is gone too.
    for (const std::string& v : machine_->Services().volumes->VolumeNames()) {
        std::vector<std::string> mounts;
        std::uint32_t error = 0;
        machine_->Services().volumes->MountPoints(v, mounts, error);
        EXPECT_TRUE(std::find(mounts.begin(), mounts.end(), "E:\\") == mounts.end());
    }
}

// A rescan builds each disk's node from what the hardware says now: a disk whose names changed
// since the last rescan gets a node of its new names, the others keep theirs as they were.
TEST_F(SimDiscovery, RescanNamesEachDiskAsTheHardwareDoesNow) {
    Load(kDisks);
    // The configuration manager belongs to the machine and is used across its rescans, so the view
    // is taken through the same reference each time. It would not survive another Load().
    Platform::ConfigManager& nodes = *machine_->Services().configManager;
    const auto view = [&] { return TreeView(nodes); };
    const std::vector<std::string> before = view();
    machine_->Rescan();
    EXPECT_EQ(before, view()) << "an unchanged machine rescans to the same view";

    machine_->Modify([](sim::Hardware& hw) {
        hw.controllers[0]->vendor = "OTHER";
        hw.controllers[0]->logicalDrives.erase(1);
    });
    machine_->Rescan();
    const std::vector<std::string> after = view();
    std::size_t disks = 0;
    for (const std::string& line : after) {
        if (line.find("DISK&VEN_") == std::string::npos || line.find("\\\\?\\") == 0) continue;
        if (line.find("PROD_LOGICAL_VOLUME") == std::string::npos) continue;
        ++disks;
        EXPECT_NE(std::string::npos, line.find("DISK&VEN_OTHER&PROD_LOGICAL_VOLUME")) << line;
        // The instance id and the hardware id are built separately from the vendor, so both are
        // checked. The bar at the end makes sure that the whole hardware id matched.
        EXPECT_NE(std::string::npos, line.find("SCSI\\DiskOTHER_LOGICAL_VOLUME|")) << line;
    }
    EXPECT_EQ(2u, disks) << "the two logical drives left";
    // Searches every line, nodes and interfaces alike, so no trace of the erased drive may stay in
    // either.
    for (const std::string& line : after) EXPECT_EQ(std::string::npos, line.find("&ld1")) << line;
}

// A rescan after rescans that left the tree as it was shows what a machine loaded with the changed
// hardware shows: a change to an adapter's node alone, to the disks, or none.
TEST_F(SimDiscovery, RescanAfterAKeptTreeShowsTheHardwareAsItIsNow) {
    const std::string disks = kDisks;
    // Makes the changed configuration by editing the text, so each case has a JSON form and a
    // Modify() form of one and the same change. Only the first occurrence is replaced, and the
    // text must match kDisks exactly.
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string json = disks;
        const std::size_t at = json.find(from);
        EXPECT_NE(std::string::npos, at) << from;
        return json.replace(at, from.size(), to);
    };
    // Begins with the comma and the line break that precede the drive in kDisks, so removing it
    // leaves valid JSON. Its spacing has to follow any change to that literal.
    const std::string lastDrive =
        R"(,
      {"raid": "1", "drives": ["1I:1:1", "1I:1:2"], "gb": 5, "name": "raw"})";
    struct Case {
        const char* change;
        std::function<void(sim::Hardware&)> modify;
        std::string json;
    };
    const Case cases[] = {
        {"nothing", [](sim::Hardware&) {}, disks},
        {"the controller's model",
         [](sim::Hardware& hw) { hw.controllers[0]->model = "ZK RA-440"; },
         replaced("ZK RA-420", "ZK RA-440")},
        {"a logical drive deleted",
         [](sim::Hardware& hw) { hw.controllers[0]->logicalDrives.erase(2); },
         replaced(lastDrive, "")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        Load(c.json);
        // Taken from a freshly loaded machine and stored before the next Load() replaces that
        // machine.
        const std::vector<std::string> expected = TreeView(*machine_->Services().configManager);
        Load(kDisks);
        // Two rescans without a change bring the machine into the state under test, a tree that
        // was kept. The change comes only after them and must still be noticed.
        machine_->Rescan();
        machine_->Rescan();
        machine_->Modify(c.modify);
        machine_->Rescan();
        EXPECT_EQ(expected, TreeView(*machine_->Services().configManager));
    }
}

// A rescan that finds disks joined, or joined back, in the middle of the tree (a controller's new
// logical drive comes before the NVMe adapter's node and disk) after rescans of the tree without
// them, shows what a machine loaded with that hardware shows.
TEST_F(SimDiscovery, RescanAfterDisksJoinedShowsWhatAFreshTreeShows) {
    Load(kDisks);
    const std::vector<std::string> full = TreeView(*machine_->Services().configManager);
    std::map<std::uint16_t, sim::LogicalDrive> aside;
    // Moves the map node itself, so the drive with its medium and partitions is the same object
    // when it returns. A drive rebuilt from scratch could differ and spoil the comparison with the
    // full tree.
    const auto move = [&](std::map<std::uint16_t, sim::LogicalDrive>& from,
                          std::map<std::uint16_t, sim::LogicalDrive>& to,
                          std::uint16_t number) { to.insert(from.extract(number)); };
    machine_->Modify([&](sim::Hardware& hw) {
        move(hw.controllers[0]->logicalDrives, aside, 2);
        move(hw.controllers[0]->logicalDrives, aside, 1);
    });
    machine_->Rescan();
    const std::vector<std::string> one = TreeView(*machine_->Services().configManager);
    // Each disk has one node line and one interface line in the view, so two disks fewer are four
    // lines fewer. Fatal, because the later comparisons with "one" would mean nothing if the
    // drives had not left the tree.
    ASSERT_EQ(full.size(), one.size() + 4) << "two disks fewer: their nodes and interfaces";
    // The drives return one at a time, with a rescan after each, while the second half brings both
    // back for a single rescan. Both ways must end in the order of the first view, ahead of the
    // NVMe entries.
    machine_->Modify([&](sim::Hardware& hw) { move(aside, hw.controllers[0]->logicalDrives, 1); });
    machine_->Rescan();
    machine_->Modify([&](sim::Hardware& hw) { move(aside, hw.controllers[0]->logicalDrives, 2); });
    machine_->Rescan();
    EXPECT_EQ(full, TreeView(*machine_->Services().configManager));
    // Both back at once after both left.
    machine_->Modify([&](sim::Hardware& hw) {
        move(hw.controllers[0]->logicalDrives, aside, 1);
        move(hw.controllers[0]->logicalDrives, aside, 2);
    });
    machine_->Rescan();
    EXPECT_EQ(one, TreeView(*machine_->Services().configManager));
    machine_->Modify([&](sim::Hardware& hw) {
        move(aside, hw.controllers[0]->logicalDrives, 1);
        move(aside, hw.controllers[0]->logicalDrives, 2);
    });
    machine_->Rescan();
    EXPECT_EQ(full, TreeView(*machine_->Services().configManager));
}

// Rescan after rescan, the disks' listing changes in its middle (disks gone, renamed, back, the
// first renamed to the last) and their names change: each rescan shows the tree that a
// machine of the same hardware shows after its first rescan, and a disk keeps the number its key
// got when first shown (a new key takes a new one).
TEST_F(SimDiscovery, RescanAfterTheListingChangedShowsWhatOneRescanShows) {
    using Drives = std::map<std::uint16_t, sim::LogicalDrive>;
    // A named change to the controller. The store for removed drives is a parameter and not
    // captured, because each step runs on two machines that must not share drives.
    struct Step {
        const char* change;
        std::function<void(sim::Controller&, Drives& aside)> modify;
    };
    // Also used with the same map as source and target, which renames a drive. The key and the
    // drive's own number are changed together, since they have to agree. The number must exist in
    // the source: the key of an empty node handle may not be accessed.
    const auto move = [](Drives& from, Drives& to, std::uint16_t number, std::uint16_t as) {
        auto node = from.extract(number);
        node.key() = as;
        node.mapped().number = as;
        to.insert(std::move(node));
    };
    // Traced from drives 0, 1, 2, the numbers after each step are: 0, 2; then 0, 4; then 0, 1, 3;
    // then 1, 3, 9; then 9 alone; then 1, 3, 9 again, unchanged by the last two. Each step relies
    // on the numbers the previous one left, so inserting or reordering steps means following this
    // sequence anew.
    const std::vector<Step> steps = {
        {"the middle one gone",
         [&](sim::Controller& c, Drives& aside) { move(c.logicalDrives, aside, 1, 1); }},
        {"the last one renamed",
         [&](sim::Controller& c, Drives&) { move(c.logicalDrives, c.logicalDrives, 2, 4); }},
        {"one back and one renamed",
         [&](sim::Controller& c, Drives& aside) {
             move(aside, c.logicalDrives, 1, 1);
             move(c.logicalDrives, c.logicalDrives, 4, 3);
         }},
        {"the first renamed to the last",
         [&](sim::Controller& c, Drives&) { move(c.logicalDrives, c.logicalDrives, 0, 9); }},
        {"two gone from the front",
         [&](sim::Controller& c, Drives& aside) {
             move(c.logicalDrives, aside, 1, 1);
             move(c.logicalDrives, aside, 3, 3);
         }},
        {"both back",
         [&](sim::Controller& c, Drives& aside) {
             move(aside, c.logicalDrives, 1, 1);
             move(aside, c.logicalDrives, 3, 3);
         }},
        {"the controller's names", [](sim::Controller& c, Drives&) { c.vendor = "OTHER"; }},
        {"nothing", [](sim::Controller&, Drives&) {}},
    };
    Load(kDisks);
    Drives aside;
    std::map<std::string, std::uint32_t> numbers;  // by path, as first shown
    std::uint32_t highest = 0;
    for (const sim::DiskInfo& disk : machine_->Disks()) {
        numbers.emplace(disk.path, disk.number);
        highest = std::max(highest, disk.number);
    }
    for (std::size_t at = 0; at < steps.size(); ++at) {
        SCOPED_TRACE(steps[at].change);
        machine_->Modify([&](sim::Hardware& hw) { steps[at].modify(*hw.controllers[0], aside); });
        machine_->Rescan();
        // A second machine for comparison, never installed as the platform's services. It goes
        // through all steps up to this one in a single change and is rescanned once, so it has
        // none of the intermediate trees that the machine under test has seen.
        const std::unique_ptr<sim::Machine> once = LoadJson(kDisks);
        ASSERT_TRUE(once);
        Drives onceAside;
        once->Modify([&](sim::Hardware& hw) {
            for (std::size_t i = 0; i <= at; ++i) steps[i].modify(*hw.controllers[0], onceAside);
        });
        once->Rescan();
        EXPECT_EQ(TreeView(*once->Services().configManager),
                  TreeView(*machine_->Services().configManager));
        for (const sim::DiskInfo& disk : machine_->Disks()) {
            // For a known path this returns the number first recorded, and the comparison checks
            // that it was kept. For a new path it stores the current number, so the comparison
            // holds trivially and the check below does the work.
            const auto [first, added] = numbers.try_emplace(disk.path, disk.number);
            EXPECT_EQ(first->second, disk.number) << disk.path;
            if (added) {
                EXPECT_GT(disk.number, highest) << disk.path;
            }
            // Raised within the loop, so when one rescan shows several new disks, each must be
            // numbered above the one before it in the listing, and numbers of disks that have left
            // are not given out again.
            highest = std::max(highest, disk.number);
        }
    }
}

// Opens find each disk the last rescan showed, by either of its names, and no disk it left out,
// through rescans that add a disk after the others, take one from the middle and bring it back.
TEST_F(SimDiscovery, OpensFindTheDisksOfTheLastRescan) {
    Load(kDisks);
    // The number of the disk a path opens; -1 when it opens none.
    const auto numberAt = [&](const std::string& path) -> long {
        const Platform::OpenResult opened = machine_->Open(path, Platform::Access::Read);
        if (!opened.IsOpen()) return -1;
        Platform::Layout::StorageDeviceNumber n{};
        std::uint32_t returned = 0, error = 0;
        const bool ok =
            machine_->IoControl(opened.handle, Platform::IoControl::kStorageGetDeviceNumber,
                                nullptr, 0, &n, sizeof n, returned, error);
        machine_->Close(opened.handle);
        return ok ? static_cast<long>(n.deviceNumber) : -2;
    };
    // Every disk shown at any step, once per path and with the names it had then. It only grows,
    // which lets later steps try the names of disks that have left.
    std::vector<sim::DiskInfo> seen;
    const auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        const std::vector<sim::DiskInfo> shown = machine_->Disks();
        // The returned lambda refers to the path and does not copy it. That is fine here because
        // it is used up within the statement that creates it, while the disk still exists.
        const auto samePath = [](const std::string& path) {
            return [&path](const sim::DiskInfo& d) { return d.path == path; };
        };
        for (const sim::DiskInfo& d : shown) {
            EXPECT_EQ(static_cast<long>(d.number), numberAt(d.path)) << d.path;
            EXPECT_EQ(static_cast<long>(d.number), numberAt(d.deviceName)) << d.deviceName;
            if (std::none_of(seen.begin(), seen.end(), samePath(d.path))) seen.push_back(d);
        }
        // A disk that is gone must not open by its path, nor by its device name. The second holds
        // only if its number was not handed to a newer disk, since the device name is made from
        // the number.
        for (const sim::DiskInfo& d : seen) {
            if (std::any_of(shown.begin(), shown.end(), samePath(d.path))) continue;
            EXPECT_EQ(-1, numberAt(d.path)) << d.path;
            EXPECT_EQ(-1, numberAt(d.deviceName)) << d.deviceName;
        }
    };
    using Drives = std::map<std::uint16_t, sim::LogicalDrive>;
    Drives aside;
    // Changes the map key and the drive's own number together. As in the previous test, the number
    // has to be present in the source map.
    const auto move = [&](Drives& from, Drives& to, std::uint16_t number, std::uint16_t as) {
        auto node = from.extract(number);
        node.key() = as;
        node.mapped().number = as;
        to.insert(std::move(node));
    };
    // The order is fixed: change the hardware, rescan, then check. Between the change and the
    // rescan a removed disk would still be listed although it no longer opens, and the check would
    // fail.
    const auto step = [&](const char* name, const std::function<void(Drives&)>& change) {
        machine_->Modify([&](sim::Hardware& hw) { change(hw.controllers[0]->logicalDrives); });
        machine_->Rescan();
        check(name);
    };
    check("as loaded");
    // The drive numbers go from 0, 1, 2 to 0, 1, then 0, 1, 6, then 0, 6 and back to 0, 1, 6. The
    // drive set aside as 2 returns as 6, which gives it a new path; drive 1 returns under its old
    // number and is recognised as the same disk.
    step("the last logical drive gone", [&](Drives& lds) { move(lds, aside, 2, 2); });
    step("a new one after every disk", [&](Drives& lds) { move(aside, lds, 2, 6); });
    step("one gone from the middle", [&](Drives& lds) { move(lds, aside, 1, 1); });
    step("back in its place", [&](Drives& lds) { move(aside, lds, 1, 1); });
    step("unchanged", [](Drives&) {});
    EXPECT_EQ(5u, seen.size()) << "ld0, ld1, ld2, the namespace and ld6";
}

// ---- the system ROM's IPL table
// ---------------------------------------------------------------------------

TEST_F(SimDiscovery, IplTableFromTheSimulatedRom) {
    Load(R"({"rom": {"ipl": [{"type": "0x0003", "description": "CD-ROM"},
                           {"type": "0x0002", "bus": 3, "device": 5, "function": 1, "description": "Hard Drive C:"},
                           {"type": "0x0080", "bus": 2, "description": "PXE NIC"}]}})");
    // The boot table keeps its state outside any object, so it is emptied before loading and again
    // at the end. Otherwise entries would carry over between the two ROM tests, and the empty
    // table expected in the second one would depend on their order.
    SystemRomBootTable::ResetState();
    SystemRomBootTable::LoadIplOrder();
    const auto table = SystemRomBootTable::IplTable();
    ASSERT_EQ(3u, table.Size());
    // The key is the entry's position in the ROM's table, counted from 0, so 1 is the hard drive
    // and 2 the network entry.
    const auto& hd = table.Find(1)->second;
    EXPECT_EQ(0x0002, hd.deviceType);
    EXPECT_EQ(3, hd.bus);
    EXPECT_EQ(5, hd.device);
    EXPECT_EQ(1, hd.function);
    // The name follows from the device type, 0x0002 for a hard drive and 0x0080 for PXE, while the
    // description is the ROM's own text. Boot order and SetFirstBootDevice() work with the names.
    EXPECT_EQ(SystemRomBootTable::kHardDrive, hd.name);
    EXPECT_EQ("Hard Drive C:", hd.description);
    EXPECT_EQ(SystemRomBootTable::kPxe, table.Find(2)->second.name);
    // No ROM variables here: the built-in order (FFh, then fifteen 00h) lists entry 0 fifteen
    // times.
    const auto order = SystemRomBootTable::GetBootDeviceOrder();
    EXPECT_EQ(15u, order.Size());
    for (const std::string& name : order) EXPECT_EQ(SystemRomBootTable::kCdRom, name);
    // The hard drive is in the table, so the refusal is not about an unknown name: without ROM
    // variables there is nowhere to store a new order.
    EXPECT_FALSE(SystemRomBootTable::SetFirstBootDevice(SystemRomBootTable::kHardDrive));
    SystemRomBootTable::ResetState();
}

TEST_F(SimDiscovery, RomWithoutIplSignatureLoadsNothing) {
    // An entry is configured all the same, so the empty table below is due to the missing
    // signature and not to an empty ROM. Load() is used here where the previous test calls
    // LoadIplOrder().
    Load(R"({"rom": {"signature": false, "ipl": [{"type": 2, "description": "Hard Drive"}]}})");
    SystemRomBootTable::ResetState();
    SystemRomBootTable::Load();
    EXPECT_EQ(0u, SystemRomBootTable::IplTable().Size());
    SystemRomBootTable::ResetState();
}

}  // namespace
