// Drive maps: sets of drive numbers of one controller held as bit maps (drive n is bit n mod 8 of
// byte n / 8), and where such a set lives inside a firmware structure.
//
// DriveMap owns its bytes and remembers its place in a structure: the location (the map's own
// offset, or, with a non-zero indirect width, the offset of a little-endian offset field of that
// width that holds the map's offset), its size in bytes and the word-copy flag (on a little-endian
// host a word copy moves the same bytes as a byte copy). PhysicalDriveMap and LogicalDriveMap are
// empty maps sized for a controller: 16 bytes up to 128 physical drives, 4 bytes up to 32 logical
// drives, else (maximum + 7) / 8 bytes. PhysicalDriveDriveMapTemplate3 is one map field of a
// firmware structure S: the 16-byte big map up to 128 physical drives, else the extended map behind
// the offset field; the 4-byte legacy map is never read, only cleared when a map is written back.
//
// Every place inside a structure is bounded by the bytes the structure really holds: a map whose
// place (an offset the device supplied) lies outside them reads as empty and is not written.
//
// Thread-safety: a map is a value used by one thread at a time.
#pragma once

#include <cstdint>

#include "COMMON/inc/CopyPtr.h"

class BMICDevice;

class DriveMap {
public:
    // Size 0 (capacity 0), location 0, word copy, direct.
    DriveMap();
    DriveMap(const DriveMap& other) = default;
    DriveMap& operator=(const DriveMap& other) = default;
    virtual ~DriveMap();

    // Number of drives the map can hold (size x 8).
    virtual std::uint64_t BitCapacity() const;

    // Replaces the bitmap by size zero bytes.
    void Reset();
    // Set bits among the first size x 8; 0 for an empty map.
    std::uint64_t CountSetBits() const;
    // False for an index at or beyond the capacity.
    bool IsBitSet(std::uint64_t index) const;
    // Set / clear one bit; an index at or beyond the capacity is ignored.
    void SetBit(std::uint64_t index);
    void ClearBit(std::uint64_t index);
    // Same size and the same bytes.
    bool SameBits(const DriveMap& other) const;
    // Some drive is in both maps (over the smaller size).
    bool Overlaps(const DriveMap& other) const;

    // Copies size bytes from the map's place in a structure of length bytes; the map reads as
    // empty when the place does not lie wholly inside them. False then.
    bool ReadFromStructure(const std::uint8_t* structure, std::uint64_t length);
    // Copies the map's size bytes to buffer (room for GetSize() bytes).
    void WriteToBuffer(std::uint8_t* buffer) const;

    std::uint8_t* Bytes() { return bitmap_.Bytes(); }
    const std::uint8_t* Bytes() const { return bitmap_.Bytes(); }
    std::uint64_t GetSize() const { return size_; }
    std::uint64_t GetLocation() const { return location_; }
    bool IsWordCopy() const { return wordCopy_ != 0; }
    std::uint8_t GetIndirectWidth() const { return indirectWidth_; }

protected:
    // Sets the place and the size (Reset is the caller's).
    void SetLayout(std::uint64_t location, std::uint64_t size, std::uint8_t wordCopy, std::uint8_t indirectWidth);
    // The map's offset in the structure: the location, or the value of the offset field there.
    // False when the offset field lies outside the length bytes.
    bool ResolvePlace(const std::uint8_t* structure, std::uint64_t length, std::uint64_t& place) const;

private:
    Common::copy_ptr<std::uint8_t> bitmap_;
    std::uint64_t location_ = 0;
    std::uint64_t size_ = 0;
    std::uint8_t wordCopy_ = 1;
    std::uint8_t indirectWidth_ = 0;
};

// A map of physical-drive indexes sized for a controller.
class PhysicalDriveMap : public DriveMap {
public:
    explicit PhysicalDriveMap(std::uint16_t maxPhysicalDrives = 128);
    explicit PhysicalDriveMap(const BMICDevice& transport);
    // A plain map with other's bits, place and flags.
    static PhysicalDriveMap CopyFrom(const DriveMap& other);

    // 16 up to 128 drives, else (maximum + 7) / 8.
    static std::uint64_t SizeFor(std::uint16_t maxPhysicalDrives);
};

// A map of logical-drive numbers sized for a controller.
class LogicalDriveMap : public DriveMap {
public:
    explicit LogicalDriveMap(std::uint16_t maxLogicalDrives = 32);
    explicit LogicalDriveMap(const BMICDevice& transport);

    // 4 up to 32 drives, else (maximum + 7) / 8.
    static std::uint64_t SizeFor(std::uint16_t maxLogicalDrives);
};

