// Operating-system disks with a scripted device: the disk's identifier and product texts from
// the storage descriptors (and hostile ones, read within the bytes received), the IDE channel
// match, the drive-layout read's bounded buffer and clamped count, and a volume whose extent
// count is out of all proportion.

#include <gtest/gtest.h>

#include <cstring>

#include "SYSMOD/core/src/discovery/OsDisks.h"
#include "SYSMOD/core/tests/SysmodTestSupport.h"
#include "platform/src/DiskIoLayouts.h"
#include "platform/src/IoControlCodes.h"
#include "platform/src/MemoryServices.h"
#include "platform/src/WinErrors.h"

namespace {

namespace Disc = Interface::SysMod::Discovery;
namespace L = Platform::Layout;
using DeviceAddress::Fields;
using sysmodtest::Bytes;
using sysmodtest::Reply;

TEST(OsDisks, ChannelMatches) {
    EXPECT_TRUE(Disc::ChannelMatches("Channel 1", "PCIIDE\\IDECHANNEL\\4&2F1B5A3&0&1"));
    EXPECT_FALSE(Disc::ChannelMatches("Channel 1", "PCIIDE\\IDECHANNEL\\4&2F1B5A3&0&0"));
    EXPECT_FALSE(Disc::ChannelMatches("Channel 1", "PCIIDE\\IDECHANNEL\\NOAMPERSAND"));
    EXPECT_FALSE(Disc::ChannelMatches("Chan", "X&"));
    EXPECT_FALSE(Disc::ChannelMatches("", "X&1"));
}

// A device-identifier descriptor from identifiers (type, association, bytes).
struct Id {
    std::uint32_t type, association;
    Bytes bytes;
};
Bytes IdDescriptor(const std::vector<Id>& ids, std::uint32_t count) {
    Bytes out(12, 0);
    for (std::size_t i = 0; i < ids.size(); ++i) {
        L::StorageIdentifier h{};
        h.codeSet = 1;
        h.type = ids[i].type;
        h.identifierSize = static_cast<std::uint16_t>(ids[i].bytes.size());
        h.nextOffset = static_cast<std::uint16_t>(16 + ids[i].bytes.size());
        h.association = ids[i].association;
        const std::size_t at = out.size();
        out.resize(at + 16);
        std::memcpy(&out[at], &h, 16);
        out.insert(out.end(), ids[i].bytes.begin(), ids[i].bytes.end());
    }
    out[8] = static_cast<std::uint8_t>(count);
    return out;
}

// A device descriptor with texts at offsets; a null text gives offset 0.
Bytes DeviceDescriptor(const char* vendor, const char* product, const char* serial,
                       std::uint32_t bus) {
    Bytes out(40, 0);
    auto put = [&](const char* text, std::size_t field) {
        if (!text) return;
        const auto at = static_cast<std::uint32_t>(out.size());
        out.insert(out.end(), text, text + std::strlen(text) + 1);
        std::memcpy(&out[field], &at, 4);
    };
    put(vendor, 12);
    put(product, 16);
    put(serial, 24);
    std::memcpy(&out[28], &bus, 4);
    return out;
}

class OsDiskTest : public sysmodtest::TransportTest {
protected:
    OsDiskTest() : scope_({.configManager = &cm}) {
        cm.AddInterface(Platform::InterfaceClass::Disk, "\\\\?\\disk#1",
                        std::string("SCSI\\DISK\\1"));
    }
    // Scripts the device number, the identifier answer and the descriptor answer.
    void Script(std::optional<Bytes> ids, const Bytes& descriptor,
                std::uint32_t returnedDescriptor = 0) {
        io.Push(Reply().ZeroOutput().Set32(4, 3));
        if (ids) {
            io.Push(Reply().ZeroOutput().Set(0, *ids).Returned(
                static_cast<std::uint32_t>(ids->size())));
        } else {
            io.PushError(Platform::kErrorInvalidFunction);
        }
        Reply d = Reply().ZeroOutput().Set(0, descriptor);
        if (returnedDescriptor) d.Returned(returnedDescriptor);
        io.Push(d);
    }
    Fields Discover() {
        Common::list<std::string> list;
        EXPECT_TRUE(Disc::DiscoverOSDisk("scsi\\disk\\1", list));
        EXPECT_EQ(0u, io.OpenHandleCount());
        Fields f;
        if (list.Size() == 1) DeviceAddress::Split(*list.begin(), f);
        return f;
    }
    Platform::MemoryConfigManager cm;

private:
    Platform::ScopedServices scope_;
};

TEST_F(OsDiskTest, AddressFromTheDescriptors) {
    const Bytes naa8 = {0x50, 1, 2, 3, 4, 5, 6, 7};
    Bytes naa16(16, 0x6A);
    Script(IdDescriptor({{3, 0, naa8}, {3, 1, naa16}, {3, 0, Bytes(8, 0x11)}}, 3),
           DeviceDescriptor("ATA", "SSD 860", "  S3Z1NB0K  ", 11));
    const Fields f = Discover();
    EXPECT_EQ("scsi\\disk\\1", f[DeviceAddress::kControllerPath]);  // the identifier as asked
    EXPECT_EQ("\\\\?\\disk#1", f[DeviceAddress::kNodePath]);
    EXPECT_EQ("3", f[DeviceAddress::kDeviceNumber]);
    EXPECT_EQ("\\\\.\\PhysicalDrive3", f[DeviceAddress::kOsDeviceName]);
    // The port's 16-byte NAA ends the walk; the later device identifier does not count.
    EXPECT_EQ("6A6A6A6A6A6A6A6A6A6A6A6A6A6A6A6A", f[DeviceAddress::kUniqueId]);
    EXPECT_EQ("ATA", f[DeviceAddress::kBusType]);
    EXPECT_EQ("ATA     SSD 860", f[DeviceAddress::kProductId]);
    EXPECT_EQ("S3Z1NB0K", f[DeviceAddress::kSerialNumber]);
    EXPECT_EQ("5", f[DeviceAddress::kProtocol]);
    EXPECT_EQ("UNKNOWN", f[DeviceAddress::kInUse]);
}

TEST_F(OsDiskTest, NameStringAndMissingTexts) {
    const std::string name = "naa.600C1A00";
    Script(IdDescriptor({{8, 0, Bytes(name.begin(), name.end())}}, 1),
           DeviceDescriptor(nullptr, "SSD 860", nullptr, 17));
    const Fields f = Discover();
    EXPECT_EQ(name, f[DeviceAddress::kUniqueId]);
    EXPECT_EQ("NVME", f[DeviceAddress::kBusType]);
    // No serial offset: fields 6 and 25 stay empty, the disk is still reported.
    EXPECT_EQ("", f[DeviceAddress::kProductId]);
    EXPECT_EQ("", f[DeviceAddress::kSerialNumber]);
}

TEST_F(OsDiskTest, EmptyVendorLeavesTheProductAlone) {
    Script(IdDescriptor({}, 0), DeviceDescriptor(nullptr, "LOGICAL VOLUME", "X", 8));
    EXPECT_EQ("LOGICAL VOLUME", Discover()[DeviceAddress::kProductId]);
}

TEST_F(OsDiskTest, HostileDescriptorsAreReadWithinTheBytesReceived) {
    // 200 identifiers claimed, one present whose size runs past the answer; texts without their
    // terminating zero at the very end of the answer.
    Bytes ids = IdDescriptor({{3, 1, Bytes(16, 0x42)}}, 200);
    ids[12 + 8] = 0xFF;  // identifierSize far beyond the answer
    Bytes descriptor = DeviceDescriptor("ZKT", "DISK", "SERIAL", 1);
    descriptor.resize(descriptor.size() - 1);  // the serial's zero is cut off
    Script(ids, descriptor, static_cast<std::uint32_t>(descriptor.size()));
    const Fields f = Discover();
    EXPECT_EQ("", f[DeviceAddress::kUniqueId]);  // an NAA must be 8 or 16 bytes as received
    EXPECT_EQ("SERIAL", f[DeviceAddress::kSerialNumber]);
    EXPECT_EQ("SCSI", f[DeviceAddress::kBusType]);
}

TEST_F(OsDiskTest, InquiryWhenTheIdentifierPropertyFails) {
    io.Push(Reply().ZeroOutput().Set32(4, 0));
    io.PushError(Platform::kErrorNotSupported);
    // Device identification page: a vendor designator, then an NAA of the logical unit.
    const Bytes page = {0x00, 0x83, 0x00, 0x14, 0x02, 0x01, 0x00, 0x04, 'Z',  'K',  'T',  ' ',
                        0x01, 0x03, 0x00, 0x08, 0x50, 0x0C, 0x1A, 0x00, 0x00, 0x00, 0x00, 0x09};
    io.Push(Reply().DirectData(page));
    io.Push(Reply().ZeroOutput().Set(0, DeviceDescriptor("ZKT", "D", "S", 1)));
    EXPECT_EQ("500C1A0000000009", Discover()[DeviceAddress::kUniqueId]);
}

TEST_F(OsDiskTest, NoDescriptorNoAddress) {
    io.Push(Reply().ZeroOutput().Set32(4, 0));
    io.Push(Reply().ZeroOutput().Set(0, IdDescriptor({}, 0)));
    io.PushError(Platform::kErrorInvalidFunction);
    Common::list<std::string> list;
    EXPECT_FALSE(Disc::DiscoverOSDisk("SCSI\\DISK\\1", list));
    EXPECT_EQ(0u, list.Size());
    EXPECT_FALSE(Disc::DiscoverOSDisk("SCSI\\DISK\\2", list));  // no interface
    EXPECT_EQ(0u, io.OpenHandleCount());
}

class LayoutTest : public sysmodtest::TransportTest {
protected:
    LayoutTest() : scope_({.volumes = &volumes}) {}
    std::string Disk() {
        return sysmodtest::MakeAddress(
            {{DeviceAddress::kNodePath, "\\\\?\\disk#1"}, {DeviceAddress::kDeviceNumber, "4"}});
    }
    std::size_t LayoutCalls() {
        std::size_t n = 0;
        for (const auto& c : io.Calls()) n += c.code == Platform::IoControl::kDiskGetDriveLayoutEx;
        return n;
    }
    Platform::MemoryVolumes volumes;

private:
    Platform::ScopedServices scope_;
};

TEST_F(LayoutTest, GrowingStopsAtTheBound) {
    io.SetDefault(Reply().Fail(Platform::kErrorInsufficientBuffer));
    Common::list<Disc::VolumeExtentRecord> records;
    EXPECT_EQ(0u, Disc::ReadDriveLayout(Disk(), records));
    const std::size_t calls = LayoutCalls();
    EXPECT_GT(calls, 1u);
    EXPECT_LE(calls, (Disc::kMaxDriveLayoutBytes - 48) / 576 + 1);
    std::uint32_t largest = 0;
    for (const auto& c : io.Calls()) largest = std::max(largest, c.outLen);
    EXPECT_LE(largest, Disc::kMaxDriveLayoutBytes);
}

TEST_F(LayoutTest, CountIsClampedToTheEntriesReceived) {
    // The header claims 1000 partitions; the answer holds the header and two entries.
    Reply r = Reply().ZeroOutput().Set32(0, L::kPartitionStyleMbr).Set32(4, 1000);
    for (int i = 0; i < 2; ++i) {
        const std::size_t e = 48 + 144 * i;
        r.Set32(e, L::kPartitionStyleMbr)
            .Set32(e + 8, (1 + i) << 20)
            .Set32(e + 16, 1 << 20)
            .Set32(e + 24, 1 + i);
    }
    r.Set8(48 + 144 + 32, 0x42).Returned(48 + 2 * 144);
    io.Push(r);
    Common::list<Disc::VolumeExtentRecord> records;
    EXPECT_EQ(2u, Disc::ReadDriveLayout(Disk(), records));
    ASSERT_EQ(2u, records.Size());
    EXPECT_FALSE(records.begin()->dynamic);
    EXPECT_TRUE(std::next(records.begin())->dynamic);
    EXPECT_EQ(1u, LayoutCalls());
}

TEST_F(LayoutTest, RawDiskStillAsksForItsVolumes) {
    volumes.AddVolume("\\\\?\\Volume{1}\\", {"C:\\"});
    io.Push(Reply().ZeroOutput().Set32(0, L::kPartitionStyleRaw).Set32(4, 4));
    Common::list<Disc::VolumeExtentRecord> records;
    EXPECT_EQ(0u, Disc::ReadDriveLayout(Disk(), records));
    // The volume was opened (without its trailing backslash) and asked for its extents.
    bool asked = false;
    for (const auto& c : io.Calls())
        asked = asked || (c.code == Platform::IoControl::kVolumeGetVolumeDiskExtents &&
                          c.path == "\\\\?\\Volume{1}");
    EXPECT_TRUE(asked);
    EXPECT_EQ(0u, io.OpenHandleCount());
    Disc::ClearVolumeCache();
}

TEST_F(LayoutTest, VolumeWithAnAbsurdExtentCountIsSkipped) {
    volumes.AddVolume("\\\\?\\Volume{1}\\", {"C:\\"});
    volumes.AddVolume("\\\\?\\Volume{2}\\", {"D:\\"});
    // Volume 1: "more data" with a count of four billion: not followed. Volume 2: two extents,
    // after one retry with 28 bytes per extent plus 4.
    io.Push(Reply().ZeroOutput().Set32(0, 0xFFFFFFF0u).Fail(Platform::kErrorMoreData));
    io.Push(Reply().ZeroOutput().Set32(0, 2).Fail(Platform::kErrorMoreData));
    io.Push(Reply()
                .ZeroOutput()
                .Set32(0, 2)
                .Set32(8, 4)
                .Set32(16, 1 << 20)
                .Set32(32, 9)
                .Set32(40, 5 << 20));
    Common::list<Disc::VolumeExtentRecord> records;
    Disc::VolumeExtentRecord r;
    r.style = "MBR";
    r.offset = 1 << 20;
    r.length = 1 << 20;
    records.PushBack(r);
    Disc::DiscoverVolumes(4, records);
    EXPECT_EQ("D:\\", records.begin()->volumes);
    std::vector<std::uint32_t> sizes;
    for (const auto& c : io.Calls()) {
        if (c.code == Platform::IoControl::kVolumeGetVolumeDiskExtents) sizes.push_back(c.outLen);
    }
    EXPECT_EQ((std::vector<std::uint32_t>{32, 32, 60}), sizes);
    Disc::ClearVolumeCache();
}

}  // namespace
