/*
 * Keeps sets of drive numbers as bit maps and moves them in and out of firmware structures. A
 * layout says where a map lives and how large it is; Reset then allocates zeroed bytes of that
 * size, so the layout has to be set first. Reading and writing both resolve the map's place,
 * directly or through an offset field, and check it against the structure's length before any byte
 * is copied. Writing also clears the structure's other copies of the map, through a hook that
 * derived classes supply.
 */
#include "STORAGEMOD/schema/src/DriveMap.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "COMMANDMOD/core/src/transport/Transports.h"

namespace {

// Whether [offset, offset + count) lies inside length bytes.
bool Inside(std::uint64_t offset, std::uint64_t count, std::uint64_t length) {
    // Written without offset + count, which could wrap for large values. The first test keeps the
    // subtraction from going below zero. With length 512, offset 510 and count 4, 4 <= 2 fails.
    return offset <= length && count <= length - offset;
}

}  // namespace

DriveMap::DriveMap() : bitmap_(std::uint64_t{0}) {}

DriveMap::~DriveMap() = default;

std::uint64_t DriveMap::BitCapacity() const { return size_ * 8; }

void DriveMap::Reset() { bitmap_ = Common::copy_ptr<std::uint8_t>(size_); }

std::uint64_t DriveMap::CountSetBits() const {
    std::uint64_t count = 0;
    const std::uint8_t* bytes = Bytes();
    // The second bound matters between SetLayout and Reset, when size_ may already exceed the
    // bytes allocated.
    for (std::uint64_t i = 0; i < size_ && i < bitmap_.ByteSize(); ++i) count += std::popcount(bytes[i]);
    return count;
}

bool DriveMap::IsBitSet(std::uint64_t index) const {
    if (index >= BitCapacity() || index / 8 >= bitmap_.ByteSize()) return false;
    // Index 10, for example, is byte 1 and mask 1 << 2, or 4.
    return (Bytes()[index / 8] & (1u << (index % 8))) != 0;
}

void DriveMap::SetBit(std::uint64_t index) {
    if (index >= BitCapacity() || index / 8 >= bitmap_.ByteSize()) return;
    Bytes()[index / 8] = static_cast<std::uint8_t>(Bytes()[index / 8] | (1u << (index % 8)));
}

void DriveMap::ClearBit(std::uint64_t index) {
    if (index >= BitCapacity() || index / 8 >= bitmap_.ByteSize()) return;
    // The inverted mask is wider than a byte, so the result is cast back to eight bits.
    Bytes()[index / 8] = static_cast<std::uint8_t>(Bytes()[index / 8] & ~(1u << (index % 8)));
}

bool DriveMap::SameBits(const DriveMap& other) const {
    return size_ == other.size_ && (size_ == 0 || std::memcmp(Bytes(), other.Bytes(), size_) == 0);
}

bool DriveMap::Overlaps(const DriveMap& other) const {
    const std::uint64_t n = std::min(size_, other.size_);
    for (std::uint64_t i = 0; i < n; ++i)
        if ((Bytes()[i] & other.Bytes()[i]) != 0) return true;
    return false;
}

void DriveMap::SetLayout(std::uint64_t location, std::uint64_t size, std::uint8_t wordCopy, std::uint8_t indirectWidth) {
    location_ = location;
    size_ = size;
    wordCopy_ = wordCopy;
    indirectWidth_ = indirectWidth;
}

bool DriveMap::ResolvePlace(const std::uint8_t* structure, std::uint64_t length, std::uint64_t& place) const {
    if (indirectWidth_ == 0) {
        place = location_;
        return true;
    }
    if (structure == nullptr || !Inside(location_, indirectWidth_, length)) return false;
    // A little-endian offset field of 1, 2, 4 or 8 bytes.
    std::uint64_t value = 0;
    // Bytes 0x34, 0x12 in a field of width 2 give 0x1234. The limit of 8 keeps the shift below 64,
    // beyond which it would be undefined.
    for (std::uint8_t i = 0; i < indirectWidth_ && i < 8; ++i) value |= std::uint64_t{structure[location_ + i]} << (8 * i);
    place = value;
    return true;
}

