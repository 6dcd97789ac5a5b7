// Byte layouts of the disk and volume I/O controls, in the x64 layout: IOCTL_STORAGE_QUERY_PROPERTY
// (the query and the device, adapter, device-identifier and access-alignment answers),
// IOCTL_STORAGE_GET_DEVICE_NUMBER, IOCTL_SCSI_GET_ADDRESS, IOCTL_DISK_GET_DRIVE_GEOMETRY,
// IOCTL_DISK_GET_LENGTH_INFO, IOCTL_DISK_GET_DRIVE_LAYOUT_EX (MBR and GPT partition entries) and
// IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS. Every offset is pinned by a static_assert; multi-byte
// fields are little-endian. Variable parts (strings at offsets, identifier lists, entry arrays)
// are read with bounds by the caller.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Platform::Layout {

// ---- IOCTL_STORAGE_QUERY_PROPERTY -------------------------------------------------------------

struct StoragePropertyQuery {
    std::uint32_t propertyId;  // kStorage*Property
    std::uint32_t queryType;   // kStorageStandardQuery or kStoragePropertyExistsQuery
    std::uint8_t additional[4];
};
static_assert(offsetof(StoragePropertyQuery, queryType) == 4);
static_assert(sizeof(StoragePropertyQuery) == 12);

inline constexpr std::uint32_t kStorageDeviceProperty = 0;
inline constexpr std::uint32_t kStorageAdapterProperty = 1;
inline constexpr std::uint32_t kStorageDeviceIdProperty = 2;
inline constexpr std::uint32_t kStorageMiniportProperty = 5;
inline constexpr std::uint32_t kStorageAccessAlignmentProperty = 6;
inline constexpr std::uint32_t kStoragePropertyExistsQuery = 1;
// kStorageStandardQuery (0) is in StorageQueryLayouts.h.

// The answer's common header.
struct StorageDescriptorHeader {
    std::uint32_t version;
    std::uint32_t size;
};
static_assert(sizeof(StorageDescriptorHeader) == 8);

// Device property: strings at offsets from the descriptor's start (0: none).
struct StorageDeviceDescriptor {
    std::uint32_t version;
    std::uint32_t size;
    std::uint8_t deviceType;
    std::uint8_t deviceTypeModifier;
    std::uint8_t removableMedia;
    std::uint8_t commandQueueing;
    std::uint32_t vendorIdOffset;
    std::uint32_t productIdOffset;
    std::uint32_t productRevisionOffset;
    std::uint32_t serialNumberOffset;
    std::uint32_t busType;  // kBusType*
    std::uint32_t rawPropertiesLength;
    std::uint8_t rawDeviceProperties[4];
};
static_assert(offsetof(StorageDeviceDescriptor, deviceType) == 8);
static_assert(offsetof(StorageDeviceDescriptor, vendorIdOffset) == 12);
static_assert(offsetof(StorageDeviceDescriptor, productIdOffset) == 16);
static_assert(offsetof(StorageDeviceDescriptor, productRevisionOffset) == 20);
static_assert(offsetof(StorageDeviceDescriptor, serialNumberOffset) == 24);
static_assert(offsetof(StorageDeviceDescriptor, busType) == 28);
static_assert(offsetof(StorageDeviceDescriptor, rawPropertiesLength) == 32);
static_assert(sizeof(StorageDeviceDescriptor) == 40);

inline constexpr std::uint32_t kBusTypeScsi = 1;
inline constexpr std::uint32_t kBusTypeAtapi = 2;
inline constexpr std::uint32_t kBusTypeAta = 3;
inline constexpr std::uint32_t kBusTypeRaid = 8;
inline constexpr std::uint32_t kBusTypeSas = 10;
inline constexpr std::uint32_t kBusTypeSata = 11;
inline constexpr std::uint32_t kBusTypeNvme = 17;

// Adapter property.
struct StorageAdapterDescriptor {
    std::uint32_t version;
    std::uint32_t size;
    std::uint32_t maximumTransferLength;
    std::uint32_t maximumPhysicalPages;
    std::uint32_t alignmentMask;
    std::uint8_t adapterUsesPio;
    std::uint8_t adapterScansDown;
    std::uint8_t commandQueueing;
    std::uint8_t acceleratedTransfer;
    std::uint8_t busType;
    std::uint8_t reserved21;
    std::uint16_t busMajorVersion;
    std::uint16_t busMinorVersion;
    std::uint8_t srbType;
    std::uint8_t addressType;
};
static_assert(offsetof(StorageAdapterDescriptor, maximumTransferLength) == 8);
static_assert(offsetof(StorageAdapterDescriptor, alignmentMask) == 16);
static_assert(offsetof(StorageAdapterDescriptor, busType) == 24);
static_assert(offsetof(StorageAdapterDescriptor, busMajorVersion) == 26);
static_assert(offsetof(StorageAdapterDescriptor, srbType) == 30);
static_assert(sizeof(StorageAdapterDescriptor) == 32);

