// Operating-system disks and volumes below one storage adapter (logical drives, drives behind an
// HBA, NVMe namespaces), each named by a device address: geometry, capacity, partition layout and
// the volumes' mount points. A configuration-manager or I/O-control failure shrinks the answer
// instead of failing; device-supplied counts, offsets and strings are read within the bytes
// received.
// Thread-safety: the process-wide volume cache (disk number -> extent offset -> mount points) is
// behind a mutex, but a child scan empties it, so discoveries on several threads see each other's
// scans. A child walk or volume scan never overlaps a bus rescan of this process
// (Command::OperatingSystemViewMutex).
#pragma once

#include <cstdint>
#include <string>

#include "COMMON/inc/Containers.h"
#include "SYSMOD/core/src/address/DeviceAddress.h"

namespace Interface::SysMod::Discovery {

// What QueryDiskProperties found; a value counts only when its bit is set in `flags`.
struct DiskProperties {
    static constexpr std::uint16_t kBlockCount = 0x01;
    static constexpr std::uint16_t kBlockSize = 0x02;
    static constexpr std::uint16_t kNativeBlockSize = 0x04;
    static constexpr std::uint16_t kCylinders = 0x08;
    static constexpr std::uint16_t kHeads = 0x10;
    static constexpr std::uint16_t kSectors = 0x20;
    static constexpr std::uint16_t kBus = 0x40;
    static constexpr std::uint16_t kTarget = 0x80;
    static constexpr std::uint16_t kLun = 0x100;

    std::uint16_t flags = 0;
    std::uint64_t blockCount = 0;
    std::uint64_t blockSize = 0;
    std::uint64_t nativeBlockSize = 0;
    std::uint64_t cylinders = 0;
    std::uint64_t heads = 0;
    std::uint64_t sectors = 0;
    std::uint8_t bus = 0;
    std::uint8_t target = 0;
    std::uint8_t lun = 0;
};

// One partition of a disk.
struct VolumeExtentRecord {
    std::string style;          // "MBR", "GPT" or "UNKNOWN"
    std::string partitionId;    // GPT: 32 hex digits in memory order
    std::string partitionType;  // GPT: 32 hex digits in memory order
    std::uint32_t number = 0;
    std::uint64_t offset = 0;  // bytes
    std::int64_t length = 0;   // bytes
    std::string volumes;       // mount points of the volume(s) on it, joined by ","
    std::string name;          // GPT partition name
    bool dynamic = false;      // MBR type 42h or the GPT logical-disk-manager data type
};

// The disks below an adapter's node (IDE channels: the channel of field 27 only); the list is
// emptied first and so is the volume cache. Answers the number of disks; unreadable (when given)
// counts the disks whose node could not be opened or asked for its number.
unsigned DiscoverAdapterChildren(const std::string& adapterAddress,
                                 Common::list<std::string>& children,
                                 unsigned* unreadable = nullptr);
// Appends the address of the disk with this instance identifier; false when it has none.
bool DiscoverOSDisk(const std::string& instanceId, Common::list<std::string>& list);
// The disk interface of an instance identifier (compared without case).
bool FindDiskInterface(const std::string& instanceId, std::string& interfacePath);
// "Channel <n>" against an IDE channel's identifier ending in "&<n>".
bool ChannelMatches(const std::string& channelLocation, const std::string& channelId);
// Geometry, capacity, native block size and SCSI address of a disk; always true.
bool QueryDiskProperties(const std::string& diskAddress, DiskProperties& properties);
// Appends the disk's partitions (with their mount points); answers how many were appended.
unsigned ReadDriveLayout(const std::string& diskAddress, Common::list<VolumeExtentRecord>& records);
// Fills the records' volumes from the volume cache, scanning the volumes first when the cache
// knows nothing of the disk.
void DiscoverVolumes(std::uint32_t diskNumber, Common::list<VolumeExtentRecord>& records);
// Opens a volume by name (read-only or read-write); the handle tells success.
void OpenVolumeNode(NodeHandle& node, const std::string& volumeName, bool readOnly);
// Empties the volume cache.
void ClearVolumeCache();

// Largest drive-layout answer read, in bytes (the header and 1024 partition entries).
inline constexpr std::uint32_t kMaxDriveLayoutBytes = 48 + 144 * 1024;
// Most disk extents of one volume read.
inline constexpr std::uint32_t kMaxVolumeExtents = 1024;

}  // namespace Interface::SysMod::Discovery
