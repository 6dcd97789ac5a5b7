// Operations::FirmwareImageRegistry: firmware images that code inside this process lends a flash
// operation. A caller registers its bytes and passes the lease's handle as
// ATTR_NAME_BUFFER_ADDRESS; the operation looks the handle up. A handle is an unguessable number,
// never a memory address, so a request from outside the process (the browser's submitted pairs)
// cannot point the flash at memory: it names no live lease and is refused.
//
//   FirmwareImageRegistry::Lease lease = FirmwareImageRegistry::Lend(bytes);
//   operation->SetAttribute(..., ATTR_NAME_BUFFER_ADDRESS, lease.Handle());
//
// The caller keeps the bytes unchanged while the lease lives; the lease ends with its object.
// A buffer an operation is to fill (the deferred-update status read) is lent writable; the
// operation finds it with FindWritable, and only a writable lease answers there.
//
// Thread-safety: safe from any thread (one mutex guards the table). A looked-up image stays valid
// only while its lease lives.
#pragma once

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
};

}  // namespace Operations
