#include "STORAGEMOD/schema/src/array/DriveMap.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

#include "COMMANDMOD/core/src/bmic/BmicTraits.h"

// The catalogue names stand for the replies of these traits.
static_assert(std::is_same_v<_IDENTIFY_CONTROLLER, IdentifyControllerTrait::Structure>);
static_assert(std::is_same_v<_LOGICAL_DRIVE_STATUS, SenseLogicalDriveStatusTrait::Structure>);
static_assert(std::is_same_v<_SENSE_BUS_PARAMETERS, SenseBusParametersTrait::Structure>);
static_assert(
    std::is_same_v<_CACHE_CONFIG_STATUS, SenseControllerCacheConfigStatusTrait::Structure>);
static_assert(std::is_same_v<_PHYSICAL_DRIVE_STATUS, IdentifyPhysicalDriveTrait::Structure>);
static_assert(
    std::is_same_v<_LOGICAL_DRIVE_CONFIG, SenseLogicalDriveConfigurationTrait::Structure>);

DriveMap::MapBytes::MapBytes(std::uint64_t byteSize) : byteSize_(byteSize) {
    // Made once and never let go: maps live in statics' trees too.
    static const auto* const zeros =
        new std::shared_ptr<std::uint8_t[]>(new std::uint8_t[kSharedZeros]());
    if (byteSize <= kSharedZeros) {
        data_ = *zeros;
        return;
    }
    data_.reset(new std::uint8_t[static_cast<std::size_t>(byteSize)]());
}

std::uint8_t* DriveMap::MapBytes::Writable() {
    // Another holder (a copy, the shared zeros): this map takes bytes of its own first.
    if (data_.use_count() != 1) {
        std::shared_ptr<std::uint8_t[]> own(new std::uint8_t[static_cast<std::size_t>(byteSize_)]);
        if (byteSize_ != 0)
            std::memcpy(own.get(), data_.get(), static_cast<std::size_t>(byteSize_));
        data_ = std::move(own);
    }
    return data_.get();
}

DriveMap::DriveMap() : bitmap_(std::uint64_t{0}) {}

DriveMap::DriveMap(std::uint64_t size) : bitmap_(size), size_(size) {}

DriveMap::~DriveMap() = default;

std::uint64_t DriveMap::BitCapacity() const {
    return size_ * 8;
}

void DriveMap::Reset() {
    bitmap_ = MapBytes(size_);
}

std::uint64_t DriveMap::CountSetBits() const {
    std::uint64_t count = 0;
    const std::uint8_t* bytes = bitmap_.Get();
    const std::uint64_t size = std::min<std::uint64_t>(size_, bitmap_.ByteSize());
    // Eight bytes at a time: the maps of a large controller are hundreds of bytes long.
    std::uint64_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes + i, 8);
        count += static_cast<std::uint64_t>(std::popcount(word));
    }
    for (; i < size; ++i) count += static_cast<std::uint64_t>(std::popcount(bytes[i]));
    return count;
}

namespace {

// No set bit in [bytes, bytes + size): eight bytes a step, as the maps of every array of a pass
// are asked at every reread.
bool AllClear(const std::uint8_t* bytes, std::uint64_t size) {
    std::uint64_t i = 0;
    for (; i + 8 <= size; i += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, bytes + i, 8);
        if (word != 0) return false;
    }
    for (; i < size; ++i)
        if (bytes[i] != 0) return false;
    return true;
}

}  // namespace

bool DriveMap::IsEmpty() const {
    return AllClear(bitmap_.Get(), std::min<std::uint64_t>(size_, bitmap_.ByteSize()));
}

bool DriveMap::IsBitSet(std::uint64_t index) const {
    if (index >= size_ * 8 || index / 8 >= bitmap_.ByteSize()) return false;
    return (bitmap_.Get()[index / 8] & (1u << (index % 8))) != 0;
}

