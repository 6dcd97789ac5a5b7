// Operating-system volumes over a simulated machine: the storage volumes of a controller's and an
// adapter's disks (identity fallback, bus type, use flag, geometry), their filter, the disk
// extents of MBR, GPT and raw disks, and the remote volumes of a controller's external logical
// devices; each found again without a second copy.

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/RegisterOperations.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverDiskExtent.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverHostBusAdapter.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverNonQuorvexPhysicalDrive.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverRemoteVolumes.h"
#include "STORAGEMOD/operations/src/discovery/DiscoverStorageVolume.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/operations/src/discovery/StorageAdapterIterator.h"
#include "STORAGEMOD/operations/src/reads/logicaldrive/LogicalDriveReadKeys.h"
#include "STORAGEMOD/operations/tests/DiscoveryTestSupport.h"
#include "STORAGEMOD/operations/tests/StorageTestSupport.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/controller/HostBusAdapter.h"
#include "STORAGEMOD/schema/src/volume/StorageVolume.h"
#include "VELDMOD/core/src/Filter.h"
#include "VELDMOD/core/src/ModRoot.h"
#include "sim/tests/SimCommandFixture.h"

namespace {

using namespace discoverytest;

// Logical drives with an MBR (a basic and a dynamic partition), a GPT (a zero-length entry among
// three) and no partition table.
constexpr char kDisks[] =
    R"("drives": [{"at": "1I:1:1", "gb": 300}, {"at": "1I:1:2", "gb": 300}],
       "logicalDrives": [
         {"raid": "1", "drives": ["1I:1:1", "1I:1:2"], "gb": 20, "name": "sys",
          "partitions": {"style": "mbr", "entries": [
            {"mib": 100, "type": "basic", "mount": ["C:\\"]}, {"mib": 500, "type": "ldm"}]}},
         {"raid": "1", "drives": ["1I:1:1", "1I:1:2"], "gb": 10, "name": "data",
          "partitions": {"style": "gpt", "entries": [
            {"mib": 16, "type": "msr", "name": "Microsoft reserved"},
            {"mib": 200, "type": "basic", "name": "Data", "mount": ["E:\\"]}]}},
         {"raid": "1", "drives": ["1I:1:1", "1I:1:2"], "gb": 5, "name": "raw"}])";

// A controller "ctl" below a root, on the address adapter discovery gives it (its children are
// found through its node).
class VolumeDiscovery : public simtest::SimCommandTest {
protected:
    static void SetUpTestSuite() { STORAGEMOD::RegisterOperations(); }

    void Start(const std::string& more = kDisks) {
        scope_.reset();
        machine_.reset();
        LoadConfig(R"({"controllers": [)" + PervanController("ctl", 2, more) + "]}");
        const StorageAdapterIterator adapters;
        ASSERT_EQ(1u, adapters.RaidControllers().Size());
        root_ = Schema::ModRoot::Create();
        controller_ = Core::DevicePtr(
            new Schema::ArrayController(*adapters.RaidControllers().Begin(), 32, 128, "ctl"));
        root_->ReceiveDevice(controller_);
        controller_->SetAttributeFromString(ATTR_NAME_PHYSICAL_DRIVE_COUNT, "2");
    }
    Schema::ArrayController& Controller() {
        return static_cast<Schema::ArrayController&>(*controller_);
    }
    std::vector<Core::DevicePtr> Volumes() {
        Operations::DiscoverStorageVolume operation;
        EXPECT_TRUE(operation.visit(Controller()).IsSuccess());
        return Children(*controller_);
    }
    static std::vector<Core::DevicePtr> OfType(Core::Device& device, const char* type) {
        std::vector<Core::DevicePtr> list;
        for (const auto& child : Children(device))
            if (child->AttributeEquals(ATTR_NAME_TYPE, type)) list.push_back(child);
        return list;
    }

    Core::DevicePtr root_;
    Core::DevicePtr controller_;
};

// ---- storage volumes

