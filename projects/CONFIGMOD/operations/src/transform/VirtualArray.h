// VirtualArray: the in-memory plan of one array and its logical drives (current values from the
// attributes, planned ones the planning calls change), on which every layout change is planned
// before anything reaches the controller. Each planning call lays the drives out again in list
// order and sends nothing. Validate checks levels, counts, sizes, stripes, memory limits, offsets
// and that extents stay apart. ApplyConfiguration validates, orders the changed drives so none is
// rewritten into blocks another still holds, and sends one 54h per changed drive, each from a fresh
// Sense (50h). Sizes and offsets are in the drives' blocks, alignments in bytes. The process-wide
// cache holds one plan per array object; use a Lease, which drops its entry when it goes. A second
// lease on the same array meanwhile gets a fresh uncached plan, so two threads never plan on one
// object. The cache has its own mutex; ApplyConfiguration runs under the caller's device lock.
#pragma once

#include <cstdint>
#include <string>

#include "COMMANDMOD/core/src/bmic/BmicBuffers.h"
#include "COMMON/inc/Containers.h"
#include "COMMON/inc/CopyPtr.h"
#include "COMMON/inc/SharedPtr.h"
#include "STORAGEMOD/schema/src/array/DriveMap.h"
#include "VELDMOD/core/src/Device.h"
#include "VELDMOD/core/src/OperationReturn.h"

namespace Operations {

class VirtualLogicalDrive {
public:
    VirtualLogicalDrive() = default;
    // An entry with current and planned values from a Schema::LogicalDrive device.
    explicit VirtualLogicalDrive(const Common::shared_ptr<Core::Device>& logicalDrive);

    // ORs map into both drive maps and sets the drive count (an entry from another array).
    void SetDriveMap(const PhysicalDriveMap& map, std::uint16_t count);
    // Some planned value differs from its current one.
    bool IsChanged() const;
    // The checks of one entry (debug log names the first that fails; reason, when given, gets
    // its failure-reason key).
    bool Validate(bool replacingFailedDrives, const char** reason = nullptr) const;
    // False when the drive moves up into its own old extent onto more data drives.
    bool IsValidOffsetChange() const;

    Common::shared_ptr<Core::Device> device;
    std::uint16_t number = 0;
    std::uint16_t physicalDriveCount = 0;
    std::uint8_t heads = 255;
    std::uint8_t sectorsPerTrack = 32;
    bool predictiveSpareRebuild = false;
    bool reconfigured = false;
    std::uint8_t parityGroups = 0;
    std::uint16_t blockSize = 0;
    std::uint64_t blocksPerDrive = 0;
    std::uint64_t dataOffset = 0;
    std::uint8_t faultToleranceDrives = 0;
    std::uint16_t stripeSize = 0;
    std::uint64_t usableBlocks = 0;
    std::uint64_t alignment = 0;
    std::string raidLevel;
    PhysicalDriveMap driveMap;
    std::string parityShift;
    std::string parityDistribution;
    bool acceleratorBypass = false;
    std::uint8_t currentParityGroups = 0;
    std::uint16_t currentBlockSize = 0;
    std::uint64_t currentBlocksPerDrive = 0;
    std::uint64_t currentDataOffset = 0;
    std::uint8_t currentFaultToleranceDrives = 0;
    std::uint16_t currentStripeSize = 0;
    std::uint64_t currentUsableBlocks = 0;
    std::uint64_t currentAlignment = 0;
    std::string currentRaidLevel;
    PhysicalDriveMap currentDriveMap;
    std::string currentParityShift;
    std::string currentParityDistribution;
    bool currentAcceleratorBypass = false;
};

class VirtualArray {
public:
    using Entries = Common::list<VirtualLogicalDrive>;

    // ---- cache ----
    // The cached plan of the array device, or a new one, cached.
    static Common::shared_ptr<VirtualArray> GetOrCreate(
        const Common::shared_ptr<Core::Device>& array);
    // Drops the cache entry under the plan's key (nothing when none, or another plan holds it).
    static void Forget(const Common::shared_ptr<VirtualArray>& plan);
    // Whether the array device has a cached plan (tests).
    static bool IsCached(const Common::shared_ptr<Core::Device>& array);
    // The decimal text of the array device object's address.
    std::string GetKey() const;

    // Owns one plan of the array for a scope: cached while it lives, forgotten at its end.
    class Lease {
    public:
        explicit Lease(const Common::shared_ptr<Core::Device>& array);
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        VirtualArray* operator->() const { return plan_.Get(); }
        VirtualArray& operator*() const { return *plan_; }
        const Common::shared_ptr<VirtualArray>& Get() const { return plan_; }

    private:
        Common::shared_ptr<VirtualArray> plan_;
        bool owner_ = false;
    };

    // Built from a Schema::Array device (see the header comment); use GetOrCreate or a Lease.
    explicit VirtualArray(const Common::shared_ptr<Core::Device>& array);