// A map that is one field of a firmware structure and can be written back into it.
class DriveMapTemplateBase : public DriveMap {
public:
    ~DriveMapTemplateBase() override;
    // Clears the structure's other copies of this map before it is written.
    virtual void ClearStructureMaps(std::uint8_t* structure, std::uint64_t length) = 0;
    // ClearStructureMaps, then the map's bytes at its place (the offset field read after the
    // clearing). False, with nothing written, when the place is not wholly inside the structure,
    // is 0 or overlaps the offset field.
    bool WriteToStructure(std::uint8_t* structure, std::uint64_t length);
    template <class S>
    bool WriteToStructure(Common::copy_ptr<S>& structure) {
        return WriteToStructure(structure.Bytes(), structure.ByteSize());
    }
};

namespace DriveMapDetail {
// Zeroes count bytes at offset when they lie inside the structure.
void ZeroRange(std::uint8_t* structure, std::uint64_t length, std::uint64_t offset, std::uint64_t count);
}  // namespace DriveMapDetail

// One map field of structure S: a 4-byte legacy map at LegacyOffset, a 16-byte big map at
// BigOffset, and a 16-bit offset field at OffsetField for the extended map.
template <class S, std::uint64_t LegacyOffset, std::uint64_t LegacySize, std::uint64_t BigOffset, std::uint64_t BigSize,
          std::uint64_t OffsetField, std::uint8_t OffsetFieldWidth>
class PhysicalDriveDriveMapTemplate3 : public DriveMapTemplateBase {
public:
    // An empty map laid out for the controller.
    explicit PhysicalDriveDriveMapTemplate3(std::uint16_t maxPhysicalDrives) {
        SetLocation(maxPhysicalDrives);
        Reset();
    }
    explicit PhysicalDriveDriveMapTemplate3(const BMICDevice& transport);
    // The map as the structure holds it for the controller.
    PhysicalDriveDriveMapTemplate3(std::uint16_t maxPhysicalDrives, const Common::copy_ptr<S>& structure)
        : PhysicalDriveDriveMapTemplate3(maxPhysicalDrives) {
        ReadFromStructure(structure.Bytes(), structure.ByteSize());
    }
    PhysicalDriveDriveMapTemplate3(const BMICDevice& transport, const Common::copy_ptr<S>& structure);

    // Up to 128 drives the big map (direct), else the extended map through the offset field.
    void SetLocation(std::uint16_t maxPhysicalDrives) {
        if (maxPhysicalDrives < 129)
            SetLayout(BigOffset, BigSize, 0, 0);
        else
            SetLayout(OffsetField, (std::uint64_t{maxPhysicalDrives} + 7) / 8, 0, OffsetFieldWidth);
    }
    void SetLocation(const BMICDevice& transport);
    // other's bits in this field's layout for the controller (bits beyond the new size dropped).
    void CopyForController(std::uint16_t maxPhysicalDrives, const DriveMap& other) {
        SetLocation(maxPhysicalDrives);
        Reset();
        for (std::uint64_t i = 0; i < BitCapacity() && i < other.BitCapacity(); ++i)
            if (other.IsBitSet(i)) SetBit(i);
    }

    // The legacy map always; the big map too when the map lives in the extended area.
    void ClearStructureMaps(std::uint8_t* structure, std::uint64_t length) override {
        DriveMapDetail::ZeroRange(structure, length, LegacyOffset, LegacySize);
        if (GetIndirectWidth() != 0) DriveMapDetail::ZeroRange(structure, length, BigOffset, BigSize);
    }
};

namespace DriveMapDetail {
std::uint16_t MaxPhysicalDrives(const BMICDevice& transport);
}  // namespace DriveMapDetail

template <class S, std::uint64_t LO, std::uint64_t LS, std::uint64_t BO, std::uint64_t BS, std::uint64_t OF, std::uint8_t OW>
PhysicalDriveDriveMapTemplate3<S, LO, LS, BO, BS, OF, OW>::PhysicalDriveDriveMapTemplate3(const BMICDevice& transport)
    : PhysicalDriveDriveMapTemplate3(DriveMapDetail::MaxPhysicalDrives(transport)) {}

template <class S, std::uint64_t LO, std::uint64_t LS, std::uint64_t BO, std::uint64_t BS, std::uint64_t OF, std::uint8_t OW>
PhysicalDriveDriveMapTemplate3<S, LO, LS, BO, BS, OF, OW>::PhysicalDriveDriveMapTemplate3(const BMICDevice& transport,
                                                                                          const Common::copy_ptr<S>& structure)
    : PhysicalDriveDriveMapTemplate3(DriveMapDetail::MaxPhysicalDrives(transport), structure) {}

template <class S, std::uint64_t LO, std::uint64_t LS, std::uint64_t BO, std::uint64_t BS, std::uint64_t OF, std::uint8_t OW>
void PhysicalDriveDriveMapTemplate3<S, LO, LS, BO, BS, OF, OW>::SetLocation(const BMICDevice& transport) {
    SetLocation(DriveMapDetail::MaxPhysicalDrives(transport));
}