TEST_F(VolumeDiscovery, EachDiskOfTheControllerBecomesAVolumeFoundAgainInPlace) {
    Start();
    const std::vector<Core::DevicePtr> volumes = Volumes();
    ASSERT_EQ(3u, volumes.size());
    const auto disks = machine_->Disks();
    for (std::size_t i = 0; i < volumes.size(); ++i) {
        SCOPED_TRACE(i);
        const Core::DevicePtr& v = volumes[i];
        EXPECT_EQ(ATTR_VALUE_TYPE_STORAGE_VOLUME, v->GetAttributeString(ATTR_NAME_TYPE));
        EXPECT_EQ(disks[i].deviceName, v->GetAttributeString(ATTR_NAME_DRIVE_ACCESS_NAME));
        EXPECT_EQ(std::to_string(disks[i].number), v->GetAttributeString(ATTR_NAME_VOLUME_DISK_ID));
        EXPECT_EQ(ATTR_VALUE_VOLUME_BUS_TYPE_RAID,
                  v->GetAttributeString(ATTR_NAME_VOLUME_BUS_TYPE));
        // The operating system says "UNKNOWN": no use flag.
        EXPECT_FALSE(v->HasAttribute(ATTR_NAME_VOLUME_IN_USE));
        EXPECT_EQ(32u, v->GetAttributeString(ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER).size());
        EXPECT_EQ("512", v->GetAttributeString(ATTR_NAME_BLOCK_SIZE));
        EXPECT_EQ(std::to_string(disks[i].blocks), v->GetAttributeString(ATTR_NAME_USEABLE_BLOCKS));
        EXPECT_EQ(std::to_string(disks[i].blocks * 512),
                  v->GetAttributeString(ATTR_NAME_USEABLE_BYTES));
        EXPECT_EQ("255", v->GetAttributeString(ATTR_NAME_HEADS));
        EXPECT_EQ(std::to_string(i), v->GetAttributeString(ATTR_NAME_VOLUME_TARGET_ID));
        for (const char* name :
             {ATTR_NAME_CYLINDERS, ATTR_NAME_SECTORS, ATTR_NAME_NATIVE_BLOCK_SIZE,
              ATTR_NAME_VOLUME_BUS_ID, ATTR_NAME_VOLUME_LUN_ID})
            EXPECT_TRUE(v->HasAttribute(name)) << name;
    }
    const std::vector<Core::DevicePtr> again = Volumes();
    ASSERT_EQ(3u, again.size());
    for (std::size_t i = 0; i < again.size(); ++i) EXPECT_EQ(volumes[i].Get(), again[i].Get());
}

TEST_F(VolumeDiscovery, TheDiskAddressFieldsDecideBusTypeUseFlagAndIdentity) {
    struct Case {
        const char* bus;
        const char* inUse;
        bool anonymous;  // no unique identifier, no serial number
        const char* busType;
        const char* useFlag;  // empty: not set
    } cases[] = {
        {"SCSIPT", "YES", false, ATTR_VALUE_VOLUME_BUS_TYPE_SCSI, ATTR_VALUE_VOLUME_IN_USE_TRUE},
        {"SCSI", "NO", false, ATTR_VALUE_VOLUME_BUS_TYPE_SCSI, ATTR_VALUE_VOLUME_IN_USE_FALSE},
        {"Raid", "UNKNOWN", false, ATTR_VALUE_VOLUME_BUS_TYPE_OTHER, ""},
        {"ATA", "yes", false, ATTR_VALUE_VOLUME_BUS_TYPE_ATA, ""},
        {"NVME", "", true, ATTR_VALUE_VOLUME_BUS_TYPE_NVME, ""},
        {"", "YES", true, ATTR_VALUE_VOLUME_BUS_TYPE_OTHER, ATTR_VALUE_VOLUME_IN_USE_TRUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.bus) + "/" + c.inUse);
        Start();
        ListedAdapters seam(GetSysModTransport());
        seam.children = [&](AddressList& list) {
            AddressList changed;
            for (const auto& a : list) {
                std::string address = WithFields(
                    a, {{DeviceAddress::kBusType, c.bus}, {DeviceAddress::kInUse, c.inUse}});
                if (c.anonymous)
                    address = WithFields(address, {{DeviceAddress::kUniqueId, ""},
                                                   {DeviceAddress::kSerialNumber, ""}});
                changed.PushBack(address);
            }
            list = changed;
        };
        const std::vector<Core::DevicePtr> volumes = Volumes();
        ASSERT_EQ(3u, volumes.size());
        auto& volume = static_cast<Schema::StorageVolume&>(*volumes[0]);
        EXPECT_EQ(c.busType, volume.GetAttributeString(ATTR_NAME_VOLUME_BUS_TYPE));
        EXPECT_EQ(*c.useFlag != 0, volume.HasAttribute(ATTR_NAME_VOLUME_IN_USE));
        EXPECT_EQ(c.useFlag, volume.GetAttributeString(ATTR_NAME_VOLUME_IN_USE));
        if (c.anonymous) {
            const std::string& path = volume.ConcreteSCSIDevice::GetDevicePath();
            const std::string crc = std::to_string(crc32(
                0L, reinterpret_cast<const Bytef*>(path.data()), static_cast<uInt>(path.size())));
            EXPECT_EQ("CHK_" + crc, volume.GetVolumeUniqueIdentifier());
            // Each anonymous disk keeps an identity of its own.
            EXPECT_NE(volume.GetVolumeUniqueIdentifier(),
                      static_cast<Schema::StorageVolume&>(*volumes[1]).GetVolumeUniqueIdentifier());
        }
    }
}