    Entries::iterator begin() { return logicalDrives.Begin(); }
    Entries::iterator end() { return logicalDrives.End(); }

    // ---- planning ----
    void AddDataDrives(const PhysicalDriveMap& drives, bool& growParityGroups,
                       std::uint32_t newAlignment);
    void RemoveDataDrives(const PhysicalDriveMap& drives, bool& shrinkParityGroups,
                          std::uint32_t newAlignment);
    void SetDrives(const PhysicalDriveMap& data, const PhysicalDriveMap& spares);
    // The new size is rounded up to what covers it (CoveringUsableBlocks), never below.
    void ExtendLogicalDrive(std::uint16_t number, std::uint64_t usable);
    void MigrateLogicalDrive(std::uint16_t number, const std::string& raidLevel,
                             std::uint8_t parityGroups, std::uint16_t stripeSize,
                             const std::string& parityShift, const std::string& parityDistribution);
    void AddLogicalDrive(VirtualLogicalDrive& entry, bool align);
    void RemoveLogicalDrive(std::uint16_t number);
    void RemoveGaps();
    void AlignLogicalDrives();
    std::uint64_t GetRequiredBlocks(std::uint64_t alignmentBytes) const;

    // ---- validation and application ----
    // False when the plan breaks a check; reason, when given, gets the failure-reason key of the
    // first check that failed (the debug log names it too).
    bool Validate(bool replacingFailedDrives, const char** reason = nullptr) const;
    // Copies of the changed entries in a safe order; their current offsets and blocks per drive
    // become the planned ones. ok is false (and the list empty) when no safe order exists.
    Entries GetChangedInApplyOrder(bool& ok);
    // Some entry's planned values differ from its current ones: applying would send a change.
    bool AnyChanged() const;
    Core::OperationReturn ApplyConfiguration(bool replacingFailedDrives, bool managedSedSecured);

    // Blocks usable on each drive.
    std::uint64_t UsableBlocksPerDrive() const {
        return totalBlocksPerDrive > risBlocksPerDrive ? totalBlocksPerDrive - risBlocksPerDrive
                                                       : 0;
    }

    Common::shared_ptr<Core::Device> array;
    PhysicalDriveMap dataDrives;
    PhysicalDriveMap currentDataDrives;
    PhysicalDriveMap spareDrives;
    std::uint64_t totalBlocksPerDrive = 0;
    std::uint32_t risBlocksPerDrive = 0;
    bool acceleratorBypass = false;
    bool acceleratedPath = false;
    Entries logicalDrives;
    bool raid5Offered = false;
    bool raid6Offered = false;
    std::uint16_t raid5DefaultStripe = 0;
    std::uint16_t raid6DefaultStripe = 0;
    std::uint32_t alignment = 0;
    std::uint16_t blockSize = 0;

private:
    enum class Step { Raised, Planned, Own };
    std::uint64_t StepOf(VirtualLogicalDrive& entry, Step form) const;
    // Lays entry at the running offset rounded up to its step; advances the offset past it.
    void Place(VirtualLogicalDrive& entry, Step form, std::uint64_t& offset) const;
};

// The least usable size at or above blocks that a logical drive of that many sectors per track
// takes: whole cylinders of 255 heads while its size is addressed by cylinder (32 or 63 sectors,
// below 65535 cylinders), else blocks itself.
std::uint64_t CoveringUsableBlocks(std::uint64_t blocks, std::uint8_t sectorsPerTrack);

// Blocks per drive of a usable size with stripe size s on d data drives; 0 when s or d is 0.
std::uint64_t BlocksPerDriveFor(std::uint64_t usable, std::uint64_t stripe,
                                std::uint64_t dataDrives);

// Writes the entry's planned values into a configuration as Sense Logical Drive Configuration
// read it (maps, counts, stripe, data offset, blocks per drive and on the volume, alignment
// exponent when the alignment changed, level, parity fields, geometry, accelerator bits and the
// version stamp); exposed tells whether one of its drives or spares is shown to the host.
void FillConfiguration(const VirtualLogicalDrive& entry,
                       const Common::shared_ptr<Core::Device>& controller, BMICDevice& transport,
                       Common::copy_ptr<_LOGICAL_DRIVE_CONFIG>& config,
                       const PhysicalDriveMap& arraySpares, bool& exposed,
                       std::uint16_t arrayBlockSize);

// The physical drive of that device number at or below the controller is shown to the host.
bool IsPhysicalDriveExposedToOS(const Common::shared_ptr<Core::Device>& controller,
                                std::uint64_t deviceNumber);

// An applied plan that sent its change started a transformation the controller runs on: a success
// that sent something says so (line, a display text naming where its progress shows) in place of
// the words a page or the console keeps for the operation. Any other result stays as it is.
void SayTransformationStarted(Core::OperationReturn& result, const char* line);

}  // namespace Operations
