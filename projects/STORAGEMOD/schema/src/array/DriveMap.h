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
//   (a Common::copy_ptr<S> reply), whose template arguments name the field's places in S as the
//   structure catalogue does; the offsets and sizes are the catalogue's. The firmware keeps a set
//   in the 4-byte legacy map (drives 0-31), the 16-byte big map (0-127) or an extended map of any
//   length behind the fixed part, found through a 16-bit offset field; the templates read and
//   write the right one for the controller. The named instances below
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
    // Each byte of the map becomes op(byte, other's byte), over the smaller size.
    template <class Op>
    void Combine(const DriveMap& other, Op op);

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

// A map field of firmware structure S. The places of the structure's fields are the catalogue's
// (StructureCatalogue::CatalogueField), named by the templates' arguments.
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
    using FieldPlace = StructureCatalogue::FieldPlace;
    // Zeroes the field's bytes that lie inside the structure.
    static void ZeroBytes(std::uint8_t* structure, std::uint64_t length, const FieldPlace& field) {
        if (structure == nullptr || field.offset >= length) return;
        std::fill_n(structure + field.offset,
                    static_cast<std::size_t>(std::min(field.size, length - field.offset)),
                    std::uint8_t{0});
    }
    // The width of an extended map's offset field, as the map's indirect width.
    static std::uint8_t OffsetWidth(const FieldPlace& field) {
        return static_cast<std::uint8_t>(std::min<std::uint64_t>(field.size, 8));
    }
};

// A physical-drive map of structure Name (catalogue name) read and written at its big map Big
// (drives 0-127) up to 128 drives, else at the extended map that the offset field OffsetField
// points to. A structure that also keeps a legacy copy Legacy (drives 0-31) has it cleared on every
// write, and in the big layout the offset field cleared too (no extended copy); without a legacy
// copy only the big map is cleared, in the extended layout.
template <class S, StructureCatalogue::FieldName Name, StructureCatalogue::FieldName Big,
          StructureCatalogue::FieldName OffsetField, StructureCatalogue::FieldName Legacy = "">
class BigDriveMapTemplate : public DriveMapTemplateBase<S> {
public:
    using typename DriveMapTemplateBase<S>::Structure;
    using typename DriveMapTemplateBase<S>::FieldPlace;
    static constexpr bool kHasLegacy = !Legacy.View().empty();

    static const FieldPlace& BigMap() { return StructureCatalogue::CatalogueField<Name, Big>(); }
    static const FieldPlace& ExtendedOffset() {
        return StructureCatalogue::CatalogueField<Name, OffsetField>();
    }
    static const FieldPlace& LegacyMap() {
        if constexpr (kHasLegacy) {
            return StructureCatalogue::CatalogueField<Name, Legacy>();
        } else {
            static constexpr FieldPlace kNone = FieldPlace::Nowhere();
            return kNone;
        }
    }

    // An all-zero map laid out for the controller.
    explicit BigDriveMapTemplate(const BMICDevice& controller) {
        SetLocation(controller);
        this->Reset();
    }
    // The map read out of structure for the controller.
    BigDriveMapTemplate(const BMICDevice& controller, const Structure& structure) {
        SetLocation(controller);
        this->Reset();
        this->ReadFromStructure(structure);
    }

    // Big map up to 128 drives, else the extended map through the offset field.
    void SetLocation(const BMICDevice& controller) {
        const std::uint16_t maximum = controller.GetMaxPhysicalDrives();
        if (maximum < 129)
            this->SetLayout(BigMap().offset, BigMap().size, 0, 0);
        else
            this->SetLayout(ExtendedOffset().offset, DriveMap::PhysicalMapBytes(maximum), 0,
                            this->OffsetWidth(ExtendedOffset()));
    }
    // Other's bits laid out for the controller (bits beyond the new size are dropped).
    void CopyForController(const BMICDevice& controller, const DriveMap& other) {
        this->CopyMapFrom(other);
        SetLocation(controller);
        this->FitBytes();
    }
    void ClearStructureMaps(std::uint8_t* structure, std::uint64_t length) const override {
        const bool extended = this->GetIndirectWidth() != 0;
        if constexpr (kHasLegacy) {
            this->ZeroBytes(structure, length, LegacyMap());
            this->ZeroBytes(structure, length, extended ? BigMap() : ExtendedOffset());
        } else {
            if (extended) this->ZeroBytes(structure, length, BigMap());
        }
    }
};

