// Drives reached without a RAID controller, over a simulated machine: SCSI identification of a
// plain adapter's disks (the WWID rules of the device identification page, non-disk devices,
// capacity fallbacks, interface texts), ATA identification of an IDE controller's disks, NVMe
// identification natively and through the storage protocol query, the adapter pass by bus type,
// the CSMI adapter's split between the adapter and its enclosures, the filter's refusals, and
// drives found again.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/RegisterOperations.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverHostBusAdapter.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverNonQuorvexPhysicalDrive.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverStorageEnclosure.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/operations/tests/DiscoveryTestSupport.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/controller/HostBusAdapter.h"
#include "STORAGEMOD/schema/src/drive/NonQuorvexPhysicalDrive.h"
#include "STORAGEMOD/schema/src/enclosure/StorageEnclosure.h"
#include "SYSMOD/core/src/routing/CommandRequests.h"
#include "VELDMOD/core/src/Filter.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "platform/src/IoControlCodes.h"
#include "platform/src/WinErrors.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

using namespace discoverytest;

// Each test builds a machine with Start, runs Discover on one adapter and then looks a drive up by
// its disk node path. That path links the machine's disk list to the device tree, because a
// drive's position among the children depends on the configuration.
class NonRaidDrives : public simtest::SimCommandTest {
protected:
    // GoogleTest runs this once before the first test of the suite, so the operations are
    // registered before a Start or a filter call needs them.
    static void SetUpTestSuite() { STORAGEMOD::RegisterOperations(); }

    // Loads the machine and places its adapters below a new root.
    void Start(const std::string& config) {
        // Several tests call Start again for each row of a table. The scope and machine of the
        // previous row are released here, scope_ ahead of machine_, before LoadConfig builds the
        // next ones, so injected faults and edited hardware do not carry over.
        scope_.reset();
        machine_.reset();
        LoadConfig(config);
        // The new root replaces the previous tree. A reference obtained from Adapter() before this
        // point belongs to the old tree and must be fetched again after Start.
        root_ = Schema::ModRoot::Create();
        Operations::DiscoverHostBusAdapter adapters;
        // A failed ASSERT leaves Start but not the test that called it. The test then goes on with
        // a root that may have no children, and Adapter() throws from at() instead of reading past
        // the list.
        ASSERT_TRUE(adapters.visit(static_cast<Schema::ModRoot&>(*root_)).IsSuccess());
    }
    // The list from Children is a temporary, so the returned reference stays valid because root_
    // holds the adapter, not because of the list. The cast is unchecked and relies on the root's
    // children being adapters, which is what Start places there. The index follows child order.
    Schema::HostBusAdapter& Adapter(std::size_t i = 0) {
        return static_cast<Schema::HostBusAdapter&>(*Children(*root_).at(i));
    }
    // EXPECT rather than ASSERT lets the test continue after a failed visit, so the checks on the
    // drives still show what was placed.
    void Discover(Schema::HostBusAdapter& adapter) {
        Operations::DiscoverNonQuorvexPhysicalDrive operation;
        EXPECT_TRUE(operation.visit(adapter).IsSuccess());
    }
    // The disk node of an adapter's unit.
    std::string DiskPath(const std::string& adapter, const std::string& unit) {
        // Adapter id and unit together identify a disk, for example "plain" with "d0", "ide" with
        // "ch0-1" or "nv" with "ns1". The unit alone would be ambiguous on a machine with two
        // adapters.
        for (const auto& d : machine_->Disks())
            if (d.adapterId == adapter && d.unit == unit) return d.path;
        // Reached when no disk matched. The message lists the known pairs, as in " plain&d0
        // plain&d1", so a mistyped unit shows at once. The empty path returned afterwards lets the
        // caller run on to its own check of the drive.
        std::string units;
        for (const auto& d : machine_->Disks()) units += " " + d.adapterId + "&" + d.unit;
        ADD_FAILURE() << "no disk " << adapter << "&" << unit << " among" << units;
        return std::string();
    }
    // The drive placed below parent for a disk node; empty when none.
    static Core::DevicePtr DriveOn(Core::Device& parent, const std::string& path) {
        // An adapter's children can be enclosures as well as drives. The dynamic_cast gives null
        // for those, so they are passed over before the node path field of the device path is
        // compared.
        for (const auto& child : Children(parent)) {
            auto* drive = dynamic_cast<Schema::NonQuorvexPhysicalDrive*>(child.Get());
            if (drive && FieldOf(drive->GetDevicePath(), DeviceAddress::kNodePath) == path)
                return child;
        }
        // An empty pointer tests false, so callers can write ASSERT_TRUE(drive) or compare its
        // truth with an expected placement.
        return Core::DevicePtr();
    }
    // Gives the target text of the drives directly below parent, in child order. Enclosures are
    // skipped and not descended into, so an adapter's own drives can be told from those placed in
    // its enclosures.
    static std::vector<std::string> Targets(Core::Device& parent) {
        std::vector<std::string> targets;
        for (const auto& child : Children(parent))
            if (auto* drive = dynamic_cast<Schema::NonQuorvexPhysicalDrive*>(child.Get()))
                targets.push_back(DeviceAddress::GetTargetText(drive->GetDevicePath()));
        return targets;
    }

    // Holds the device tree between calls of Start. As a member of the derived fixture it is
    // destroyed before the members of the base class, so the tree goes before the machine at the
    // end of a test.
    Core::DevicePtr root_;
};

// ---- SCSI identification (a plain adapter's SCSI disks)

