// Drive maps: a set of one controller's drive numbers as a bit map, drive n at bit (n mod 8) of
// byte n / 8; physical drives by their BMIC index, logical drives by number. DriveMap holds the
// bytes and where they came from in a firmware structure; PhysicalDriveMap / LogicalDriveMap are
// empty maps sized for a controller (16 bytes up to 128 physical drives, 4 up to 32 logical drives,
// else (maximum + 7) / 8). DriveMapTemplateBase<S> and its templates: one per map field of
// structure S, placed as the catalogue names it, reading and writing the legacy, big or extended
// map as the controller needs; DriveArrayTemplate does the same for per-drive arrays; Entry(n) is
// empty past the capacity or outside the reply. Every copy is bounded by the structure's bytes: a
// map outside the buffer, an extended offset of 0 or over its own offset field makes a read false
// with an all-zero map and a write false with the structure unchanged. A map is a value.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>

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
    // The first set bit at or after from; BitCapacity() when there is none. A walk over the set
    // bits steps over empty bytes (the maps of a 4096-drive controller are mostly empty).
    std::uint64_t NextSetBit(std::uint64_t from) const;
    // Sets / clears one drive; an index at or beyond the capacity is ignored.
    void SetBit(std::uint64_t index);
    void ClearBit(std::uint64_t index);
    // No bit set among the first size x 8 (the first set byte ends the look).
    bool IsEmpty() const;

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
    // Whether a copy of this map, And other, would not be IsEmpty (bytes past the smaller size
    // keep this map's bits), without making the copy.
    bool KeepsBitsAnd(const DriveMap& other) const;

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
    // size zero bytes at location 0, word-copy flag 1, indirect width 0 (one allocation).
    explicit DriveMap(std::uint64_t size);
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
    // The bytes to be written in place: this map's own from now on.
    std::uint8_t* WritableBytes() { return bitmap_.Writable(); }

private:
    // Each byte of the map becomes op(byte, other's byte), over the smaller size.
    template <class Op>
    void Combine(const DriveMap& other, Op op);

    // ByteSize() bytes, shared with copies until written (Writable) and, while all zero, with
    // every other map of no more than kSharedZeros bytes: a 4096-drive controller's map is 512
    // bytes, and the arrays, their records and each logical drive's decoding hold several, most
    // of them empty.
    class MapBytes {
    public:
        explicit MapBytes(std::uint64_t byteSize);
        const std::uint8_t* Get() const { return data_.get(); }
        std::uint64_t ByteSize() const { return byteSize_; }
        std::uint8_t* Writable();

    private:
        static constexpr std::uint64_t kSharedZeros = 8192;
        std::shared_ptr<std::uint8_t[]> data_;
        std::uint64_t byteSize_ = 0;
    };

    MapBytes bitmap_;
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

private:
    explicit PhysicalDriveMap(const DriveMap& other) : DriveMap(other) {}
};

class LogicalDriveMap : public DriveMap {
public:
    LogicalDriveMap() = default;
    // Zero map sized for the transport's maximum logical drives.
    explicit LogicalDriveMap(const BMICDevice& controller);
    explicit LogicalDriveMap(std::uint16_t maxLogicalDrives);
    // A plain map with other's bytes, place, size and flags.
    static LogicalDriveMap CopyFrom(const DriveMap& other);

private:
    explicit LogicalDriveMap(const DriveMap& other) : DriveMap(other) {}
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
class LogicalDriveDriveMapTemplate2 : public DriveMapTemplateBase<S> {
public:
    using typename DriveMapTemplateBase<S>::Structure;
    using typename DriveMapTemplateBase<S>::FieldPlace;

