#include "FLASHMOD/operations/src/controller/FirmwareImageRegistry.h"

#include <charconv>
#include <map>
#include <mutex>
#include <random>

#include "COMMON/src/Synchronization.h"
#include "FLASHMOD/operations/src/FlashKeys.h"

namespace Operations {

namespace {

struct LentBytes {
    std::span<const std::uint8_t> image;
    std::uint8_t* writable = nullptr;  // the same bytes, when lent writable
};

struct ImageLeases {
    Common::Synchronization::LeafMutex mutex;
    std::map<std::uint64_t, LentBytes> images;
    std::mt19937_64 numbers{std::random_device{}()};
};

ImageLeases& Leases() {
    static ImageLeases leases;
    return leases;
}

void EndLease(std::uint64_t handle) {
    if (handle == 0) return;
    ImageLeases& leases = Leases();
    std::lock_guard<Common::Synchronization::LeafMutex> lock(leases.mutex);
    leases.images.erase(handle);
}

std::uint64_t NewLease(const LentBytes& bytes) {
    ImageLeases& leases = Leases();
    std::lock_guard<Common::Synchronization::LeafMutex> lock(leases.mutex);
    std::uint64_t handle = 0;
    while (handle == 0 || leases.images.count(handle) != 0) handle = leases.numbers();
    leases.images[handle] = bytes;
    return handle;
}

std::optional<LentBytes> FindLease(const std::string& handle) {
    std::uint64_t number = 0;
    const char* end = handle.data() + handle.size();
    const auto parsed = std::from_chars(handle.data(), end, number);
    if (handle.empty() || parsed.ec != std::errc() || parsed.ptr != end || number == 0)
        return std::nullopt;
    ImageLeases& leases = Leases();
    std::lock_guard<Common::Synchronization::LeafMutex> lock(leases.mutex);
    const auto it = leases.images.find(number);
    if (it == leases.images.end()) return std::nullopt;
    return it->second;
}

// Every operation of the module that looks its image or buffer up in the registry.
constexpr const char* kLentImageOperations[] = {OPERATION_WRITE_FLASH_ARRAY_CONTROLLER_FIRMWARE,
                                                OPERATION_WRITE_FLASH_NVRAM,
                                                OPERATION_WRITE_FLASH_FBWC,
                                                OPERATION_WRITE_FLASH_SEP_FIRMWARE,
                                                OPERATION_WRITE_FLASH_SES_FIRMWARE,
                                                OPERATION_WRITE_FLASH_DRIVE_VEXLOCK,
                                                OPERATION_WRITE_FLASH_PHYSICAL_DRIVE,
                                                OPERATION_WRITE_FLASH_TAPE_DRIVE,
                                                OPERATION_SENSE_DEFERRED_UPDATE_STATUS,
                                                OPERATION_PHYSICAL_DRIVE_WRITE_DEFERRED_UPDATE,
                                                OPERATION_WRITE_FLASH_BACKPLANE_PIC};

}  // namespace

FirmwareImageRegistry::Lease::Lease(Lease&& other) noexcept : handle_(other.handle_) {
    other.handle_ = 0;
}

FirmwareImageRegistry::Lease& FirmwareImageRegistry::Lease::operator=(Lease&& other) noexcept {
    if (this != &other) {
        EndLease(handle_);
        handle_ = other.handle_;
        other.handle_ = 0;
    }
    return *this;
}

FirmwareImageRegistry::Lease::~Lease() {
    EndLease(handle_);
}

std::string FirmwareImageRegistry::Lease::Handle() const {
    return handle_ == 0 ? std::string() : std::to_string(handle_);
}

FirmwareImageRegistry::Lease FirmwareImageRegistry::Lend(std::span<const std::uint8_t> image) {
    return Lease(NewLease(LentBytes{image, nullptr}));
}

FirmwareImageRegistry::Lease FirmwareImageRegistry::LendWritable(std::span<std::uint8_t> buffer) {
    return Lease(NewLease(LentBytes{buffer, buffer.data()}));
}

std::optional<std::span<const std::uint8_t>> FirmwareImageRegistry::Find(
    const std::string& handle) {
    const std::optional<LentBytes> lent = FindLease(handle);
    if (!lent) return std::nullopt;
    return lent->image;
}

std::optional<std::span<std::uint8_t>> FirmwareImageRegistry::FindWritable(
    const std::string& handle) {
    const std::optional<LentBytes> lent = FindLease(handle);
    if (!lent || lent->writable == nullptr) return std::nullopt;
    return std::span<std::uint8_t>(lent->writable, lent->image.size());
}

std::size_t FirmwareImageRegistry::LentCount() {
    ImageLeases& leases = Leases();
    std::lock_guard<Common::Synchronization::LeafMutex> lock(leases.mutex);
    return leases.images.size();
}

bool TakesLentImage(const std::string& operationName) {
    for (const char* name : kLentImageOperations)
        if (operationName == name) return true;
    return false;
}

}  // namespace Operations