// One disk per designator set the simulator offers.
constexpr char kPlainDisks[] = R"({"others": [{"id": "plain",
    "pci": {"vendor": "0xC4D0", "device": "0x0011", "address": "0000:0B:01.2"},
    "driver": {"service": "ZKPLAIN"}, "description": "ZK plain storage adapter",
    "disks": [
      {"kind": "sas-ssd", "gb": 400, "block": 4096, "designators": "naa+port",
       "sasAddress": "5000C50000000010", "model": "ZK SSD-400", "serial": "SSD0001"},
      {"kind": "sas-hdd", "gb": 600, "designators": "scsi-name", "sasAddress": "5000C50000000020"},
      {"kind": "sas-hdd", "gb": 600, "designators": "eui64", "sasAddress": "5000C50000000030"},
      {"kind": "sas-hdd", "gb": 600, "designators": "none"},
      {"kind": "sata-hdd", "gb": 3000, "sasAddress": "5000C50000000050"}]}]})";

// One discovery pass places the five disks, and the rows then look them up by unit. The units d0
// to d4 follow the order of the disks in kPlainDisks, so inserting a disk there shifts the rows
// below it.
TEST_F(NonRaidDrives, TheWwidFollowsTheDesignatorsOfTheIdentificationPage) {
    Start(kPlainDisks);
    Discover(Adapter());
    struct Case {
        const char* unit;
        const char* wwid;
        const char* interface;
    } cases[] = {
        // Two NAA designators (logical unit, then target port): the second.
        {"d0", "5000C50000000011", ATTR_VALUE_INTERFACE_SAS_SSD_4K},
        {"d1", "naa.5000C50000000020", ATTR_VALUE_INTERFACE_SAS},
        {"d2", "5000C50000000030", ATTR_VALUE_INTERFACE_SAS},
        // No page 83h: no identity, placed because READ CAPACITY (10) answered.
        {"d3", "", ""},
        // The ATA information page names a SATA disk.
        {"d4", "5000C50000000050", ATTR_VALUE_INTERFACE_SATA},
    };
    // SCOPED_TRACE adds the unit to a failure message. The ASSERT on the drive ends the whole
    // test, so rows after a missing drive are not checked.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        const Core::DevicePtr drive = DriveOn(Adapter(), DiskPath("plain", c.unit));
        ASSERT_TRUE(drive);
        EXPECT_EQ(c.wwid, drive->GetAttributeString(ATTR_NAME_WWID));
        EXPECT_EQ(c.interface, drive->GetAttributeString(ATTR_NAME_INTERFACE));
        // An empty expected WWID doubles as the sign that the disk could not be identified. For d3
        // the model must therefore be absent, while the two block attributes below must still be
        // present because they come from the capacity command.
        EXPECT_EQ(*c.wwid != 0, drive->HasAttribute(ATTR_NAME_DRIVE_MODEL));
        EXPECT_TRUE(drive->HasAttribute(ATTR_NAME_TOTAL_BLOCKS));
        EXPECT_TRUE(drive->HasAttribute(ATTR_NAME_MARKETING_BLOCKS));
    }
    const Core::DevicePtr ssd = DriveOn(Adapter(), DiskPath("plain", "d0"));
    // The model joins the INQUIRY vendor and product texts. The vendor keeps its padding to eight
    // characters, so "ZKT" is followed by five blanks before "ZK SSD-400".
    EXPECT_EQ("ZKT     ZK SSD-400", ssd->GetAttributeString(ATTR_NAME_DRIVE_MODEL));
    EXPECT_EQ("SSD0001", ssd->GetAttributeString(ATTR_NAME_SERIAL_NUMBER));
    EXPECT_EQ("ZK01", ssd->GetAttributeString(ATTR_NAME_FIRMWARE_REVISION));
    EXPECT_EQ(ATTR_VALUE_PROTOCOL_SAS, ssd->GetAttributeString(ATTR_NAME_PROTOCOL));
    EXPECT_EQ(ATTR_VALUE_MEDIA_TYPE_SSD, ssd->GetAttributeString(ATTR_NAME_MEDIA_TYPE));
    EXPECT_EQ("4096", ssd->GetAttributeString(ATTR_NAME_BLOCK_SIZE));
    // 400,000,000,000 bytes in blocks of 4096 give exactly 97,656,250 blocks. The count is in the
    // disk's own block size, not in 512-byte units.
    EXPECT_EQ(Common::UInt64ToDecimal(400000000000ull / 4096),
              ssd->GetAttributeString(ATTR_NAME_TOTAL_BLOCKS));
    // A 4096-byte block holds 4 KB, so 97,656,250 blocks make 390,625,000 KB. Comparing the
    // AttributeValue instead of its text also fixes the stored type as a 64-bit number.
    EXPECT_EQ(Core::AttributeValue(std::uint64_t{400000000000ull / 4096 * 4}),
              ssd->GetAttribute(ATTR_NAME_TOTAL_KB));
    // Past 2^32 blocks READ CAPACITY (16) gives the size.
    const Core::DevicePtr big = DriveOn(Adapter(), DiskPath("plain", "d4"));
    // 3,000,000,000,000 / 512 is 5,859,375,000 blocks, more than the 4,294,967,296 that a 32-bit
    // last block address can describe. A count cut to 32 bits would fail here.
    EXPECT_EQ(Common::UInt64ToDecimal(3000000000000ull / 512),
              big->GetAttributeString(ATTR_NAME_TOTAL_BLOCKS));
    EXPECT_EQ(ATTR_VALUE_PROTOCOL_SATA, big->GetAttributeString(ATTR_NAME_PROTOCOL));
    EXPECT_EQ(ATTR_VALUE_MEDIA_TYPE_HDD, big->GetAttributeString(ATTR_NAME_MEDIA_TYPE));
}

