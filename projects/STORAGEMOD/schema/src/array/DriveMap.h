// Drive maps: a set of drive numbers of one controller held as a bit map, drive n at bit (n mod 8)
// of byte n / 8 (least significant bit first). Physical drives are numbered by the index BMIC
// commands use for them, logical drives by their logical-drive number.
//
// Three levels:
// - DriveMap: the bytes, and where they live when they came out of a firmware structure: a
//   location (the map's own offset, or with a non-zero indirect width the offset of a little-
//   endian offset field that holds it), a size in bytes, a word-copy flag and the indirect width.
// - PhysicalDriveMap / LogicalDriveMap: empty maps sized for a controller: 16 bytes up to 128
//   physical drives (else (maximum + 7) / 8), 4 bytes up to 32 logical drives (else likewise).
// - DriveMapTemplateBase<S> and its templates: one class per map field of a firmware structure S
//   (a Common::copy_ptr<S> reply), whose template arguments give the field's places in S. The
//   firmware keeps a set in the 4-byte legacy map (drives 0-31), the 16-byte big map (0-127) or an
//   extended map of any length behind the fixed part, found through a 16-bit offset field; the
//   templates read and write the right one for the controller. The named instances below
//   (IdentifyControllerDrivePresentMap ...) are the fields the system reads.
//
// Every copy between a map and a structure is bounded by the bytes the structure holds: an offset
// field or a controller maximum that would put the map outside the buffer, an extended-map offset
// of 0 (none set) or one that puts the map over its own offset field makes the read answer false
// with an all-zero map, and the write answer false with the structure unchanged.
//
// Combining maps (Or, And, Remove) works byte by byte over the smaller of the two sizes; walking a
// map goes from drive 0 to BitCapacity() - 1.
//
// Thread-safety: a map is a value; one owner at a time. Copies are independent.
#pragma once

#include <algorithm>
#include <cstdint>

#include "COMMANDMOD/core/src/bmic/BmicBuffers.h"
#include "COMMANDMOD/core/src/transport/Transports.h"
#include "COMMON/inc/CopyPtr.h"
#include "STORAGEMOD/schema/src/common/FieldAccess.h"

class DriveMap {
public:
    // Empty: no bytes, location 0, size 0, word-copy flag 1, indirect width 0.
    DriveMap();
    DriveMap(const DriveMap& other) = default;
    DriveMap& operator=(const DriveMap& other) = default;
    virtual ~DriveMap();
    // Number of drive numbers the map holds: size x 8.
    virtual std::uint64_t BitCapacity() const;

    // Replaces the bytes by size zero bytes.
    void Reset();
    // Number of set bits among the first size x 8.
    std::uint64_t CountSetBits() const;
    // False at or beyond the capacity.
    bool IsBitSet(std::uint64_t index) const;
    // Sets / clears one drive; an index at or beyond the capacity is ignored.
    void SetBit(std::uint64_t index);
    void ClearBit(std::uint64_t index);
    // No bit set.
    bool IsEmpty() const { return CountSetBits() == 0; }

    // Copies size bytes from the map's place in the structure (bytes, length bytes long); false
    // (map all zero) when the offset field or the map lies outside the structure.
    bool ReadFromStructure(const std::uint8_t* structure, std::uint64_t length);
    // Copies the map's bytes to buffer (at most bufferSize of them).
    void WriteToBuffer(std::uint8_t* buffer, std::uint64_t bufferSize) const;

    // This | other, this & other, this & ~other, over the smaller size.
    void Or(const DriveMap& other);
    void And(const DriveMap& other);
    void Remove(const DriveMap& other);
    // Same size and the same bytes (the place takes no part).
    bool SameBits(const DriveMap& other) const;

    const std::uint8_t* GetBytes() const { return bitmap_.Get(); }
    std::uint64_t GetLocation() const { return location_; }
    std::uint64_t GetSize() const { return size_; }
    std::uint8_t GetWordCopy() const { return wordCopy_; }
    std::uint8_t GetIndirectWidth() const { return indirectWidth_; }