// Device-identifier property: a count, then identifiers linked by their next offsets (from each
// identifier's own start).
struct StorageDeviceIdDescriptor {
    std::uint32_t version;
    std::uint32_t size;
    std::uint32_t numberOfIdentifiers;
};
static_assert(sizeof(StorageDeviceIdDescriptor) == 12);
inline constexpr std::uint32_t kStorageDeviceIdFirstOffset = 12;

struct StorageIdentifier {
    std::uint32_t codeSet;  // 1 binary, 2 ASCII, 3 UTF-8
    std::uint32_t type;     // kStorageIdType*
    std::uint16_t identifierSize;
    std::uint16_t nextOffset;
    std::uint32_t association;  // 0 device, 1 port, 2 target
};
static_assert(offsetof(StorageIdentifier, type) == 4);
static_assert(offsetof(StorageIdentifier, identifierSize) == 8);
static_assert(offsetof(StorageIdentifier, nextOffset) == 10);
static_assert(offsetof(StorageIdentifier, association) == 12);
static_assert(sizeof(StorageIdentifier) == 16);
inline constexpr std::uint32_t kStorageIdentifierDataOffset = 16;
inline constexpr std::uint32_t kStorageIdTypeEui64 = 2;
inline constexpr std::uint32_t kStorageIdTypeFcphName = 3;  // NAA
inline constexpr std::uint32_t kStorageIdTypeScsiNameString = 8;
inline constexpr std::uint32_t kStorageIdAssocDevice = 0;
inline constexpr std::uint32_t kStorageIdAssocPort = 1;

// Access-alignment property (28 bytes).
struct StorageAccessAlignmentDescriptor {
    std::uint32_t version;
    std::uint32_t size;
    std::uint32_t bytesPerCacheLine;
    std::uint32_t bytesOffsetForCacheAlignment;
    std::uint32_t bytesPerLogicalSector;
    std::uint32_t bytesPerPhysicalSector;
    std::uint32_t bytesOffsetForSectorAlignment;
};
static_assert(offsetof(StorageAccessAlignmentDescriptor, bytesPerLogicalSector) == 16);
static_assert(offsetof(StorageAccessAlignmentDescriptor, bytesPerPhysicalSector) == 20);
static_assert(sizeof(StorageAccessAlignmentDescriptor) == 28);

// ---- IOCTL_STORAGE_GET_DEVICE_NUMBER (12 bytes) ------------------------------------------------

struct StorageDeviceNumber {
    std::uint32_t deviceType;  // 7: disk
    std::uint32_t deviceNumber;
    std::uint32_t partitionNumber;
};
static_assert(offsetof(StorageDeviceNumber, deviceNumber) == 4);
static_assert(sizeof(StorageDeviceNumber) == 12);
inline constexpr std::uint32_t kFileDeviceDisk = 7;

// ---- IOCTL_SCSI_GET_ADDRESS (8 bytes) -----------------------------------------------------------

// Where a disk sits on its adapter. The NVMe driver presents namespace n as logical unit n - 1.
struct ScsiAddress {
    std::uint32_t length;  // 8
    std::uint8_t portNumber;
    std::uint8_t pathId;
    std::uint8_t targetId;
    std::uint8_t lun;
};
static_assert(offsetof(ScsiAddress, portNumber) == 4);
static_assert(offsetof(ScsiAddress, lun) == 7);
static_assert(sizeof(ScsiAddress) == 8);

// ---- IOCTL_DISK_GET_DRIVE_GEOMETRY (24 bytes), IOCTL_DISK_GET_LENGTH_INFO (8 bytes) -----------

struct DiskGeometry {
    std::int64_t cylinders;
    std::uint32_t mediaType;  // 12: fixed media
    std::uint32_t tracksPerCylinder;
    std::uint32_t sectorsPerTrack;
    std::uint32_t bytesPerSector;
};
static_assert(offsetof(DiskGeometry, mediaType) == 8);
static_assert(offsetof(DiskGeometry, tracksPerCylinder) == 12);
static_assert(offsetof(DiskGeometry, sectorsPerTrack) == 16);
static_assert(offsetof(DiskGeometry, bytesPerSector) == 20);
static_assert(sizeof(DiskGeometry) == 24);
inline constexpr std::uint32_t kFixedMedia = 12;