// Two outcomes are checked separately: whether a drive is placed, and which capacity it shows. A
// disk is placed when it has a WWID or when READ CAPACITY (10) answered, so it takes the loss of
// both to keep it out of the tree.
TEST_F(NonRaidDrives, CapacityAndPlacementWhenCommandsFail) {
    struct Case {
        const char* name;
        const char* unit;
        // 25h is READ CAPACITY (10), and 9Eh carries READ CAPACITY (16). Refusing them one at a
        // time shows which of the two a result depends on.
        std::vector<std::uint8_t> rejected;  // SCSI opcodes the disk refuses
        // The low five bits of that byte are the peripheral device type. 0Dh stands for an
        // enclosure services device, so the unit answers commands but is not a disk.
        bool notADisk;                       // INQUIRY byte 0 reads 0Dh
        bool placed;
        // 600,000,000,000 / 512 is 1,171,875,000. "0" means the drive was placed without a known
        // capacity, whereas "" belongs to rows where there is no drive to ask.
        const char* blocks;
        const char* blockSize;
    } cases[] = {
        {"no page 83h, READ CAPACITY (10) fails", "d3", {0x25}, false, false, "", ""},
        {"no page 83h, READ CAPACITY (10) answers", "d3", {}, false, true, "1171875000", "512"},
        {"FFFFFFFFh, READ CAPACITY (16) fails", "d4", {0x9E}, false, true, "0", "512"},
        {"a WWID alone places it", "d1", {0x25}, false, true, "0", "512"},
        {"not a disk, READ CAPACITY (10) answers", "d1", {}, true, true, "1171875000", "512"},
        {"not a disk, READ CAPACITY (10) fails", "d1", {0x25}, true, false, "", ""},
    };
    // Every row loads the machine again, so a refused opcode or an altered reply cannot reach the
    // next row.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(kPlainDisks);
        const std::string path = DiskPath("plain", c.unit);
        // The fault is bound to one disk's path and one opcode. The other disks of the adapter
        // still answer, and so do the other commands to this disk.
        for (const std::uint8_t opcode : c.rejected)
            machine_->Inject(sim::Fault::Reject().OnPath(path).OnScsi(opcode));
        // The seam must be in place before Discover and live until it returns. Declared inside the
        // loop, it ends with the row, and so does the lambda that captures the row's variables by
        // reference.
        ListedAdapters seam(GetSysModTransport());
        seam.scsiAnswered = [&](const std::string& p, Interface::SysMod::Command::SCSIRequest& r) {
            // 12h is INQUIRY, and bit 0 of byte 1 asks for a vital product data page. Requiring
            // that bit to be clear limits the change to the standard reply, so page 83h still
            // offers the disk's designators. The null checks let commands without a command block
            // or data buffer pass through.
            if (c.notADisk && FieldOf(p, DeviceAddress::kNodePath) == path && r.cdb &&
                r.cdb[0] == 0x12 && (r.cdb[1] & 0x01) == 0 && r.buffer)
                r.buffer[0] = 0x0D;
        };
        Discover(Adapter());
        const Core::DevicePtr drive = DriveOn(Adapter(), path);
        // The ASSERT makes the placement match the row before anything is read from the drive.
        // Rows that expect no drive are finished after it.
        ASSERT_EQ(c.placed, static_cast<bool>(drive));
        if (!drive) continue;
        // When the capacity cannot be read, the block count is "0" but the block size is still
        // 512. On d4 the short command answers FFFFFFFFh, which refers to the long command; with
        // that one refused, FFFFFFFFh must not be published as a real size.
        EXPECT_EQ(c.blocks, drive->GetAttributeString(ATTR_NAME_TOTAL_BLOCKS));
        EXPECT_EQ(c.blockSize, drive->GetAttributeString(ATTR_NAME_BLOCK_SIZE));
        // The disk d1 has a WWID in its page 83h, as the designator test shows. As a non-disk it
        // must carry none of the identity attributes, so its place in the tree rests on the
        // capacity reply alone.
        if (c.notADisk) {
            for (const char* name : {ATTR_NAME_WWID, ATTR_NAME_DRIVE_MODEL, ATTR_NAME_INTERFACE,
                                     ATTR_NAME_SERIAL_NUMBER, ATTR_NAME_PROTOCOL})
                EXPECT_FALSE(drive->HasAttribute(name)) << name;
        }
    }
}

// A serial number page whose length byte claims 255 bytes in a 255-byte reply: the text ends with
// the bytes received, not past the buffer.
TEST_F(NonRaidDrives, AUnitSerialLengthPastTheReplyIsCutToTheBytesReceived) {
    // The path is fixed before the seam is set, because the lambda compares each request's node
    // path with it.
    Start(kPlainDisks);
    const std::string path = DiskPath("plain", "d0");
    ListedAdapters seam(GetSysModTransport());
    seam.scsiAnswered = [&](const std::string& p, Interface::SysMod::Command::SCSIRequest& r) {
        // Page 80h is the unit serial number page, and byte 2 of the command holds the page code.
        // Other disks and other commands are left alone, and a reply shorter than the four-byte
        // page header is not touched.
        if (FieldOf(p, DeviceAddress::kNodePath) != path || !r.cdb || r.cdb[0] != 0x12 ||
            r.cdb[2] != 0x80 || !r.buffer || r.length < 4)
            return;
        // The device fills the whole 255-byte allocation, as a page claiming 259 bytes would.
        r.length = 255;
        // The text starts after the four-byte header, so bytes 4 to 254 are filled. This relies on
        // the caller's buffer really having the 255 bytes that the length now states.
        for (std::uint32_t i = 4; i < r.length; ++i) r.buffer[i] = 'S';
        // Byte 3 is the page length and counts the bytes after the header. 255 there describes a
        // page of 259 bytes, four more than were received.
        r.buffer[3] = 0xFF;
    };
    Discover(Adapter());
    const Core::DevicePtr drive = DriveOn(Adapter(), path);
    ASSERT_TRUE(drive);
    const std::string serial = drive->GetAttributeString(ATTR_NAME_SERIAL_NUMBER);
    EXPECT_FALSE(serial.empty());
    // 255 bytes received less the four of the header leave at most 251 characters. Trusting the
    // length byte would give up to 255.
    EXPECT_LE(serial.size(), 251u);
    // The text is compared with a run of S of its own length, so a byte from the header or from
    // beyond the reply would show. The exact length stays open between 1 and 251.
    EXPECT_EQ(std::string(serial.size(), 'S'), serial);
}

