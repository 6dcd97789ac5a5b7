// Schema::LogicalDrive: the node of one logical drive (a volume presented to the host) of an array,
// its parent the Schema::Array. It holds only its drive number and the address of the disk the
// system shows for it (empty when none): BMIC commands go to the controller through the parent,
// SCSI commands and block I/O to that address. It publishes ATTR_NAME_TYPE =
// ATTR_VALUE_TYPE_LOGICAL_DRIVE and ATTR_NAME_DRIVE_NUMBER; its id text is the adapter's id +
// ",LD:" + the number (the number alone without a parent); equal numbers are the same device.
// Its members serve deletion (LogicalDriveDeletion.h), the partition marks of a drive being deleted
// or made, RAID geometry and configuration. The partition routines move whole blocks of
// ATTR_NAME_BLOCK_SIZE (512 when absent); a failed read ends a routine without writing, write
// outcomes are not reported, a block size below 512 is left alone.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "COMMANDMOD/core/src/bmic/BmicBuffers.h"
#include "COMMANDMOD/core/src/transport/BMICForwardDevice.h"
#include "COMMANDMOD/core/src/transport/ConcreteTransports.h"
#include "COMMON/inc/CopyPtr.h"
#include "STORAGEMOD/schema/src/common/Visitors.h"
#include "VELDMOD/core/src/DeviceComposite.h"
#include "VELDMOD/core/src/deviceoperationregistration/DeviceOperationRegistration.h"

