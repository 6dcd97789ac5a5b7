/*
 * Finds the disks below an adapter and reads their identity, size, partitions and mount points.
 * DiscoverAdapterChildren walks the device tree and has DiscoverOSDisk turn a disk node into an
 * address text; QueryDiskProperties and ReadDriveLayout split such a text to open the disk again.
 * ReadDriveLayout gathers partitions and passes them to DiscoverVolumes, which adds mount points
 * from a cache shared by the process. That cache is guarded by g_cacheMutex, filled on demand and
 * emptied whenever an adapter's children are discovered. Where both locks are needed, the
 * operating-system view lock is taken before the cache lock.
 */
#include "SYSMOD/core/src/discovery/OsDisks.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <vector>

#include "COMMON/src/ByteOrder.h"
#include "COMMON/src/CompilerQuirks.h"
#include "COMMON/src/DebugLog.h"
#include "COMMON/src/Synchronization.h"
#include "COMMON/src/TextHelpers.h"
#include "SYSMOD/core/src/discovery/AdapterDiscovery.h"
#include "SYSMOD/core/src/routing/CommandRequests.h"
#include "SYSMOD/core/src/routing/CsmiInterface.h"
#include "SYSMOD/core/src/routing/ScsiCommandHandler.h"
#include "SYSMOD/core/src/text/HexText.h"
#include "SYSMOD/core/src/text/TextUtilities.h"
#include "platform/src/ConfigManager.h"
#include "platform/src/DeviceIo.h"
#include "platform/src/DiskIoLayouts.h"
#include "platform/src/IoControlCodes.h"
#include "platform/src/Services.h"
#include "platform/src/StorageQueryLayouts.h"
#include "platform/src/Volumes.h"
#include "platform/src/WinErrors.h"
#include "platform/src/WinIoLayouts.h"