// ---- ATA identification (an IDE controller's disks) and the adapter pass by bus type

constexpr char kIdeDisks[] = R"({"others": [{"id": "ide",
    "pci": {"vendor": "0xC4D0", "device": "0x0012", "address": "0000:00:1F.2"},
    "driver": {"service": "ATAPI"}, "description": "ZK IDE controller", "ideChannels": 2,
    "disks": [
      {"channel": 0, "kind": "sata-ssd", "gb": 240, "block": 4096, "firmware": "ABCD1234",
       "sasAddress": "5000C50000000060"},
      {"channel": 0, "kind": "sata-hdd", "gb": 500, "firmware": "FW12AB", "sasAddress": "0000000000000000"},
      {"channel": 1, "kind": "sata-hdd", "gb": 500, "serial": "ATA0003", "model": "ZK ATA-500"}]}]})";

// The drives are spread over two adapters, one per channel, so both must be discovered before the
// rows can find their disks.
TEST_F(NonRaidDrives, AtaIdentificationReadsTheIdentifyDeviceData) {
    Start(kIdeDisks);
    // Each IDE channel is an adapter of its own.
    ASSERT_EQ(2u, Children(*root_).size());
    Discover(Adapter(0));
    Discover(Adapter(1));
    struct Case {
        const char* unit;
        // Three meanings share this column: a text is the expected WWID, an empty text means that
        // the attribute must be absent, and null means that the row does not check it.
        const char* wwid;
        const char* firmware;
        const char* interface;
        const char* blockSize;
    } cases[] = {
        // A firmware field filled to 8 characters keeps its last four.
        {"ch0-0", "5000C50000000060", "1234", ATTR_VALUE_INTERFACE_SATA_SSD_4K, "4096"},
        // All-zero world-wide name words: no WWID; trailing blanks trimmed, the rest kept.
        {"ch0-1", "", "FW12AB", ATTR_VALUE_INTERFACE_SATA, "512"},
        {"ch1-0", nullptr, "ZK01", ATTR_VALUE_INTERFACE_SATA, "512"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        // The third character of the unit is the channel digit and picks the adapter: "ch0-1"
        // gives 0 and "ch1-0" gives 1. This works for channels of one digit.
        const Core::DevicePtr drive = DriveOn(Adapter(c.unit[2] - '0'), DiskPath("ide", c.unit));
        ASSERT_TRUE(drive);
        if (c.wwid != nullptr) {
            EXPECT_EQ(*c.wwid != 0, drive->HasAttribute(ATTR_NAME_WWID));
            EXPECT_EQ(c.wwid, drive->GetAttributeString(ATTR_NAME_WWID));
        }
        // The firmware field of the identify data has eight characters. "ABCD1234" fills it and
        // becomes "1234", while "FW12AB" is padded with two blanks and keeps its six characters
        // once they are trimmed.
        EXPECT_EQ(c.firmware, drive->GetAttributeString(ATTR_NAME_FIRMWARE_REVISION));
        EXPECT_EQ(c.interface, drive->GetAttributeString(ATTR_NAME_INTERFACE));
        EXPECT_EQ(c.blockSize, drive->GetAttributeString(ATTR_NAME_BLOCK_SIZE));
        EXPECT_EQ(ATTR_VALUE_PROTOCOL_SATA, drive->GetAttributeString(ATTR_NAME_PROTOCOL));
    }
    const Core::DevicePtr third = DriveOn(Adapter(1), DiskPath("ide", "ch1-0"));
    EXPECT_EQ("ATA0003", third->GetAttributeString(ATTR_NAME_SERIAL_NUMBER));
    EXPECT_EQ("ZK ATA-500", third->GetAttributeString(ATTR_NAME_DRIVE_MODEL));
    // 500,000,000,000 / 512 is 976,562,500 blocks.
    EXPECT_EQ(Common::UInt64ToDecimal(500000000000ull / 512),
              third->GetAttributeString(ATTR_NAME_TOTAL_BLOCKS));
    EXPECT_EQ(ATTR_VALUE_MEDIA_TYPE_HDD, third->GetAttributeString(ATTR_NAME_MEDIA_TYPE));
    const Core::DevicePtr ssd = DriveOn(Adapter(), DiskPath("ide", "ch0-0"));
    EXPECT_EQ(ATTR_VALUE_MEDIA_TYPE_SSD, ssd->GetAttributeString(ATTR_NAME_MEDIA_TYPE));
}

// The machine's disks stay the same and just the bus type in the listed addresses is rewritten, so
// a different result comes from the choice of identification and not from the device.
TEST_F(NonRaidDrives, TheBusTypeChoosesTheIdentificationOnAPlainAdapter) {
    struct Case {
        const char* config;
        const char* bus;
        bool placed;
        const char* interface;
    } cases[] = {
        {kIdeDisks, "SCSIPT", true, ATTR_VALUE_INTERFACE_SATA_SSD_4K},  // ATA IDENTIFY
        {kIdeDisks, "ATA", true, ATTR_VALUE_INTERFACE_SATA_SSD_4K},
        {kPlainDisks, "SCSI", true, ATTR_VALUE_INTERFACE_SAS_SSD_4K},
        {kPlainDisks, "RAID", false, ""},  // the operating system's RAID disks
        {kPlainDisks, "Raid", false, ""},
        {kPlainDisks, "OTHER", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bus);
        Start(c.config);
        ListedAdapters seam(GetSysModTransport());
        // The hook receives the addresses listed below the adapter and may replace them before
        // they are used. It has to be set before Discover runs.
        seam.children = [&](AddressList& list) {
            // A second list is filled with changed copies and assigned at the end, so the loop
            // does not alter the list it walks.
            AddressList changed;
            for (const auto& a : list)
                changed.PushBack(WithFields(a, {{DeviceAddress::kBusType, c.bus}}));
            list = changed;
        };
        Discover(Adapter());
        const std::vector<Core::DevicePtr> drives = Children(Adapter());
        // For "RAID", "Raid" and "OTHER" the adapter must end with no child at all. The check also
        // guards drives[0] below, which is read just for rows that place a drive.
        ASSERT_EQ(c.placed, !drives.empty());
        if (c.placed) {
            // The first child stands for the first disk in the configuration, a 4096-byte SSD on
            // both machines. That explains why the expected texts end in the 4K form.
            EXPECT_EQ(c.interface, drives[0]->GetAttributeString(ATTR_NAME_INTERFACE));
        }
    }
}

// ---- NVMe identification

constexpr char kNvme[] = R"({"nvme": [{"id": "nv", "slot": 5, "model": "ZK NV-3200",
    "serial": "ZKN1000001", "firmware": "NV01", "gb": 100, "block": 4096,
    "pci": {"vendor": "0xC3C0", "device": "0x2263", "address": "0000:05:00.0"}}]})";