    // Bytes of a physical-drive map for a controller of that many drives: 16 up to 128, else
    // (maximum + 7) / 8.
    static std::uint64_t PhysicalMapBytes(std::uint16_t maxPhysicalDrives);
    // Bytes of a logical-drive map: 4 up to 32 drives, else (maximum + 7) / 8.
    static std::uint64_t LogicalMapBytes(std::uint16_t maxLogicalDrives);

protected:
    // Sets the place and the size (the bytes are left as they are).
    void SetLayout(std::uint64_t location, std::uint64_t size, std::uint8_t wordCopy,
                   std::uint8_t indirectWidth);
    // Keeps the first bytes of the current map that fit a map of the current size.
    void FitBytes();
    // The map's offset in the structure; false when the offset field lies outside it or the map
    // would end beyond it.
    bool ResolvePlace(const std::uint8_t* structure, std::uint64_t length,
                      std::uint64_t& place) const;
    // Copies the map's bytes into the structure at its place; false (nothing written) when it
    // does not fit.
    bool WriteAtPlace(std::uint8_t* structure, std::uint64_t length) const;
    // Copies every field from other (bytes and place).
    void CopyMapFrom(const DriveMap& other) { DriveMap::operator=(other); }

private:
    Common::copy_ptr<std::uint8_t> bitmap_;
    std::uint64_t location_ = 0;
    std::uint64_t size_ = 0;
    std::uint8_t wordCopy_ = 1;
    std::uint8_t indirectWidth_ = 0;
};

class PhysicalDriveMap : public DriveMap {
public:
    // Empty map of size 0 (a placeholder to be assigned).
    PhysicalDriveMap() = default;
    // Zero map sized for the transport's maximum physical drives.
    explicit PhysicalDriveMap(const BMICDevice& controller);
    // Zero map sized for that maximum.
    explicit PhysicalDriveMap(std::uint16_t maxPhysicalDrives);
    // A plain map with other's bytes, place, size and flags.
    static PhysicalDriveMap CopyFrom(const DriveMap& other);
};

class LogicalDriveMap : public DriveMap {
public:
    LogicalDriveMap() = default;
    // Zero map sized for the transport's maximum logical drives.
    explicit LogicalDriveMap(const BMICDevice& controller);
    explicit LogicalDriveMap(std::uint16_t maxLogicalDrives);
    // A plain map with other's bytes, place, size and flags.
    static LogicalDriveMap CopyFrom(const DriveMap& other);
};

// A map field of firmware structure S.
template <class S>
class DriveMapTemplateBase : public DriveMap {
public:
    using Structure = Common::copy_ptr<S>;
    ~DriveMapTemplateBase() override = default;

    // Zeroes the structure's other copies of this field before the map is written back.
    virtual void ClearStructureMaps(std::uint8_t* structure, std::uint64_t length) const {
        (void)structure;
        (void)length;
    }
    // Reads the map out of a reply.
    bool ReadFromStructure(const Structure& structure) {
        return DriveMap::ReadFromStructure(structure.Bytes(), structure.ByteSize());
    }
    using DriveMap::ReadFromStructure;
    // ClearStructureMaps, then the map's bytes at its place (the offset field read after the
    // clearing); false, with the structure unchanged, when the map does not fit.
    bool WriteToStructure(Structure& structure) const {
        std::uint64_t place = 0;
        if (!ResolvePlace(structure.Bytes(), structure.ByteSize(), place)) return false;
        ClearStructureMaps(structure.Bytes(), structure.ByteSize());
        return WriteAtPlace(structure.Bytes(), structure.ByteSize());
    }

protected:
    // Zeroes count bytes at offset when they lie inside the structure.
    static void ZeroBytes(std::uint8_t* structure, std::uint64_t length, std::uint64_t offset,
                          std::uint64_t count) {
        if (structure == nullptr || offset >= length) return;
        std::fill_n(structure + offset, static_cast<std::size_t>(std::min(count, length - offset)),
                    std::uint8_t{0});
    }
};

// A physical-drive map with a legacy (drives 0-31), a big (0-127) and an extended copy. Read and
// written at the big map up to 128 drives, else through the offset field; the legacy map is only
// cleared.
template <class S, std::uint64_t LegacyOffset, std::uint64_t LegacySize, std::uint64_t BigOffset,
          std::uint64_t BigSize, std::uint64_t OffsetField, std::uint8_t OffsetFieldWidth>
class PhysicalDriveDriveMapTemplate3 : public DriveMapTemplateBase<S> {
public:
    using typename DriveMapTemplateBase<S>::Structure;
    static constexpr std::uint64_t kLegacyOffset = LegacyOffset;
    static constexpr std::uint64_t kBigOffset = BigOffset;
    static constexpr std::uint64_t kOffsetField = OffsetField;