struct GetLengthInformation {
    std::int64_t length;
};
static_assert(sizeof(GetLengthInformation) == 8);

// ---- IOCTL_DISK_GET_DRIVE_LAYOUT_EX: a 48-byte header, then 144-byte partition entries ----------

struct DriveLayoutInformationEx {
    std::uint32_t partitionStyle;  // kPartitionStyle*
    std::uint32_t partitionCount;
    union {
        struct {
            std::uint32_t signature;
            std::uint32_t checkSum;
        } mbr;
        struct {
            std::uint8_t diskId[16];
            std::int64_t startingUsableOffset;
            std::int64_t usableLength;
            std::uint32_t maxPartitionCount;
        } gpt;
    };
};
static_assert(offsetof(DriveLayoutInformationEx, partitionCount) == 4);
static_assert(offsetof(DriveLayoutInformationEx, mbr) == 8);
static_assert(offsetof(DriveLayoutInformationEx, gpt.startingUsableOffset) == 24);
static_assert(offsetof(DriveLayoutInformationEx, gpt.maxPartitionCount) == 40);
static_assert(sizeof(DriveLayoutInformationEx) == 48);
inline constexpr std::uint32_t kDriveLayoutHeaderSize = 48;

struct PartitionInformationEx {
    std::uint32_t partitionStyle;
    std::uint32_t reserved4;
    std::int64_t startingOffset;
    std::int64_t partitionLength;
    std::uint32_t partitionNumber;
    std::uint8_t rewritePartition;
    std::uint8_t isServicePartition;
    std::uint8_t reserved30[2];
    union {
        struct {
            std::uint8_t partitionType;
            std::uint8_t bootIndicator;
            std::uint8_t recognizedPartition;
            std::uint8_t reserved3;
            std::uint32_t hiddenSectors;
            std::uint8_t partitionId[16];
        } mbr;
        struct {
            std::uint8_t partitionType[16];
            std::uint8_t partitionId[16];
            std::uint64_t attributes;
            char16_t name[36];
        } gpt;
    };
};
static_assert(offsetof(PartitionInformationEx, startingOffset) == 8);
static_assert(offsetof(PartitionInformationEx, partitionLength) == 16);
static_assert(offsetof(PartitionInformationEx, partitionNumber) == 24);
static_assert(offsetof(PartitionInformationEx, rewritePartition) == 28);
static_assert(offsetof(PartitionInformationEx, mbr.partitionType) == 32);
static_assert(offsetof(PartitionInformationEx, mbr.hiddenSectors) == 36);
static_assert(offsetof(PartitionInformationEx, gpt.partitionType) == 32);
static_assert(offsetof(PartitionInformationEx, gpt.partitionId) == 48);
static_assert(offsetof(PartitionInformationEx, gpt.attributes) == 64);
static_assert(offsetof(PartitionInformationEx, gpt.name) == 72);
static_assert(sizeof(PartitionInformationEx) == 144);
inline constexpr std::uint32_t kPartitionEntrySize = 144;
inline constexpr std::uint32_t kPartitionStyleMbr = 0;
inline constexpr std::uint32_t kPartitionStyleGpt = 1;
inline constexpr std::uint32_t kPartitionStyleRaw = 2;

// ---- IOCTL_VOLUME_GET_VOLUME_DISK_EXTENTS: a count, then 24-byte extents from byte 8 ----------

struct DiskExtent {
    std::uint32_t diskNumber;
    std::uint32_t reserved4;
    std::int64_t startingOffset;
    std::int64_t extentLength;
};
static_assert(offsetof(DiskExtent, startingOffset) == 8);
static_assert(offsetof(DiskExtent, extentLength) == 16);
static_assert(sizeof(DiskExtent) == 24);

struct VolumeDiskExtents {
    std::uint32_t numberOfDiskExtents;
    std::uint32_t reserved4;
    DiskExtent extents[1];
};
static_assert(offsetof(VolumeDiskExtents, extents) == 8);
static_assert(sizeof(VolumeDiskExtents) == 32);
inline constexpr std::uint32_t kVolumeDiskExtentsFirst = 8;

}  // namespace Platform::Layout