// The three rows walk down the chain of fallbacks. Native identification is tried first, refusing
// the miniport request leaves the storage query, and a vendor id of zero makes that fail too, so
// SCSI identification is what remains.
TEST_F(NonRaidDrives, NvmeDrivesNativelyThroughTheStorageQueryOrByScsi) {
    struct Case {
        const char* name;
        bool nativeFails;
        bool vendorZero;
        const char* method;
        const char* interface;
        bool hasSlots;  // the controller attributes came from identify data
    } cases[] = {
        {"native", false, false, ATTR_VALUE_NVME_DATA_EXTRACTION_METHOD_NATIVE,
         ATTR_VALUE_INTERFACE_NVME_SSD_4K, true},
        {"storage query", true, false, ATTR_VALUE_NVME_DATA_EXTRACTION_METHOD_WIND10SDK,
         ATTR_VALUE_INTERFACE_NVME_SSD, true},
        // The query's vendor id 0 fails it too: SCSI identification with the NVMe flag.
        {"SCSI", true, true, ATTR_VALUE_NVME_DATA_EXTRACTION_METHOD_NONE,
         ATTR_VALUE_INTERFACE_NVME_SSD_4K, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(kNvme);
        if (c.nativeFails)
            machine_->Inject(
                sim::Fault::Reject().OnAdapter("nv").OnIoctl(Platform::IoControl::kScsiMiniport));
        // The change comes after Start, so the adapter was already placed with its real vendor id
        // and just the drive identification meets the zero.
        if (c.vendorZero) machine_->Modify([](sim::Hardware& hw) { hw.nvme[0]->pci.vendor = 0; });
        Discover(Adapter());
        // The method is recorded on the adapter, not on the drive, so it is read from Adapter()
        // although the drive's identification chose it.
        EXPECT_EQ(c.method, Adapter().GetAttributeString(ATTR_NAME_NVME_DATA_EXTRACTION_METHOD));
        const std::vector<Core::DevicePtr> drives = Children(Adapter());
        ASSERT_EQ(1u, drives.size());
        const Core::DevicePtr& drive = drives[0];
        EXPECT_EQ(c.interface, drive->GetAttributeString(ATTR_NAME_INTERFACE));
        EXPECT_EQ(ATTR_VALUE_PROTOCOL_NVME, drive->GetAttributeString(ATTR_NAME_PROTOCOL));
        EXPECT_EQ("4096", drive->GetAttributeString(ATTR_NAME_BLOCK_SIZE));
        // 100,000,000,000 / 4096 is 24,414,062.5, and the integer division drops the half block.
        // The three methods must agree on 24,414,062.
        EXPECT_EQ(Common::UInt64ToDecimal(100000000000ull / 4096),
                  drive->GetAttributeString(ATTR_NAME_TOTAL_BLOCKS));
        // The namespace's EUI-64 from identify data; its 16-byte NAA through SCSI.
        EXPECT_EQ(c.hasSlots ? 16u : 32u, drive->GetAttributeString(ATTR_NAME_WWID).size());
        EXPECT_EQ(DiskPath("nv", "ns1"), drive->GetAttributeString(ATTR_NAME_DEVICE_NODE_NAME));
        // The NVMe transport goes to the adapter, the others to the disk.
        auto& nq = static_cast<Schema::NonQuorvexPhysicalDrive&>(*drive);
        // GetDevicePath is called by its base class name to select the adapter's SCSI device path.
        // A drive's NVMe path has to equal that one in all three rows, even when its data came by
        // SCSI.
        EXPECT_EQ(Adapter().ConcreteSCSIDevice::GetDevicePath(), nq.GetNvmePath());
        // The firmware slot attributes exist just when controller identify data was read. The SCSI
        // row must leave them out rather than publish a guess.
        EXPECT_EQ(c.hasSlots, drive->HasAttribute(ATTR_NAME_NVME_FW_SLOT_COUNT));
        // 14h is 0001 0100 in binary. Bit 4 set means activation without reset, bits 3 to 1 hold
        // 010 and so give two slots, and bit 0 clear means that slot 1 is not read-only.
        if (c.hasSlots) {
            // Firmware updates byte 14h: activation without reset, two slots, slot 1 writable.
            EXPECT_EQ(Core::AttributeValue(static_cast<unsigned char>(2)),
                      drive->GetAttribute(ATTR_NAME_NVME_FW_SLOT_COUNT));
            EXPECT_EQ(
                ATTR_VALUE_NVME_FW_ACTIVATION_WITHOUT_RESET_SUPPORT_TRUE,
                drive->GetAttributeString(ATTR_NAME_NVME_FW_ACTIVATION_WITHOUT_RESET_SUPPORT));
            EXPECT_EQ(ATTR_VALUE_NVME_FW_SLOT_1_READ_ONLY_FALSE,
                      drive->GetAttributeString(ATTR_NAME_NVME_FW_SLOT_1_READ_ONLY));
            EXPECT_EQ("ZKN1000001", drive->GetAttributeString(ATTR_NAME_SERIAL_NUMBER));
            EXPECT_EQ("ZK NV-3200", drive->GetAttributeString(ATTR_NAME_DRIVE_MODEL));
            EXPECT_EQ("NV01", drive->GetAttributeString(ATTR_NAME_FIRMWARE_REVISION));
        }
    }
}

// On a plain adapter the bus type "RAID" leaves the drive out. Here the same text must still yield
// a drive read natively, which shows that the kind of adapter is decided before the bus type is
// looked at.
TEST_F(NonRaidDrives, AnNvmeAdapterSendsEveryChildToNvmeIdentificationFirst) {
    for (const char* bus : {"RAID", "SCSI", "ATA"}) {
        SCOPED_TRACE(bus);
        Start(kNvme);
        ListedAdapters seam(GetSysModTransport());
        seam.children = [&](AddressList& list) {
            AddressList changed;
            for (const auto& a : list)
                changed.PushBack(WithFields(a, {{DeviceAddress::kBusType, bus}}));
            list = changed;
        };
        Discover(Adapter());
        ASSERT_EQ(1u, Children(Adapter()).size());
        EXPECT_EQ(ATTR_VALUE_NVME_DATA_EXTRACTION_METHOD_NATIVE,
                  Adapter().GetAttributeString(ATTR_NAME_NVME_DATA_EXTRACTION_METHOD));
    }
}

// Each namespace of a device is a drive of its own, read from its own identify data: a 960 GB
// namespace of 512-byte blocks and a 100 GB one of 4 KiB blocks are two drives of those sizes,
// natively and through the storage query. A disk that does not say which namespace it is reads
// as namespace 1.
TEST_F(NonRaidDrives, EachNamespaceIsADriveOfItsOwnSize) {
    // Both namespaces belong to one controller and share its serial number. Size, block size and
    // WWID are what can reveal that the wrong namespace was read.
    constexpr char kTwoNamespaces[] = R"({"nvme": [{"id": "nv", "slot": 5, "model": "ZK NV-3200",
        "serial": "ZKN1000002", "pci": {"vendor": "0xC3C0", "device": "0x2263"},
        "namespaces": [{"gb": 960}, {"gb": 100, "block": 4096}]}]})";
    struct Namespace {
        const char* unit;
        std::uint64_t blocks;
        const char* blockSize;
        const char* nativeInterface;
    };
    // 960,000,000,000 / 512 is 1,875,000,000 blocks, and 100,000,000,000 / 4096 is 24,414,062
    // after truncation, so a mix-up between the two cannot pass unnoticed.
    const Namespace first{"ns1", 960000000000ull / 512, "512", ATTR_VALUE_INTERFACE_NVME_SSD};
    const Namespace second{"ns2", 100000000000ull / 4096, "4096", ATTR_VALUE_INTERFACE_NVME_SSD_4K};
    struct Case {
        const char* name;
        bool nativeFails;
        bool addressFails;
        // The first entry is for the disk of ns1 and the second for that of ns2. In the last row
        // both hold the data of namespace 1, since neither disk can tell its number.
        Namespace read[2];  // what the disks of ns1 and ns2 read as
    } cases[] = {
        {"native", false, false, {first, second}},
        {"storage query", true, false, {first, second}},
        {"no SCSI address", false, true, {first, first}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Start(kTwoNamespaces);
        if (c.nativeFails)
            machine_->Inject(
                sim::Fault::Reject().OnAdapter("nv").OnIoctl(Platform::IoControl::kScsiMiniport));
        // Without a SCSI address there is nothing to derive the namespace number from, so both
        // disks fall back to namespace 1.
        if (c.addressFails)
            machine_->Inject(sim::Fault::IoError(Platform::kErrorInvalidFunction)
                                 .OnAdapter("nv")
                                 .OnIoctl(Platform::IoControl::kScsiGetAddress)
                                 .Always());
        Discover(Adapter());
        // Two drives are expected even when both were read as namespace 1 and have the same WWID.
        // They stay apart because each has its own disk node.
        ASSERT_EQ(2u, Children(Adapter()).size());
        std::vector<std::string> wwids;
        for (const char* unit : {"ns1", "ns2"}) {
            SCOPED_TRACE(unit);
            const Core::DevicePtr drive = DriveOn(Adapter(), DiskPath("nv", unit));
            ASSERT_TRUE(drive);
            // The digit in the unit selects the expected data: "ns1" gives index 0 and "ns2" gives
            // index 1.
            const Namespace& read = c.read[unit[2] - '1'];
            EXPECT_EQ(Common::UInt64ToDecimal(read.blocks),
                      drive->GetAttributeString(ATTR_NAME_TOTAL_BLOCKS));
            EXPECT_EQ(read.blockSize, drive->GetAttributeString(ATTR_NAME_BLOCK_SIZE));
            // The storage query publishes no "_4K".
            EXPECT_EQ(c.nativeFails ? ATTR_VALUE_INTERFACE_NVME_SSD : read.nativeInterface,
                      drive->GetAttributeString(ATTR_NAME_INTERFACE));
            EXPECT_EQ("ZKN1000002", drive->GetAttributeString(ATTR_NAME_SERIAL_NUMBER));
            wwids.push_back(drive->GetAttributeString(ATTR_NAME_WWID));
        }
        // Two disks must have different WWIDs exactly when they were read as different namespaces.
        // The conversion to std::string makes this a comparison of texts; two char pointers would
        // be compared by address.
        EXPECT_EQ(std::string(c.read[0].unit) != c.read[1].unit, wwids[0] != wwids[1]);
    }
}