// A physical-drive map that exists only in extended form (through OffsetField of structure Name),
// on controllers of more than 128 drives; on smaller ones it has size 0 and reads nothing.
template <class S, StructureCatalogue::FieldName Name, StructureCatalogue::FieldName OffsetField>
class ExtendedDriveMapTemplate : public DriveMapTemplateBase<S> {
public:
    using typename DriveMapTemplateBase<S>::Structure;
    using typename DriveMapTemplateBase<S>::FieldPlace;

    static const FieldPlace& ExtendedOffset() {
        return StructureCatalogue::CatalogueField<Name, OffsetField>();
    }

    explicit ExtendedDriveMapTemplate(const BMICDevice& controller) {
        SetLocation(controller);
        this->Reset();
    }
    ExtendedDriveMapTemplate(const BMICDevice& controller, const Structure& structure) {
        SetLocation(controller);
        this->Reset();
        if (this->GetSize() != 0) this->ReadFromStructure(structure);
    }
    void SetLocation(const BMICDevice& controller) {
        const std::uint16_t maximum = controller.GetMaxPhysicalDrives();
        if (maximum > 128)
            this->SetLayout(ExtendedOffset().offset, DriveMap::PhysicalMapBytes(maximum), 0,
                            this->OffsetWidth(ExtendedOffset()));
        else
            this->SetLayout(0, 0, 0, 0);
    }
};

// A logical-drive map whose layout the structure itself states: up to a fixed part of 9 bytes
// the legacy map Legacy (moved as one word), else the extended map through OffsetField,
// (maximum logical drives + 7) / 8 bytes. The fixed length and the maximum are the structure's
// fields FixedLength and Maximum.
template <class S, StructureCatalogue::FieldName Name, StructureCatalogue::FieldName Legacy,
          StructureCatalogue::FieldName OffsetField,
          StructureCatalogue::FieldName FixedLength = "dwFixedStructureLength",
          StructureCatalogue::FieldName Maximum = "wMaximumLogicalDevicesSupported">
class LogicalDriveMapTemplate : public DriveMapTemplateBase<S> {
public:
    using typename DriveMapTemplateBase<S>::Structure;
    using typename DriveMapTemplateBase<S>::FieldPlace;

    explicit LogicalDriveMapTemplate(const Structure& structure) {
        SetLocation(structure);
        this->Reset();
        this->ReadFromStructure(structure);
    }
    void SetLocation(const Structure& structure) {
        using StructureCatalogue::CatalogueField;
        const std::uint8_t* bytes = structure.Bytes();
        const std::uint64_t length = structure.ByteSize();
        const auto fixed = Schema::Field::Read(bytes, length, CatalogueField<Name, FixedLength>());
        if (fixed <= 9) {
            const FieldPlace& legacy = CatalogueField<Name, Legacy>();
            this->SetLayout(legacy.offset, legacy.size, 1, 0);
        } else {
            const FieldPlace& offset = CatalogueField<Name, OffsetField>();
            const auto maximum =
                Schema::Field::Read(bytes, length, CatalogueField<Name, Maximum>());
            this->SetLayout(offset.offset, (maximum + 7) / 8, 0, this->OffsetWidth(offset));
        }
    }
};

// The map fields the system reads, by structure.
// Logical-drive configuration: data drives and assigned spares.
using LogicalDriveConfigDataDriveMap =
    BigDriveMapTemplate<_LOGICAL_DRIVE_CONFIG, "LOGICAL_DRIVE_CONFIG", "pbBigDriveAssignmentMap",
                        "wOffsetToExtendedDriveAssignmentMap", "dwDriveAssignmentMap">;