std::uint64_t DriveMap::NextSetBit(std::uint64_t from) const {
    const std::uint64_t capacity = BitCapacity();
    const std::uint64_t limit = std::min({size_ * 8, bitmap_.ByteSize() * 8, capacity});
    if (from >= limit) return capacity;
    const std::uint8_t* bytes = bitmap_.Get();
    // The bytes from the one holding from up to the one holding the last bit below limit.
    const std::uint64_t bytesEnd = (limit + 7) / 8;
    std::uint64_t at = from / 8;
    const auto rest = static_cast<std::uint8_t>(bytes[at] >> (from % 8));
    if (rest != 0) return from + static_cast<std::uint64_t>(std::countr_zero(rest));
    ++at;
    // Eight bytes a step where the lowest address is the lowest byte of a word: a walk over a
    // map of thousands of drives with few set finds each in a few steps.
    if constexpr (std::endian::native == std::endian::little) {
        for (; at + 8 <= bytesEnd; at += 8) {
            std::uint64_t word = 0;
            std::memcpy(&word, bytes + at, sizeof word);
            if (word != 0) return at * 8 + static_cast<std::uint64_t>(std::countr_zero(word));
        }
    }
    for (; at < bytesEnd; ++at)
        if (bytes[at] != 0) return at * 8 + static_cast<std::uint64_t>(std::countr_zero(bytes[at]));
    return capacity;
}

void DriveMap::SetBit(std::uint64_t index) {
    if (index >= size_ * 8 || index / 8 >= bitmap_.ByteSize() || IsBitSet(index)) return;
    std::uint8_t* bytes = bitmap_.Writable();
    bytes[index / 8] = static_cast<std::uint8_t>(bytes[index / 8] | (1u << (index % 8)));
}

void DriveMap::ClearBit(std::uint64_t index) {
    if (!IsBitSet(index)) return;
    std::uint8_t* bytes = bitmap_.Writable();
    bytes[index / 8] = static_cast<std::uint8_t>(bytes[index / 8] & ~(1u << (index % 8)));
}

bool DriveMap::ResolvePlace(const std::uint8_t* structure, std::uint64_t length,
                            std::uint64_t& place) const {
    if (structure == nullptr) return false;
    place = location_;
    if (indirectWidth_ != 0) {
        if (indirectWidth_ > 8 || !Schema::Field::Inside(length, location_, indirectWidth_))
            return false;
        place = Schema::Field::Read(structure, length, location_, indirectWidth_);
        // An extended map lies behind the fixed part: an offset of 0 means the firmware set none,
        // and a map over its own offset field would overwrite the field on the way back.
        if (place == 0 || !Schema::Field::Inside(length, place, size_)) return false;
        return !(place < location_ + indirectWidth_ && location_ < place + size_);
    }
    return Schema::Field::Inside(length, place, size_);
}

bool DriveMap::ReadFromStructure(const std::uint8_t* structure, std::uint64_t length) {
    Reset();
    std::uint64_t place = 0;
    if (!ResolvePlace(structure, length, place)) return false;
    // A word copy of a little-endian integer moves the same bytes in the same order; an empty map
    // keeps the shared zeros.
    if (size_ != 0 && !AllClear(structure + place, size_))
        std::memcpy(bitmap_.Writable(), structure + place, static_cast<std::size_t>(size_));
    return true;
}

bool DriveMap::WriteAtPlace(std::uint8_t* structure, std::uint64_t length) const {
    std::uint64_t place = 0;
    if (!ResolvePlace(structure, length, place)) return false;
    const std::uint64_t n = std::min(size_, bitmap_.ByteSize());
    if (n != 0) std::memcpy(structure + place, bitmap_.Get(), static_cast<std::size_t>(n));
    if (size_ > n) std::memset(structure + place + n, 0, static_cast<std::size_t>(size_ - n));
    return true;
}

void DriveMap::WriteToBuffer(std::uint8_t* buffer, std::uint64_t bufferSize) const {
    if (buffer == nullptr) return;
    const std::uint64_t n = std::min({size_, bitmap_.ByteSize(), bufferSize});
    if (n != 0) std::memcpy(buffer, bitmap_.Get(), static_cast<std::size_t>(n));
}

template <class Op>
void DriveMap::Combine(const DriveMap& other, Op op) {
    const std::uint64_t n =
        std::min({size_, other.size_, bitmap_.ByteSize(), other.bitmap_.ByteSize()});
    const std::uint8_t* bytes = bitmap_.Get();
    const std::uint8_t* others = other.bitmap_.Get();
    // Bytes of its own only for a change: maps are mostly combined with empty ones.
    std::uint64_t i = 0;
    while (i < n && static_cast<std::uint8_t>(op(bytes[i], others[i])) == bytes[i]) ++i;
    if (i == n) return;
    std::uint8_t* own = bitmap_.Writable();
    for (; i < n; ++i) own[i] = static_cast<std::uint8_t>(op(own[i], others[i]));
}