namespace Interface::SysMod::Discovery {

namespace {

namespace Layout = Platform::Layout;
using DeviceAddress::Fields;
// The offset check in DiscoverOSDisk depends on this size: 8191 is the last index of such an
// answer.
constexpr std::uint32_t kPropertyAnswerSize = 8192;
constexpr std::uint32_t kMaxInstanceIdChars = 512;
// Compared byte for byte with the partition type as it lies in the drive layout, so the order of
// the bytes matters.
const std::uint8_t kLdmDataPartitionType[16] = {0xA0, 0x60, 0x9B, 0xAF, 0x31, 0x14, 0x62, 0x4F,
                                                0xBC, 0x68, 0x33, 0x11, 0x71, 0x4A, 0x69, 0xAD};

// The volume cache: disk number -> extent offset -> mount-point text.
Common::Synchronization::LeafMutex g_cacheMutex;
// Built on first use. The caller must hold g_cacheMutex for as long as it uses the returned
// reference.
Common::map<std::uint32_t, Common::map<std::uint64_t, std::string>>& VolumeCache() {
    static Common::map<std::uint32_t, Common::map<std::uint64_t, std::string>> cache;
    return cache;
}

// A zero-terminated text at `offset` of an answer of `size` bytes (empty for offset 0).
std::string TextAt(const std::vector<std::uint8_t>& answer, std::uint32_t size,
                   std::uint32_t offset) {
    if (offset == 0 || offset >= size) return std::string();
    // The length passed is what remains of the answer, so a text without a terminator ends with
    // the received bytes.
    return StringFromFixedField(reinterpret_cast<const char*>(answer.data() + offset),
                                size - offset);
}

bool QueryProperty(const NodeHandle& node, std::uint32_t propertyId,
                   std::vector<std::uint8_t>& answer, std::uint32_t& returned) {
    Layout::StoragePropertyQuery query{};
    query.propertyId = propertyId;
    query.queryType = Layout::kStorageStandardQuery;
    // The buffer is cleared and keeps its full 8192 bytes whatever the device returns. Bytes
    // beyond returned are therefore zero or not part of the answer, and readers must go by
    // returned.
    answer.assign(kPropertyAnswerSize, 0);
    std::uint32_t error = 0;
    returned = 0;
    const bool ok = Platform::Services::GetDeviceIo().IoControl(
        node.handle, Platform::IoControl::kStorageQueryProperty, &query, sizeof query,
        answer.data(), static_cast<std::uint32_t>(answer.size()), returned, error);
    returned = std::min<std::uint32_t>(returned, static_cast<std::uint32_t>(answer.size()));
    return ok;
}

// Field 18 from the device-identifier property (walked within the bytes received).
void UniqueIdFromDescriptor(const std::vector<std::uint8_t>& answer, std::uint32_t size,
                            Fields& f) {
    // Without a complete header there is no count to read, and the field stays empty.
    if (size < Layout::kStorageDeviceIdFirstOffset) return;
    const std::uint32_t count = Common::GetLe32(answer, 8);
    // Visits the identifiers in order until the visitor returns true, the claimed count is
    // reached, or the next header would not fit in the received bytes.
    auto walk = [&](auto&& visit) {
        std::uint32_t at = Layout::kStorageDeviceIdFirstOffset;
        for (std::uint32_t i = 0; i < count; ++i) {
            if (at + Layout::kStorageIdentifierDataOffset > size) return;
            const auto id = Layout::Load<Layout::StorageIdentifier>(answer.data(), at);
            const std::uint32_t dataAt = at + Layout::kStorageIdentifierDataOffset;
            // Cut to the bytes that remain. An identifier that was truncated thus arrives with a
            // length below its identifierSize, which the first walk uses to reject it.
            const std::uint32_t length = std::min<std::uint32_t>(id.identifierSize, size - dataAt);
            if (visit(id, answer.data() + dataAt, length)) return;
            // A zero offset marks the last identifier; following it would visit the same one
            // again.
            if (id.nextOffset == 0) return;
            at += id.nextOffset;
        }
    };
    // The first walk looks for a complete name of 8 or 16 bytes. One tied to the port ends the
    // search; any other is kept for the time being and can be replaced by a later match.
    walk([&](const Layout::StorageIdentifier& id, const std::uint8_t* data, std::uint32_t length) {
        if (id.type == Layout::kStorageIdTypeFcphName &&
            (id.identifierSize == 8 || id.identifierSize == 16) && length == id.identifierSize) {
            f[DeviceAddress::kUniqueId] = HexBytesText(data, length);
            if (id.association == Layout::kStorageIdAssocPort) return true;
        }
        return false;
    });
    // The second walk is only for disks without such a name. It takes whichever of the two
    // remaining kinds comes first, a name string as text or an EUI-64 as hex.
    if (!f[DeviceAddress::kUniqueId].empty()) return;
    walk([&](const Layout::StorageIdentifier& id, const std::uint8_t* data, std::uint32_t length) {
        if (id.type == Layout::kStorageIdTypeScsiNameString) {
            f[DeviceAddress::kUniqueId] =
                StringFromFixedField(reinterpret_cast<const char*>(data), length);
            return true;
        }
        if (id.type == Layout::kStorageIdTypeEui64) {
            f[DeviceAddress::kUniqueId] = HexBytesText(data, length);
            return true;
        }
        return false;
    });
}

// Field 18 from the disk's device identification page (an NAA designator of the logical unit).
void UniqueIdFromInquiry(const NodeHandle& node, Fields& f) {
    // An INQUIRY for vital product data page 0x83. Bytes 3 and 4 hold the allocation length 0x0400
    // = 1024, which must match the size of the page buffer below.
    static const std::uint8_t cdb[6] = {0x12, 0x01, 0x83, 0x04, 0x00, 0x00};
    std::vector<std::uint8_t> page(1024, 0);
    std::uint32_t length = static_cast<std::uint32_t>(page.size());
    std::uint32_t lowLevel = 0, senseLength = 0;
    std::uint8_t scsiStatus = 0;
    if (!Command::HandleScsiRequest(lowLevel, node, DeviceAddress::kProtocolScsi, "", "",
                                    "STORAGE_VOLUME", Command::kDirectionIn, cdb, sizeof cdb,
                                    page.data(), length, 1, nullptr, senseLength, scsiStatus,
                                    nullptr)) {
        return;
    }
    // The pass-through leaves the bytes that moved in length: the page must lie within them.
    length = std::min<std::uint32_t>(length, static_cast<std::uint32_t>(page.size()));
    // The page header takes four bytes, with the big-endian page length in bytes 2 and 3.
    if (length < 4) return;
    const std::uint32_t pageLength = Common::GetBe16(page, 2);
    // A page that claims more than was received is dropped as a whole, not read in part.
    if (pageLength > length - 4) return;
    const std::uint32_t end = 4 + pageLength;
    // Each designator has a four-byte header whose last byte is the length of its data. With a
    // page length of 12, end is 16; a designator at 4 with 8 data bytes ends exactly there and the
    // loop stops.
    for (std::uint32_t at = 4; at + 4 <= end;) {
        const std::uint32_t size = page[at + 3];
        if (at + 4 + size > end) break;
        // The whole byte is compared, association bits included, so an NAA designator of a port or
        // target does not match. The first match wins.
        if (page[at + 1] == 0x03) {
            f[DeviceAddress::kUniqueId] = HexBytesText(&page[at + 4], size);
            return;
        }
        // The header is counted in, so even a designator without data moves the position forward
        // and the loop ends.
        at += 4 + size;
    }
}

// Several bus numbers share a text: 3 and 11 both give "ATA", 1 and 10 both give "SCSI". A number
// not listed gives "OTHER".
const char* BusTypeText(std::uint32_t bus) {
    switch (bus) {
        case 3:
        case 11:
            return "ATA";
        case 1:
        case 10:
            return "SCSI";
        case 8:
            return "RAID";
        case 17:
            return "NVME";
        default:
            return "OTHER";
    }
}

std::string FirstId(Platform::DevNode node) {
    std::string id;
    // The result of the read is not reported; callers take an empty id as the sign to skip the
    // node.
    Platform::Services::GetConfigManager().NodeText(node, Platform::NodeProperty::InstanceId, id);
    return id;
}

// The caller must hold g_cacheMutex. The scan covers the volumes of all disks at once, so one pass
// also serves later requests for other disks.
void ScanVolumesLocked() {
    auto& cache = VolumeCache();
    Platform::Volumes& volumes = Platform::Services::GetVolumes();
    for (const std::string& name : volumes.VolumeNames()) {
        std::vector<std::string> points;
        std::uint32_t mountError = 0;
        std::string mounts;
        if (volumes.MountPoints(name, points, mountError)) {
            // Several mount points are joined with commas. A volume without one is still cached,
            // with an empty text.
            for (const std::string& p : points) mounts += (mounts.empty() ? "" : ",") + p;
        }
        // Windows volume names end in a backslash, and with it the open would address the root
        // directory instead of the volume. The test for an empty name keeps size() - 1 from
        // wrapping around.
        const std::string path = name.empty() ? name : name.substr(0, name.size() - 1);
        NodeHandle node;
        OpenVolumeNode(node, path, true);
        if (!IsValid(node)) continue;
        // The first try uses the plain structure; a volume spread over more extents than fit fails
        // with "more data" and is asked again below.
        std::vector<std::uint8_t> buffer(sizeof(Layout::VolumeDiskExtents), 0);
        std::uint32_t returned = 0, error = 0;
        bool ok = DeviceIoControlWithRetry(
            node.handle, Platform::IoControl::kVolumeGetVolumeDiskExtents, nullptr, 0,
            buffer.data(), static_cast<std::uint32_t>(buffer.size()), returned, error,
            kIoControlAttempts);
        if (!ok) {
            // This is logged for any failed first try, including one that the larger buffer then
            // makes good.
            Common::DebugLog::Printf(Common::DebugLog::CategoryDiscovery,
                                     "GetMountPointInformation failed for volume %s, error = %d\n",
                                     path.c_str(), static_cast<int>(error));
            const std::uint32_t extents = Common::GetLe32(buffer, 0);
            // The count comes from the partly filled first answer. Its upper limit keeps a wild
            // value from causing a huge allocation.
            if (error == Platform::kErrorMoreData && extents > 0 && extents <= kMaxVolumeExtents) {
                // Each extent gets 28 bytes although the entries are 24 bytes apart, so 3 extents
                // give 88 bytes. The std::size_t factor makes the product use that type's width.
                buffer.assign(std::size_t{28} * extents + 4, 0);
                ok = DeviceIoControlWithRetry(
                    node.handle, Platform::IoControl::kVolumeGetVolumeDiskExtents, nullptr, 0,
                    buffer.data(), static_cast<std::uint32_t>(buffer.size()), returned, error,
                    kIoControlAttempts);
            }
        }
        if (ok) {
            returned = std::min<std::uint32_t>(returned, static_cast<std::uint32_t>(buffer.size()));
            // The number of whole extents in the bytes received; an answer shorter than its header
            // gives 0. The loop takes the smaller of this and the claimed count.
            const std::uint32_t fit = returned >= Layout::kVolumeDiskExtentsFirst
                                          ? (returned - Layout::kVolumeDiskExtentsFirst) / 24
                                          : 0;
            const std::uint32_t count = std::min(Common::GetLe32(buffer, 0), fit);
            for (std::uint32_t i = 0; i < count; ++i) {
                const auto e = Layout::Load<Layout::DiskExtent>(
                    buffer.data(), Layout::kVolumeDiskExtentsFirst + 24 * i);
                // A volume with several extents appears once for each of them, under the disk and
                // offset where the extent starts, with the same mount text.
                cache[e.diskNumber].Insert(static_cast<std::uint64_t>(e.startingOffset), mounts);
            }
        }
        // Reached after success and failure alike; the only earlier way out of the pass is for a
        // node that did not open.
        CloseNode(node);
    }
}

}  // namespace

// After this, the next DiscoverVolumes call scans the volumes again, so newly assigned mount
// points are seen.
void ClearVolumeCache() {
    std::lock_guard<Common::Synchronization::LeafMutex> lock(g_cacheMutex);
    VolumeCache().Clear();
}

// Compares what follows "Channel " with what follows the last '&' of the node id: "Channel 0"
// matches an id ending in "&0". The comparison is of text, so "0" and "00" differ. The length test
// keeps substr(8) from throwing.
bool ChannelMatches(const std::string& channelLocation, const std::string& channelId) {
    if (channelLocation.size() < 8) return false;
    const std::size_t amp = channelId.rfind('&');
    if (amp == std::string::npos) return false;
    return channelLocation.substr(8) == channelId.substr(amp + 1);
}

bool FindDiskInterface(const std::string& instanceId, std::string& interfacePath) {
    return Platform::Services::GetConfigManager().FindInterfaceOfInstance(
        Platform::InterfaceClass::Disk, instanceId, interfacePath);
}

// Appends an address only when the disk could be opened and described. False covers both a node
// that is no disk and a disk that failed; DiscoverAdapterChildren tells them apart by looking for
// the interface again.
bool DiscoverOSDisk(const std::string& instanceId, Common::list<std::string>& list) {
    std::string path;
    if (!FindDiskInterface(instanceId, path)) return false;
    Fields f;
    f[DeviceAddress::kControllerPath] = instanceId;
    f[DeviceAddress::kNodePath] = path;
    f[DeviceAddress::kInUse] = "UNKNOWN";
    KVT_GCC12_BOGUS_RESTRICT(f[DeviceAddress::kProtocol] = "5";)
    ScopedNode scoped(f, true);
    const NodeHandle& node = scoped.Get();
    if (!IsValid(node)) return false;
    Platform::DeviceIo& io = Platform::Services::GetDeviceIo();

    Layout::StorageDeviceNumber number{};
    std::uint32_t returned = 0, error = 0;
    if (!io.IoControl(node.handle, Platform::IoControl::kStorageGetDeviceNumber, nullptr, 0,
                      &number, sizeof number, returned, error)) {
        return false;
    }
    // ReadDriveLayout later reads this number back from the address to find the disk's entries in
    // the volume cache.
    f[DeviceAddress::kDeviceNumber] = std::to_string(number.deviceNumber);
    f[DeviceAddress::kOsDeviceName] = "\\\\.\\PhysicalDrive" + std::to_string(number.deviceNumber);

    std::vector<std::uint8_t> answer;
    std::uint32_t size = 0;
    if (QueryProperty(node, Layout::kStorageDeviceIdProperty, answer, size)) {
        UniqueIdFromDescriptor(answer, size, f);
    } else {
        // The inquiry is sent only when the property query itself fails, not when it succeeds
        // without a usable identifier.
        UniqueIdFromInquiry(node, f);
    }

    // Reuses the answer buffer, which is possible because the identifier has already been copied
    // into the record. A disk without a device descriptor is not listed.
    if (!QueryProperty(node, Layout::kStorageDeviceProperty, answer, size)) return false;
    // An answer up to four bytes short of the structure is accepted. Loading the full structure
    // still works, because the buffer is always 8192 bytes long.
    if (size >= sizeof(Layout::StorageDeviceDescriptor) - 4) {
        const auto d = Layout::Load<Layout::StorageDeviceDescriptor>(answer.data(), 0);
        f[DeviceAddress::kBusType] = BusTypeText(d.busType);
        // Offset 0 means that the device gave no such text. Product and serial number must both be
        // present, or neither field is set; a missing vendor is allowed and reads as empty.
        auto inRange = [](std::uint32_t offset) { return offset >= 1 && offset <= 8191; };
        if (inRange(d.productIdOffset) && inRange(d.serialNumberOffset)) {
            const std::string vendor = Common::Trim(TextAt(answer, size, d.vendorIdOffset));
            const std::string product = Common::Trim(TextAt(answer, size, d.productIdOffset));
            const std::string serial = TextAt(answer, size, d.serialNumberOffset);
            // The vendor is padded to eight characters, so "ATA" and "DISK1" give "ATA", five
            // spaces and "DISK1". An empty vendor leaves eight leading spaces for the outer Trim.
            const std::string pad =
                vendor.size() < 8 ? std::string(8 - vendor.size(), ' ') : std::string();
            f[DeviceAddress::kProductId] = Common::Trim(vendor + pad + product);
            f[DeviceAddress::kSerialNumber] = Common::Trim(serial);
        }
    } else {
        // A descriptor that is too short costs the disk only its names and bus type; it is still
        // listed.
        f[DeviceAddress::kBusType] = "OTHER";
    }
    list.PushBack(DeviceAddress::Join(f));
    return true;
}

unsigned DiscoverAdapterChildren(const std::string& adapterAddress,
                                 Common::list<std::string>& children, unsigned* unreadable) {
    children.Clear();
    if (unreadable) *unreadable = 0;
    // A disk node that has a disk interface and still gave no address could not be read.
    const auto discover = [&](const std::string& id) {
        if (DiscoverOSDisk(id, children)) return true;
        std::string path;
        if (unreadable && FindDiskInterface(id, path)) ++*unreadable;
        return false;
    };
    // The walk's node handles hold only until a rescan rebuilds the tree.
    const std::shared_lock<Common::Synchronization::SharedTransferMutex> walking(
        Command::OperatingSystemViewMutex());
    // Emptied so that mount points are read afresh after a new discovery. This takes the cache
    // lock while the view lock is held, the same order as in DiscoverVolumes.
    ClearVolumeCache();
    Fields adapter;
    DeviceAddress::Split(adapterAddress, adapter);
    Platform::ConfigManager& cm = Platform::Services::GetConfigManager();
    Platform::DevNode node = Platform::kNoDevNode;
    // An adapter that is no longer in the tree yields 0 with an empty list, and unreadable stays
    // 0.
    if (!cm.LocateNode(adapter[DeviceAddress::kControllerPath].substr(0, kMaxInstanceIdChars),
                       node))
        return 0;
    unsigned count = 0;
    Platform::DevNode child = Platform::kNoDevNode;
    // The same variable is input and output, so each step goes on from the node just visited.
    for (bool more = cm.FirstChild(node, child); more; more = cm.NextSibling(child, child)) {
        const std::string id = FirstId(child);
        if (id.empty()) continue;
        // A direct child is simply tried as a disk; DiscoverOSDisk turns it down when it has no
        // disk interface.
        if (id.find("IDECHANNEL") == std::string::npos) {
            if (discover(id)) ++count;
            continue;
        }
        // An IDE channel's address carries the path of its parent controller, so this walk meets
        // the sibling channels too. The match keeps only the disks of the adapter's own channel.
        // An address without a channel text matches none.
        const bool matches = ChannelMatches(adapter[DeviceAddress::kIdeChannel], id);
        Platform::DevNode disk = Platform::kNoDevNode;
        for (bool next = cm.FirstChild(child, disk); next; next = cm.NextSibling(disk, disk)) {
            const std::string diskId = FirstId(disk);
            if (!diskId.empty() && matches && discover(diskId)) ++count;
        }
    }
    return count;
}

// The result is true on every path, even when the disk cannot be opened. The flags tell which
// values were read, so callers must test them before using a value.
bool QueryDiskProperties(const std::string& diskAddress, DiskProperties& p) {
    p = DiskProperties{};
    Fields f;
    DeviceAddress::Split(diskAddress, f);
    ScopedNode scoped(f, false);
    const NodeHandle& node = scoped.Get();
    if (!IsValid(node)) return true;
    Platform::DeviceIo& io = Platform::Services::GetDeviceIo();
    std::uint32_t returned = 0, error = 0;

    Layout::DiskGeometry geometry{};
    if (io.IoControl(node.handle, Platform::IoControl::kDiskGetDriveGeometry, nullptr, 0, &geometry,
                     sizeof geometry, returned, error)) {
        p.blockSize = geometry.bytesPerSector;
        p.cylinders = static_cast<std::uint64_t>(geometry.cylinders);
        p.heads = geometry.tracksPerCylinder;
        p.sectors = geometry.sectorsPerTrack;
        p.flags |= DiskProperties::kBlockSize | DiskProperties::kCylinders |
                   DiskProperties::kHeads | DiskProperties::kSectors;
    }
    Layout::GetLengthInformation length{};
    if (io.IoControl(node.handle, Platform::IoControl::kDiskGetLengthInfo, nullptr, 0, &length,
                     sizeof length, returned, error)) {
        // The usual 512 bytes serve only to compute the count: 1048576 bytes give 2048 blocks. The
        // block-size flag stays unset, because the device did not report that size.
        if (p.blockSize == 0) p.blockSize = 512;
        p.blockCount = static_cast<std::uint64_t>(length.length) / p.blockSize;
        p.flags |= DiskProperties::kBlockCount;
    }
    if (p.flags & DiskProperties::kBlockSize) {
        // The native size starts out as the logical size, and the two later queries can only
        // replace it with something more exact.
        p.nativeBlockSize = p.blockSize;
        p.flags |= DiskProperties::kNativeBlockSize;
    }
    Layout::StoragePropertyQuery query{};
    query.propertyId = Layout::kStorageAccessAlignmentProperty;
    query.queryType = Layout::kStorageStandardQuery;
    Layout::StorageAccessAlignmentDescriptor alignment{};
    if (io.IoControl(node.handle, Platform::IoControl::kStorageQueryProperty, &query, sizeof query,
                     &alignment, sizeof alignment, returned, error) &&
        returned >= sizeof alignment) {
        const std::uint32_t physical = alignment.bytesPerPhysicalSector;
        // A physical size is accepted only if it is larger than the logical one and a power of
        // two: with 512-byte blocks 4096 is taken, 3000 is not.
        if (p.nativeBlockSize != 0 && physical > p.nativeBlockSize && physical >= 2 &&
            (physical & (physical - 1)) == 0) {
            p.nativeBlockSize = physical;
        }
    }

    std::uint8_t capacity[32] = {};
    Layout::ScsiPassThroughDirectWithSense spt{};
    spt.sptd.length = sizeof(Layout::ScsiPassThroughDirect);
    spt.sptd.cdbLength = 16;
    // Operation 0x9E with service action 0x10 is READ CAPACITY (16). Byte 13 is the low byte of
    // the allocation length and must fit the 32-byte buffer.
    spt.sptd.cdb[0] = 0x9E;
    spt.sptd.cdb[1] = 0x10;
    spt.sptd.cdb[13] = sizeof capacity;
    spt.sptd.senseInfoLength = sizeof spt.sense;
    spt.sptd.senseInfoOffset = offsetof(Layout::ScsiPassThroughDirectWithSense, sense);
    spt.sptd.dataIn = Layout::kScsiDataIn;
    spt.sptd.dataTransferLength = sizeof capacity;
    spt.sptd.timeOutValue = 1;
    // The data goes straight into this buffer and not into the structure, so the buffer must live
    // until the control returns.
    spt.sptd.dataBuffer = Layout::AddressOf(capacity);
    // The structure is both input and output, so the status and transfer length tested here are
    // the ones written back. At least 14 bytes are needed because the exponent is in byte 13. On
    // failure the values from the earlier queries stand.
    if (!DeviceIoControlWithRetry(node.handle, Platform::IoControl::kScsiPassThroughDirect, &spt,
                                  sizeof spt, &spt, sizeof spt, returned, error,
                                  kIoControlAttempts) ||
        spt.sptd.scsiStatus != 0 || spt.sptd.dataTransferLength < 14) {
        return true;
    }
    // The command returns the address of the last block, so 2047 means 2048 blocks. This replaces
    // the count computed from the length.
    p.blockCount = Common::GetBe64(capacity, 0) + 1;
    p.flags |= DiskProperties::kBlockCount;
    const std::uint8_t exponent = capacity[13] & 0x0F;
    // The exponent gives logical blocks per physical block as a power of two: 512 with exponent 3
    // gives 4096. With exponent 0 the size found above is kept.
    if (exponent != 0) p.nativeBlockSize = std::uint64_t{Common::GetBe32(capacity, 8)} << exponent;
    // The SCSI address is taken from the returned structure, so it is known only when the command
    // succeeded.
    p.bus = spt.sptd.pathId;
    p.target = spt.sptd.targetId;
    p.lun = spt.sptd.lun;
    p.flags |= DiskProperties::kBus | DiskProperties::kTarget | DiskProperties::kLun;
    return true;
}

unsigned ReadDriveLayout(const std::string& diskAddress,
                         Common::list<VolumeExtentRecord>& records) {
    Fields f;
    DeviceAddress::Split(diskAddress, f);
    ScopedNode scoped(f, true);
    const NodeHandle& node = scoped.Get();
    unsigned appended = 0;
    if (IsValid(node)) {
        Platform::DeviceIo& io = Platform::Services::GetDeviceIo();
        // Room for four partitions at first, and for four more after each "insufficient buffer"
        // error.
        std::vector<std::uint8_t> buffer(
            Layout::kDriveLayoutHeaderSize + 4 * Layout::kPartitionEntrySize, 0);
        std::uint32_t returned = 0, error = 0;
        bool ok = false;
        for (;;) {
            std::fill(buffer.begin(), buffer.end(), 0);
            ok = io.IoControl(node.handle, Platform::IoControl::kDiskGetDriveLayoutEx, nullptr, 0,
                              buffer.data(), static_cast<std::uint32_t>(buffer.size()), returned,
                              error);
            if (ok || error != Platform::kErrorInsufficientBuffer) break;
            // A driver that always wants more ends the read instead of growing the buffer for ever.
            if (buffer.size() + 4 * Layout::kPartitionEntrySize > kMaxDriveLayoutBytes) break;
            buffer.resize(buffer.size() + 4 * Layout::kPartitionEntrySize);
        }
        returned = std::min<std::uint32_t>(returned, static_cast<std::uint32_t>(buffer.size()));
        if (ok && returned >= Layout::kDriveLayoutHeaderSize) {
            const auto layout = Layout::Load<Layout::DriveLayoutInformationEx>(buffer.data(), 0);
            const std::uint32_t fit =
                (returned - Layout::kDriveLayoutHeaderSize) / Layout::kPartitionEntrySize;
            // The smaller of the claimed count and the whole entries received, so a count larger
            // than the answer does not lead past it.
            const std::uint32_t count = std::min(layout.partitionCount, fit);
            if (layout.partitionStyle != Layout::kPartitionStyleRaw) {
                for (std::uint32_t i = 0; i < count; ++i) {
                    const auto entry = Layout::Load<Layout::PartitionInformationEx>(
                        buffer.data(),
                        Layout::kDriveLayoutHeaderSize + i * Layout::kPartitionEntrySize);
                    VolumeExtentRecord r;
                    r.style = "UNKNOWN";
                    if (entry.partitionStyle == Layout::kPartitionStyleMbr) {
                        r.style = "MBR";
                        // Dynamic partitions can hold several volumes, and DiscoverVolumes looks
                        // up their mount points differently because of this mark.
                        r.dynamic = entry.mbr.partitionType == 0x42;
                    } else if (entry.partitionStyle == Layout::kPartitionStyleGpt) {
                        // The name field has 36 units and may fill them all without a terminator,
                        // hence the explicit limit.
                        r.name = WideToUtf8(entry.gpt.name, 36);
                        r.style = "GPT";
                        r.partitionId = HexBytesText(entry.gpt.partitionId, 16);
                        r.partitionType = HexBytesText(entry.gpt.partitionType, 16);
                        r.dynamic =
                            std::memcmp(entry.gpt.partitionType, kLdmDataPartitionType, 16) == 0;
                    }
                    r.number = entry.partitionNumber;
                    r.offset = static_cast<std::uint64_t>(entry.startingOffset);
                    r.length = entry.partitionLength;
                    // Entries of length 0 are empty table slots; they are neither stored nor
                    // counted.
                    if (r.length > 0) {
                        records.PushBack(r);
                        ++appended;
                    }
                }
            }
        }
    }
    // Runs even when the layout could not be read, and on the whole list. Records that the caller
    // passed in are treated as belonging to this disk too.
    DiscoverVolumes(
        static_cast<std::uint32_t>(Common::StringToInt(f[DeviceAddress::kDeviceNumber])), records);
    return appended;
}

void DiscoverVolumes(std::uint32_t diskNumber, Common::list<VolumeExtentRecord>& records) {
    // A scan reads the volume list that a rescan rebuilds.
    const std::shared_lock<Common::Synchronization::SharedTransferMutex> walking(
        Command::OperatingSystemViewMutex());
    std::lock_guard<Common::Synchronization::LeafMutex> lock(g_cacheMutex);
    auto& cache = VolumeCache();
    // One scan fills in all disks, so a second disk usually needs none. A disk without any volume
    // never gets an entry and causes a new scan on each call.
    if (!cache.Contains(diskNumber)) ScanVolumesLocked();
    const auto disk = cache.Find(diskNumber);
    if (disk == cache.end()) return;
    for (VolumeExtentRecord& r : records) {
        if (r.dynamic) {
            std::string texts;
            // The end is exclusive and a negative length counts as 0. For offset 1000 and length
            // 500, extents at 1000 and 1400 belong to the record and one at 1500 does not.
            const std::uint64_t end =
                r.offset + static_cast<std::uint64_t>(std::max<std::int64_t>(r.length, 0));
            for (const auto& [offset, text] : disk->second) {
                if (offset >= r.offset && offset < end) texts += text + ",";
            }
            // Removes the comma left after the last text.
            if (!texts.empty()) texts.pop_back();
            r.volumes += texts;
        } else {
            // On a basic partition the volume's extent starts exactly where the partition does, so
            // an exact lookup is enough. Without a match the record is left as it was.
            const auto it = disk->second.Find(r.offset);
            if (it != disk->second.end()) r.volumes = it->second;
        }
    }
}

// The node is reset without closing any handle it holds, so it must come in without an open one.
// After success the caller has to close it; after failure the handle is invalid and lastError
// holds the reason.
void OpenVolumeNode(NodeHandle& node, const std::string& volumeName, bool readOnly) {
    node.lastError = 0;
    node.handle = Platform::kInvalidHandle;
    node.protocol.clear();
    const Platform::OpenResult opened = Platform::Services::GetDeviceIo().Open(
        volumeName, readOnly ? Platform::Access::Read : Platform::Access::ReadWrite);
    if (opened.IsOpen()) {
        node.handle = opened.handle;
        return;
    }
    node.lastError = opened.error;
    Common::DebugLog::Printf(4592, "Error opening node (%s). Code: 0x%08X", volumeName.c_str(),
                             node.lastError);
}

}  // namespace Interface::SysMod::Discovery