using LogicalDriveConfigSpareDriveMap =
    BigDriveMapTemplate<_LOGICAL_DRIVE_CONFIG, "LOGICAL_DRIVE_CONFIG", "pbBigSpareAssignmentMap",
                        "wOffsetToExtendedSpareAssignmentMap", "dwSpareAssignmentMap">;
// Logical-drive status: failed drives, spares in use, replacement drives, replaced drives marked
// OK, redundant-path failures.
using LogicalDriveStatusFailedDriveMap =
    BigDriveMapTemplate<_LOGICAL_DRIVE_STATUS, "LOGICAL_DRIVE_STATUS", "pbBigDriveFailureMap",
                        "wOffsetToExtendedDriveFailureMap", "dwDriveFailureMap">;
using LogicalDriveStatusActiveSpareMap =
    BigDriveMapTemplate<_LOGICAL_DRIVE_STATUS, "LOGICAL_DRIVE_STATUS", "pbBigActiveSpareMap",
                        "wOffsetToExtendedActiveSpareMap", "dwActiveSpareMap">;
using LogicalDriveStatusReplacementDriveMap =
    BigDriveMapTemplate<_LOGICAL_DRIVE_STATUS, "LOGICAL_DRIVE_STATUS", "pbBigReplacementDriveMap",
                        "wOffsetToExtendedReplacementDriveMap", "dwReplacementDriveMap">;
using LogicalDriveStatusReplacedMarkedOKMap =
    BigDriveMapTemplate<_LOGICAL_DRIVE_STATUS, "LOGICAL_DRIVE_STATUS", "pbBigReplacedMarkedOKMap",
                        "wOffsetToExtendedReplacedMarkedOKMap", "dwReplacedMarkedOKMap">;
using LogicalDriveStatusRedundantPathFailureMap =
    BigDriveMapTemplate<_LOGICAL_DRIVE_STATUS, "LOGICAL_DRIVE_STATUS",
                        "pbBigRedundantPathFailureMap", "wOffsetToExtendedRedundantPathFailureMap">;
// Identify Controller: drives present, external drives, non-disk devices, zoned-in drives.
using IdentifyControllerDrivePresentMap =
    BigDriveMapTemplate<_IDENTIFY_CONTROLLER, "IDENTIFY_CONTROLLER", "pbBigDrivePresentMap",
                        "wOffsetToExtendedDrivePresentMap", "dwDrivePresentMap">;
using IdentifyControllerExternalDriveMap =
    BigDriveMapTemplate<_IDENTIFY_CONTROLLER, "IDENTIFY_CONTROLLER", "pbBigExternalDriveMap",
                        "wOffsetToExtendedExternalDriveMap", "dwExternalDriveMap">;
using IdentifyControllerNonDiskMap =
    BigDriveMapTemplate<_IDENTIFY_CONTROLLER, "IDENTIFY_CONTROLLER", "pbBigNonDiskMap",
                        "wOffsetToExtendedNonDiskMap", "dwNonDiskMap">;
using IdentifyControllerZonedInDriveMap =
    ExtendedDriveMapTemplate<_IDENTIFY_CONTROLLER, "IDENTIFY_CONTROLLER",
                             "wOffsetToZonedInDriveMap">;
// Sense Bus Parameters: drives installed in the box, bus map.
using SenseBusInstalledDriveMap =
    BigDriveMapTemplate<_SENSE_BUS_PARAMETERS, "SENSE_BUS_PARAMETERS", "pbBigInstalledDriveMap",
                        "wOffsetToExtendedInstalledDriveMap", "dwInstalledDriveMap">;
using SenseBusBusMap = BigDriveMapTemplate<_SENSE_BUS_PARAMETERS, "SENSE_BUS_PARAMETERS",
                                           "pbBigBusMap", "wOffsetToExtendedBusMap", "dwBusMap">;
// Cache configuration status: logical drives with the cache disabled.
using CacheConfigStatusCacheDisabledMap =
    LogicalDriveMapTemplate<_CACHE_CONFIG_STATUS, "CACHE_CONFIG_STATUS", "dwCacheDisabledMap",
                            "wOffsetToExtendedCacheDisabledMap">;