TEST_F(VolumeDiscovery, UsableBytesAreBlocksTimesBlockSize) {
    Start();
    // A disk of exactly 1000 blocks of 512 bytes.
    OnController("ctl", [](sim::Controller& c) { c.logicalDrives.at(2).geometry.blocks = 1000; });
    const std::vector<Core::DevicePtr> volumes = Volumes();
    ASSERT_EQ(3u, volumes.size());
    EXPECT_EQ("1000", volumes[2]->GetAttributeString(ATTR_NAME_USEABLE_BLOCKS));
    EXPECT_EQ("512000", volumes[2]->GetAttributeString(ATTR_NAME_USEABLE_BYTES));
}

TEST_F(VolumeDiscovery, TheFilterWantsPhysicalDrives) {
    struct Case {
        const char* count;  // null: none
        bool available;
    } cases[] = {{"0", false}, {nullptr, false}, {"x", false}, {"2", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count ? c.count : "(none)");
        const Core::DevicePtr controller =
            storagetest::MakeDevice(ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
        if (c.count) controller->SetAttributeFromString(ATTR_NAME_PHYSICAL_DRIVE_COUNT, c.count);
        Operations::DiscoverStorageVolume operation;
        const Core::FilterReturn answer = operation.pFilterImpl()->Apply(controller);
        EXPECT_EQ(c.available, answer.IsAvailable());
        if (!c.available) {
            EXPECT_EQ(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE,
                      answer.GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON));
            EXPECT_EQ("No physical drives means no possible logical drives or storage volumes",
                      answer.GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON_COMMENT));
        }
    }
    // An activation under way refuses first.
    const Core::DevicePtr busy = storagetest::MakeDevice(ATTR_VALUE_TYPE_ARRAY_CONTROLLER);
    busy->SetAttributeFromString(ATTR_NAME_PHYSICAL_DRIVE_COUNT, "2");
    busy->SetAttributeFromString(ATTR_NAME_OFA_STATUS, ATTR_VALUE_OFA_STATUS_FLUSHING);
    Operations::DiscoverStorageVolume operation;
    EXPECT_EQ(
        ATTR_VALUE_UNAVAILABLE_REASON_OFA_ACTIVE,
        operation.pFilterImpl()->Apply(busy).GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON));
    // An adapter applies once a drive of its own was found.
    const Core::DevicePtr adapter = storagetest::MakeDevice(ATTR_VALUE_TYPE_HBA);
    const Core::FilterReturn none = operation.pFilterImpl()->Apply(adapter);
    EXPECT_FALSE(none.IsAvailable());
    EXPECT_EQ("No physical drives means no possible storage volumes",
              none.GetAttributeString(ATTR_NAME_UNAVAILABLE_REASON_COMMENT));
    adapter->ReceiveDevice(storagetest::MakeDevice(ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE));
    EXPECT_TRUE(operation.pFilterImpl()->Apply(adapter).IsAvailable());
}

// ---- disk extents