    explicit LogicalDriveDriveMapTemplate2(const Structure& structure) {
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
    LogicalDriveDriveMapTemplate2<_CACHE_CONFIG_STATUS, "CACHE_CONFIG_STATUS", "dwCacheDisabledMap",
                                  "wOffsetToExtendedCacheDisabledMap">;

// ---- Per-drive arrays ----

// Where a per-drive array lives. Extended answers whether the extended place (through the offset
// field at offsetField) is in use and, when it is, its entry count.
namespace DriveArrayPlace {

using FieldPlace = StructureCatalogue::FieldPlace;

// The controller addresses more than 128 physical drives; one entry per drive.
struct PhysicalCount {
    static bool Extended(const BMICDevice& controller, const std::uint8_t*, std::uint64_t,
                         const FieldPlace&, std::uint64_t& count) {
        count = controller.GetMaxPhysicalDrives();
        return count > 128;
    }
};
// The controller addresses more than 32 logical drives; one entry per drive.
struct LogicalCount {
    static bool Extended(const BMICDevice& controller, const std::uint8_t*, std::uint64_t,
                         const FieldPlace&, std::uint64_t& count) {
        count = controller.GetMaxLogicalDrives();
        return count > 32;
    }
};
// Always extended, one entry per logical drive the controller addresses.
struct AlwaysLogicalCount {
    static bool Extended(const BMICDevice& controller, const std::uint8_t*, std::uint64_t,
                         const FieldPlace&, std::uint64_t& count) {
        count = controller.GetMaxLogicalDrives();
        return true;
    }
};
// The structure Name states its layout: extended when its fixed length (field FixedLength) is long
// enough to hold the offset field, with the structure's own count (field Count).
template <StructureCatalogue::FieldName Name,
          StructureCatalogue::FieldName Count = "wMaximumLogicalDevicesSupported",
          StructureCatalogue::FieldName FixedLength = "dwFixedStructureLength">
struct StructureStated {
    static bool Extended(const BMICDevice&, const std::uint8_t* structure, std::uint64_t length,
                         const FieldPlace& offsetField, std::uint64_t& count) {
        using StructureCatalogue::CatalogueField;
        count = Schema::Field::Read(structure, length, CatalogueField<Name, Count>());
        return Schema::Field::Read(structure, length, CatalogueField<Name, FixedLength>()) >
               offsetField.offset;
    }
};

}  // namespace DriveArrayPlace

// A per-drive array field of structure S.
template <class S>
class DriveArrayTemplateBase : public DriveMapTemplateBase<S> {
public:
    using typename DriveMapTemplateBase<S>::Structure;

    // Number of entries at the place in use.
    virtual std::uint64_t Capacity() const = 0;
    // Bytes per entry at the place in use.
    virtual unsigned EntryWidth() const = 0;

    // Entry n; empty at or beyond the capacity, and for every n when the place lay outside the
    // reply.
    std::optional<std::uint64_t> Entry(std::uint64_t n) const {
        if (!read_ || n >= Capacity()) return std::nullopt;
        return Schema::Field::Read(this->GetBytes(), this->GetSize(), n * EntryWidth(),
                                   EntryWidth());
    }
    // Sets entry n (nothing beyond the capacity).
    void SetEntry(std::uint64_t n, std::uint64_t value) {
        if (n >= Capacity()) return;
        Schema::Field::Write(this->WritableBytes(), this->GetSize(), n * EntryWidth(), EntryWidth(),
                             value);
    }
    // The reply held the array's place.
    bool IsRead() const { return read_; }

protected:
    void Load(const Structure& structure) {
        this->Reset();
        read_ = this->GetSize() != 0 && this->ReadFromStructure(structure);
    }

private:
    bool read_ = false;
};

// An array of structure Name (catalogue name) with a legacy place Legacy ("": none), a fixed place
// Fixed ("": none, the array exists only in extended form) of FixedWidth entries and an extended
// place of ExtendedWidth entries through OffsetField; Place chooses. Write-back zeroes the legacy
// place always and the fixed place when the extended one is in use (unless the fixed place is the
// offset field).
template <class S, StructureCatalogue::FieldName Name, class Place, unsigned FixedWidth,
          unsigned ExtendedWidth, StructureCatalogue::FieldName Fixed,
          StructureCatalogue::FieldName OffsetField, StructureCatalogue::FieldName Legacy = "">
class DriveArrayTemplate : public DriveArrayTemplateBase<S> {
public:
    using typename DriveArrayTemplateBase<S>::Structure;
    using FieldPlace = StructureCatalogue::FieldPlace;

    static const FieldPlace& Optional(const FieldPlace& place, bool present) {
        static constexpr FieldPlace kNone = FieldPlace::Nowhere();
        return present ? place : kNone;
    }
    static const FieldPlace& ExtendedOffset() {
        return StructureCatalogue::CatalogueField<Name, OffsetField>();
    }
    static const FieldPlace& FixedPlace() {
        if constexpr (Fixed.View().empty()) {
            return Optional(FieldPlace::Nowhere(), false);
        } else {
            return StructureCatalogue::CatalogueField<Name, Fixed>();
        }
    }
    static const FieldPlace& LegacyPlace() {
        if constexpr (Legacy.View().empty()) {
            return Optional(FieldPlace::Nowhere(), false);
        } else {
            return StructureCatalogue::CatalogueField<Name, Legacy>();
        }
    }

    DriveArrayTemplate(const BMICDevice& controller, const Structure& structure) {
        std::uint64_t count = 0;
        if (Place::Extended(controller, structure.Bytes(), structure.ByteSize(), ExtendedOffset(),
                            count))
            this->SetLayout(ExtendedOffset().offset, count * ExtendedWidth, 0,
                            this->OffsetWidth(ExtendedOffset()));
        else if constexpr (!Fixed.View().empty())
            this->SetLayout(FixedPlace().offset, FixedPlace().size, 0, 0);
        else
            this->SetLayout(0, 0, 0, 0);
        this->Load(structure);
    }
    std::uint64_t Capacity() const override { return this->GetSize() / EntryWidth(); }
    unsigned EntryWidth() const override {
        return this->GetIndirectWidth() != 0 ? ExtendedWidth : FixedWidth;
    }
    void ClearStructureMaps(std::uint8_t* structure, std::uint64_t length) const override {
        if constexpr (!Legacy.View().empty()) this->ZeroBytes(structure, length, LegacyPlace());
        if constexpr (!Fixed.View().empty()) {
            const FieldPlace& fixed = FixedPlace();
            const FieldPlace& offset = ExtendedOffset();
            const bool overlaps = fixed.offset < offset.offset + offset.size &&
                                  offset.offset < fixed.offset + fixed.size;
            if (this->GetIndirectWidth() != 0 && !overlaps)
                this->ZeroBytes(structure, length, fixed);
        }
    }
};

// The families by entry width and number of places: 1 (offset field only), 2 (fixed place and
// offset field), 3 (legacy, fixed and offset field). Logical-drive arrays default to the
// controller's logical maximum, physical-drive arrays to its physical maximum.
template <class S, StructureCatalogue::FieldName Name, unsigned Width,
          StructureCatalogue::FieldName OffsetField, class Place = DriveArrayPlace::LogicalCount>
using LogicalDriveArrayTemplate1 =
    DriveArrayTemplate<S, Name, Place, Width, Width, "", OffsetField>;
template <class S, StructureCatalogue::FieldName Name, unsigned FixedWidth, unsigned ExtendedWidth,
          StructureCatalogue::FieldName Fixed, StructureCatalogue::FieldName OffsetField,
          class Place = DriveArrayPlace::LogicalCount>
using LogicalDriveArrayTemplate2 =
    DriveArrayTemplate<S, Name, Place, FixedWidth, ExtendedWidth, Fixed, OffsetField>;
template <class S, StructureCatalogue::FieldName Name, unsigned Width,
          StructureCatalogue::FieldName OffsetField, class Place = DriveArrayPlace::PhysicalCount>
using PhysicalDriveArrayTemplate1 =
    DriveArrayTemplate<S, Name, Place, Width, Width, "", OffsetField>;
template <class S, StructureCatalogue::FieldName Name, unsigned FixedWidth, unsigned ExtendedWidth,
          StructureCatalogue::FieldName Legacy, StructureCatalogue::FieldName Fixed,
          StructureCatalogue::FieldName OffsetField, class Place = DriveArrayPlace::PhysicalCount>
using PhysicalDriveArrayTemplate3 =
    DriveArrayTemplate<S, Name, Place, FixedWidth, ExtendedWidth, Fixed, OffsetField, Legacy>;

// The array fields the system reads, by structure.
// Surface status states its layout (its fixed length and logical-drive count).
using SurfaceStatusLayout = DriveArrayPlace::StructureStated<"SURFACE_STATUS">;
using SurfaceAnalysisPassTimeArray =
    LogicalDriveArrayTemplate2<_SURFACE_STATUS, "SURFACE_STATUS", 4, 4,
                               "pdwSurfaceAnalysisPassTime",
                               "dwOffsetToExtendedSurfaceAnalysisPassTime", SurfaceStatusLayout>;
using SurfaceAnalysisPassCountArray =
    LogicalDriveArrayTemplate2<_SURFACE_STATUS, "SURFACE_STATUS", 4, 4,
                               "pdwSurfaceAnalysisPassCount",
                               "dwOffsetToExtendedSurfaceAnalysisPassCount", SurfaceStatusLayout>;
using SurfaceBlocksReassignedArray =
    LogicalDriveArrayTemplate2<_SURFACE_STATUS, "SURFACE_STATUS", 4, 4, "pdwBlocksReassigned",
                               "dwOffsetToExtendedBlocksReassigned", SurfaceStatusLayout>;
// Before the completion arrays existed, their one entry sat at the date array's offset field.
using SurfaceScanCompletionDateArray =
    LogicalDriveArrayTemplate2<_SURFACE_STATUS, "SURFACE_STATUS", 4, 4,
                               "dwOffsetToSurfaceScanPassCompletionDateArray",
                               "dwOffsetToSurfaceScanPassCompletionDateArray", SurfaceStatusLayout>;
using SurfaceScanCompletionTimeArray =
    LogicalDriveArrayTemplate2<_SURFACE_STATUS, "SURFACE_STATUS", 4, 4,
                               "dwOffsetToSurfaceScanPassCompletionDateArray",
                               "dwOffsetToSurfaceScanPassCompletionTimeArray", SurfaceStatusLayout>;
// Only the extended 16-bit flags are read; the legacy byte flags are not.
using SurfaceAnalysisStatusFlagsArray =
    LogicalDriveArrayTemplate2<_SURFACE_STATUS, "SURFACE_STATUS", 1, 2, "",
                               "dwOffsetToExtendedSurfaceAnalysisStatus", SurfaceStatusLayout>;
// Always at its offset, one byte per logical drive the controller addresses: readers check the
// structure's fixed length first.
using SurfaceParityInitializationArray =
    LogicalDriveArrayTemplate1<_SURFACE_STATUS, "SURFACE_STATUS", 1,
                               "dwOffsetToExtendedInitializationPercentComplete",
                               DriveArrayPlace::AlwaysLogicalCount>;
// Erase progress states its layout (its fixed length and logical-drive count).
using LogicalDriveEraseStateArray =
    LogicalDriveArrayTemplate1<_ERASE_STATE, "ERASE_STATE", 2, "wOffsetToLogicalDriveEraseState",
                               DriveArrayPlace::StructureStated<"ERASE_STATE">>;
// Logical-drive status: the spare replacing each drive, per-drive rebuild percentages (beyond 128
// drives only).
using LogicalDriveStatusSpareToReplaceArray =
    PhysicalDriveArrayTemplate3<_LOGICAL_DRIVE_STATUS, "LOGICAL_DRIVE_STATUS", 1, 2,
                                "bSpareToReplaceMap", "pbBigSpareToReplaceMap",
                                "wOffsetToExtendedSpareToReplaceMap">;
// Logical-drive status: blocks remapped per drive (16-bit at every place).
using LogicalDriveStatusRemapCountArray =
    PhysicalDriveArrayTemplate3<_LOGICAL_DRIVE_STATUS, "LOGICAL_DRIVE_STATUS", 2, 2, "wRemapCount",
                                "pwBigRemapCount", "wOffsetToExtendedRemapCount">;
// Mirror drive pairs: each drive's partner or group, 256 words up to 128 drives, else one word
// per drive the controller addresses.
using MirrorDrivePairPairedDriveArray =
    DriveArrayTemplate<_MIRROR_DRIVE_PAIR_INFO, "MIRROR_DRIVE_PAIR_INFO",
                       DriveArrayPlace::PhysicalCount, 2, 2, "pwPairedDrive",
                       "wOffsetToExtendedPairedDrive">;
using LogicalDriveStatusRebuildPercentArray =
    PhysicalDriveArrayTemplate1<_LOGICAL_DRIVE_STATUS, "LOGICAL_DRIVE_STATUS", 1,
                                "wOffsetToDriveRebuildPercentage">;
