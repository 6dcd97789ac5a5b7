/*
 * Finds the operating system's disks behind an array controller or host bus adapter and publishes
 * each as a storage volume. Both visits pass their device path to one shared routine, which lists
 * the child addresses, splits each into its fields, adds the geometry the system reports and hands
 * the volume over. A filter decides beforehand whether the operation applies, based on the
 * physical drives already known for the device. Physical drive discovery therefore has to run
 * first.
 */
#include "STORAGEMOD/operations/src/discovery/DiscoverStorageVolume.h"

#include <cstring>
#include <string>
#include <vector>

#include "COMMANDMOD/core/src/address/DeviceAddressTables.h"
#include "COMMANDMOD/core/src/transport/ConcreteTransports.h"
#include "COMMANDMOD/core/src/transport/SendJournal.h"
#include "COMMON/src/TextHelpers.h"
#include "STORAGEMOD/operations/src/discovery/ControllerStatusFilters.h"
#include "STORAGEMOD/operations/src/discovery/DiscoveryKeys.h"
#include "STORAGEMOD/operations/src/reads/logicaldrive/LogicalDriveReadKeys.h"
#include "STORAGEMOD/schema/src/common/SchemaKeys.h"
#include "STORAGEMOD/schema/src/controller/ArrayController.h"
#include "STORAGEMOD/schema/src/controller/HostBusAdapter.h"
#include "STORAGEMOD/schema/src/volume/StorageVolume.h"
#include "SYSMOD/core/src/address/DeviceAddress.h"
#include "SYSMOD/core/src/discovery/OsDisks.h"
#include "VELDMOD/core/src/DeviceFinder.h"
#include "VELDMOD/core/src/Filter.h"