TEST_F(VolumeDiscovery, ExtentsOfMbrGptAndRawDisks) {
    Start();
    const std::vector<Core::DevicePtr> volumes = Volumes();
    ASSERT_EQ(3u, volumes.size());
    Operations::DiscoverDiskExtent operation;
    for (const Core::DevicePtr& v : volumes) {
        EXPECT_TRUE(operation.pFilterImpl()->Apply(v).IsAvailable());
        EXPECT_TRUE(operation.visit(static_cast<Schema::StorageVolume&>(*v)).IsSuccess());
    }
    const std::vector<Core::DevicePtr> mbr = Children(*volumes[0]);
    ASSERT_EQ(2u, mbr.size());
    for (const Core::DevicePtr& e : mbr) {
        EXPECT_TRUE(e->HasAttribute(ATTR_NAME_DISK_EXTENT_GUID));
        EXPECT_TRUE(e->HasAttribute(ATTR_NAME_DISK_EXTENT_TYPE_GUID));
        EXPECT_EQ("", e->GetAttributeString(ATTR_NAME_DISK_EXTENT_GUID));
        EXPECT_EQ("", e->GetAttributeString(ATTR_NAME_DISK_EXTENT_TYPE_GUID));
    }
    EXPECT_EQ("1", mbr[0]->GetAttributeString(ATTR_NAME_DISK_EXTENT_NUMBER));
    EXPECT_EQ(std::to_string(1u << 20), mbr[0]->GetAttributeString(ATTR_NAME_DISK_EXTENT_OFFSET));
    EXPECT_EQ(std::to_string(100u << 20), mbr[0]->GetAttributeString(ATTR_NAME_DISK_EXTENT_SIZE));
    EXPECT_EQ("C:\\", mbr[0]->GetAttributeString(ATTR_NAME_DISK_EXTENT_MOUNT_POINT));
    EXPECT_EQ(ATTR_VALUE_DISK_EXTENT_WINDOWS_DYNAMIC_DISK_FALSE,
              mbr[0]->GetAttributeString(ATTR_NAME_DISK_EXTENT_WINDOWS_DYNAMIC_DISK));
    EXPECT_EQ(ATTR_VALUE_DISK_EXTENT_WINDOWS_DYNAMIC_DISK_TRUE,
              mbr[1]->GetAttributeString(ATTR_NAME_DISK_EXTENT_WINDOWS_DYNAMIC_DISK));

    const std::vector<Core::DevicePtr> gpt = Children(*volumes[1]);
    ASSERT_EQ(2u, gpt.size());
    EXPECT_EQ("16E3C9E35C0BB84D817DF92DF00215AE",
              gpt[0]->GetAttributeString(ATTR_NAME_DISK_EXTENT_TYPE_GUID));
    EXPECT_EQ(32u, gpt[0]->GetAttributeString(ATTR_NAME_DISK_EXTENT_GUID).size());
    EXPECT_EQ("Microsoft reserved", gpt[0]->GetAttributeString(ATTR_NAME_DISK_EXTENT_NAME));
    EXPECT_EQ("Data", gpt[1]->GetAttributeString(ATTR_NAME_DISK_EXTENT_NAME));
    EXPECT_EQ("E:\\", gpt[1]->GetAttributeString(ATTR_NAME_DISK_EXTENT_MOUNT_POINT));

    EXPECT_TRUE(Children(*volumes[2]).empty());

    // Found again: the same extents.
    EXPECT_TRUE(operation.visit(static_cast<Schema::StorageVolume&>(*volumes[1])).IsSuccess());
    const std::vector<Core::DevicePtr> again = Children(*volumes[1]);
    ASSERT_EQ(2u, again.size());
    EXPECT_EQ(gpt[0].Get(), again[0].Get());
    EXPECT_EQ(gpt[1].Get(), again[1].Get());
}

// ---- remote volumes

constexpr char kExternal[] =
    R"("drives": [{"at": "1I:1:1", "gb": 300}, {"at": "1I:1:2", "gb": 300}],
       "logicalDrives": [
         {"raid": "1", "drives": ["1I:1:1", "1I:1:2"], "gb": 20},
         {"raid": "1", "drives": ["1I:1:1", "1I:1:2"], "gb": 20, "external": true, "boxIndex": 7},
         {"raid": "1", "drives": ["1I:1:1", "1I:1:2"], "gb": 20, "external": true, "boxIndex": 2}])";

TEST_F(VolumeDiscovery, EachExternalLogicalDeviceBecomesARemoteVolume) {
    Start(kExternal);
    Operations::DiscoverRemoteVolumes operation;
    EXPECT_TRUE(operation.pFilterImpl()->Apply(controller_).IsAvailable());
    ASSERT_TRUE(operation.visit(Controller()).IsSuccess());
    const std::vector<Core::DevicePtr> remote = OfType(*controller_, ATTR_VALUE_TYPE_REMOTE_VOLUME);
    ASSERT_EQ(2u, remote.size());
    EXPECT_EQ("7", remote[0]->GetAttributeString(ATTR_NAME_REMOTE_ENCLOSURE_BOX_INDEX));
    EXPECT_EQ("1", remote[0]->GetAttributeString(ATTR_NAME_VOLUME_NUMBER));
    EXPECT_EQ(32u, remote[0]->GetAttributeString(ATTR_NAME_VOLUME_UNIQUE_IDENTIFIER).size());
    EXPECT_EQ("2", remote[1]->GetAttributeString(ATTR_NAME_REMOTE_ENCLOSURE_BOX_INDEX));
    EXPECT_EQ("2", remote[1]->GetAttributeString(ATTR_NAME_VOLUME_NUMBER));

    // Found again: merged, not added.
    ASSERT_TRUE(operation.visit(Controller()).IsSuccess());
    const std::vector<Core::DevicePtr> again = OfType(*controller_, ATTR_VALUE_TYPE_REMOTE_VOLUME);
    ASSERT_EQ(2u, again.size());
    EXPECT_EQ(remote[0].Get(), again[0].Get());
    EXPECT_EQ(remote[1].Get(), again[1].Get());
}