    // An all-zero map laid out for the controller.
    explicit PhysicalDriveDriveMapTemplate3(const BMICDevice& controller) {
        SetLocation(controller);
        this->Reset();
    }
    // The map read out of structure for the controller.
    PhysicalDriveDriveMapTemplate3(const BMICDevice& controller, const Structure& structure) {
        SetLocation(controller);
        this->Reset();
        this->ReadFromStructure(structure);
    }

    // Big map up to 128 drives, else the extended map through the offset field.
    void SetLocation(const BMICDevice& controller) {
        const std::uint16_t maximum = controller.GetMaxPhysicalDrives();
        if (maximum < 129)
            this->SetLayout(BigOffset, BigSize, 0, 0);
        else
            this->SetLayout(OffsetField, DriveMap::PhysicalMapBytes(maximum), 0, OffsetFieldWidth);
    }
    // Other's bits laid out for the controller (bits beyond the new size are dropped).
    void CopyForController(const BMICDevice& controller, const DriveMap& other) {
        this->CopyMapFrom(other);
        SetLocation(controller);
        this->FitBytes();
    }
    // Zeroes the legacy map; in the extended layout also the big map, in the big layout the
    // offset field (no extended copy).
    void ClearStructureMaps(std::uint8_t* structure, std::uint64_t length) const override {
        this->ZeroBytes(structure, length, LegacyOffset, LegacySize);
        if (this->GetIndirectWidth() != 0)
            this->ZeroBytes(structure, length, BigOffset, BigSize);
        else
            this->ZeroBytes(structure, length, OffsetField, OffsetFieldWidth);
    }
};

// A physical-drive map with a big and an extended copy, no legacy one.
template <class S, std::uint64_t BigOffset, std::uint64_t BigSize, std::uint64_t OffsetField,
          std::uint8_t OffsetFieldWidth>
class PhysicalDriveDriveMapTemplate2 : public DriveMapTemplateBase<S> {
public:
    using typename DriveMapTemplateBase<S>::Structure;

    explicit PhysicalDriveDriveMapTemplate2(const BMICDevice& controller) {
        SetLocation(controller);
        this->Reset();
    }
    PhysicalDriveDriveMapTemplate2(const BMICDevice& controller, const Structure& structure) {
        SetLocation(controller);
        this->Reset();
        this->ReadFromStructure(structure);
    }
    void SetLocation(const BMICDevice& controller) {
        const std::uint16_t maximum = controller.GetMaxPhysicalDrives();
        if (maximum < 129)
            this->SetLayout(BigOffset, BigSize, 0, 0);
        else
            this->SetLayout(OffsetField, DriveMap::PhysicalMapBytes(maximum), 0, OffsetFieldWidth);
    }
    // In the extended layout zeroes the big map.
    void ClearStructureMaps(std::uint8_t* structure, std::uint64_t length) const override {
        if (this->GetIndirectWidth() != 0) this->ZeroBytes(structure, length, BigOffset, BigSize);
    }
};

// A physical-drive map that exists only in extended form, on controllers of more than 128
// drives; on smaller ones it has size 0 and reads nothing.
template <class S, std::uint64_t OffsetField, std::uint8_t OffsetFieldWidth>
class PhysicalDriveDriveMapTemplate1 : public DriveMapTemplateBase<S> {
public:
    using typename DriveMapTemplateBase<S>::Structure;

    explicit PhysicalDriveDriveMapTemplate1(const BMICDevice& controller) {
        SetLocation(controller);
        this->Reset();
    }
    PhysicalDriveDriveMapTemplate1(const BMICDevice& controller, const Structure& structure) {
        SetLocation(controller);
        this->Reset();
        if (this->GetSize() != 0) this->ReadFromStructure(structure);
    }
    void SetLocation(const BMICDevice& controller) {
        const std::uint16_t maximum = controller.GetMaxPhysicalDrives();
        if (maximum > 128)
            this->SetLayout(OffsetField, DriveMap::PhysicalMapBytes(maximum), 0, OffsetFieldWidth);
        else
            this->SetLayout(0, 0, 0, 0);
    }
};

