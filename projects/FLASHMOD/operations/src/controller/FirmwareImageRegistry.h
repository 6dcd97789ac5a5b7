// Operations::FirmwareImageRegistry: firmware images code inside this process lends a flash
// operation. The caller registers its bytes (Lend) and passes the lease's Handle() as
// ATTR_NAME_BUFFER_ADDRESS; the operation looks it up. A handle is an unguessable number, never an
// address, so a request from outside the process cannot point the flash at memory: it names no live
// lease and is refused.
// The caller keeps the bytes unchanged while the lease lives; the lease ends with its object. A
// buffer an operation fills is lent writable (LendWritable) and found with FindWritable, where only
// a writable lease answers.
// Thread-safety: any thread (one mutex guards the table); a looked-up image is valid only while its
// lease lives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace Operations {

class FirmwareImageRegistry {
public:
    class Lease {
    public:
        Lease() = default;
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&& other) noexcept;
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease();
        // The decimal handle text; empty for an ended lease.
        std::string Handle() const;

    private:
        friend class FirmwareImageRegistry;
        explicit Lease(std::uint64_t handle) : handle_(handle) {}
        std::uint64_t handle_ = 0;
    };

    static Lease Lend(std::span<const std::uint8_t> image);
    static Lease LendWritable(std::span<std::uint8_t> buffer);
    // The image of a live handle (decimal text, digits only); none otherwise.
    static std::optional<std::span<const std::uint8_t>> Find(const std::string& handle);
    // The buffer of a live writable lease; none for another handle.
    static std::optional<std::span<std::uint8_t>> FindWritable(const std::string& handle);
    // How many leases live now.
    static std::size_t LentCount();
};

// Whether the flash module's operation of that name takes its image (or the buffer it fills) only
// through a lease: a caller with nothing of this process to lend, as a page request is, cannot
// fill it.
bool TakesLentImage(const std::string& operationName);

}  // namespace Operations