TEST_F(VolumeDiscovery, TheRemoteBoxIndexIsByteTwoOfTheTarget) {
    Start(kExternal);
    ListedAdapters seam(GetSysModTransport());
    seam.logical = [](AddressList& external, LogicalDeviceMap&) {
        AddressList changed;
        changed.PushBack(
            WithFields(*external.Begin(), {{DeviceAddress::kTarget, "CISS:0000074000000000"},
                                           {DeviceAddress::kDeviceNumber, ""}}));
        external = changed;
    };
    Operations::DiscoverRemoteVolumes operation;
    ASSERT_TRUE(operation.visit(Controller()).IsSuccess());
    const std::vector<Core::DevicePtr> remote = OfType(*controller_, ATTR_VALUE_TYPE_REMOTE_VOLUME);
    ASSERT_EQ(1u, remote.size());
    EXPECT_EQ("7", remote[0]->GetAttributeString(ATTR_NAME_REMOTE_ENCLOSURE_BOX_INDEX));
    // An empty volume number is left out.
    EXPECT_FALSE(remote[0]->HasAttribute(ATTR_NAME_VOLUME_NUMBER));
}

TEST_F(VolumeDiscovery, AControllerWithoutExternalDevicesGetsNoRemoteVolume) {
    Start();
    Operations::DiscoverRemoteVolumes operation;
    EXPECT_TRUE(operation.visit(Controller()).IsSuccess());
    EXPECT_TRUE(OfType(*controller_, ATTR_VALUE_TYPE_REMOTE_VOLUME).empty());
}

// ---- an adapter's volumes

constexpr char kAdapterDisks[] = R"({"others": [{"id": "plain",
    "pci": {"vendor": "0xC4D0", "device": "0x0011", "address": "0000:0B:01.2"},
    "driver": {"service": "ZKPLAIN"}, "description": "ZK plain storage adapter",
    "disks": [{"kind": "sas-hdd", "gb": 600,
               "partitions": {"style": "gpt", "entries": [{"mib": 64, "type": "basic"}]}}]}]})";

TEST_F(VolumeDiscovery, AnAdaptersDisksBecomeVolumesOnceItsDrivesAreFound) {
    LoadConfig(kAdapterDisks);
    const Core::DevicePtr root = Schema::ModRoot::Create();
    Operations::DiscoverHostBusAdapter adapters;
    ASSERT_TRUE(adapters.visit(static_cast<Schema::ModRoot&>(*root)).IsSuccess());
    const Core::DevicePtr adapter = Children(*root).at(0);
    Operations::DiscoverStorageVolume operation;
    EXPECT_FALSE(operation.pFilterImpl()->Apply(adapter).IsAvailable());
    Operations::DiscoverNonQuorvexPhysicalDrive drives;
    ASSERT_TRUE(drives.visit(static_cast<Schema::HostBusAdapter&>(*adapter)).IsSuccess());
    EXPECT_TRUE(operation.pFilterImpl()->Apply(adapter).IsAvailable());
    ASSERT_TRUE(operation.visit(static_cast<Schema::HostBusAdapter&>(*adapter)).IsSuccess());
    const std::vector<Core::DevicePtr> volumes = OfType(*adapter, ATTR_VALUE_TYPE_STORAGE_VOLUME);
    ASSERT_EQ(1u, volumes.size());
    EXPECT_EQ(ATTR_VALUE_VOLUME_BUS_TYPE_SCSI,
              volumes[0]->GetAttributeString(ATTR_NAME_VOLUME_BUS_TYPE));
    Operations::DiscoverDiskExtent extents;
    EXPECT_TRUE(extents.pFilterImpl()->Apply(volumes[0]).IsAvailable());
    ASSERT_TRUE(extents.visit(static_cast<Schema::StorageVolume&>(*volumes[0])).IsSuccess());
    EXPECT_EQ(1u, Children(*volumes[0]).size());
}

}  // namespace