// A namespace whose LBA data size exponent is past 15 names no usable block size: its blocks are
// published, its block size, kilobytes and the "_4K" are not.
TEST_F(NonRaidDrives, ANamespaceLbaDataSizePast15PublishesNoBlockSize) {
    // The values lie on both sides of the limit. 12 is the normal 4096-byte block, 15 is the last
    // accepted exponent, 16 is the first refused one, and 32 and 255 would overflow a 32-bit
    // shift.
    for (const int exponent : {12, 15, 16, 32, 255}) {
        SCOPED_TRACE(exponent);
        Start(kNvme);
        ListedAdapters seam(GetSysModTransport());
        // Opcode 06h is Identify, and byte 40 of the command is the low byte of command dword 10,
        // where the CNS value lies. Testing both keeps the identify controller reply (CNS 1)
        // intact. The length test covers the write to byte 130.
        seam.nvmeAnswered = [&](Interface::SysMod::Command::NVMERequest& r) {
            // Identify namespace (CNS 0): LBADS of the first format, byte 130.
            if (r.command[0] == 0x06 && r.command[40] == 0 && r.buffer && r.length > 130)
                r.buffer[130] = static_cast<std::uint8_t>(exponent);
        };
        Discover(Adapter());
        ASSERT_EQ(1u, Children(Adapter()).size());
        const Core::DevicePtr drive = Children(Adapter())[0];
        // The namespace states its size as a number of blocks, so the count stays 24,414,062
        // whatever the exponent says.
        EXPECT_EQ(Common::UInt64ToDecimal(100000000000ull / 4096),
                  drive->GetAttributeString(ATTR_NAME_TOTAL_BLOCKS));
        const bool usable = exponent <= 15;
        EXPECT_EQ(usable, drive->HasAttribute(ATTR_NAME_BLOCK_SIZE));
        EXPECT_EQ(usable, drive->HasAttribute(ATTR_NAME_TOTAL_KB));
        if (usable) {
            // The shift is done on a 64-bit one: exponent 12 gives 4096 and 15 gives 32768.
            EXPECT_EQ(Common::UInt64ToDecimal(std::uint64_t{1} << exponent),
                      drive->GetAttributeString(ATTR_NAME_BLOCK_SIZE));
        }
        // The 4K text belongs to 4096-byte blocks alone. Exponent 15 is usable and larger, yet it
        // gets the plain SSD text like the refused ones.
        EXPECT_EQ(exponent == 12 ? ATTR_VALUE_INTERFACE_NVME_SSD_4K : ATTR_VALUE_INTERFACE_NVME_SSD,
                  drive->GetAttributeString(ATTR_NAME_INTERFACE));
    }
}