void DriveMap::Or(const DriveMap& other) {
    Combine(other, [](unsigned a, unsigned b) { return a | b; });
}

void DriveMap::And(const DriveMap& other) {
    Combine(other, [](unsigned a, unsigned b) { return a & b; });
}

void DriveMap::Remove(const DriveMap& other) {
    Combine(other, [](unsigned a, unsigned b) { return a & ~b; });
}

bool DriveMap::SameBits(const DriveMap& other) const {
    if (size_ != other.size_) return false;
    // Arrays are told apart by this once per pair of arrays: the bytes both bitmaps hold at once,
    // then the rest of the longer one against clear bits (a byte past a bitmap's end reads as
    // clear, as IsBitSet has it).
    const std::uint64_t mine = std::min(size_, bitmap_.ByteSize());
    const std::uint64_t theirs = std::min(size_, other.bitmap_.ByteSize());
    const std::uint64_t both = std::min(mine, theirs);
    if (both != 0 &&
        std::memcmp(bitmap_.Get(), other.bitmap_.Get(), static_cast<std::size_t>(both)) != 0)
        return false;
    const std::uint8_t* rest = mine > theirs ? bitmap_.Get() : other.bitmap_.Get();
    const std::uint64_t end = std::max(mine, theirs);
    return AllClear(rest + both, end - both);
}

bool DriveMap::KeepsBitsAnd(const DriveMap& other) const {
    const std::uint64_t anded =
        std::min({size_, other.size_, bitmap_.ByteSize(), other.bitmap_.ByteSize()});
    const std::uint64_t counted = std::min<std::uint64_t>(size_, bitmap_.ByteSize());
    const std::uint8_t* bytes = bitmap_.Get();
    const std::uint8_t* others = other.bitmap_.Get();
    for (std::uint64_t i = 0; i < counted; ++i)
        if ((i < anded ? bytes[i] & others[i] : bytes[i]) != 0) return true;
    return false;
}

std::uint64_t DriveMap::PhysicalMapBytes(std::uint16_t maxPhysicalDrives) {
    return maxPhysicalDrives < 129 ? 16 : (std::uint64_t{maxPhysicalDrives} + 7) / 8;
}

std::uint64_t DriveMap::LogicalMapBytes(std::uint16_t maxLogicalDrives) {
    return maxLogicalDrives < 33 ? 4 : (std::uint64_t{maxLogicalDrives} + 7) / 8;
}

void DriveMap::SetLayout(std::uint64_t location, std::uint64_t size, std::uint8_t wordCopy,
                         std::uint8_t indirectWidth) {
    location_ = location;
    size_ = size;
    wordCopy_ = wordCopy;
    indirectWidth_ = indirectWidth;
}

void DriveMap::FitBytes() {
    if (bitmap_.ByteSize() == size_) return;
    MapBytes fitted(size_);
    const std::uint64_t n = std::min(size_, bitmap_.ByteSize());
    if (n != 0 && !AllClear(bitmap_.Get(), n))
        std::memcpy(fitted.Writable(), bitmap_.Get(), static_cast<std::size_t>(n));
    bitmap_ = fitted;
}

PhysicalDriveMap::PhysicalDriveMap(const BMICDevice& controller)
    : PhysicalDriveMap(controller.GetMaxPhysicalDrives()) {}

PhysicalDriveMap::PhysicalDriveMap(std::uint16_t maxPhysicalDrives)
    : DriveMap(PhysicalMapBytes(maxPhysicalDrives)) {}

PhysicalDriveMap PhysicalDriveMap::CopyFrom(const DriveMap& other) {
    return PhysicalDriveMap(other);
}

LogicalDriveMap::LogicalDriveMap(const BMICDevice& controller)
    : LogicalDriveMap(controller.GetMaxLogicalDrives()) {}

LogicalDriveMap::LogicalDriveMap(std::uint16_t maxLogicalDrives)
    : DriveMap(LogicalMapBytes(maxLogicalDrives)) {}

LogicalDriveMap LogicalDriveMap::CopyFrom(const DriveMap& other) {
    return LogicalDriveMap(other);
}