// A logical-drive map whose layout the structure itself states: up to a fixed part of 9 bytes
// the 4-byte legacy map (moved as one word), else the extended map through the offset field,
// (maximum logical drives + 7) / 8 bytes. The fixed length and the maximum are the structure's
// 32-bit field at FixedLengthAt and 16-bit field at MaximumAt.
template <class S, std::uint64_t LegacyOffset, std::uint64_t LegacySize, std::uint64_t OffsetField,
          std::uint8_t OffsetFieldWidth, std::uint64_t FixedLengthAt = 24,
          std::uint64_t MaximumAt = 20>
class LogicalDriveDriveMapTemplate2 : public DriveMapTemplateBase<S> {
public:
    using typename DriveMapTemplateBase<S>::Structure;

    explicit LogicalDriveDriveMapTemplate2(const Structure& structure) {
        SetLocation(structure);
        this->Reset();
        this->ReadFromStructure(structure);
    }
    void SetLocation(const Structure& structure) {
        const std::uint8_t* bytes = structure.Bytes();
        const std::uint64_t length = structure.ByteSize();
        const auto fixed = Schema::Field::Read32(bytes, length, FixedLengthAt);
        if (fixed <= 9) {
            this->SetLayout(LegacyOffset, LegacySize, 1, 0);
        } else {
            const std::uint16_t maximum = Schema::Field::Read16(bytes, length, MaximumAt);
            this->SetLayout(OffsetField, (std::uint64_t{maximum} + 7) / 8, 0, OffsetFieldWidth);
        }
    }
};

// The map fields the system reads, by structure (catalogue offsets).
// Logical-drive configuration: data drives and assigned spares.
using LogicalDriveConfigDataDriveMap =
    PhysicalDriveDriveMapTemplate3<_LOGICAL_DRIVE_CONFIG, 46, 4, 98, 16, 250, 2>;
using LogicalDriveConfigSpareDriveMap =
    PhysicalDriveDriveMapTemplate3<_LOGICAL_DRIVE_CONFIG, 52, 4, 114, 16, 252, 2>;
// Logical-drive status: failed drives, spares in use, replacement drives, replaced drives marked
// OK, redundant-path failures.
using LogicalDriveStatusFailedDriveMap =
    PhysicalDriveDriveMapTemplate3<_LOGICAL_DRIVE_STATUS, 1, 4, 539, 16, 1004, 2>;
using LogicalDriveStatusActiveSpareMap =
    PhysicalDriveDriveMapTemplate3<_LOGICAL_DRIVE_STATUS, 494, 4, 827, 16, 1008, 2>;
using LogicalDriveStatusReplacementDriveMap =
    PhysicalDriveDriveMapTemplate3<_LOGICAL_DRIVE_STATUS, 490, 4, 811, 16, 1006, 2>;
using LogicalDriveStatusReplacedMarkedOKMap =
    PhysicalDriveDriveMapTemplate3<_LOGICAL_DRIVE_STATUS, 531, 4, 971, 16, 1010, 2>;
using LogicalDriveStatusRedundantPathFailureMap =
    PhysicalDriveDriveMapTemplate2<_LOGICAL_DRIVE_STATUS, 1028, 16, 1024, 2>;
// Identify Controller: drives present, external drives, non-disk devices, zoned-in drives.
using IdentifyControllerDrivePresentMap =
    PhysicalDriveDriveMapTemplate3<_IDENTIFY_CONTROLLER, 18, 4, 54, 16, 162, 2>;
using IdentifyControllerExternalDriveMap =
    PhysicalDriveDriveMapTemplate3<_IDENTIFY_CONTROLLER, 22, 4, 70, 16, 164, 2>;
using IdentifyControllerNonDiskMap =
    PhysicalDriveDriveMapTemplate3<_IDENTIFY_CONTROLLER, 31, 4, 86, 16, 166, 2>;
using IdentifyControllerZonedInDriveMap =
    PhysicalDriveDriveMapTemplate1<_IDENTIFY_CONTROLLER, 238, 2>;
// Sense Bus Parameters: drives installed in the box, bus map.
using SenseBusInstalledDriveMap =
    PhysicalDriveDriveMapTemplate3<_SENSE_BUS_PARAMETERS, 37, 4, 216, 16, 405, 2>;
using SenseBusBusMap =
    PhysicalDriveDriveMapTemplate3<_SENSE_BUS_PARAMETERS, 200, 4, 232, 16, 407, 2>;
// Cache configuration status: logical drives with the cache disabled.
using CacheConfigStatusCacheDisabledMap =
    LogicalDriveDriveMapTemplate2<_CACHE_CONFIG_STATUS, 0, 4, 9, 2>;