// ---- CSMI adapters and their enclosures

TEST_F(NonRaidDrives, CsmiDrivesOnExpandersWithASepAreLeftForTheirEnclosures) {
    // The adapter's drives are discovered before any enclosure node exists. The decision to leave
    // a drive out must therefore come from the topology the adapter reports, not from the
    // enclosures found in the tree.
    Start(kCsmiAdapterTopology);
    Discover(Adapter());
    // The drive on the adapter's phy and the one behind the expander without a SEP.
    EXPECT_EQ((std::vector<std::string>{"500C1A0040000010", "500C1A0040000013"}),
              Targets(Adapter()));
    Operations::DiscoverStorageEnclosure enclosures;
    ASSERT_TRUE(enclosures.visit(Adapter()).IsSuccess());
    std::vector<std::vector<std::string>> found;
    Operations::DiscoverNonQuorvexPhysicalDrive operation;
    // Children returns its own list, so placing drives below an enclosure does not disturb the
    // loop. The adapter's own drives are in that list too and are skipped by the null test.
    for (const auto& child : Children(Adapter())) {
        auto* enclosure = dynamic_cast<Schema::StorageEnclosure*>(child.Get());
        if (!enclosure) continue;
        EXPECT_TRUE(operation.pFilterImpl()->Apply(child).IsAvailable());
        EXPECT_TRUE(operation.visit(*enclosure).IsSuccess());
        found.push_back(Targets(*enclosure));
    }
    // The order of enclosures and of drives within them is part of the expectation. Together with
    // the two drives on the adapter, the five targets appear once each, so no drive is both on the
    // adapter and in an enclosure.
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"500C1A0040000011", "500C1A0040000012"},
                                                     {"500C1A0040000014"}}),
              found);
    // The drives were placed before the enclosures, so the first child is still the drive on the
    // adapter's phy.
    const Core::DevicePtr first = Children(Adapter())[0];
    EXPECT_EQ("500C1A0040000010", first->GetAttributeString(ATTR_NAME_WWID));
    EXPECT_EQ(ATTR_VALUE_INTERFACE_SAS, first->GetAttributeString(ATTR_NAME_INTERFACE));
}