bool DriveMap::ReadFromStructure(const std::uint8_t* structure, std::uint64_t length) {
    // Clearing first means that each failure below leaves an empty map and not the previous bits.
    Reset();
    std::uint64_t place = 0;
    if (structure == nullptr || !ResolvePlace(structure, length, place) || !Inside(place, size_, length)) return false;
    // Host and structure are both little-endian: a word copy moves the same bytes.
    if (size_ != 0) std::memcpy(Bytes(), structure + place, size_);
    return true;
}

void DriveMap::WriteToBuffer(std::uint8_t* buffer) const {
    if (buffer != nullptr && size_ != 0) std::memcpy(buffer, Bytes(), size_);
}

PhysicalDriveMap::PhysicalDriveMap(std::uint16_t maxPhysicalDrives) {
    SetLayout(0, SizeFor(maxPhysicalDrives), 1, 0);
    Reset();
}

PhysicalDriveMap::PhysicalDriveMap(const BMICDevice& transport)
    : PhysicalDriveMap(DriveMapDetail::MaxPhysicalDrives(transport)) {}

PhysicalDriveMap PhysicalDriveMap::CopyFrom(const DriveMap& other) {
    PhysicalDriveMap copy;
    // Assigning through the base reference replaces the default layout as well as the bits, so the
    // copy takes other's size and place.
    static_cast<DriveMap&>(copy) = other;
    return copy;
}

std::uint64_t PhysicalDriveMap::SizeFor(std::uint16_t maxPhysicalDrives) {
    // 128 drives give 16 bytes; 129 give (129 + 7) / 8 = 17, rounded up so that the last drive has
    // a bit.
    return maxPhysicalDrives < 129 ? 16 : (std::uint64_t{maxPhysicalDrives} + 7) / 8;
}

LogicalDriveMap::LogicalDriveMap(std::uint16_t maxLogicalDrives) {
    SetLayout(0, SizeFor(maxLogicalDrives), 1, 0);
    Reset();
}

LogicalDriveMap::LogicalDriveMap(const BMICDevice& transport) : LogicalDriveMap(transport.GetMaxLogicalDrives()) {}

std::uint64_t LogicalDriveMap::SizeFor(std::uint16_t maxLogicalDrives) {
    // 32 drives give 4 bytes, and 33 give (33 + 7) / 8 = 5.
    return maxLogicalDrives < 33 ? 4 : (std::uint64_t{maxLogicalDrives} + 7) / 8;
}

DriveMapTemplateBase::~DriveMapTemplateBase() = default;

bool DriveMapTemplateBase::WriteToStructure(std::uint8_t* structure, std::uint64_t length) {
    if (structure == nullptr) return false;
    std::uint64_t place = 0;
    // Refuse before changing anything: a place outside the structure, at its start, or over the
    // offset field itself would overwrite other fields.
    if (!ResolvePlace(structure, length, place) || !Inside(place, GetSize(), length)) return false;
    // Two half-open ranges overlap when each starts before the other ends. With an offset field at
    // 10 of width 2 and a 32-byte map, place 11 is refused, while place 12, just past the field,
    // is accepted.
    if (GetIndirectWidth() != 0 &&
        (place == 0 || (place < GetLocation() + GetIndirectWidth() && GetLocation() < place + GetSize())))
        return false;
    ClearStructureMaps(structure, length);
    // The clearing is a virtual call that writes into the structure, so the place is resolved and
    // checked again instead of reusing the earlier value.
    if (!ResolvePlace(structure, length, place) || !Inside(place, GetSize(), length)) return false;
    WriteToBuffer(structure + place);
    return true;
}

namespace DriveMapDetail {

void ZeroRange(std::uint8_t* structure, std::uint64_t length, std::uint64_t offset, std::uint64_t count) {
    // A range that is only partly inside is skipped whole, not shortened to fit.
    if (structure != nullptr && Inside(offset, count, length)) std::memset(structure + offset, 0, count);
}

// Lets the templates in the header get the drive limit while BMICDevice is only forward-declared
// there.
std::uint16_t MaxPhysicalDrives(const BMICDevice& transport) { return transport.GetMaxPhysicalDrives(); }

}  // namespace DriveMapDetail