namespace Schema {

class LogicalDrive
    : public Common::CloneableInherit<Core::DeviceComposite, Common::shared_ptr<Core::Device>,
                                      LogicalDrive>,
      public BMICForwardDevice,
      public ConcreteSCSIDevice,
      public ConcreteLogicalIODevice,
      public DeviceOperationRegistry<LogicalDrive> {
public:
    using ConfigBuffer = Common::copy_ptr<_LOGICAL_DRIVE_CONFIG>;

    // What InvalidateMbrSignature / InvalidateGptHeaders changed, so a failed deletion can put it
    // back.
    struct PartitionMarks {
        bool mbrSignature = false;              // block 0's 55 AA became DE AD
        std::vector<std::uint64_t> gptHeaders;  // blocks whose "EFI PART" became "DEADDEAD"
    };

    // devicePath: the address of the drive's operating-system disk (empty when none).
    LogicalDrive(std::uint16_t driveNumber, const std::string& devicePath);
    // Composite part (attributes, share flag, new mutex, no children) and the path.
    LogicalDrive(const LogicalDrive& other);
    ~LogicalDrive() override;

    // ---- device-tree slots ----
    // other's type is exactly ATTR_VALUE_TYPE_LOGICAL_DRIVE and its drive-number text equals this
    // one's.
    bool IsSameDevice(Core::Device& other) override;
    std::string GetIdText() override;
    // Schema::VisitorLogicalDrive's visit; ATTR_VALUE_STATUS_PERFORM_NOT_REACHABLE for other
    // visitors.
    Core::OperationReturn accept(Core::VisitorDevice& visitor) override;

    // ---- state and deletion ----
    // False for the failed, not configured, wrong drive replaced, not yet available, improperly
    // connected, ejected, erase-in-progress and RPI-in-progress statuses; true otherwise.
    bool IsAccessible() const;
    // Sends the SSD-cache destroy (mode 2 forced, 3 safe) for a primary drive (naming its cache
    // drive) or a cache drive (naming itself); true only for a primary drive. The command's own
    // outcome is not reported.
    bool DestroyLuCache(bool forced);
    // Sense Logical Drive Configuration, then Set with wAssignedDrives 0 (the controller removes
    // the drive); the commands' failures are in the result.
    static Core::OperationReturn DeleteConfiguration(LogicalDrive& drive);

    // ---- partition tables ----
    // Block 0's 55 AA (its last two bytes) become DE AD.
    static void InvalidateMbrSignature(LogicalDrive& drive);
    static void InvalidateMbrSignature(LogicalDrive& drive, PartitionMarks& marks);
    // "EFI PART" of the primary header (block 1) and of the alternate header it names becomes
    // "DEADDEAD".
    static void InvalidateGptHeaders(LogicalDrive& drive);
    static void InvalidateGptHeaders(LogicalDrive& drive, PartitionMarks& marks);
    // Block 0's DE AD become 55 AA.
    static void RestoreMbrSignature(LogicalDrive& drive);
    // Puts back exactly what marks records (MBR signature and GPT header signatures).
    static void RestorePartitionMarks(LogicalDrive& drive, const PartitionMarks& marks);
    // On the first logical drive of that number at or below device: zeroes block 1 and the block
    // that bytes 32-39 of block 1 named.
    static void ClearGptHeaders(Common::shared_ptr<Core::Device> device, std::uint16_t driveNumber);

    // ---- RAID geometry of the drive's layout (RaidGeometry.cpp) ----
    // The largest new logical drive in blocks (see RaidGeometry.h).
    static std::uint64_t ComputeSizeBlocks(std::uint64_t availableBlocks, std::uint16_t driveCount,
                                           std::uint16_t stripeSizeBlocks,
                                           std::uint16_t dataDriveCount,
                                           std::uint8_t sectorsPerTrack,
                                           bool largeVolumesSupported);
    // n 0: the parent array's data-drive count; empty level: ATTR_NAME_RAID; g 0xFFFF:
    // ATTR_NAME_PARITY_GROUP_COUNT (0 when absent). Given values are kept.
    void NormalizeRaidArguments(std::uint16_t& n, std::string& level, std::uint16_t& g);
    std::uint64_t RaidGroupWidthForConfig(std::uint16_t n = 0, std::string level = std::string(),
                                          std::uint16_t g = 0xFFFF);
    std::uint16_t RaidDataDriveCountForConfig(std::uint16_t n = 0,
                                              std::string level = std::string(),
                                              std::uint16_t g = 0xFFFF);
    std::int64_t RaidDataDrivesPerGroupForConfig(std::uint16_t n = 0,
                                                 std::string level = std::string(),
                                                 std::uint16_t g = 0xFFFF);
    // The full stripes before and after a change of layout (or the new layout at the present
    // stripe size) fit the owning controller's transformation memory; false without an
    // ArrayController above.
    bool FitsTransformationCache(std::uint16_t n, std::string level, std::uint16_t g,
                                 std::uint64_t newStripeSizeKB);

    // ---- firmware texts (LogicalDriveAttributes.cpp) ----
    // The ATTR_VALUE_STATUS_* text of a LOGICAL_DRIVE_STATUS (bUnitStatus, bUnitFlags bit 7).
    static std::string GetStatusText(const std::uint8_t* status, std::uint64_t length);
    template <class T>
    static std::string GetStatusText(const Common::copy_ptr<T>& status) {
        return GetStatusText(status.Bytes(), status.ByteSize());
    }

    // ---- configuration fields (LogicalDriveConfig.cpp) ----
    // dwDataOffset and dwBlocksPerDrive, the 64-bit fields taking over a 0xFFFFFFFF when the
    // controller supports physical drives over 2 TiB.
    static void ResolveBlockCounts(LogicalDrive& drive, const ConfigBuffer& config,
                                   std::uint64_t& dataOffset, std::uint64_t& blocksPerDrive);
    // The same for a logical drive that has no device yet: largeDrives tells whether its
    // controller supports physical drives over 2 TiB.
    static void ResolveBlockCounts(bool largeDrives, const ConfigBuffer& config,
                                   std::uint64_t& dataOffset, std::uint64_t& blocksPerDrive);
    // Writes the data offset: dwDataOffset, and beyond 32 bits 0xFFFFFFFF with
    // qwExtendedOffsetToData when the controller supports drives over 2 TiB (otherwise dwDataOffset
    // keeps the low 32 bits).
    static void StoreDataOffset(LogicalDrive& drive, ConfigBuffer& config,
                                std::uint64_t dataOffset);
    // Stamps the configuration-version bytes before Set Logical Drive Configuration.
    static void InitLogicalDriveConfig(Common::shared_ptr<Core::Device> controller,
                                       BMICDevice& transport, ConfigBuffer& config);
};

}  // namespace Schema

// Appends text to device's ATTR_NAME_STATE list (the list-valued attribute of a drive's states).
void AddStateValue(Core::AttributeSource& device, const std::string& text);