// The handles in before keep the old nodes alive during the second pass. A new node cannot then
// reuse an old address, which makes the pointer comparison below meaningful.
TEST_F(NonRaidDrives, ADiskFoundAgainKeepsItsIdAndTakesTheNewIdentification) {
    Start(kCsmiAdapterTopology);
    Discover(Adapter());
    const std::vector<Core::DevicePtr> before = Children(Adapter());
    ASSERT_EQ(2u, before.size());
    const std::string id = before[0]->GetAttributeString(ATTR_NAME_UNIQUE_ID);
    // A find result of 0 means that the id starts with this prefix, not merely that it contains
    // it.
    EXPECT_EQ(0u, id.find("NONQVPD:")) << id;
    // The WWID has to exist now, or its absence after the second pass would prove nothing.
    ASSERT_TRUE(before[0]->HasAttribute(ATTR_NAME_WWID));
    // The drive no longer reports its identification page.
    machine_->Modify([](sim::Hardware& hw) { hw.hbas[0]->drives[0]->designators = "none"; });
    Discover(Adapter());
    const std::vector<Core::DevicePtr> after = Children(Adapter());
    ASSERT_EQ(2u, after.size());
    // The drive is recognised by something other than its WWID, since the WWID is gone in the
    // second pass. The node and its unique id must both survive.
    EXPECT_EQ(before[0].Get(), after[0].Get());
    EXPECT_EQ(id, after[0]->GetAttributeString(ATTR_NAME_UNIQUE_ID));
    // Identification replaces the earlier result instead of adding to it, so an attribute that the
    // disk no longer supports must disappear. The capacity remains because it does not depend on
    // the identification page.
    EXPECT_FALSE(after[0]->HasAttribute(ATTR_NAME_WWID));
    EXPECT_TRUE(after[0]->HasAttribute(ATTR_NAME_TOTAL_BLOCKS));
}

// ---- the filter

TEST_F(NonRaidDrives, TheFilterRefusesAdaptersTheLibraryCannotTalkTo) {
    // The names are matched without regard to case, as "perc" and "megaraid" show. A name with
    // both words gets the MegaRAID comment, so that test takes precedence. The last row has both
    // ids "0" and no marketing name, and it is still available: the id check applies to adapters
    // that have a name.
    struct Case {
        const char* marketingName;  // null: none
        const char* subsystemId;
        const char* deviceId;
        const char* comment;  // null: available
    } cases[] = {
        {"ZK perc H330", "1", "1", "VELDAPI doesn't know how to talk to PERC controllers"},
        {"ZK MegaRAID PERC", "1", "1", "VELDAPI doesn't know how to talk to MegaRAID controllers"},
        {"megaraid 9460", "1", "1", "VELDAPI doesn't know how to talk to MegaRAID controllers"},
        {"ZK HB-9208", "0", "1", "The HBA was not correctly discovered"},
        {"ZK HB-9208", "1", "0", "The HBA was not correctly discovered"},
        {"ZK HB-9208", "1", "1", nullptr},
        {nullptr, "0", "0", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marketingName ? c.marketingName : "(none)");
        // The adapter is built by hand and belongs to no tree. The filter needs just its
        // attributes, so no machine is started.
        const Core::DevicePtr adapter(new Schema::HostBusAdapter("hba"));
        if (c.marketingName)
            adapter->SetAttributeFromString(ATTR_NAME_MARKETING_NAME, c.marketingName);
        adapter->SetAttributeFromString(ATTR_NAME_SUBSYSTEM_ID, c.subsystemId);
        adapter->SetAttributeFromString(ATTR_NAME_DEVICE_ID, c.deviceId);
        Operations::DiscoverNonQuorvexPhysicalDrive operation;
        const Core::FilterReturn answer = operation.pFilterImpl()->Apply(adapter);
        // The answer must be available exactly when the row gives no comment. A refusal has to
        // carry both the reason code and the text, which is compared in full.
        EXPECT_EQ(c.comment == nullptr, answer.IsAvailable());
        if (c.comment) {
            EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_NOT_SUPPORTED,
                      answer.GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON));
            EXPECT_EQ(c.comment, answer.GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON_COMMENT));
        }
    }
    // An enclosure below a refused adapter is refused with it.
    const Core::DevicePtr root = Schema::ModRoot::Create();
    const Core::DevicePtr adapter(new Schema::HostBusAdapter("hba"));
    root->ReceiveDevice(adapter);
    // The refusing name sits on the adapter, and nothing is set on the enclosure itself. The
    // filter must therefore look up from the enclosure to its parent.
    adapter->SetAttributeFromString(ATTR_NAME_MARKETING_NAME, "ZK Perc");
    const Core::DevicePtr enclosure(new Schema::StorageEnclosure(1, "ENC", "500C1A0031404800"));
    adapter->ReceiveDevice(enclosure);
    Operations::DiscoverNonQuorvexPhysicalDrive operation;
    // The enclosure is passed as the adapter's child from the tree, the way the discovery loop
    // meets it.
    EXPECT_FALSE(operation.pFilterImpl()->Apply(Children(*adapter)[0]).IsAvailable());
}

}  // namespace