namespace Operations {

namespace {

constexpr char kNoControllerDrivesComment[] =
    "No physical drives means no possible logical drives or storage volumes";
constexpr char kNoAdapterDrivesComment[] = "No physical drives means no possible storage volumes";

void MarkVolumesNotApplicable(Core::FilterReturn& answer, const char* comment) {
    answer.SetUnavailableReason(ATTR_VALUE_UNAVAILABLE_REASON_NOT_APPLICABLE);
    answer.SetUnavailableComment(comment);
}

// Answers not applicable for a controller or adapter without physical drives. A null device, or
// one of another type, gets the default answer.
class DiscoverStorageVolumeFilter : public Core::Filter {
public:
    Core::FilterReturn Apply(Common::shared_ptr<Core::Device> device) override {
        Core::FilterReturn answer;
        if (!device) return answer;
        if (device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_ARRAY_CONTROLLER)) {
            FilterOFAStatus activation(0);
            answer = activation.Apply(device);
            // An activation refusal is returned as it is, so its reason is not overwritten by the
            // drive count test below.
            if (!answer.IsAvailable()) return answer;
            // Starting at 0 makes a controller without the count attribute end up the same as one
            // that reports no drives.
            unsigned short drives = 0;
            if (device->HasAttribute(ATTR_NAME_PHYSICAL_DRIVE_COUNT))
                Common::ParseUInt16(drives,
                                    device->GetAttributeString(ATTR_NAME_PHYSICAL_DRIVE_COUNT));
            if (drives == 0) MarkVolumesNotApplicable(answer, kNoControllerDrivesComment);
        } else if (device->AttributeEquals(ATTR_NAME_TYPE, ATTR_VALUE_TYPE_HBA)) {
            Core::DeviceFinder finder(device);
            finder.AddAttribute(ATTR_NAME_TYPE,
                                Core::AttributeValue(ATTR_VALUE_TYPE_NON_QUORVEX_PHYSICAL_DRIVE));
            // For an adapter the device tree is searched instead of a count attribute; one drive
            // found below it is enough.
            if (!finder.FindFirst(Core::DeviceFinder::DIRECTION_DOWN))
                MarkVolumesNotApplicable(answer, kNoAdapterDrivesComment);
        }
        return answer;
    }
};

// Matches the upper-case bus names exactly. SCSIPT shares the SCSI value, and anything else, an
// empty field included, becomes the other type.
const char* VolumeBusType(const std::string& bus) {
    if (bus == "RAID") return ATTR_VALUE_VOLUME_BUS_TYPE_RAID;
    if (bus == "SCSI" || bus == "SCSIPT") return ATTR_VALUE_VOLUME_BUS_TYPE_SCSI;
    if (bus == "ATA") return ATTR_VALUE_VOLUME_BUS_TYPE_ATA;
    if (bus == "NVME") return ATTR_VALUE_VOLUME_BUS_TYPE_NVME;
    return ATTR_VALUE_VOLUME_BUS_TYPE_OTHER;
}

// Stores the number as decimal text, so a block size of 512 is published as the string 512.
void SetVolumeNumber(Core::Device& volume, const char* name, std::uint64_t value) {
    volume.SetAttribute(name, Core::AttributeValue(Common::UInt64ToDecimal(value)));
}

// The geometry and capacity the operating system vouches for.
void PublishDiskProperties(Core::Device& volume, const std::string& address) {
    namespace Disc = Interface::SysMod::Discovery;
    Disc::DiskProperties p;
    // Outside a tapped run the system is asked directly. In a tapped run the query goes through
    // the journal, which deals in strings, so the properties are packed into bytes and unpacked
    // again. If the query fails, both ways leave the volume without these attributes.
    if (!SendJournal::Tapping()) {
        if (!Disc::QueryDiskProperties(address, p)) return;
    } else {
        // A whole reread of the controller asks the operating system again.
        const std::string answer = SendJournal::Queried("disk properties\n" + address, [address] {
            // The lambda holds its own copy of the address, so it does not depend on this call's
            // variables if it is run again later. An empty string reports a failed query.
            Disc::DiskProperties asked;
            if (!Disc::QueryDiskProperties(address, asked)) return std::string();
            std::string out;
            const auto put = [&out](auto value) {
                // Appends the raw bytes of the value in host byte order, with no separators or
                // lengths. The text can only be read back by code that uses the same field types
                // in the same order.
                out.append(reinterpret_cast<const char*>(&value), sizeof value);
            };
            put(asked.flags), put(asked.blockCount), put(asked.blockSize);
            put(asked.nativeBlockSize), put(asked.cylinders), put(asked.heads);
            put(asked.sectors), put(asked.bus), put(asked.target), put(asked.lun);
            return out;
        });
        if (answer.empty()) return;
        std::size_t at = 0;
        const auto take = [&](auto& value) {
            // A field that no longer fits in the remaining bytes keeps its default and the
            // position stays put. The position never passes the end, so the subtraction can't
            // wrap.
            if (answer.size() - at < sizeof value) return;
            std::memcpy(&value, answer.data() + at, sizeof value);
            at += sizeof value;
        };
        // The order must mirror the put calls exactly; a field added or moved in one list and not
        // in the other would shift all the values after it.
        take(p.flags), take(p.blockCount), take(p.blockSize), take(p.nativeBlockSize);
        take(p.cylinders), take(p.heads), take(p.sectors), take(p.bus), take(p.target);
        take(p.lun);
    }
    // Each value has its own flag, so a property the system did not report is left out instead of
    // being published as 0.
    const auto has = [&p](std::uint16_t bit) { return (p.flags & bit) != 0; };
    if (has(p.kBlockSize)) SetVolumeNumber(volume, ATTR_NAME_BLOCK_SIZE, p.blockSize);
    if (has(p.kCylinders)) SetVolumeNumber(volume, ATTR_NAME_CYLINDERS, p.cylinders);
    if (has(p.kHeads)) SetVolumeNumber(volume, ATTR_NAME_HEADS, p.heads);
    if (has(p.kSectors)) SetVolumeNumber(volume, ATTR_NAME_SECTORS, p.sectors);
    if (has(p.kBlockCount)) SetVolumeNumber(volume, ATTR_NAME_USEABLE_BLOCKS, p.blockCount);
    // The byte size needs both factors: 1000 blocks of 512 bytes give 512000. With either one
    // unknown it is not set.
    if (has(p.kBlockCount) && has(p.kBlockSize))
        SetVolumeNumber(volume, ATTR_NAME_USEABLE_BYTES, p.blockCount * p.blockSize);
    if (has(p.kNativeBlockSize))
        SetVolumeNumber(volume, ATTR_NAME_NATIVE_BLOCK_SIZE, p.nativeBlockSize);
    if (has(p.kBus)) SetVolumeNumber(volume, ATTR_NAME_VOLUME_BUS_ID, p.bus);
    if (has(p.kTarget)) SetVolumeNumber(volume, ATTR_NAME_VOLUME_TARGET_ID, p.target);
    if (has(p.kLun)) SetVolumeNumber(volume, ATTR_NAME_VOLUME_LUN_ID, p.lun);
}

// Shared by both visits. An empty child list adds no volume and still returns the default result,
// as does a disk whose properties can't be read.
Core::OperationReturn DiscoverVolumesOf(Core::Device& device, const std::string& path) {
    Core::OperationReturn result;
    const ChildDeviceList children(path);
    // The addresses are copied out first, so the loop works on a fixed list while volumes are
    // being added to the device.
    const std::vector<std::string> disks(children.Begin(), children.End());
    for (const std::string& address : disks) {
        DeviceAddress::Fields f;
        DeviceAddress::Split(address, f);
        auto* volume = new Schema::StorageVolume(
            address, f[DeviceAddress::kUniqueId], f[DeviceAddress::kProductId],
            f[DeviceAddress::kSerialNumber], f[DeviceAddress::kOsDeviceName]);
        const Common::shared_ptr<Core::Device> handle(volume);
        volume->SetAttribute(ATTR_NAME_DRIVE_ACCESS_NAME,
                             Core::AttributeValue(f[DeviceAddress::kOsDeviceName]));
        volume->SetAttribute(ATTR_NAME_VOLUME_DISK_ID,
                             Core::AttributeValue(f[DeviceAddress::kDeviceNumber]));
        volume->SetAttribute(ATTR_NAME_VOLUME_BUS_TYPE,
                             Core::AttributeValue(VolumeBusType(f[DeviceAddress::kBusType])));
        // Only the exact texts YES and NO set the attribute; with any other text the in-use state
        // stays unset and is not reported as false.
        const std::string& inUse = f[DeviceAddress::kInUse];
        if (inUse == "YES")
            volume->SetAttribute(ATTR_NAME_VOLUME_IN_USE,
                                 Core::AttributeValue(ATTR_VALUE_VOLUME_IN_USE_TRUE));
        else if (inUse == "NO")
            volume->SetAttribute(ATTR_NAME_VOLUME_IN_USE,
                                 Core::AttributeValue(ATTR_VALUE_VOLUME_IN_USE_FALSE));
        // Done before the volume is handed over, so the device receives it with its geometry. A
        // failed query only leaves those attributes out; the volume is still added.
        PublishDiskProperties(*volume, address);
        device.ReceiveDevice(handle);
    }
    return result;
}

}  // namespace

DiscoverStorageVolume::DiscoverStorageVolume() : Core::DeviceOperation(7) {}

DiscoverStorageVolume::~DiscoverStorageVolume() = default;

Common::shared_ptr<Core::Filter> DiscoverStorageVolume::pFilterImpl() const {
    return Common::shared_ptr<Core::Filter>(new DiscoverStorageVolumeFilter());
}

Core::OperationReturn DiscoverStorageVolume::visit(Schema::ArrayController& controller) {
    // The qualified call picks the ConcreteSCSIDevice version of the path directly and bypasses
    // any override in a derived class.
    return DiscoverVolumesOf(controller, controller.ConcreteSCSIDevice::GetDevicePath());
}

Core::OperationReturn DiscoverStorageVolume::visit(Schema::HostBusAdapter& adapter) {
    return DiscoverVolumesOf(adapter, adapter.ConcreteSCSIDevice::GetDevicePath());
}

}  // namespace Operations
